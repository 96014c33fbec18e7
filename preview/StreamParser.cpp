// The printer side of the preview: tells the stream's printer language from its first
// control codes and feeds the stream to that printer's emulator, chunk by chunk.
#include "preview/StreamParser.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "preview/DotMatrixEmulator.h"
#include "preview/PclEmulator.h"
#include "preview/PrinterEmulator.h"

namespace {

// A command that a chunk cut off is completed from the next chunk this much at a time, so
// that the bytes held stay within the longest command and one piece.
constexpr std::size_t kPiece = 64 * 1024;

// The kind that the control codes from `from` on tell, if one does; `from` moves on to the
// first byte that still has to be looked at.
std::optional<StreamKind> KindFrom(std::span<const std::uint8_t> bytes, std::size_t& from) {
  for (; from < bytes.size(); ++from) {
    const std::uint8_t b = bytes[from];
    if (b == kSi || b == kDc2) return StreamKind::kDotMatrix;
    if (b == kEsc) {
      if (from + 1 >= bytes.size()) return std::nullopt;  // the next byte decides
      const std::uint8_t c = bytes[from + 1];
      if (c == 'E' || c == '&' || c == '(' || c == '*') return StreamKind::kPcl;
    }
  }
  return std::nullopt;
}

}  // namespace

double PaperWidth(Paper paper) {
  return paper == Paper::kA4 ? 210 / 25.4 * kInch : 8.5 * kInch;
}
double PaperHeight(Paper paper) {
  return paper == Paper::kA4 ? 297 / 25.4 * kInch : 11 * kInch;
}

StreamKind DetectStreamKind(std::span<const std::uint8_t> bytes) {
  std::size_t from = 0;
  return KindFrom(bytes.first(std::min(bytes.size(), kKindWindow)), from)
      .value_or(StreamKind::kPcl);
}

struct StreamParser::State {
  State(const StreamOptions& streamOptions, PageSink pageSink)
      : options(streamOptions),
        sink(std::move(pageSink)),
        warnings(result, options.maxWarnings),
        pages(options, sink, result, warnings) {}

  void Start(StreamKind kind) {
    result.kind = kind;
    printer = kind == StreamKind::kDotMatrix ? MakeDotMatrixEmulator(options, pages, warnings)
                                             : MakePclEmulator(options, pages, warnings);
    TakePending(false);
  }

  // The printer takes what it can of the bytes held back.
  void TakePending(bool last) {
    const std::size_t taken = printer->Take({pending, offset, last});
    offset += taken;
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(taken));
  }

  void Feed(std::span<const std::uint8_t> bytes) {
    while (!pending.empty() && !bytes.empty()) {
      const std::size_t piece = std::min(bytes.size(), kPiece);
      pending.insert(pending.end(), bytes.begin(), bytes.begin() + piece);
      bytes = bytes.subspan(piece);
      TakePending(false);
    }
    if (bytes.empty()) return;
    // Straight from the chunk; only a command that it cuts off is kept.
    const std::size_t taken = printer->Take({bytes, offset, false});
    offset += taken;
    pending.assign(bytes.begin() + static_cast<std::ptrdiff_t>(taken), bytes.end());
  }

  StreamOptions options;
  PageSink sink;
  ParseResult result;
  WarningLog warnings;
  PageBuilder pages;
  std::unique_ptr<PrinterEmulator> printer;  // once the kind is known
  std::vector<std::uint8_t> pending;         // received, not yet taken by the printer
  std::size_t offset = 0;                    // of pending[0] in the stream
  std::size_t scanned = 0;                   // of pending, looked at for the kind
  bool finished = false;
};

StreamParser::StreamParser(const StreamOptions& options, PageSink sink)
    : state_(std::make_unique<State>(options, std::move(sink))) {
  if (options.kind != StreamKind::kAuto) state_->Start(options.kind);
}

StreamParser::~StreamParser() = default;

void StreamParser::Write(std::span<const std::uint8_t> bytes) {
  State& s = *state_;
  if (s.finished) return;
  if (!s.printer) {
    const std::span<const std::uint8_t> head =
        bytes.first(std::min(bytes.size(), kKindWindow - s.pending.size()));
    s.pending.insert(s.pending.end(), head.begin(), head.end());
    bytes = bytes.subspan(head.size());
    const std::optional<StreamKind> kind = KindFrom(s.pending, s.scanned);
    if (!kind && s.pending.size() < kKindWindow) return;
    s.Start(kind.value_or(StreamKind::kPcl));
  }
  s.Feed(bytes);
}

ParseResult StreamParser::Finish() {
  State& s = *state_;
  if (!s.finished) {
    s.finished = true;
    if (!s.printer) s.Start(KindFrom(s.pending, s.scanned).value_or(StreamKind::kPcl));
    s.TakePending(true);
    s.printer->Finish();
  }
  return s.result;
}

const ParseResult& StreamParser::Result() const {
  return state_->result;
}

ParseResult ParsePrintStream(std::span<const std::uint8_t> bytes, const StreamOptions& options,
                             const PageSink& sink) {
  StreamParser parser(options, sink);
  parser.Write(bytes);
  return parser.Finish();
}
