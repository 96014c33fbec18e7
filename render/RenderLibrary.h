// Drawing printed streams as PDF or PNG pages through the drawing library
// (libvellumix-render.so: the preview, cairo, fontconfig and FreeType),
// loaded when the first sink is opened, so that a run that draws no page
// maps none of them.
//
//   std::string error;
//   std::unique_ptr<render::Sink> sink = render::OpenSink(options, error);
//   if (!sink) { say "cannot draw pages: " + error; }
//   ...  // as the bytes are printed: if (!sink->Write(bytes, size)) stop
//   const render::Result result = sink->Finish();
//
// Memory that runs out throws std::bad_alloc from Write and Finish.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace render {

enum class Format : std::uint8_t { kPdf, kPng };
enum class Paper : std::uint8_t { kLetter, kA4 };
enum class Kind : std::uint8_t { kAuto, kPcl, kDotMatrix };

struct SinkOptions {
  Format format = Format::kPdf;
  // The PDF file; or the pattern of the PNG file names ("%d" the page number).
  std::string output;
  std::string name;  // of the stream, in the messages and as the PDF's title
  Paper paper = Paper::kLetter;
  Kind kind = Kind::kAuto;
  double dpi = 150;
  int firstPage = 1;
  int lastPage = 0;     // 0: the last page printed
  std::string fontDir;  // empty: the font as fontconfig finds it
};

struct Warning {
  std::uint64_t offset = 0;  // byte offset in the stream
  std::string text;
};

struct Result {
  // Empty on success; else what failed, one line without the program's name.
  std::string error;
  bool Ok() const { return error.empty(); }
  int pages = 0;  // pages the stream printed (up to a failure)
  int drawn = 0;  // of them, the pages in the range
  bool streamEnded = false;
  Kind kind = Kind::kPcl;
  bool duplex = false;
  std::vector<Warning> warnings;
  std::size_t warningsDropped = 0;
};

class Sink {
 public:
  virtual ~Sink() = default;
  // The next bytes of the stream; false once drawing has failed.
  virtual bool Write(const char* data, std::size_t size) = 0;
  // The end of the stream; later calls return the same.
  virtual Result Finish() = 0;
};

// A sink drawing one stream, from the drawing library beside the program
// (lib/.../vellumix/ of the folder above it, or of its own in the build);
// null when the library cannot be loaded, and `error` says why (the
// loader's own words).
std::unique_ptr<Sink> OpenSink(const SinkOptions& options, std::string& error);

// The same from the library at `file`, loaded once and kept.
std::unique_ptr<Sink> OpenSink(const char* file, const SinkOptions& options, std::string& error);

}  // namespace render
