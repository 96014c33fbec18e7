// The printer side of the preview: tells the stream's printer language and feeds the stream
// to that printer's emulator.
#include "preview/StreamParser.h"

#include <memory>

#include "preview/DotMatrixEmulator.h"
#include "preview/PclEmulator.h"
#include "preview/PrinterEmulator.h"

double PaperWidth(Paper paper) {
  return paper == Paper::kA4 ? 210 / 25.4 * kInch : 8.5 * kInch;
}
double PaperHeight(Paper paper) {
  return paper == Paper::kA4 ? 297 / 25.4 * kInch : 11 * kInch;
}

StreamKind DetectStreamKind(std::span<const std::uint8_t> bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == kSi || bytes[i] == kDc2) return StreamKind::kDotMatrix;
    if (bytes[i] == kEsc && i + 1 < bytes.size()) {
      const std::uint8_t c = bytes[i + 1];
      if (c == 'E' || c == '&' || c == '(' || c == '*') return StreamKind::kPcl;
    }
  }
  return StreamKind::kPcl;
}

ParseResult ParsePrintStream(std::span<const std::uint8_t> bytes, const StreamOptions& options,
                             const PageSink& sink) {
  ParseResult result;
  result.kind = options.kind == StreamKind::kAuto ? DetectStreamKind(bytes) : options.kind;
  WarningLog warnings(result, options.maxWarnings);
  PageBuilder pages(options, sink, result, warnings);
  const std::unique_ptr<PrinterEmulator> emulator =
      result.kind == StreamKind::kDotMatrix ? MakeDotMatrixEmulator(options, pages, warnings)
                                            : MakePclEmulator(options, pages, warnings);
  emulator->Take({bytes, 0, true});
  emulator->Finish();
  return result;
}
