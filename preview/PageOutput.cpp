// The pages drawn into their files as the printer ejects them.
#include "preview/PageOutput.h"

#include <utility>

// Add filters pages by range and hands them to Draw, which opens the PDF writer on first use or
// writes one PNG per page. Finish comes last, since it draws a held page and completes the PDF.
// Once error_ is set, nothing more is drawn.
PageOutput::PageOutput(const OutputOptions& options, const FontSet& fonts)
    : options_(options), fonts_(fonts) {
  // Two empty results also compare equal, so a pattern refused for both counts is not held back
  // but reported by Draw.
  numbered_ = PageFileName(options_.path, 1, 1) == PageFileName(options_.path, 1, 2);
}

PageOutput::~PageOutput() = default;

void PageOutput::Add(const Page& page) {
  if (Failed() || needsCairo_ || page.number < options_.firstPage ||
      (options_.lastPage != 0 && page.number > options_.lastPage)) {
    return;
  }
  ++inRange_;
  if (options_.format == OutputFormat::kPng && !numbered_ && inRange_ == 1) {
    waiting_ = page;
    return;
  }
  if (waiting_) {
    // inRange_ is already 2 here, so the held page is named as one of several.
    Draw(*waiting_, inRange_);
    waiting_.reset();
  }
  Draw(page, inRange_);
}

std::string PageOutput::Finish() {
  if (waiting_) {
    // Still 1 here: a lone page keeps its unnumbered name.
    Draw(*waiting_, inRange_);
    waiting_.reset();
  }
  // An empty result may also mean NeedsCairo, so the caller checks both.
  if (Failed() || needsCairo_) return error_;
  if (pdf_) pdf_->Finish(error_);
  if (own_) own_->Finish(error_);
  return error_;
}

void PageOutput::Draw(const Page& page, int pageCount) {
  if (Failed()) return;
  if (options_.format == OutputFormat::kPdf && !options_.cairoPdf) {
    if (!own_) {
      own_ = std::make_unique<PdfWriter>(options_.path, options_.title, fonts_);
      if (!own_->Ready(error_)) return;
    }
    if (own_->Draws(page)) {
      own_->AddPage(page, error_);
    } else {
      needsCairo_ = true;
    }
    return;
  }
  if (options_.format == OutputFormat::kPdf) {
    if (!pdf_) {
      pdf_ = std::make_unique<PdfOutput>(options_.path, options_.title);
      if (!pdf_->Ready(error_)) return;
    }
    pdf_->AddPage(page, fonts_, error_);
    return;
  }
  const std::optional<std::string> name = PageFileName(options_.path, page.number, pageCount);
  if (!name) {
    error_ = "invalid page pattern in " + options_.path;
    return;
  }
  WritePagePng(page, fonts_, options_.dpi, *name, error_);
}
