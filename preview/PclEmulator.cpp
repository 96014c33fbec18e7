// The laser printer modes: a PCL printer on cut sheets. Each command it understands is a row
// of a table with its meaning; commands that change nothing on a preview of plain text pass
// quietly, and every other one is skipped with a warning.
#include "preview/PclEmulator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "preview/EscapeReader.h"
#include "text/CharWidths.h"
#include "text/Cp437.h"

namespace {

// The logical page: the part of the paper a PCL printer addresses. At 300 dots per inch it is
// 2400 dots wide from dot 75 on letter in portrait, 3180 from dot 60 in landscape, and on A4
// 3389 from dot 59 in landscape. A line of 80 characters at 10 per inch, or of 176 at 16.6 per
// inch in landscape, fills it exactly. A4 in portrait is drawn as the printers' wide A4 setting
// has it, 2400 dots from dot 40: their usual 2338 dots from dot 71 would cut the last two of
// 80 columns at 10 per inch (and three of 133 compressed), and every page the engine lays out
// is to fit both papers whole.
struct LogicalPage {
  double paperWidth;
  double paperHeight;
  // Distance from the left edge of the paper to the logical page; Place adds it to the cursor,
  // which counts from this edge.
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
                   : LogicalPage{w, h, 40 * dot, 2400 * dot};
}

class PclEmulator : public PrinterEmulator {
 public:
  // The options are kept by reference and read again at each reset, so they must outlive the
  // emulator, as must the page builder and the warning log.
  PclEmulator(const StreamOptions& options, PageBuilder& pages, WarningLog& warnings)
      : options_(options), pages_(pages), warnings_(warnings) {
    Reset();
  }

  std::size_t Take(const ByteWindow& window) override {
    const std::span<const std::uint8_t> bytes = window.bytes;
    std::size_t i = 0;
    while (i < bytes.size()) {
      std::size_t next = i + 1;
      if (sequence_.Open()) {
        next = Sequence(window, i);
      } else if (bytes[i] == kEsc) {
        CutUtf8();
        markBase_ = false;
        next = Escape(window, i);
      } else if (utf8_ && (bytes[i] >= 0x80 || utf8Size_ > 0)) {
        Utf8Byte(bytes[i], window.offset + i);
      } else {
        Control(bytes[i], window.offset + i);
      }
      if (next == kWaitForMore) return i;
      i = next;
    }
    return i;
  }

  void Finish() override {
    CutUtf8();
    sequence_.Finish(warnings_);
    if (dirty_) Eject();
    if (droppedPastMargin_ > 0) {
      warnings_.Warn(firstDroppedAt_, std::to_string(droppedPastMargin_) +
                                          " characters beyond the right margin are not printed");
    }
  }

 private:
  using Handler = void (PclEmulator::*)(const PclCommand&);
  // The group is 0 for commands that have no group character. Dispatch compares prefix, group and
  // letter, then calls the handler on this emulator.
  struct CommandRow {
    std::uint8_t prefix;
    std::uint8_t group;
    std::uint8_t letter;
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
    utf8_ = false;
    utf8Size_ = 0;
    PageDefaults();
  }

  // Orientation, page size and page length bring back the default margins and text length.
  void PageDefaults() {
    // The order matters: the page length comes from the logical page, the text length from page
    // length and top margin, and the cursor from the margins.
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
    // The length is cut to whole lines: an 8.5-inch sheet leaves 7.5 inches, or 45 lines at 6 per
    // inch. The epsilon keeps a quotient just under 45 from losing a line, a very short page gives
    // 0, and a line spacing of 0 takes the whole room instead of dividing by it.
    const double room = std::max(pageLength_ - topMargin_ - kInch / 2, 0.0);
    textLength_ = vmi_ > 0 ? std::floor(room / vmi_ + kEpsilon) * vmi_ : room;
  }

  // The vertical cursor is a baseline, so the first line starts at the margin plus the part of the
  // line above its baseline.
  double FirstLine() const { return topMargin_ + kBaselineShare * vmi_; }

  // Leaves the cursor where it is; callers that start a new page move it themselves.
  void Eject() {
    pages_.Eject(logical_.paperWidth, logical_.paperHeight, landscape_, duplex_);
    dirty_ = false;
  }

  // Keeps blank sheets out. A space counts as print here, because Place marks the page for it too.
  void EjectIfDirty() {
    if (dirty_) Eject();
  }

  void Control(std::uint8_t b, std::size_t at) {
    if (b < 0x20) markBase_ = false;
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
        afterBackspace_ = true;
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
    // Compares the bottom of the new line, not its baseline, with the limit. With a half-inch top
    // margin and 60 lines at 6 per inch, the 60th line ends exactly at 10.5 inches and stays on
    // the page thanks to the epsilon; the 61st goes to the next one. A line spacing of 0 cannot
    // reach a new page this way.
    if (vmi_ > 0 && y_ + (1 - kBaselineShare) * vmi_ > bottom + kEpsilon) {
      EjectIfDirty();
      y_ = FirstLine();
    }
  }

  void Print(std::uint8_t b, std::size_t at) {
    // A character prints when it starts left of the margin: at 10 per inch in 8 inches the 80th
    // fits and the 81st does not. The epsilon absorbs the rounding of the repeated additions to
    // the cursor.
    if (x_ >= rightMargin_ - kEpsilon) {
      if (wrap_) {
        x_ = leftMargin_;
        LineFeed();
      } else {
        // The cursor stays at the margin, so further characters are dropped until something moves
        // it back. They are counted for the single warning in Finish, which names the place of the
        // first one.
        if (droppedPastMargin_++ == 0) firstDroppedAt_ = at;
        return;
      }
    }
    Place(b, at);
  }

  void Place(std::uint8_t b, std::size_t at) { PlaceCode(Cp437GlyphToUnicode(b), 1, at); }

  void PlaceCode(char32_t code, int columns, std::size_t at) {
    dirty_ = true;
    markBase_ = false;
    // A character struck again over itself (X BS X, as man pages embolden)
    // shows bold, as the paper would; _ BS X shows as the two in one cell.
    const bool struckAgain = afterBackspace_ && code == lastCode_ && x_ == lastX_ && y_ == lastY_;
    afterBackspace_ = false;
    lastCode_ = code;
    lastX_ = x_;
    lastY_ = y_;
    if (code != ' ') {
      Cell cell;
      cell.x = logical_.left + x_;
      cell.baseline = y_;
      cell.width = hmi_ * columns;
      cell.height = vmi_;
      cell.above = kBaselineShare * vmi_;
      cell.fontSize = fontSize_;
      cell.code = code;
      cell.weight = struckAgain ? std::max<std::int8_t>(weight_, 3) : weight_;
      cell.columns = static_cast<std::uint8_t>(columns);
      markBase_ = pages_.Add(cell, at);
    }
    x_ += hmi_ * columns;
  }

  // Under the UTF-8 symbol set, the bytes of 0x80 and above are gathered into characters; a
  // sequence that breaks off shows as U+FFFD and the byte that broke it is read afresh.
  void Utf8Byte(std::uint8_t b, std::size_t at) {
    if (utf8Size_ > 0 && (b & 0xC0) == 0x80) {
      utf8Bytes_[utf8Size_++] = static_cast<char>(b);
      if (utf8Size_ == utf8Need_) {
        const Utf8Char c = DecodeUtf8({utf8Bytes_, utf8Size_});
        utf8Size_ = 0;
        PrintCode(c.size == utf8Need_ ? c.code : 0xFFFD, utf8At_);
      }
      return;
    }
    CutUtf8();
    if (b < 0x80) {
      Control(b, at);
      return;
    }
    const std::size_t need = b >= 0xC2 && b <= 0xDF   ? 2
                             : b >= 0xE0 && b <= 0xEF ? 3
                             : b >= 0xF0 && b <= 0xF4 ? 4
                                                      : 0;
    if (need == 0) {
      PrintCode(0xFFFD, at);
      return;
    }
    utf8Bytes_[0] = static_cast<char>(b);
    utf8Size_ = 1;
    utf8Need_ = need;
    utf8At_ = at;
  }

  void CutUtf8() {
    if (utf8Size_ == 0) return;
    utf8Size_ = 0;
    PrintCode(0xFFFD, utf8At_);
  }

  // A character of a UTF-8 stream, in as many cells as it takes columns. A combining mark
  // joins the character before it; with none right before it (after a blank or at the start
  // of a line), it stands on a blank of its own in the column just printed.
  void PrintCode(char32_t code, std::size_t at) {
    const int columns = CharColumns(code);
    if (columns == 0) {
      if (code < 0xA0) return;  // the C1 controls print nothing
      if (markBase_) {
        pages_.AddMark(code);
        return;
      }
      if (x_ >= rightMargin_ - kEpsilon && !wrap_) return;
      const double x = x_;
      if (x_ - hmi_ >= leftMargin_ - kEpsilon) x_ -= hmi_;
      PlaceCode(0x00A0, 1, at);
      x_ = x;
      if (markBase_) pages_.AddMark(code);
      return;
    }
    // A wide character is never split by the margin: it goes whole, or not at all. Each of
    // its columns must start within the margin, as a code page 437 character's must, so that
    // a line has the same room in both sets.
    if (x_ + (columns - 1) * hmi_ >= rightMargin_ - kEpsilon) {
      if (wrap_) {
        x_ = leftMargin_;
        LineFeed();
      } else {
        if (droppedPastMargin_++ == 0) firstDroppedAt_ = at;
        markBase_ = false;
        return;
      }
    }
    PlaceCode(code, columns, at);
  }

  std::size_t Escape(const ByteWindow& window, std::size_t at) {
    const std::span<const std::uint8_t> bytes = window.bytes;
    // An ESC at the end of the window may be half of a command, so it waits for more data unless
    // this is the last window.
    if (at + 1 >= bytes.size()) {
      if (!window.last) return kWaitForMore;
      warnings_.Warn(window.offset + at, "escape sequence ESC cut off by the end of the data");
      return bytes.size();
    }
    const std::uint8_t c = bytes[at + 1];
    if (IsPclPrefix(c)) return Sequence(window, at);
    if (c >= '0' && c <= '~') {
      TwoCharacterCommand(c, window.offset + at, bytes.subspan(at, 2));
      return at + 2;
    }
    warnings_.Warn(window.offset + at,
                   "stray " + ReadableBytes(bytes.subspan(at, 2)) + "; ESC skipped");
    // Just the ESC is skipped; the byte behind it is read again as ordinary data, so a line feed
    // there still feeds a line.
    return at + 1;
  }

  std::size_t Sequence(const ByteWindow& window, std::size_t at) {
    std::optional<PclCommand> command;
    // The reader completes at most one command per call and may stay open afterwards. Running the
    // command at once keeps combined commands in order, and kWaitForMore passes through to Take.
    const std::size_t next = sequence_.Next(window, at, warnings_, command);
    if (command) Dispatch(*command);
    return next;
  }

  void TwoCharacterCommand(std::uint8_t c, std::size_t at, std::span<const std::uint8_t> text) {
    switch (c) {
      case 'E':  // printer reset; a partly printed page comes out
        // The partly printed page must come out before Reset replaces the sheet, orientation and
        // duplex setting it is ejected with.
        EjectIfDirty();
        Reset();
        break;
      case '9':  // clear the horizontal margins
        leftMargin_ = 0;
        rightMargin_ = logical_.width;
        break;
      case '=':  // half line feed
        // No test for the end of the page here; the next full line feed makes it.
        y_ += vmi_ / 2;
        break;
      default:
        warnings_.Warn(at, "unknown escape sequence " + ReadableBytes(text) + " skipped");
        break;
    }
  }

  void Dispatch(const PclCommand& command);

  void Unsupported(const PclCommand& command) {
    // Prefix and group make the key and the letter is left out, so the various commands of the
    // raster data group share one warning.
    const std::uint16_t key = static_cast<std::uint16_t>(command.prefix << 8 | command.group);
    if (std::find(unsupportedReported_.begin(), unsupportedReported_.end(), key) !=
        unsupportedReported_.end()) {
      return;  // once per kind of graphics: a raster image is thousands of commands
    }
    unsupportedReported_.push_back(key);
    warnings_.Warn(command.offset, "graphics command " + command.Text() + " is not shown");
  }

  void SymbolSet(const PclCommand& command) {
    if (command.letter == 'X' || command.letter == '@') return;  // font by number, default font
    const std::string set = std::string(command.valueText) + static_cast<char>(command.letter);
    CutUtf8();
    utf8_ = set == "18N";
    if (set != "10U" && !utf8_ && !symbolSetReported_) {
      symbolSetReported_ = true;
      warnings_.Warn(command.offset,
                     "symbol set " + set + " is shown in code page 437 (the PC-8 set, 10U)");
    }
  }

  void Pitch(const PclCommand& command) {
    // Keeps a zero or tiny pitch from dividing by zero or making enormous cells.
    if (command.value < 0.1) return;
    // Pitch sets both the cell width and the font size: 12 per inch gives a twelfth of an inch and
    // 10 points.
    hmi_ = kInch / command.value;
    fontSize_ = 120 / command.value;  // a fixed-pitch font whose characters are 0.6 em wide
  }

  void StrokeWeight(const PclCommand& command) {
    // Clamped before the cast, so that a large value cannot wrap around in eight bits. DrawPage
    // uses the bold face for weights above 0.
    weight_ = static_cast<std::int8_t>(std::clamp(std::lround(command.value), -7L, 7L));
  }

  void Orientation(const PclCommand& command) {
    // Odd values are landscape: 1 and 3 turn the page, while 0 and 2 are drawn as portrait. Asking
    // for the orientation already in force changes nothing, so margins and cursor are kept.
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
      warnings_.Warn(command.offset, "page size " + command.Text() + " is shown on " +
                                         (paper_ == Paper::kA4 ? "A4" : "letter") + " paper");
      return;
    }
    // Unlike Orientation, a repeated request for the current size also ejects and restores the
    // defaults.
    EjectIfDirty();
    paper_ = paper;
    PageDefaults();
  }

  void LinesPerInch(const PclCommand& command) {
    if (command.value <= 0 || command.value > 48) {
      warnings_.Warn(command.offset, "line spacing " + command.Text() + " is unusable; ignored");
      return;
    }
    // Margins and text length are stored as distances and stay put: 10 inches of text hold 60
    // lines at 6 per inch and 80 at 8.
    vmi_ = kInch / command.value;
  }

  void VerticalMotionIndex(const PclCommand& command) {
    // A value of 8 is 8/48 inch, or 6 lines per inch. Zero is accepted, which is why the line
    // arithmetic elsewhere tests the spacing before dividing by it.
    if (command.value >= 0) vmi_ = command.value * kInch / 48;
  }

  void PageLength(const PclCommand& command) {
    if (command.value <= 0 || vmi_ <= 0) return;
    // Lines are counted in the current spacing: 66 at 6 per inch make 11 inches. The sheet and the
    // side margins stay as they are.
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
    // This overwrites an earlier text length, so a stream that sets both has to send the top
    // margin first. The cursor does not move.
    DefaultTextLength();
  }

  void TextLength(const PclCommand& command) {
    const double length = command.value * vmi_;
    // The limit is the page below the top margin, without a bottom margin: 63 lines at 6 per inch
    // on an 11-inch page with half an inch on top. The epsilon lets an exact fit through.
    if (command.value <= 0 || length > pageLength_ - topMargin_ + kEpsilon) {
      warnings_.Warn(command.offset,
                     "text length " + command.Text() + " does not fit the page; ignored");
      return;
    }
    textLength_ = length;
  }

  // Long-edge and short-edge binding become the same flag, which goes out with each ejected page.
  void Duplex(const PclCommand& command) { duplex_ = command.value >= 1 && command.value <= 2; }

  void PerforationSkip(const PclCommand& command) {
    if (command.value == 0 || command.value == 1) perforationSkip_ = command.value == 1;
  }

  void MoveX(const PclCommand& command, double unit) {
    const double x = command.relative ? x_ + command.value * unit : command.value * unit;
    // The limit is the logical page and not the margins, so the cursor may land beyond the right
    // margin, where Print wraps or drops.
    x_ = std::clamp(x, 0.0, logical_.width);
  }

  // Vertical positions count from the top margin.
  void MoveY(double y, bool relative) {
    y_ = std::clamp(relative ? y_ + y : topMargin_ + y, 0.0, pageLength_);
  }

  void Row(const PclCommand& command) {
    // An absolute row needs the baseline share, so that row 0 is the same place as FirstLine. A
    // relative move starts from a baseline already and adds whole lines.
    MoveY(command.relative ? command.value * vmi_ : (command.value + kBaselineShare) * vmi_,
          command.relative);
  }
  void Column(const PclCommand& command) { MoveX(command, hmi_); }
  // A decipoint is a tenth of a point, so 720 of them make an inch.
  void HorizontalDecipoints(const PclCommand& command) { MoveX(command, 0.1 * kInch / 72); }
  void VerticalDecipoints(const PclCommand& command) {
    MoveY(command.value * 0.1 * kInch / 72, command.relative);
  }
  void HorizontalUnits(const PclCommand& command) { MoveX(command, kInch / unitsPerInch_); }
  void VerticalUnits(const PclCommand& command) {
    // The position is taken as the baseline itself, without the share that Row adds for a whole
    // line.
    MoveY(command.value * kInch / unitsPerInch_, command.relative);
  }
  void UnitOfMeasure(const PclCommand& command) {
    // Values outside the range leave the old unit in force, so the divisor in the unit moves
    // cannot become 0.
    if (command.value >= 96 && command.value <= 7200) unitsPerInch_ = command.value;
  }

  void LeftMargin(const PclCommand& command) {
    // The column is turned into a distance at the current character width, so a later change of
    // pitch does not move the margin. The cursor stays until the next carriage return.
    const double margin = command.value * hmi_;
    if (command.value >= 0 && margin < rightMargin_) leftMargin_ = margin;
  }

  void RightMargin(const PclCommand& command) {
    // The column named is the last one that prints, hence the added 1: column 79 at 10 per inch
    // puts the margin at 8 inches.
    const double margin = std::min((command.value + 1) * hmi_, logical_.width);
    if (command.value >= 0 && margin > leftMargin_) rightMargin_ = margin;
  }

  void HorizontalMotionIndex(const PclCommand& command) {
    // Changes the cell width and leaves the font size alone; DrawPage then narrows or widens the
    // letters at the same height.
    if (command.value >= 0) hmi_ = command.value * kInch / 120;
  }

  void PitchMode(const PclCommand& command) {
    // Indexed by the mode. A 0 marks a mode without a pitch here, so 1 and 3 leave the width as it
    // was.
    static constexpr double kPitches[] = {10, 0, 100.0 / 6, 0, 12};
    const long mode = std::lround(command.value);
    if (mode >= 0 && mode <= 4 && kPitches[mode] > 0) hmi_ = kInch / kPitches[mode];
  }

  void LineTermination(const PclCommand& command) {
    if (command.value >= 0 && command.value <= 3)
      lineTermination_ = static_cast<int>(command.value);
  }

  void EndOfLineWrap(const PclCommand& command) {
    // The command counts the other way round from the flag: 0 turns wrapping on and 1 turns it
    // off.
    if (command.value == 0 || command.value == 1) wrap_ = command.value == 0;
  }

  // Transparent print data: every byte is a character, control codes included.
  void TransparentData(const PclCommand& command) {
    for (std::uint8_t b : command.data) {
      if (x_ >= rightMargin_ - kEpsilon) continue;
      // Goes past Control and Print, so a line feed byte is drawn as its code page 437 character
      // and does not move the paper. The bytes share the offset of their command.
      Place(b, command.offset);
    }
  }

  void Ignore(const PclCommand&) {}

  const StreamOptions& options_;
  PageBuilder& pages_;
  WarningLog& warnings_;
  // Keeps its state between calls of Take, so a sequence can run across windows.
  PclSequenceReader sequence_;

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
  std::int8_t weight_ = 0;
  // The last character placed, for an overstrike after a backspace.
  bool afterBackspace_ = false;
  char32_t lastCode_ = 0;
  double lastX_ = -1;
  double lastY_ = -1;
  bool perforationSkip_ = true;
  bool wrap_ = false;
  int lineTermination_ = 0;
  bool duplex_ = false;
  bool dirty_ = false;  // something was printed since the last eject
  std::size_t droppedPastMargin_ = 0;
  std::size_t firstDroppedAt_ = 0;
  bool symbolSetReported_ = false;
  bool utf8_ = false;      // the UTF-8 symbol set (18N) is selected
  bool markBase_ = false;  // the last thing printed is a cell that a combining mark joins
  char utf8Bytes_[4] = {};
  std::size_t utf8Size_ = 0;  // bytes of the character being gathered
  std::size_t utf8Need_ = 0;
  std::size_t utf8At_ = 0;
  std::vector<std::uint16_t> unsupportedReported_;
};

// The PCL commands understood; "*" as the letter stands for every letter of the group.
// Commands that change nothing on a preview of plain text are listed so that they pass quietly.
const PclEmulator::CommandRow PclEmulator::kCommands[] = {
    {'(', 0, '*', &PclEmulator::SymbolSet,
     "primary symbol set (10U: PC-8, code page 437; 18N: UTF-8)"},
    {'(', 's', 'H', &PclEmulator::Pitch, "primary pitch, characters per inch"},
    {'(', 's', 'B', &PclEmulator::StrokeWeight, "primary stroke weight, -7 light to 7 bold"},
    {'(', 's', '*', &PclEmulator::Ignore, "primary spacing, height, style, typeface, font data"},
    {')', 0, '*', &PclEmulator::Ignore, "secondary symbol set"},
    {')', 's', '*', &PclEmulator::Ignore, "secondary font (SO selects it; drawn alike)"},
    {'&', 'l', 'O', &PclEmulator::Orientation, "orientation: 0 portrait, 1 landscape"},
    {'&', 'l', 'D', &PclEmulator::LinesPerInch, "line spacing, lines per inch"},
    {'&', 'l', 'C', &PclEmulator::VerticalMotionIndex, "vertical motion index, 1/48 inch"},
    {'&', 'l', 'P', &PclEmulator::PageLength, "page length, lines"},
    {'&', 'l', 'E', &PclEmulator::TopMargin, "top margin, lines"},
    {'&', 'l', 'F', &PclEmulator::TextLength, "text length, lines"},
    {'&', 'l', 'S', &PclEmulator::Duplex, "simplex 0, duplex long edge 1, short edge 2"},
    {'&', 'l', 'L', &PclEmulator::PerforationSkip, "perforation skip off 0, on 1"},
    {'&', 'l', 'A', &PclEmulator::PageSize, "page size: 2 letter, 26 A4"},
    {'&', 'l', 'H', &PclEmulator::Ignore, "paper source"},
    {'&', 'l', 'X', &PclEmulator::Ignore, "number of copies"},
    {'&', 'l', 'G', &PclEmulator::Ignore, "output bin"},
    {'&', 'l', 'M', &PclEmulator::Ignore, "media type"},
    {'&', 'l', 'T', &PclEmulator::Ignore, "job separation"},
    {'&', 'l', 'U', &PclEmulator::Ignore, "left offset registration"},
    {'&', 'l', 'Z', &PclEmulator::Ignore, "top offset registration"},
    {'&', 'a', 'R', &PclEmulator::Row, "cursor to row"},
    {'&', 'a', 'C', &PclEmulator::Column, "cursor to column"},
    {'&', 'a', 'H', &PclEmulator::HorizontalDecipoints, "cursor across, decipoints"},
    {'&', 'a', 'V', &PclEmulator::VerticalDecipoints, "cursor down, decipoints"},
    {'&', 'a', 'L', &PclEmulator::LeftMargin, "left margin, column"},
    {'&', 'a', 'M', &PclEmulator::RightMargin, "right margin, column"},
    {'&', 'k', 'H', &PclEmulator::HorizontalMotionIndex, "horizontal motion index, 1/120 inch"},
    {'&', 'k', 'S', &PclEmulator::PitchMode, "pitch mode: 0 10 cpi, 2 16.7 cpi, 4 12 cpi"},
    {'&', 'k', 'G', &PclEmulator::LineTermination, "line termination: what CR, LF, FF also do"},
    {'&', 's', 'C', &PclEmulator::EndOfLineWrap, "end-of-line wrap on 0, off 1"},
    {'&', 'd', '*', &PclEmulator::Ignore, "underline"},
    {'&', 'f', 'S', &PclEmulator::Ignore, "push or pop the cursor position"},
    {'&', 'p', 'X', &PclEmulator::TransparentData, "transparent print data"},
    {'&', 'u', 'D', &PclEmulator::UnitOfMeasure, "unit of measure, units per inch"},
    {'*', 'p', 'X', &PclEmulator::HorizontalUnits, "cursor across, units"},
    {'*', 'p', 'Y', &PclEmulator::VerticalUnits, "cursor down, units"},
    {'*', 'b', '*', &PclEmulator::Unsupported, "raster graphics data"},
    {'*', 'r', '*', &PclEmulator::Unsupported, "raster graphics start, end, size"},
    {'*', 't', '*', &PclEmulator::Unsupported, "raster graphics resolution"},
    {'*', 'c', '*', &PclEmulator::Unsupported, "rectangles, patterns, fonts by number"},
    {'*', 'v', '*', &PclEmulator::Unsupported, "colour and transparency"},
    {'%', 0, 'X', &PclEmulator::Ignore, "universal exit language"},
};

void PclEmulator::Dispatch(const PclCommand& command) {
  // The first matching row wins, so in the table a row with a letter of its own must stand above
  // the * row of its group; otherwise the pitch and stroke weight commands would end in Ignore.
  for (const CommandRow& row : kCommands) {
    if (row.prefix == command.prefix && row.group == command.group &&
        (row.letter == command.letter || row.letter == '*')) {
      if (row.handler != nullptr) (this->*row.handler)(command);
      return;
    }
  }
  warnings_.Warn(command.offset, "unknown escape sequence " + command.Text() + " skipped");
}

}  // namespace

std::unique_ptr<PrinterEmulator> MakePclEmulator(const StreamOptions& options, PageBuilder& pages,
                                                 WarningLog& warnings) {
  return std::make_unique<PclEmulator>(options, pages, warnings);
}
