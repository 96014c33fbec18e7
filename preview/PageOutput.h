// The pages drawn into their files as the printer ejects them: one PDF file, or one PNG file
// per page named from a pattern.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "preview/PageRenderer.h"
#include "preview/PdfWriter.h"
#include "preview/StreamParser.h"
#include "text/PageNames.h"

enum class OutputFormat : std::uint8_t { kPdf, kPng };

struct OutputOptions {
  OutputFormat format = OutputFormat::kPdf;
  std::string path;   // the PDF file, or the pattern of the PNG file names
  std::string title;  // of the PDF file
  double dpi = 150;   // of the PNG images
  int firstPage = 1;  // the pages drawn: firstPage to lastPage, 0 for the last one printed
  int lastPage = 0;
  // The PDF pages drawn by cairo's writer alone; else by our own, as long as every page is
  // one it draws.
  bool cairoPdf = false;
};

class PageOutput {
 public:
  PageOutput(const OutputOptions& options, const FontSet& fonts);
  ~PageOutput();
  PageOutput(const PageOutput&) = delete;
  PageOutput& operator=(const PageOutput&) = delete;

  // Draws the page when it is in the range. The PDF file is made with its first page, so that
  // a stream without a page in the range makes no file. A PNG name without a page number gets
  // one only when more than one page is drawn: the first page waits for the second.
  void Add(const Page& page);

  // Draws the page still waiting and completes the PDF file. Returns what failed (the first
  // failure, one line), or nothing.
  std::string Finish();

  bool Failed() const { return !error_.empty(); }
  // A page in the range needs cairo's writer, which our own has been drawing without: no
  // further page is drawn, and the file is not completed. The pages are to be drawn again by a
  // PageOutput with `cairoPdf`.
  bool NeedsCairo() const { return needsCairo_; }
  int PagesInRange() const { return inRange_; }

 private:
  void Draw(const Page& page, int pageCount);

  OutputOptions options_;
  const FontSet& fonts_;
  bool numbered_ = false;  // every PNG name holds its page number
  std::unique_ptr<PdfOutput> pdf_;
  std::unique_ptr<PdfWriter> own_;
  bool needsCairo_ = false;
  std::optional<Page> waiting_;
  int inRange_ = 0;
  std::string error_;
};
