// The dot-matrix printer mode: an IBM Proprinter or Epson printer on continuous paper, with
// its one-letter escape commands, compressed print, and forms that follow one another.
#include "preview/DotMatrixEmulator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

#include "preview/EscapeReader.h"
#include "text/Cp437.h"

namespace {

constexpr double kDotLeft = kInch / 4;       // where the print head's first column lies
constexpr double kDotLineWidth = 8 * kInch;  // narrow carriage: 80 columns at 10 per inch
constexpr double kDotFontSize = 10;          // compressed print narrows the characters only

// The number of argument bytes after ESC and its command letter, for the commands known.
int ArgumentCount(std::uint8_t c) {
  constexpr std::string_view kOneByte = "3AJC-WSxktRUplQ!Na";
  return kOneByte.find(static_cast<char>(c)) != std::string_view::npos ? 1 : 0;
}

class DotMatrixEmulator : public PrinterEmulator {
 public:
  DotMatrixEmulator(const StreamOptions& options, PageBuilder& pages, WarningLog& warnings)
      : options_(options), pages_(pages), warnings_(warnings) {
    Reset();
    y_ = FirstLine();
  }

  std::size_t Take(const ByteWindow& window) override {
    const std::span<const std::uint8_t> bytes = window.bytes;
    std::size_t i = 0;
    while (i < bytes.size()) {
      std::size_t next = i + 1;
      if (pcl_.Open()) {
        next = PclSequence(window, i);
      } else if (bytes[i] == kEsc) {
        next = Escape(window, i);
      } else {
        Control(bytes[i], window.offset + i);
      }
      if (next == kWaitForMore) return i;
      i = next;
    }
    return i;
  }

  void Finish() override {
    pcl_.Finish(warnings_);
    if (printed_) Eject();
  }

 private:
  // ESC @: power-on settings; the paper stays where it is.
  void Reset() {
    pitch_ = 10;
    condensed_ = false;
    emphasized_ = false;
    doubleStrike_ = false;
    lineHeight_ = kInch / 6;
    formLength_ = PaperHeight(options_.paper);
    leftMargin_ = 0;
    rightMargin_ = kDotLineWidth;
  }

  // Compressed print of a 10-per-inch printer gives 17.1 characters per inch, of elite 20.
  double Hmi() const {
    if (!condensed_) return kInch / pitch_;
    return pitch_ == 10 ? kInch * 7 / 120 : pitch_ == 12 ? kInch / 20 : kInch / pitch_;
  }

  double FirstLine() const { return kBaselineShare * lineHeight_; }

  void Eject() {
    pages_.Eject(PaperWidth(options_.paper), PaperHeight(options_.paper), false, false);
    printed_ = false;
    moved_ = false;
  }

  void Control(std::uint8_t b, std::size_t at) {
    switch (b) {
      case kCr:
        x_ = leftMargin_;
        break;
      case kLf:
      case kVt:
        Advance(lineHeight_);
        break;
      case kFf:  // to the top of the next form; at the top of a form already, nothing moves
        if (printed_ || moved_) Eject();
        y_ = FirstLine();
        break;
      case kBs:
        x_ = std::max(leftMargin_, x_ - Hmi());
        break;
      case kHt: {
        const double stop = kTabColumns * Hmi();
        x_ = leftMargin_ + (std::floor((x_ - leftMargin_) / stop + kEpsilon) + 1) * stop;
        break;
      }
      case kSi:  // compressed print on
        condensed_ = true;
        break;
      case kDc2:  // compressed print off
        condensed_ = false;
        break;
      default:
        // SO and DC4 (double width for a line) and the other control codes are not shown;
        // DEL deletes on these printers.
        if (b >= 0x20 && b != 0x7F) Print(b, at);
        break;
    }
  }

  // Continuous paper: a line that would run over the fold starts the next form.
  void Advance(double distance) {
    y_ += distance;
    moved_ = true;
    if (y_ + (1 - kBaselineShare) * lineHeight_ > formLength_ + kEpsilon) {
      Eject();
      y_ = FirstLine();
    }
  }

  void Print(std::uint8_t b, std::size_t at) {
    const double hmi = Hmi();
    if (x_ + hmi > rightMargin_ + kEpsilon) {  // a full line prints and the paper moves on
      x_ = leftMargin_;
      Advance(lineHeight_);
    }
    printed_ = true;
    if (b != ' ') {
      Cell cell;
      cell.x = kDotLeft + x_;
      cell.baseline = y_;
      cell.width = hmi;
      cell.height = lineHeight_;
      cell.above = kBaselineShare * lineHeight_;
      cell.fontSize = std::min(kDotFontSize, 0.85 * lineHeight_);
      cell.code = Cp437GlyphToUnicode(b);
      cell.weight = emphasized_ || doubleStrike_ ? 1 : 0;
      pages_.Add(cell, at);
    }
    x_ += hmi;
  }

  // A PCL command (the duplex command, most likely) has no meaning to a dot-matrix printer.
  std::size_t PclSequence(const ByteWindow& window, std::size_t at) {
    std::optional<PclCommand> command;
    const std::size_t next = pcl_.Next(window, at, warnings_, command);
    if (command) {
      warnings_.Warn(command->offset,
                     "PCL command " + command->Text() + " in a dot-matrix stream skipped");
    }
    return next;
  }

  std::size_t Escape(const ByteWindow& window, std::size_t at) {
    const std::span<const std::uint8_t> bytes = window.bytes;
    const std::size_t n = bytes.size();
    const std::size_t offset = window.offset + at;
    if (at + 1 >= n) {
      if (!window.last) return kWaitForMore;
      warnings_.Warn(offset, "escape sequence ESC cut off by the end of the data");
      return n;
    }
    const std::uint8_t c = bytes[at + 1];
    if (c == '&' || c == '(' || c == ')' || c == '%') return PclSequence(window, at);
    if (c == 'K' || c == 'L' || c == 'Y' || c == 'Z' || c == '*') return BitImage(window, at);
    if (c == 'D' || c == 'B') return SkipToNul(window, at);
    const std::size_t count = ArgumentCount(c);
    // ESC C 0 n: the form length in inches, a second argument.
    const bool inches = c == 'C' && at + 2 < n && bytes[at + 2] == 0;
    if (at + 2 + count + (inches ? 1 : 0) > n && !window.last) return kWaitForMore;
    if (at + 2 + count > n) {
      warnings_.Warn(offset, "escape sequence " + ReadableBytes(bytes.subspan(at)) +
                                 " cut off by the end of the data");
      return n;
    }
    const std::uint8_t arg = count > 0 ? bytes[at + 2] : 0;
    std::size_t next = at + 2 + count;
    switch (c) {
      case '@':  // initialize
        Reset();
        break;
      case kSi:  // compressed print on
        condensed_ = true;
        break;
      case '0':  // 1/8 inch line spacing
        lineHeight_ = kInch / 8;
        break;
      case '1':  // 7/72 inch
        lineHeight_ = kInch * 7 / 72;
        break;
      case '2':  // 1/6 inch
        lineHeight_ = kInch / 6;
        break;
      case '3':          // n/216 inch
      case 'A':          // n/72 inch
        if (arg == 0) {  // no line would ever move on, nor fill a form
          warnings_.Warn(offset, "line spacing " + ReadableBytes(bytes.subspan(at, 3)) +
                                     " is unusable; ignored");
        } else {
          lineHeight_ = arg * kInch / (c == '3' ? 216 : 72);
        }
        break;
      case 'J':  // feed n/216 inch once
        Advance(arg * kInch / 216);
        break;
      case 'C':  // form length
        if (arg != 0) {
          formLength_ = arg * lineHeight_;  // in lines
        } else if (next < n) {
          if (bytes[next] != 0) formLength_ = bytes[next] * kInch;  // in inches
          ++next;
        }
        break;
      case 'E':  // emphasized on
      case 'F':  // emphasized off
        emphasized_ = c == 'E';
        break;
      case 'G':  // double strike on
      case 'H':  // double strike off
        doubleStrike_ = c == 'G';
        break;
      case 'M':  // elite
        pitch_ = 12;
        break;
      case 'P':  // pica
        pitch_ = 10;
        break;
      case 'g':  // 15 per inch
        pitch_ = 15;
        break;
      case '!':  // master select
        pitch_ = (arg & 0x01) != 0 ? 12 : 10;
        condensed_ = (arg & 0x04) != 0;
        emphasized_ = (arg & 0x08) != 0;
        doubleStrike_ = (arg & 0x10) != 0;
        break;
      case 'l': {  // left margin, columns
        const double margin = arg * Hmi();
        if (margin < rightMargin_) leftMargin_ = margin;
        break;
      }
      case 'Q': {  // right margin, columns
        const double margin = std::min(arg * Hmi(), kDotLineWidth);
        if (margin > leftMargin_) rightMargin_ = margin;
        break;
      }
      // clang-format off
      case kSo: case '-': case 'W': case 'S': case 'T': case 'x': case 'k': case 't': case 'R':
      case 'U': case 'p': case '4': case '5': case '8': case '9': case '<': case 'N': case 'O':
      case 'a':
        // clang-format on
        break;  // underline, double width, script, quality, typeface, tables: not shown
      default:
        if (c < 0x20) {
          // A control code after ESC is no command: it still acts as itself.
          warnings_.Warn(offset, "stray " + ReadableBytes(bytes.subspan(at, 2)) + "; ESC skipped");
          next = at + 1;
        } else {
          warnings_.Warn(offset, "unknown escape sequence " + ReadableBytes(bytes.subspan(at, 2)) +
                                     " skipped");
          next = at + 2;
        }
        break;
    }
    return next;
  }

  // ESC K/L/Y/Z n1 n2 and ESC * m n1 n2 carry columns of dots.
  std::size_t BitImage(const ByteWindow& window, std::size_t at) {
    const std::span<const std::uint8_t> bytes = window.bytes;
    const std::size_t n = bytes.size();
    const std::size_t offset = window.offset + at;
    const bool star = bytes[at + 1] == '*';
    const std::size_t header = star ? 5 : 4;
    if (at + header > n) {
      if (!window.last) return kWaitForMore;
      warnings_.Warn(offset, "bit-image graphics cut off by the end of the data");
      return n;
    }
    const std::size_t columns = bytes[at + header - 2] + 256 * std::size_t{bytes[at + header - 1]};
    const std::size_t perColumn = star && bytes[at + 2] >= 32 ? 3 : 1;
    const std::size_t end = at + header + columns * perColumn;
    if (end > n && !window.last) return kWaitForMore;
    warnings_.Warn(offset, "bit-image graphics are not shown");
    if (end > n) {
      warnings_.Warn(offset, "bit-image graphics cut off by the end of the data");
      return n;
    }
    return end;
  }

  // ESC D and ESC B: tab stops up to a NUL.
  std::size_t SkipToNul(const ByteWindow& window, std::size_t at) {
    const std::span<const std::uint8_t> bytes = window.bytes;
    std::size_t i = at + 2;
    while (i < bytes.size() && bytes[i] != kNul && i < at + 2 + 33) ++i;
    if (i >= bytes.size() && !window.last) return kWaitForMore;
    return std::min(i + 1, bytes.size());
  }

  const StreamOptions& options_;
  PageBuilder& pages_;
  WarningLog& warnings_;
  PclSequenceReader pcl_;

  int pitch_ = 10;
  bool condensed_ = false;
  bool emphasized_ = false;
  bool doubleStrike_ = false;
  double lineHeight_ = 0;
  double formLength_ = 0;
  double leftMargin_ = 0;
  double rightMargin_ = 0;
  double x_ = 0;
  double y_ = 0;
  bool printed_ = false;  // characters since the top of the form
  bool moved_ = false;    // line feeds since the top of the form
};

}  // namespace

std::unique_ptr<PrinterEmulator> MakeDotMatrixEmulator(const StreamOptions& options,
                                                       PageBuilder& pages, WarningLog& warnings) {
  return std::make_unique<DotMatrixEmulator>(options, pages, warnings);
}
