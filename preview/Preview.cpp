// The preview in process: the stream parser and the page output behind one byte sink.
#include "preview/Preview.h"

#include <cstdint>
#include <cstdio>
#include <span>

#include "preview/FontSet.h"

namespace {

// What is wrong with the options, or nothing.
std::string CheckOptions(const PreviewOptions& options) {
  if (options.output.empty()) return "no output file";
  if (options.format == OutputFormat::kPng && !PageFileName(options.output, 1, 1)) {
    return "invalid page pattern in " + options.output +
           " (one %d for the page number, %% for a percent sign)";
  }
  if (!(options.dpi >= 20 && options.dpi <= 600)) {
    return "invalid resolution " + std::to_string(options.dpi) + " (20 to 600)";
  }
  if (options.firstPage < 1 || (options.lastPage != 0 && options.lastPage < options.firstPage)) {
    return "invalid page range " + std::to_string(options.firstPage) + "-" +
           std::to_string(options.lastPage);
  }
  return "";
}

}  // namespace

struct PreviewSink::State {
  explicit State(const PreviewOptions& previewOptions) : options(previewOptions) {
    if (options.name.empty()) options.name = "the stream";
    error = CheckOptions(options);
    if (error.empty()) fonts = FontSet::Load(options.fontDir, error);
    if (!fonts) return;
    OutputOptions out;
    out.format = options.format;
    out.path = options.output;
    out.title = options.name;
    out.dpi = options.dpi;
    out.firstPage = options.firstPage;
    out.lastPage = options.lastPage;
    output = std::make_unique<PageOutput>(out, *fonts);
    StreamOptions stream;
    stream.paper = options.paper;
    stream.kind = options.kind;
    parser = std::make_unique<StreamParser>(
        stream, [page = output.get()](const Page& printed) { page->Add(printed); });
  }

  bool Drawing() const { return error.empty() && !finished && !output->Failed(); }

  PreviewResult Finish() {
    if (finished) return result;
    finished = true;
    if (!error.empty()) {
      result.error = error;
      return result;
    }
    if (output->Failed()) {
      result.stream = parser->Result();
    } else {
      result.stream = parser->Finish();
      result.streamEnded = true;
    }
    result.error = output->Finish();
    ReportMissingGlyphs();
    result.pages = result.stream.pages;
    result.drawn = output->PagesInRange();
    if (!result.error.empty()) return result;
    if (result.pages == 0) {
      result.error = options.name + " prints no page; nothing written";
    } else if (result.drawn == 0) {
      result.error = options.name + " has " + std::to_string(result.pages) +
                     (result.pages == 1 ? " page" : " pages") +
                     ", none of them in the range asked for";
    }
    return result;
  }

  // Once for the run, among the stream's warnings, so that every front end says it.
  void ReportMissingGlyphs() {
    const FontSet::Missing& missing = fonts->MissingGlyphs();
    if (missing.count == 0) return;
    std::string text = std::to_string(missing.count) +
                       (missing.count == 1 ? " character has" : " characters have") +
                       " no glyph in the installed fonts and " +
                       (missing.count == 1 ? "is" : "are") + " drawn as a box:";
    for (std::size_t i = 0; i < missing.first.size(); ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "%sU+%04X", i == 0 ? " " : ", ",
                    static_cast<unsigned>(missing.first[i]));
      text += name;
    }
    if (missing.first.size() == FontSet::kMissingNamed) text += ", ...";
    result.stream.warnings.push_back({missing.firstOffset, text});
  }

  PreviewOptions options;
  std::string error;  // of the options or the font
  std::unique_ptr<FontSet> fonts;
  std::unique_ptr<PageOutput> output;
  std::unique_ptr<StreamParser> parser;
  bool finished = false;
  PreviewResult result;
};

PreviewSink::PreviewSink(const PreviewOptions& options)
    : state_(std::make_unique<State>(options)) {}

PreviewSink::~PreviewSink() {
  try {
    state_->Finish();
  } catch (...) {  // nobody is left to tell
  }
}

bool PreviewSink::Write(const char* data, std::size_t size) {
  State& s = *state_;
  if (!s.Drawing()) return false;
  s.parser->Write({reinterpret_cast<const std::uint8_t*>(data), size});
  return !s.output->Failed();
}

PreviewResult PreviewSink::Finish() {
  return state_->Finish();
}
