#include "preview/StreamParser.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "preview/Cp437.h"

namespace preview {
namespace {

constexpr uint8_t kNul = 0x00;
constexpr uint8_t kBs = 0x08;
constexpr uint8_t kHt = 0x09;
constexpr uint8_t kLf = 0x0A;
constexpr uint8_t kVt = 0x0B;
constexpr uint8_t kFf = 0x0C;
constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kSo = 0x0E;
constexpr uint8_t kSi = 0x0F;
constexpr uint8_t kDc2 = 0x12;
constexpr uint8_t kEsc = 0x1B;

constexpr double kInch = 72.0;
constexpr double kEpsilon = 0.01;        // points; absorbs the rounding of repeated additions
constexpr double kBaselineShare = 0.75;  // the cursor sits this far down its line
constexpr int kTabColumns = 8;

// Escapes and control bytes shown readably in the warnings.
std::string Readable(std::span<const uint8_t> bytes) {
  std::string text;
  for (uint8_t b : bytes) {
    if (b == kEsc) {
      text += "ESC";
    } else if (b < 0x20 || b >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "<%02X>", b);
      text += hex;
    } else {
      text += static_cast<char>(b);
    }
  }
  return text;
}

class Reporter {
 public:
  Reporter(ParseResult& result, size_t limit) : result_(result), limit_(limit) {}
  void Warn(size_t offset, std::string text) {
    if (result_.warnings.size() < limit_) {
      result_.warnings.push_back({offset, std::move(text)});
    } else {
      ++result_.warningsDropped;
    }
  }

 private:
  ParseResult& result_;
  size_t limit_;
};

// Collects the characters of the page being printed and hands each ejected page to the sink.
class PageBuilder {
 public:
  PageBuilder(const ParseOptions& options, const PageSink& sink, ParseResult& result,
              Reporter& reporter)
      : options_(options), sink_(sink), result_(result), reporter_(reporter) {}

  void Add(const Cell& cell, size_t offset) {
    if (page_.cells.size() >= options_.maxCellsPerPage) {
      if (!overflowReported_) {
        reporter_.Warn(offset, "too many characters on one page; the rest of the page is dropped");
        overflowReported_ = true;
      }
      return;
    }
    page_.cells.push_back(cell);
  }

  void Eject(double width, double height, bool landscape, bool duplex) {
    page_.number = ++result_.pages;
    page_.width = width;
    page_.height = height;
    page_.landscape = landscape;
    page_.duplex = duplex;
    result_.duplex = result_.duplex || duplex;
    if (sink_) sink_(page_);
    page_.cells.clear();
    overflowReported_ = false;
  }

 private:
  const ParseOptions& options_;
  const PageSink& sink_;
  ParseResult& result_;
  Reporter& reporter_;
  Page page_;
  bool overflowReported_ = false;
};

// One command of a PCL parameterized escape sequence: ESC, the parameterized character, the
// group character, a value and the parameter character. "ESC&l0o8d88P" holds three commands.
struct PclCommand {
  size_t offset = 0;   // of the ESC that opened the sequence
  uint8_t prefix = 0;  // '!'..'/'
  uint8_t group = 0;   // '`'..'~', or 0 when the sequence has none, as in "ESC(10U"
  uint8_t letter = 0;  // the parameter character, in upper case
  std::string_view valueText;
  double value = 0;  // clamped to the PCL range of +-32767
  bool hasValue = false;
  bool relative = false;          // the value was written with a sign
  std::span<const uint8_t> data;  // bytes that follow a data-carrying command
  std::string Text() const {
    std::string text = "ESC";
    text += static_cast<char>(prefix);
    if (group != 0) text += static_cast<char>(group);
    text += valueText;
    text += static_cast<char>(letter);
    return text;
  }
};

bool IsPclPrefix(uint8_t b) {
  return b >= '!' && b <= '/';
}
bool IsPclGroup(uint8_t b) {
  return b >= '`' && b <= '~';
}
bool IsPclContinue(uint8_t b) {
  return b >= '`' && b <= '~';
}
bool IsPclEnd(uint8_t b) {
  return b >= '@' && b <= '^';
}

// Commands followed by a count of data bytes: the value says how many.
bool CarriesData(const PclCommand& c) {
  return c.letter == 'W' || (c.prefix == '&' && c.group == 'p' && c.letter == 'X');
}

// Reads the parameterized sequence whose ESC is at `at`, calling handle(command) for each of its
// commands in order, and returns the position after it. A sequence cut off by the end of the
// stream or broken by an unexpected byte is reported; the unexpected byte is left to be read
// as text, so that a lost terminator costs no line end.
template <class Handler>
size_t ReadPclSequence(std::span<const uint8_t> bytes, size_t at, Reporter& reporter,
                       Handler&& handle) {
  const size_t n = bytes.size();
  PclCommand command;
  command.offset = at;
  command.prefix = bytes[at + 1];
  size_t i = at + 2;
  if (i < n && IsPclGroup(bytes[i])) command.group = bytes[i++];
  for (;;) {
    const size_t valueStart = i;
    if (i < n && (bytes[i] == '+' || bytes[i] == '-')) ++i;
    double value = 0;
    double scale = 0;
    bool digits = false;
    for (; i < n && ((bytes[i] >= '0' && bytes[i] <= '9') || (bytes[i] == '.' && scale == 0));
         ++i) {
      if (bytes[i] == '.') {
        scale = 0.1;
      } else if (scale == 0) {
        value = std::min(value * 10 + (bytes[i] - '0'), 1e9);
        digits = true;
      } else {
        value += (bytes[i] - '0') * scale;
        scale /= 10;
        digits = true;
      }
    }
    if (i >= n) {
      reporter.Warn(at, "escape sequence " + Readable(bytes.subspan(at, n - at)) +
                            " cut off by the end of the data");
      return n;
    }
    const uint8_t letter = bytes[i];
    if (!IsPclContinue(letter) && !IsPclEnd(letter)) {
      reporter.Warn(at, "escape sequence " + Readable(bytes.subspan(at, i + 1 - at)) +
                            " broken off; skipped");
      return i;
    }
    const bool negative = bytes[valueStart] == '-';
    command.valueText =
        std::string_view(reinterpret_cast<const char*>(&bytes[valueStart]), i - valueStart);
    command.value = std::clamp(negative ? -value : value, -32767.0, 32767.0);
    command.hasValue = digits;
    command.relative = valueStart < i && (bytes[valueStart] == '+' || negative);
    command.letter = IsPclContinue(letter) ? static_cast<uint8_t>(letter - 0x20) : letter;
    ++i;
    command.data = {};
    if (CarriesData(command)) {
      const size_t want = command.value > 0 ? static_cast<size_t>(command.value) : 0;
      const size_t have = std::min(want, n - i);
      if (have < want) {
        reporter.Warn(at, "data of " + command.Text() + " cut off by the end of the data");
      }
      command.data = bytes.subspan(i, have);
      i += have;
    }
    handle(command);
    if (IsPclEnd(letter)) return i;
  }
}

// ---------------------------------------------------------------------------------------------
// PCL: the LaserJet printer modes.

// The logical page: the part of the paper a PCL printer addresses. At 300 dots per inch it is
// 2400 dots wide from dot 75 on letter in portrait, 3180 from dot 60 in landscape, and on A4
// 2338 from dot 71 and 3389 from dot 59. A line of 80 characters at 10 per inch, or of 176 at
// 16.6 per inch in landscape, fills it exactly.
struct LogicalPage {
  double paperWidth;
  double paperHeight;
  double left;
  double width;
};

LogicalPage PclLogicalPage(Paper paper, bool landscape) {
  const double dot = kInch / 300;
  const double w = PaperWidth(paper);
  const double h = PaperHeight(paper);
  if (paper == Paper::kLetter) {
    return landscape ? LogicalPage{h, w, 60 * dot, 3180 * dot}
                     : LogicalPage{w, h, 75 * dot, 2400 * dot};
  }
  return landscape ? LogicalPage{h, w, 59 * dot, 3389 * dot}
                   : LogicalPage{w, h, 71 * dot, 2338 * dot};
}

class PclPrinter {
 public:
  PclPrinter(std::span<const uint8_t> bytes, const ParseOptions& options, PageBuilder& pages,
             Reporter& reporter)
      : bytes_(bytes), options_(options), pages_(pages), reporter_(reporter) {
    Reset();
  }

  void Run() {
    size_t i = 0;
    while (i < bytes_.size()) {
      const uint8_t b = bytes_[i];
      if (b == kEsc) {
        i = Escape(i);
      } else {
        Control(b, i);
        ++i;
      }
    }
    if (dirty_) Eject();
    if (droppedPastMargin_ > 0) {
      reporter_.Warn(firstDroppedAt_, std::to_string(droppedPastMargin_) +
                                          " characters beyond the right margin are not printed");
    }
  }

 private:
  using Handler = void (PclPrinter::*)(const PclCommand&);
  struct CommandRow {
    uint8_t prefix;
    uint8_t group;
    uint8_t letter;
    Handler handler;
    const char* meaning;
  };
  static const CommandRow kCommands[];

  // ESC E: the printer's power-on state, with the paper the user named.
  void Reset() {
    paper_ = options_.paper;
    landscape_ = false;
    hmi_ = kInch / 10;
    fontSize_ = 12;
    vmi_ = kInch / 6;
    weight_ = 0;
    perforationSkip_ = true;
    wrap_ = false;
    lineTermination_ = 0;
    duplex_ = false;
    unitsPerInch_ = 300;
    PageDefaults();
  }

  // Orientation, page size and page length bring back the default margins and text length.
  void PageDefaults() {
    logical_ = PclLogicalPage(paper_, landscape_);
    pageLength_ = logical_.paperHeight;
    topMargin_ = kInch / 2;
    DefaultTextLength();
    leftMargin_ = 0;
    rightMargin_ = logical_.width;
    x_ = leftMargin_;
    y_ = FirstLine();
  }

  // Half an inch above and below: 60 lines of 6 per inch on an 11-inch page.
  void DefaultTextLength() {
    const double room = std::max(pageLength_ - topMargin_ - kInch / 2, 0.0);
    textLength_ = vmi_ > 0 ? std::floor(room / vmi_ + kEpsilon) * vmi_ : room;
  }

  double FirstLine() const { return topMargin_ + kBaselineShare * vmi_; }

  void Eject() {
    pages_.Eject(logical_.paperWidth, logical_.paperHeight, landscape_, duplex_);
    dirty_ = false;
  }

  void EjectIfDirty() {
    if (dirty_) Eject();
  }

  void Control(uint8_t b, size_t at) {
    switch (b) {
      case kCr:
        x_ = leftMargin_;
        if (lineTermination_ == 1 || lineTermination_ == 3) LineFeed();
        break;
      case kLf:
        if (lineTermination_ >= 2) x_ = leftMargin_;
        LineFeed();
        break;
      case kFf:
        if (lineTermination_ >= 2) x_ = leftMargin_;
        EjectIfDirty();
        y_ = FirstLine();
        break;
      case kBs:
        x_ = std::max(leftMargin_, x_ - hmi_);
        break;
      case kHt: {
        const double stop = kTabColumns * hmi_;
        if (stop > 0)
          x_ = leftMargin_ + (std::floor((x_ - leftMargin_) / stop + kEpsilon) + 1) * stop;
        break;
      }
      default:
        // SO and SI switch between the primary and secondary font, both drawn alike; the other
        // control codes print nothing on a LaserJet.
        if (b >= 0x20) Print(b, at);
        break;
    }
  }

  // Perforation skip: a line feed past the text length moves to the first line of a new page.
  void LineFeed() {
    y_ += vmi_;
    const double bottom = perforationSkip_ ? topMargin_ + textLength_ : pageLength_;
    if (vmi_ > 0 && y_ + (1 - kBaselineShare) * vmi_ > bottom + kEpsilon) {
      EjectIfDirty();
      y_ = FirstLine();
    }
  }

  void Print(uint8_t b, size_t at) {
    if (x_ >= rightMargin_ - kEpsilon) {
      if (wrap_) {
        x_ = leftMargin_;
        LineFeed();
      } else {
        if (droppedPastMargin_++ == 0) firstDroppedAt_ = at;
        return;
      }
    }
    Place(b, at);
  }

  void Place(uint8_t b, size_t at) {
    dirty_ = true;
    if (b != ' ') {
      Cell cell;
      cell.x = logical_.left + x_;
      cell.baseline = y_;
      cell.width = hmi_;
      cell.height = vmi_;
      cell.above = kBaselineShare * vmi_;
      cell.fontSize = fontSize_;
      cell.code = Cp437ToUnicode(b);
      cell.weight = weight_;
      pages_.Add(cell, at);
    }
    x_ += hmi_;
  }

  size_t Escape(size_t at) {
    const size_t n = bytes_.size();
    if (at + 1 >= n) {
      reporter_.Warn(at, "escape sequence ESC cut off by the end of the data");
      return n;
    }
    const uint8_t c = bytes_[at + 1];
    if (IsPclPrefix(c)) {
      return ReadPclSequence(bytes_, at, reporter_,
                             [this](const PclCommand& command) { Dispatch(command); });
    }
    if (c >= '0' && c <= '~') {
      TwoCharacterCommand(c, at);
      return at + 2;
    }
    reporter_.Warn(at, "stray " + Readable(bytes_.subspan(at, 2)) + "; ESC skipped");
    return at + 1;
  }

  void TwoCharacterCommand(uint8_t c, size_t at) {
    switch (c) {
      case 'E':  // printer reset; a partly printed page comes out
        EjectIfDirty();
        Reset();
        break;
      case '9':  // clear the horizontal margins
        leftMargin_ = 0;
        rightMargin_ = logical_.width;
        break;
      case '=':  // half line feed
        y_ += vmi_ / 2;
        break;
      default:
        reporter_.Warn(at,
                       "unknown escape sequence " + Readable(bytes_.subspan(at, 2)) + " skipped");
        break;
    }
  }

  void Dispatch(const PclCommand& command);

  void Unsupported(const PclCommand& command) {
    const uint16_t key = static_cast<uint16_t>(command.prefix << 8 | command.group);
    if (std::find(unsupportedReported_.begin(), unsupportedReported_.end(), key) !=
        unsupportedReported_.end()) {
      return;  // once per kind of graphics: a raster image is thousands of commands
    }
    unsupportedReported_.push_back(key);
    reporter_.Warn(command.offset, "graphics command " + command.Text() + " is not shown");
  }

  void SymbolSet(const PclCommand& command) {
    if (command.letter == 'X' || command.letter == '@') return;  // font by number, default font
    const std::string set = std::string(command.valueText) + static_cast<char>(command.letter);
    if (set != "10U" && !symbolSetReported_) {
      symbolSetReported_ = true;
      reporter_.Warn(command.offset,
                     "symbol set " + set + " is shown in code page 437 (the PC-8 set, 10U)");
    }
  }

  void Pitch(const PclCommand& command) {
    if (command.value < 0.1) return;
    hmi_ = kInch / command.value;
    fontSize_ = 120 / command.value;  // a fixed-pitch font whose characters are 0.6 em wide
  }

  void StrokeWeight(const PclCommand& command) {
    weight_ = static_cast<int8_t>(std::clamp(std::lround(command.value), -7L, 7L));
  }

  void Orientation(const PclCommand& command) {
    const bool landscape = (std::lround(command.value) & 1) != 0;
    if (command.value < 0 || command.value > 3 || landscape == landscape_) return;
    EjectIfDirty();
    landscape_ = landscape;
    PageDefaults();
  }

  void PageSize(const PclCommand& command) {
    const long size = std::lround(command.value);
    Paper paper = paper_;
    if (size == 2) {
      paper = Paper::kLetter;
    } else if (size == 26) {
      paper = Paper::kA4;
    } else {
      reporter_.Warn(command.offset, "page size " + command.Text() + " is shown on " +
                                         (paper_ == Paper::kA4 ? "A4" : "letter") + " paper");
      return;
    }
    EjectIfDirty();
    paper_ = paper;
    PageDefaults();
  }

  void LinesPerInch(const PclCommand& command) {
    if (command.value > 0 && command.value <= 48) vmi_ = kInch / command.value;
  }

  void VerticalMotionIndex(const PclCommand& command) {
    if (command.value >= 0) vmi_ = command.value * kInch / 48;
  }

  void PageLength(const PclCommand& command) {
    if (command.value <= 0 || vmi_ <= 0) return;
    pageLength_ = command.value * vmi_;
    topMargin_ = kInch / 2;
    DefaultTextLength();
    x_ = leftMargin_;
    y_ = FirstLine();
  }

  void TopMargin(const PclCommand& command) {
    const double margin = command.value * vmi_;
    if (command.value < 0 || margin > pageLength_) return;
    topMargin_ = margin;
    DefaultTextLength();
  }

  void TextLength(const PclCommand& command) {
    const double length = command.value * vmi_;
    if (command.value <= 0 || length > pageLength_ - topMargin_ + kEpsilon) {
      reporter_.Warn(command.offset,
                     "text length " + command.Text() + " does not fit the page; ignored");
      return;
    }
    textLength_ = length;
  }

  void Duplex(const PclCommand& command) { duplex_ = command.value >= 1 && command.value <= 2; }

  void PerforationSkip(const PclCommand& command) {
    if (command.value == 0 || command.value == 1) perforationSkip_ = command.value == 1;
  }

  void MoveX(const PclCommand& command, double unit) {
    const double x = command.relative ? x_ + command.value * unit : command.value * unit;
    x_ = std::clamp(x, 0.0, logical_.width);
  }

  // Vertical positions count from the top margin.
  void MoveY(double y, bool relative) {
    y_ = std::clamp(relative ? y_ + y : topMargin_ + y, 0.0, pageLength_);
  }

  void Row(const PclCommand& command) {
    MoveY(command.relative ? command.value * vmi_ : (command.value + kBaselineShare) * vmi_,
          command.relative);
  }
  void Column(const PclCommand& command) { MoveX(command, hmi_); }
  void HorizontalDecipoints(const PclCommand& command) { MoveX(command, 0.1 * kInch / 72); }
  void VerticalDecipoints(const PclCommand& command) {
    MoveY(command.value * 0.1 * kInch / 72, command.relative);
  }
  void HorizontalUnits(const PclCommand& command) { MoveX(command, kInch / unitsPerInch_); }
  void VerticalUnits(const PclCommand& command) {
    MoveY(command.value * kInch / unitsPerInch_, command.relative);
  }
  void UnitOfMeasure(const PclCommand& command) {
    if (command.value >= 96 && command.value <= 7200) unitsPerInch_ = command.value;
  }

  void LeftMargin(const PclCommand& command) {
    const double margin = command.value * hmi_;
    if (command.value >= 0 && margin < rightMargin_) leftMargin_ = margin;
  }

  void RightMargin(const PclCommand& command) {
    const double margin = std::min((command.value + 1) * hmi_, logical_.width);
    if (command.value >= 0 && margin > leftMargin_) rightMargin_ = margin;
  }

  void HorizontalMotionIndex(const PclCommand& command) {
    if (command.value >= 0) hmi_ = command.value * kInch / 120;
  }

  void PitchMode(const PclCommand& command) {
    static constexpr double kPitches[] = {10, 0, 100.0 / 6, 0, 12};
    const long mode = std::lround(command.value);
    if (mode >= 0 && mode <= 4 && kPitches[mode] > 0) hmi_ = kInch / kPitches[mode];
  }

  void LineTermination(const PclCommand& command) {
    if (command.value >= 0 && command.value <= 3)
      lineTermination_ = static_cast<int>(command.value);
  }

  void EndOfLineWrap(const PclCommand& command) {
    if (command.value == 0 || command.value == 1) wrap_ = command.value == 0;
  }

  // Transparent print data: every byte is a character, control codes included.
  void TransparentData(const PclCommand& command) {
    for (size_t k = 0; k < command.data.size(); ++k) {
      if (x_ >= rightMargin_ - kEpsilon) continue;
      Place(command.data[k], command.offset);
    }
  }

  void Ignore(const PclCommand&) {}

  std::span<const uint8_t> bytes_;
  const ParseOptions& options_;
  PageBuilder& pages_;
  Reporter& reporter_;

  Paper paper_ = Paper::kLetter;
  LogicalPage logical_{};
  bool landscape_ = false;
  double hmi_ = 0;         // horizontal motion per character
  double fontSize_ = 0;    // of the selected fixed-pitch font
  double vmi_ = 0;         // vertical motion per line
  double pageLength_ = 0;  // from the top of the page
  double topMargin_ = 0;
  double textLength_ = 0;  // below the top margin
  double leftMargin_ = 0;  // from the left edge of the logical page, as is the cursor
  double rightMargin_ = 0;
  double x_ = 0;
  double y_ = 0;  // baseline, from the top of the page
  double unitsPerInch_ = 300;
  int8_t weight_ = 0;
  bool perforationSkip_ = true;
  bool wrap_ = false;
  int lineTermination_ = 0;
  bool duplex_ = false;
  bool dirty_ = false;  // something was printed since the last eject
  size_t droppedPastMargin_ = 0;
  size_t firstDroppedAt_ = 0;
  bool symbolSetReported_ = false;
  std::vector<uint16_t> unsupportedReported_;
};

// The PCL commands understood; "*" as the letter stands for every letter of the group.
// Commands that change nothing on a preview of plain text are listed so that they pass quietly.
const PclPrinter::CommandRow PclPrinter::kCommands[] = {
    {'(', 0, '*', &PclPrinter::SymbolSet, "primary symbol set (10U: PC-8, code page 437)"},
    {'(', 's', 'H', &PclPrinter::Pitch, "primary pitch, characters per inch"},
    {'(', 's', 'B', &PclPrinter::StrokeWeight, "primary stroke weight, -7 light to 7 bold"},
    {'(', 's', '*', &PclPrinter::Ignore, "primary spacing, height, style, typeface, font data"},
    {')', 0, '*', &PclPrinter::Ignore, "secondary symbol set"},
    {')', 's', '*', &PclPrinter::Ignore, "secondary font (SO selects it; drawn alike)"},
    {'&', 'l', 'O', &PclPrinter::Orientation, "orientation: 0 portrait, 1 landscape"},
    {'&', 'l', 'D', &PclPrinter::LinesPerInch, "line spacing, lines per inch"},
    {'&', 'l', 'C', &PclPrinter::VerticalMotionIndex, "vertical motion index, 1/48 inch"},
    {'&', 'l', 'P', &PclPrinter::PageLength, "page length, lines"},
    {'&', 'l', 'E', &PclPrinter::TopMargin, "top margin, lines"},
    {'&', 'l', 'F', &PclPrinter::TextLength, "text length, lines"},
    {'&', 'l', 'S', &PclPrinter::Duplex, "simplex 0, duplex long edge 1, short edge 2"},
    {'&', 'l', 'L', &PclPrinter::PerforationSkip, "perforation skip off 0, on 1"},
    {'&', 'l', 'A', &PclPrinter::PageSize, "page size: 2 letter, 26 A4"},
    {'&', 'l', 'H', &PclPrinter::Ignore, "paper source"},
    {'&', 'l', 'X', &PclPrinter::Ignore, "number of copies"},
    {'&', 'l', 'G', &PclPrinter::Ignore, "output bin"},
    {'&', 'l', 'M', &PclPrinter::Ignore, "media type"},
    {'&', 'l', 'T', &PclPrinter::Ignore, "job separation"},
    {'&', 'l', 'U', &PclPrinter::Ignore, "left offset registration"},
    {'&', 'l', 'Z', &PclPrinter::Ignore, "top offset registration"},
    {'&', 'a', 'R', &PclPrinter::Row, "cursor to row"},
    {'&', 'a', 'C', &PclPrinter::Column, "cursor to column"},
    {'&', 'a', 'H', &PclPrinter::HorizontalDecipoints, "cursor across, decipoints"},
    {'&', 'a', 'V', &PclPrinter::VerticalDecipoints, "cursor down, decipoints"},
    {'&', 'a', 'L', &PclPrinter::LeftMargin, "left margin, column"},
    {'&', 'a', 'M', &PclPrinter::RightMargin, "right margin, column"},
    {'&', 'k', 'H', &PclPrinter::HorizontalMotionIndex, "horizontal motion index, 1/120 inch"},
    {'&', 'k', 'S', &PclPrinter::PitchMode, "pitch mode: 0 10 cpi, 2 16.7 cpi, 4 12 cpi"},
    {'&', 'k', 'G', &PclPrinter::LineTermination, "line termination: what CR, LF, FF also do"},
    {'&', 's', 'C', &PclPrinter::EndOfLineWrap, "end-of-line wrap on 0, off 1"},
    {'&', 'd', '*', &PclPrinter::Ignore, "underline"},
    {'&', 'f', 'S', &PclPrinter::Ignore, "push or pop the cursor position"},
    {'&', 'p', 'X', &PclPrinter::TransparentData, "transparent print data"},
    {'&', 'u', 'D', &PclPrinter::UnitOfMeasure, "unit of measure, units per inch"},
    {'*', 'p', 'X', &PclPrinter::HorizontalUnits, "cursor across, units"},
    {'*', 'p', 'Y', &PclPrinter::VerticalUnits, "cursor down, units"},
    {'*', 'b', '*', &PclPrinter::Unsupported, "raster graphics data"},
    {'*', 'r', '*', &PclPrinter::Unsupported, "raster graphics start, end, size"},
    {'*', 't', '*', &PclPrinter::Unsupported, "raster graphics resolution"},
    {'*', 'c', '*', &PclPrinter::Unsupported, "rectangles, patterns, fonts by number"},
    {'*', 'v', '*', &PclPrinter::Unsupported, "colour and transparency"},
    {'%', 0, 'X', &PclPrinter::Ignore, "universal exit language"},
};

void PclPrinter::Dispatch(const PclCommand& command) {
  for (const CommandRow& row : kCommands) {
    if (row.prefix == command.prefix && row.group == command.group &&
        (row.letter == command.letter || row.letter == '*')) {
      if (row.handler != nullptr) (this->*row.handler)(command);
      return;
    }
  }
  reporter_.Warn(command.offset, "unknown escape sequence " + command.Text() + " skipped");
}

// ---------------------------------------------------------------------------------------------
// Dot matrix: IBM Proprinter and Epson printers on continuous paper.

constexpr double kDotLeft = kInch / 4;       // where the print head's first column lies
constexpr double kDotLineWidth = 8 * kInch;  // narrow carriage: 80 columns at 10 per inch
constexpr double kDotFontSize = 10;          // compressed print narrows the characters only

class DotMatrixPrinter {
 public:
  DotMatrixPrinter(std::span<const uint8_t> bytes, const ParseOptions& options, PageBuilder& pages,
                   Reporter& reporter)
      : bytes_(bytes), options_(options), pages_(pages), reporter_(reporter) {
    Reset();
    y_ = FirstLine();
  }

  void Run() {
    size_t i = 0;
    while (i < bytes_.size()) {
      if (bytes_[i] == kEsc) {
        i = Escape(i);
      } else {
        Control(bytes_[i], i);
        ++i;
      }
    }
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

  void Control(uint8_t b, size_t at) {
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

  void Print(uint8_t b, size_t at) {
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
      cell.code = Cp437ToUnicode(b);
      cell.weight = emphasized_ || doubleStrike_ ? 1 : 0;
      pages_.Add(cell, at);
    }
    x_ += hmi;
  }

  // The number of argument bytes after ESC and its command letter, for the commands known.
  static int ArgumentCount(uint8_t c) {
    constexpr std::string_view kOneByte = "3AJC-WSxktRUplQ!Na";
    return kOneByte.find(static_cast<char>(c)) != std::string_view::npos ? 1 : 0;
  }

  size_t Escape(size_t at) {
    const size_t n = bytes_.size();
    if (at + 1 >= n) {
      reporter_.Warn(at, "escape sequence ESC cut off by the end of the data");
      return n;
    }
    const uint8_t c = bytes_[at + 1];
    if (c == '&' || c == '(' || c == ')' || c == '%') {
      // A PCL command (the duplex command, most likely) has no meaning to a dot-matrix printer.
      return ReadPclSequence(bytes_, at, reporter_, [this](const PclCommand& command) {
        reporter_.Warn(command.offset,
                       "PCL command " + command.Text() + " in a dot-matrix stream skipped");
      });
    }
    if (c == 'K' || c == 'L' || c == 'Y' || c == 'Z' || c == '*') return BitImage(at);
    if (c == 'D' || c == 'B') return SkipToNul(at);
    const int count = ArgumentCount(c);
    if (at + 2 + count > n) {
      reporter_.Warn(at, "escape sequence " + Readable(bytes_.subspan(at)) +
                             " cut off by the end of the data");
      return n;
    }
    const uint8_t arg = count > 0 ? bytes_[at + 2] : 0;
    size_t next = at + 2 + count;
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
      case '3':  // n/216 inch
        lineHeight_ = arg * kInch / 216;
        break;
      case 'A':  // n/72 inch
        lineHeight_ = arg * kInch / 72;
        break;
      case 'J':  // feed n/216 inch once
        Advance(arg * kInch / 216);
        break;
      case 'C':  // form length
        if (arg != 0) {
          formLength_ = arg * lineHeight_;  // in lines
        } else if (next < n) {
          if (bytes_[next] != 0) formLength_ = bytes_[next] * kInch;  // in inches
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
          reporter_.Warn(at, "stray " + Readable(bytes_.subspan(at, 2)) + "; ESC skipped");
          next = at + 1;
        } else {
          reporter_.Warn(at,
                         "unknown escape sequence " + Readable(bytes_.subspan(at, 2)) + " skipped");
          next = at + 2;
        }
        break;
    }
    return next;
  }

  // ESC K/L/Y/Z n1 n2 and ESC * m n1 n2 carry columns of dots.
  size_t BitImage(size_t at) {
    const size_t n = bytes_.size();
    const bool star = bytes_[at + 1] == '*';
    const size_t header = star ? 5 : 4;
    if (at + header > n) {
      reporter_.Warn(at, "bit-image graphics cut off by the end of the data");
      return n;
    }
    const size_t columns = bytes_[at + header - 2] + 256 * size_t{bytes_[at + header - 1]};
    const size_t perColumn = star && bytes_[at + 2] >= 32 ? 3 : 1;
    const size_t end = at + header + columns * perColumn;
    reporter_.Warn(at, "bit-image graphics are not shown");
    if (end > n) {
      reporter_.Warn(at, "bit-image graphics cut off by the end of the data");
      return n;
    }
    return end;
  }

  // ESC D and ESC B: tab stops up to a NUL.
  size_t SkipToNul(size_t at) {
    size_t i = at + 2;
    while (i < bytes_.size() && bytes_[i] != kNul && i < at + 2 + 33) ++i;
    return std::min(i + 1, bytes_.size());
  }

  std::span<const uint8_t> bytes_;
  const ParseOptions& options_;
  PageBuilder& pages_;
  Reporter& reporter_;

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

double PaperWidth(Paper paper) {
  return paper == Paper::kA4 ? 210 / 25.4 * kInch : 8.5 * kInch;
}
double PaperHeight(Paper paper) {
  return paper == Paper::kA4 ? 297 / 25.4 * kInch : 11 * kInch;
}

StreamKind DetectStreamKind(std::span<const uint8_t> bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == kSi || bytes[i] == kDc2) return StreamKind::kDotMatrix;
    if (bytes[i] == kEsc && i + 1 < bytes.size()) {
      const uint8_t c = bytes[i + 1];
      if (c == 'E' || c == '&' || c == '(' || c == '*') return StreamKind::kPcl;
    }
  }
  return StreamKind::kPcl;
}

ParseResult ParsePrintStream(std::span<const uint8_t> bytes, const ParseOptions& options,
                             const PageSink& sink) {
  ParseResult result;
  result.kind = options.kind == StreamKind::kAuto ? DetectStreamKind(bytes) : options.kind;
  Reporter reporter(result, options.maxWarnings);
  PageBuilder pages(options, sink, result, reporter);
  if (result.kind == StreamKind::kDotMatrix) {
    DotMatrixPrinter(bytes, options, pages, reporter).Run();
  } else {
    PclPrinter(bytes, options, pages, reporter).Run();
  }
  return result;
}

}  // namespace preview
