// The line loop of one file, and fitting each line to the text width by
// splitting, truncating or word wrap. Word wrap carries the tail of a broken
// line (ending with a blank) into the start of the next input line.
#include "format/LineFitting.h"

#include <bit>

#include "format/CarriageControl.h"
#include "platform/Platform.h"
#include "printer/PrinterChannel.h"
#include "text/ByteScan.h"
#include "text/PageText.h"
#include "text/TextHelpers.h"

namespace {

constexpr std::uint8_t kEscKey = 27;

// The bytes at the end of text that begin a UTF-8 sequence it cuts.
std::size_t CutSequenceAtEnd(std::string_view text) {
  for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    const auto c = static_cast<unsigned char>(text[text.size() - back]);
    if (c < 0x80) return 0;
    if (c >= 0xC0) {
      const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
      return back < length ? back : 0;
    }
  }
  return 0;
}

}  // namespace

LineFitter::LineFitter(const PrintSettings& settings, PageComposer& composer, InputTextFile& input,
                       bool& operatorAbort, PrinterChannel& channel, KeyboardService& keyboard)
    : settings_(settings),
      composer_(composer),
      input_(input),
      operatorAbort_(operatorAbort),
      channel_(channel),
      keyboard_(keyboard) {}

void LineFitter::StartFile() {
  linesRead = 0;
  linesTruncated = 0;
  input_.cp1252ByDefault = settings_.linuxText;
  input_.forcedEncodingName = settings_.encodingName;
  input_.unicodeLines = settings_.linuxText && !settings_.carriageControl;
  if (settings_.linuxText) {
    UseLinuxRules(input_);
    // Carriage control reads its lines as they come, one piece each.
    if (settings_.carriageControl) {
      input_.linuxRules = false;
    } else {
      input_.stripJunk = false;  // the controls are sorted out by ConditionLinuxLine
    }
  }
  wrapCarryLength = 0;
  wrapCarry.clear();
}

void LineFitter::EmptyCarry() {
  wrapCarry.clear();
  wrapCarryLength = 0;
  carryMayHoldFormFeed_ = false;
}

void LineFitter::SplitOrTruncate(std::string_view line, bool formFeeds) {
  const std::size_t width = composer_.textWidth;
  if (line.size() <= width) {
    composer_.PutLine(line, formFeeds);
    return;
  }
  composer_.PutLine(line.substr(0, width), formFeeds);
  if (settings_.eolMode == LineEndMode::kTruncate) return;
  for (std::size_t from = width; from < line.size(); from += width) {
    composer_.PutLine(line.substr(from, width), formFeeds);
  }
}

// The line without its leading blanks and controls, as TrimLeadingBlanks
// gives it; only a line whose trimmed front holds a form feed is copied.
std::string_view LineFitter::SkipLeadingBlanks(std::string_view line) {
  std::size_t count = 0;
  while (count < line.size() && static_cast<unsigned char>(line[count]) <= 0x20) {
    if (line[count] == 0x0C) {
      workLine_ = TrimLeadingBlanks(line);
      return workLine_.view();
    }
    ++count;
  }
  return line.substr(count);
}

void LineFitter::WordWrap(std::string_view line, bool formFeeds) {
  Str255& carry = wrapCarry;
  std::uint16_t& carryLength = wrapCarryLength;
  const std::size_t width = composer_.textWidth;

  // A line that starts with a character above the blank has nothing to trim.
  if (carryLength > 0 && !line.empty() && line[0] <= ' ') line = SkipLeadingBlanks(line);
  // What is still to be fitted: the line from here on, never copied but for
  // its last part, which becomes the carry.
  std::string_view rest = line;
  for (;;) {
    const std::size_t n = rest.size();
    if (carryLength + n <= width) {
      // The rest fits: it ends the joining.
      const bool hadCarry = carryLength > 0;
      if (carry.empty()) {
        composer_.PutLine(rest,
                          formFeeds);  // nothing carried: the line goes as it is, without a copy
      } else {
        carry.append(rest);
        composer_.PutLine(carry, carryMayHoldFormFeed_ || formFeeds);
      }
      if (n == 0 && hadCarry) composer_.PutLine(rest, formFeeds);
      EmptyCarry();
      return;
    }
    // The rightmost blank within reach; n > b here, so every position exists.
    std::size_t b = carryLength < width ? width - carryLength : 0;
    const char* text = rest.data();
    // Sixteen characters at a time, from the right.
    for (; b >= 16; b -= 16) {
      const unsigned mask = byte_scan::MatchMask16(text + b - 16, ' ');
      if (mask != 0) {
        b = b - 16 + static_cast<std::size_t>(std::bit_width(mask));
        break;
      }
    }
    if (b < 16)
      while (b > 0 && text[b - 1] != ' ') --b;

    if (b == 0 && carryLength > 0) {
      // No room for a word of this line behind the carry.
      composer_.PutLine(carry, carryMayHoldFormFeed_);
    } else if (b == 0) {
      composer_.PutLine(rest.substr(0, width),
                        formFeeds);  // a word longer than the width is cut hard
      rest.remove_prefix(width);
    } else if (carry.empty()) {
      composer_.PutLine(rest.substr(0, b), formFeeds);  // the carry would only be this part
      rest.remove_prefix(b);
    } else {
      carry.append(rest.substr(0, b));
      composer_.PutLine(carry, carryMayHoldFormFeed_ || formFeeds);
      rest.remove_prefix(b);
    }

    if (rest.size() < width) {
      carry = rest;
      carryMayHoldFormFeed_ = formFeeds;
      carryLength = static_cast<std::uint16_t>(carry.size());
      if (!carry.empty() && carry.back() != ' ') {
        carry.push_back(' ');
        ++carryLength;
      }
      return;
    }
    EmptyCarry();
  }
}

void LineFitter::FitLine(std::string_view line, bool mayHoldFormFeed) {
  if (composer_.textWidth == 0) {
    // No room at all: one empty line keeps the line counted, and nothing loops.
    composer_.PutLine(std::string_view(), false);
    return;
  }
  if (settings_.eolMode == LineEndMode::kWordWrap) {
    WordWrap(line, mayHoldFormFeed);
  } else {
    SplitOrTruncate(line, mayHoldFormFeed);
  }
}

// One page line of a line that goes straight to the printer.
void LineFitter::SendStraight(std::string_view part) {
  if (!channel_.SendPrinterText(part, settings_.leftMargin, true)) {
    channel_.AbortOnPrinterProblems();
  }
  composer_.CountLine();
}

// A line without a form feed in one column, with nothing carried into it,
// goes straight to the printer: its tabs expanded into the output buffer
// where it needs no splitting, split into page lines without the page
// composer's form-feed search, and wrapped only where it is too wide.
// In line in the line loop, its one caller.
[[gnu::always_inline]] inline void LineFitter::PrintStraight(std::string_view text, bool hasTabs) {
  const std::size_t width = composer_.textWidth;
  const LineEndMode mode = settings_.eolMode;
  if (hasTabs) {
    // Expansion only makes a line longer: one already longer than the width
    // is expanded into the work line, to be split or wrapped from there.
    char* room = text.size() <= width || mode == LineEndMode::kTruncate
                     ? channel_.StartPrinterLine(settings_.leftMargin, Str255::kCapacity)
                     : nullptr;
    if (room != nullptr) {
      const std::size_t length = ExpandTabsOfPaddedText(text, settings_.tabSize, room);
      if (length <= width || mode == LineEndMode::kTruncate) {
        channel_.EndPrinterLine(room, std::min(length, width));
        composer_.CountLine();
        return;
      }
      workLine_.assign(std::string_view(room, length));
      channel_.DropPrinterLine();
    } else {
      ExpandTabsOfPaddedText(text, settings_.tabSize, workLine_);
    }
    text = workLine_.view();
  }
  if (text.size() <= width) {
    SendStraight(text);
  } else if (mode == LineEndMode::kWordWrap) {
    WordWrap(text, false);
  } else {
    SendStraight(text.substr(0, width));
    if (mode == LineEndMode::kTruncate) return;
    for (std::size_t from = width; from < text.size(); from += width) {
      SendStraight(text.substr(from, width));
    }
  }
}

// A line without a form feed in a run that only counts: measured, not
// built. A split line takes one page line for each width of its length.
void LineFitter::CountStraight(std::string_view text, bool hasTabs) {
  const std::size_t length =
      hasTabs ? ExpandedLengthOfPaddedText(text, settings_.tabSize) : text.size();
  composer_.CountLines(pageLinesOfLength_[length]);
}

// A line by the Linux rules: every line is fitted on its own, by its
// printed columns, whatever its length. lineEnded false: the line goes on
// (a long one is fitted in parts, never held whole); only what the rest
// cannot change is printed, and the rest, conditioned, stays in longLine_.
void LineFitter::FitLinuxLine(std::string_view raw, bool formFeeds, bool lineEnded) {
  const std::size_t width = composer_.textWidth;
  if (width == 0 || longLineCut_) {
    // No room at all: one empty line keeps the line counted. A truncated
    // line's rest is dropped.
    if (lineEnded && !longLineCut_) composer_.PutLine(std::string_view(), false);
    if (!lineEnded) longLine_.clear();
    return;
  }
  ConditionLinuxLine(raw, settings_.tabSize, settings_.stripJunk, linuxLine_, longLineColumn_);
  const LinuxLine& line = linuxLine_;
  const std::size_t columns = line.Columns();
  if (lineEnded && columns <= width) {
    composer_.PutLine(line.text, formFeeds);
    return;
  }
  std::size_t from = 0;  // the columns printed
  if (settings_.eolMode == LineEndMode::kTruncate) {
    if (columns > width) {
      composer_.PutLine(line.Part(0, line.Fit(0, width)), formFeeds);
      ++linesTruncated;
      longLineCut_ = !lineEnded;
      from = columns;
    }
  } else if (settings_.eolMode != LineEndMode::kWordWrap) {
    while (columns - from > width) {
      const std::size_t fit = line.Fit(from, width);
      composer_.PutLine(line.Part(from, fit), formFeeds);
      from += fit;
    }
  } else {
    while (columns - from > width) {
      if (line.IsBlank(from + width)) {
        // The blank right behind the width is where the line breaks.
        composer_.PutLine(line.Part(from, width), formFeeds);
        from += width + 1;
        continue;
      }
      std::size_t b = width;
      while (b > 0 && !line.IsBlank(from + b - 1)) --b;
      if (b == 0) b = line.Fit(from, width);  // a word longer than the width is cut hard
      composer_.PutLine(line.Part(from, b), formFeeds);
      from += b;
    }
  }
  if (lineEnded) {
    if (from < columns) composer_.PutLine(line.Part(from, columns - from), formFeeds);
    return;
  }
  longLine_.assign(line.Part(from, columns - from));
  longLineColumn_ += from;
}

void LineFitter::PrintLinuxLines() {
  if (InputEnded(input_)) return;  // an empty file has no line
  // A long line is fitted in parts of about this many bytes.
  constexpr std::size_t kLongLinePart = 64 * 1024;
  constexpr unsigned kNeedsConditioning = kLineHasTab | kLineHasFormFeed | kLineHasControl;
  const std::size_t width = composer_.textWidth;
  bool joining = false;  // the pieces of a long line are being put together
  for (bool continueFile = true; continueFile;) {
    std::string_view text;
    const unsigned controls = ReadInputText(input_, text);
    if (!joining) ++linesRead;
    // A line read without a byte of 0x80 or above prints as it is in every encoding.
    const bool ascii = (controls & kLineHasHighByte) == 0;
    if (joining || input_.lineContinues) {
      if (!joining) {
        longLine_.clear();
        longLineColumn_ = 0;
        longLineCut_ = false;
        composer_.asciiLines = true;
      }
      composer_.asciiLines = composer_.asciiLines && ascii;
      longLine_.append(text);
      joining = input_.lineContinues;
      if (!joining) {
        FitLinuxLine(longLine_, true);
      } else if (longLine_.size() >= kLongLinePart) {
        // A character cut by the part's end waits for its other bytes.
        const std::size_t cut = CutSequenceAtEnd(longLine_);
        const std::string tail = longLine_.substr(longLine_.size() - cut);
        longLine_.resize(longLine_.size() - cut);
        FitLinuxLine(longLine_, true, false);
        longLine_ += tail;
      }
    } else {
      composer_.asciiLines = ascii;
      if ((controls & kNeedsConditioning) == 0 &&
          (text.size() <= width || (!ascii && TextColumns(text) <= width))) {
        composer_.PutLine(text, false);
      } else if (controls == kLineHasTab && settings_.tabSize != 0 && text.size() <= width &&
                 (ExpandTabsOfPaddedText(text, settings_.tabSize, workLine_),
                  workLine_.size() <= width && workLine_.size() < Str255::kCapacity)) {
        composer_.PutLine(workLine_, false);  // tabs alone, and the line fits
      } else if (controls == (kLineHasTab | kLineHasHighByte) && settings_.tabSize != 0 &&
                 TextColumns(text) <= width &&
                 ExpandTabsByColumns(text, settings_.tabSize, wideLine_) <= width) {
        composer_.PutLine(wideLine_, false);  // the same, counted in columns
      } else {
        FitLinuxLine(text, (controls & kLineHasFormFeed) != 0);
      }
    }
    if (InputEnded(input_)) {
      if (joining) FitLinuxLine(longLine_, true);
      continueFile = false;
    }
    if (keyboard_.KeyPressed() && keyboard_.ReadKey() == kEscKey) {
      continueFile = false;
      operatorAbort_ = true;
    }
  }
  composer_.asciiLines = false;
}

void LineFitter::PrintFileLines() {
  if (settings_.linuxText && !settings_.carriageControl) {
    PrintLinuxLines();
    return;
  }
  bool fileEnded = false;
  bool continueFile = true;
  // The layouts where a line without a form feed may go straight to the
  // printer (one column, and no word wrap carried from the line before) or
  // be only measured (no printing, no word wrap): no carriage control, and
  // tabs that expand.
  const bool straight = !usualRoadOnly && !settings_.carriageControl && settings_.tabSize != 0 &&
                        composer_.textWidth > 0;
  const bool printStraight = straight && settings_.printEnabled && !settings_.multiColumn;
  const bool countStraight =
      straight && !settings_.printEnabled && settings_.eolMode != LineEndMode::kWordWrap;
  if (countStraight) {
    const std::size_t width = composer_.textWidth;
    for (std::size_t length = 0; length < sizeof pageLinesOfLength_; ++length) {
      pageLinesOfLength_[length] =
          static_cast<std::uint8_t>(settings_.eolMode == LineEndMode::kTruncate || length <= width
                                        ? 1
                                        : (length + width - 1) / width);
    }
  }
  while (continueFile) {
    std::string_view text;
    const unsigned controls = ReadInputText(input_, text);
    ++linesRead;
    bool formFeeds = (controls & kLineHasFormFeed) != 0;
    const bool hasTabs = (controls & kLineHasTab) != 0;
    if (printStraight && !formFeeds && wrapCarryLength == 0 && !operatorAbort_) {
      PrintStraight(text, hasTabs);
    } else if (countStraight && !formFeeds) {
      CountStraight(text, hasTabs);
    } else {
      if (settings_.carriageControl) {
        inputLine_.assign(text);
        ConvertCarriageControl(inputLine_, workLine_, settings_.carriageControlKind, composer_);
        formFeeds = formFeeds || inputLine_[0] == '1';  // a new page becomes a form feed
        text = workLine_.view();
      } else if ((controls & kLineHasTab) != 0 || settings_.tabSize == 0) {
        ExpandTabsOfPaddedText(text, settings_.tabSize, workLine_);
        text = workLine_.view();
      }
      // Otherwise nothing to expand: the line is fitted where it was read.
      FitLine(text, formFeeds);
    }
    if (InputEnded(input_)) {
      fileEnded = true;
      continueFile = false;
    }
    if (keyboard_.KeyPressed() && keyboard_.ReadKey() == kEscKey) {
      continueFile = false;
      operatorAbort_ = true;
    }
  }
  if (fileEnded && wrapCarryLength > 0) {
    composer_.PutLine(wrapCarry);
    EmptyCarry();
  }
}
