// Mainframe print lines (FBA/VBA) carry an ASA control character in their
// first column: "1" new page, "0" one blank line before, "-" two, "+"
// overprint, blank single spacing. The character is removed and turned into
// a form feed in front of the text or into blank lines put on the page first.
#include "format/CarriageControl.h"

#include "settings/PrintSettings.h"

namespace {

constexpr std::uint8_t kHonourAll = 0;           // A: ejects and blank lines
constexpr std::uint8_t kSingleSpacing = 2;       // S: every control character just goes
constexpr std::string_view kSpacingLine = "  ";  // what "0" and "-" put before the line

}  // namespace

void ConvertCarriageControl(const Str255& input, Str255& work, std::uint8_t kind,
                            PageComposer& composer) {
  if (input.empty()) {
    work = std::string_view(" ");
    return;
  }
  const std::string_view rest = input.view().substr(1);  // the input line outlives its use
  switch (input[0]) {
    case '1':
      if (kind == kSingleSpacing) {
        work = rest;
      } else {
        work = std::string_view(kFormFeedText);
        work.append(rest);
      }
      break;
    case '+':
      // Nothing is overprinted: the line stands on a line of its own.
      work = rest;
      break;
    case '-':
      if (kind == kHonourAll) {
        composer.PutLine(kSpacingLine);
        composer.PutLine(kSpacingLine);
      }
      work = rest;
      break;
    case '0':
      if (kind == kHonourAll) composer.PutLine(kSpacingLine);
      work = rest;
      break;
    default:
      work = input.size() == 1 ? std::string_view(" ") : rest;
      break;
  }
}
