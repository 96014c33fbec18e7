// The line loop of one file, and fitting each line to the text width by
// splitting, truncating or word wrap. Word wrap carries the tail of a broken
// line (ending with a blank) into the start of the next input line.
#include "format/LineFitting.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>

#include "format/CarriageControl.h"
#include "format/LineInput.h"
#include "format/PageComposer.h"
#include "platform/Platform.h"
#include "settings/PrintSettings.h"
#include "text/TextHelpers.h"

namespace {

constexpr std::uint8_t kEolTruncate = 1;
constexpr std::uint8_t kEolWordWrap = 2;
constexpr std::uint8_t kEscKey = 27;

// False while the carried text is known to hold no form feed, so that the
// page composer need not look for one.
bool carryMayHoldFormFeed = true;

void EmptyCarry() {
  runState.wrapCarry.clear();
  runState.wrapCarryLength = 0;
  carryMayHoldFormFeed = false;
}

void SplitOrTruncate(std::string_view line, bool formFeeds) {
  const std::size_t width = runState.textWidth;
  if (line.size() <= width) {
    PutLine(line, formFeeds);
    return;
  }
  PutLine(line.substr(0, width), formFeeds);
  if (printSettings.eolMode == kEolTruncate) return;
  for (std::size_t from = width; from < line.size(); from += width) {
    PutLine(line.substr(from, width), formFeeds);
  }
}

// The line without its leading blanks and controls, as TrimLeadingBlanks
// gives it; only a line whose trimmed front holds a form feed is copied.
std::string_view SkipLeadingBlanks(std::string_view line) {
  std::size_t count = 0;
  while (count < line.size() && static_cast<unsigned char>(line[count]) <= 0x20) {
    if (line[count] == 0x0C) {
      runState.workLine = TrimLeadingBlanks(line);
      return runState.workLine.view();
    }
    ++count;
  }
  return line.substr(count);
}

void WordWrap(std::string_view line, bool formFeeds) {
  Str255& carry = runState.wrapCarry;
  std::uint16_t& carryLength = runState.wrapCarryLength;
  const std::size_t width = runState.textWidth;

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
        PutLine(rest, formFeeds);  // nothing carried: the line goes as it is, without a copy
      } else {
        carry.append(rest);
        PutLine(carry, carryMayHoldFormFeed || formFeeds);
      }
      if (n == 0 && hadCarry) PutLine(rest, formFeeds);
      EmptyCarry();
      return;
    }
    // The rightmost blank within reach; n > b here, so every position exists.
    std::size_t b = carryLength < width ? width - carryLength : 0;
    const char* text = rest.data();
#if defined(__SSE2__)
    // Sixteen characters at a time, from the right.
    const __m128i blanks = _mm_set1_epi8(' ');
    for (; b >= 16; b -= 16) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + b - 16));
      const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, blanks)));
      if (mask != 0) {
        b = b - 16 + static_cast<std::size_t>(std::bit_width(mask));
        break;
      }
    }
    if (b < 16)
#endif
      while (b > 0 && text[b - 1] != ' ') --b;

    if (b == 0 && carryLength > 0) {
      PutLine(carry, carryMayHoldFormFeed);  // no room for a word of this line behind the carry
    } else if (b == 0) {
      PutLine(rest.substr(0, width), formFeeds);  // a word longer than the width is cut hard
      rest.remove_prefix(width);
    } else if (carry.empty()) {
      PutLine(rest.substr(0, b), formFeeds);  // the carry would only be this part
      rest.remove_prefix(b);
    } else {
      carry.append(rest.substr(0, b));
      PutLine(carry, carryMayHoldFormFeed || formFeeds);
      rest.remove_prefix(b);
    }

    if (rest.size() < width) {
      carry = rest;
      carryMayHoldFormFeed = formFeeds;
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

}  // namespace

namespace {

void FitText(std::string_view line, bool mayHoldFormFeed) {
  if (runState.textWidth == 0) {
    // No room at all: one empty line keeps the line counted, and nothing loops.
    PutLine(std::string_view(), false);
    return;
  }
  if (printSettings.eolMode == kEolWordWrap) {
    WordWrap(line, mayHoldFormFeed);
  } else {
    SplitOrTruncate(line, mayHoldFormFeed);
  }
}

}  // namespace

void FitLine(bool mayHoldFormFeed) {
  FitText(runState.workLine.view(), mayHoldFormFeed);
}

void PrintFileLines() {
  bool fileEnded = false;
  runState.continueFile = true;
  while (runState.continueFile) {
    std::string_view text;
    const unsigned controls = ReadInputText(runState.inputFile, text);
    ++runState.linesRead;
    bool formFeeds = (controls & kLineHasFormFeed) != 0;
    if (printSettings.carriageControl) {
      runState.inputLine.assign(text);
      ConvertCarriageControl();
      formFeeds = formFeeds || runState.inputLine[0] == '1';  // a new page becomes a form feed
      text = runState.workLine.view();
    } else if ((controls & kLineHasTab) != 0 || printSettings.tabSize == 0) {
      ExpandTabsOfPaddedText(text, printSettings.tabSize, runState.workLine);
      text = runState.workLine.view();
    }
    // Otherwise nothing to expand: the line is fitted where it was read.
    FitText(text, formFeeds);
    if (InputEnded(runState.inputFile)) {
      fileEnded = true;
      runState.continueFile = false;
    }
    if (Host().KeyPressed() && Host().ReadKey() == kEscKey) {
      runState.continueFile = false;
      printSettings.operatorAbort = true;
    }
  }
  if (fileEnded && runState.wrapCarryLength > 0) {
    PutLine(runState.wrapCarry);
    EmptyCarry();
  }
}
