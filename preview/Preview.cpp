// The preview in process: the stream parser and the page output behind one byte sink.
#include "preview/Preview.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "preview/FontSet.h"

namespace {

// What is wrong with the options, or nothing.
std::string CheckOptions(const PreviewOptions& options) {
  if (options.output.empty()) return "no output file";
  // A trial name for page 1 shows whether the pattern can be used. A PDF name is no pattern, so
  // percent signs in it are not looked at here.
  if (options.format == OutputFormat::kPng && !PageFileName(options.output, 1, 1)) {
    return "invalid page pattern in " + options.output +
           " (one %d for the page number, %% for a percent sign)";
  }
  // Written as a negated range so that NaN is refused too: each comparison with it is false.
  if (!(options.dpi >= 20 && options.dpi <= 600)) {
    return "invalid resolution " + std::to_string(options.dpi) + " (20 to 600)";
  }
  // A lastPage of 0 means no upper end, so 5-0 passes while 5-3 is refused.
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
    out.format = options.format;
    out.path = options.output;
    out.title = options.name;
    out.dpi = options.dpi;
    out.firstPage = options.firstPage;
    out.lastPage = options.lastPage;
    const char* writer = std::getenv("VELLUMIX_PDF_WRITER");
    out.cairoPdf = writer != nullptr && std::strcmp(writer, "cairo") == 0;
    if (out.format == OutputFormat::kPdf && !out.cairoPdf) {
      // Our writer draws the usual page; the first page that needs cairo's has the whole file
      // drawn again by cairo, from a copy of the stream kept for that.
      kept = std::tmpfile();
      if (kept == nullptr) out.cairoPdf = true;
    }
    Start();
  }

  ~State() {
    if (kept != nullptr) std::fclose(kept);
  }

  void Start() {
    parser.reset();
    output = std::make_unique<PageOutput>(out, *fonts);
    StreamOptions stream;
    stream.paper = options.paper;
    stream.kind = options.kind;
    parser = std::make_unique<StreamParser>(
        stream, [page = output.get()](const Page& printed) { page->Add(printed); });
  }

  void Keep(const char* data, std::size_t size) {
    if (kept == nullptr || keepError != 0 || size == 0) return;
    if (std::fwrite(data, 1, size, kept) != size) keepError = errno != 0 ? errno : EIO;
  }

  // The pages so far drawn again, from the start of the stream, by cairo's writer alone.
  void SwitchToCairo() {
    if (kept == nullptr) return;
    std::FILE* copy = kept;
    kept = nullptr;
    out.cairoPdf = true;
    Start();
    if (keepError != 0 || std::fflush(copy) != 0 || std::fseek(copy, 0, SEEK_SET) != 0) {
      error = std::string("cannot keep a copy of the stream: ") +
              std::strerror(keepError != 0 ? keepError : errno);
      std::fclose(copy);
      return;
    }
    std::vector<std::uint8_t> chunk(1 << 16);
    for (std::size_t got;
         !output->Failed() && (got = std::fread(chunk.data(), 1, chunk.size(), copy)) > 0;) {
      parser->Write({chunk.data(), got});
    }
    if (std::ferror(copy) != 0) {
      error = std::string("cannot read the copy of the stream: ") + std::strerror(errno);
    }
    std::fclose(copy);
  }

  bool Drawing() const { return error.empty() && !finished && !output->Failed(); }

  void Write(const char* data, std::size_t size) {
    Keep(data, size);
    parser->Write({reinterpret_cast<const std::uint8_t*>(data), size});
    if (output->NeedsCairo()) SwitchToCairo();
  }

  PreviewResult Finish() {
    if (finished) return result;
    finished = true;
    if (!error.empty()) {
      result.error = error;
      return result;
    }
    if (!output->Failed()) {
      result.stream = parser->Finish();
      if (output->NeedsCairo()) {
        // The last page needs cairo: the stream is drawn again, and ends again.
        SwitchToCairo();
        if (!error.empty()) {
          result.error = error;
          return result;
        }
        if (!output->Failed()) result.stream = parser->Finish();
      }
    }
    if (output->Failed()) {
      result.stream = parser->Result();
    } else {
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
  OutputOptions out;
  std::FILE* kept = nullptr;  // the stream so far, while our PDF writer draws it
  int keepError = 0;
  std::string error;  // of the options or the font, or of the stream's copy
  std::unique_ptr<FontSet> fonts;
  std::unique_ptr<PageOutput> output;
  std::unique_ptr<StreamParser> parser;
  bool finished = false;
  PreviewResult result;
};

PreviewSink::PreviewSink(const PreviewOptions& options)
    : state_(std::make_unique<State>(options)) {}

PreviewSink::~PreviewSink() {
  // An exception that left a destructor would end the program.
  try {
    state_->Finish();
  } catch (...) {  // nobody is left to tell
  }
}

bool PreviewSink::Write(const char* data, std::size_t size) {
  State& s = *state_;
  if (!s.Drawing()) return false;
  s.Write(data, size);
  return s.Drawing();
}

PreviewResult PreviewSink::Finish() {
  return state_->Finish();
}
