// The line loop of one file, and fitting each line to the text width by
// splitting, truncating or word wrap. Word wrap carries the tail of a broken
// line (ending with a blank) into the start of the next input line.
#include "format/LineFitting.h"

#include "format/CarriageControl.h"
#include "format/LineInput.h"
#include "format/PageComposer.h"
#include "platform/Platform.h"
#include "run/PrintSettings.h"
#include "support/TextHelpers.h"

namespace {

constexpr std::uint8_t kEolTruncate = 1;
constexpr std::uint8_t kEolWordWrap = 2;
constexpr std::uint8_t kEscKey = 27;

void EmptyCarry() {
  runState.wrapCarry.clear();
  runState.wrapCarryLength = 0;
}

void SplitOrTruncate() {
  Str255& work = runState.workLine;
  const std::size_t width = runState.textWidth;
  if (work.size() <= width) {
    PutLine(work);
    return;
  }
  PutLine(work.view().substr(0, width));
  if (printSettings.eolMode == kEolTruncate) return;
  for (std::size_t from = width; from < work.size(); from += width) {
    PutLine(work.view().substr(from, width));
  }
}

void WordWrap() {
  Str255& work = runState.workLine;
  Str255& carry = runState.wrapCarry;
  std::uint16_t& carryLength = runState.wrapCarryLength;
  const std::size_t width = runState.textWidth;

  // A line that starts with a character above the blank has nothing to trim.
  if (carryLength > 0 && !work.empty() && work[0] <= ' ') work = TrimLeadingBlanks(work);
  for (;;) {
    const std::size_t n = work.size();
    if (carryLength + n <= width) {
      // The rest fits: it ends the joining.
      const bool hadCarry = carryLength > 0;
      if (carry.empty()) {
        PutLine(work);  // nothing carried: the line goes as it is, without a copy
      } else {
        carry.append(work);
        PutLine(carry);
      }
      if (n == 0 && hadCarry) PutLine(work);
      EmptyCarry();
      return;
    }
    // The rightmost blank within reach; n > b here, so every position exists.
    std::size_t b = carryLength < width ? width - carryLength : 0;
    const char* text = work.data();
    while (b > 0 && text[b - 1] != ' ') --b;

    if (b == 0 && carryLength > 0) {
      PutLine(carry);  // no room for a word of this line behind the carry
    } else if (b == 0) {
      PutLine(work.view().substr(0, width));  // a word longer than the width is cut hard
      work.erase_front(width);
    } else {
      carry.append(work.view().substr(0, b));
      PutLine(carry);
      work.erase_front(b);
    }

    if (work.size() < width) {
      carry = work;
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

void FitLine() {
  if (runState.textWidth == 0) {
    // No room at all: one empty line keeps the line counted, and nothing loops.
    PutLine(std::string_view());
    return;
  }
  if (printSettings.eolMode == kEolWordWrap) {
    WordWrap();
  } else {
    SplitOrTruncate();
  }
}

void PrintFileLines() {
  bool fileEnded = false;
  runState.continueFile = true;
  while (runState.continueFile) {
    ReadInputLine(runState.inputFile, runState.inputLine);
    ++runState.linesRead;
    if (printSettings.carriageControl) {
      ConvertCarriageControl();
    } else {
      ExpandTabs(runState.inputLine, printSettings.tabSize, runState.workLine);
    }
    FitLine();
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
