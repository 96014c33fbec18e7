// The preview in process: draws a printed stream as PDF or PNG pages while it is being
// printed. vellumix-preview reads its input into it; the vellumix command's --pdf and --png
// write the engine's printed bytes into it as they are printed, so that no file of the stream
// is ever made.
//
//   PreviewOptions options;
//   options.format = OutputFormat::kPdf;
//   options.output = "notes.pdf";
//   options.name = "notes.txt";
//   PreviewSink sink(options);
//   ...  // as the engine prints: if (!sink.Write(bytes, size)) stop printing
//   const PreviewResult result = sink.Finish();
//   if (!result.Ok()) { std::cerr << "vellumix: " << result.error << "\n"; return 1; }
//
// The sink holds one page and one escape command of the stream at a time, whatever its size.
// The PDF file is made with its first page, so a stream without a page in the range leaves no
// file. Memory that runs out throws std::bad_alloc from Write or Finish.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "preview/PageOutput.h"
#include "preview/StreamParser.h"

struct PreviewOptions {
  OutputFormat format = OutputFormat::kPdf;
  // The PDF file; or the pattern of the PNG file names, "%d" (or "%03d" and the like) the
  // page number, "%%" a percent sign. A pattern without a number names a single page as it
  // is and numbers several pages "NAME-1.png", "NAME-2.png" and so on.
  std::string output;
  Paper paper = Paper::kLetter;         // the paper in the printer
  StreamKind kind = StreamKind::kAuto;  // kAuto: told by the stream's first control codes
  double dpi = 150;                     // of the PNG images, 20 to 600
  int firstPage = 1;                    // the pages drawn: firstPage to lastPage,
  int lastPage = 0;                     //   0 for the last page printed
  std::string fontDir;                  // empty: DejaVu Sans Mono as fontconfig finds it
  std::string name;                     // of the stream, in the messages and as the PDF's title
};

struct PreviewResult {
  // Empty on success; else what failed, one line without the program's name: an option, the
  // font, a file that cannot be written, a stream without a page or none in the range.
  std::string error;
  bool Ok() const { return error.empty(); }
  int pages = 0;  // pages the stream printed (up to a failure)
  int drawn = 0;  // of them, the pages in the range: drawn, unless `error` says otherwise
  // The stream was read to its end: no failure stopped the drawing on the way, and `stream`
  // holds every warning about it.
  bool streamEnded = false;
  ParseResult stream;  // the stream's kind, its warnings, whether it asked for duplex
};

class PreviewSink {
 public:
  // Checks the options and loads the font; a failure is kept for Write and Finish to report.
  explicit PreviewSink(const PreviewOptions& options);
  // Without Finish, the stream ends here: the pages printed so far are drawn and the PDF file
  // is completed.
  ~PreviewSink();
  PreviewSink(const PreviewSink&) = delete;
  PreviewSink& operator=(const PreviewSink&) = delete;

  // The next bytes of the printed stream, in chunks of any size; each page is drawn as soon
  // as the printer ejects it. Returns false once drawing has failed: the rest of the stream
  // need not be written, and Finish says what failed.
  bool Write(const char* data, std::size_t size);

  // The end of the stream: the last page comes out and the files are completed. Returns the
  // page count and what failed, if anything. Later calls return the same.
  PreviewResult Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};
