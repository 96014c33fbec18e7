// ASA carriage control: each first character in each of the three kinds, as
// the pages show it.
#include <string>
#include <vector>

#include "format/CarriageControl.h"
#include "format/LineFitting.h"
#include "format_TestSupport.h"

namespace {

using Lines = std::vector<std::string>;

// Page length 250 is far beyond what these tests print, so an "<FF>" in the expectations comes
// from a control character and not from a full page.
class CarriageControlTest : public FormatTest {
 protected:
  void SetUp() override {
    FormatTest::SetUp();
    PlainPages(20, 250, false);
    settings.carriageControl = true;
  }
};

TEST_F(CarriageControlTest, EachControlCharacterInEachKind) {
  struct Case {
    std::string input;
    std::uint8_t kind;
    Lines putBefore;  // blank lines put on the page before the line
    std::string work;
  } cases[] = {
      {"1TITLE", 0, {}, "\fTITLE"},
      {"1TITLE", 1, {}, "\fTITLE"},
      {"1TITLE", 2, {}, "TITLE"},
      {"1", 0, {}, "\f"},
      {"1", 2, {}, ""},
      {"0DATA", 0, {"  "}, "DATA"},
      {"0DATA", 1, {}, "DATA"},
      {"0DATA", 2, {}, "DATA"},
      {"-DATA", 0, {"  ", "  "}, "DATA"},
      {"-DATA", 1, {}, "DATA"},
      {"-DATA", 2, {}, "DATA"},
      {"+OVER", 0, {}, "OVER"},
      {"+", 0, {}, ""},
      {" TEXT", 1, {}, "TEXT"},
      {"xTEXT", 2, {}, "TEXT"},
      {" ", 0, {}, " "},
      {"0", 0, {"  "}, ""},
      {"", 0, {}, " "},
      {"", 2, {}, " "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input + " kind " + std::to_string(c.kind));
    // The capture keeps growing across cases, so it is emptied before each one.
    run.sim.files.prnBytes.clear();
    settings.carriageControlKind = c.kind;
    Str255 work;
    ConvertCarriageControl(Str255(c.input), work, settings.carriageControlKind, composer);
    EXPECT_EQ(c.work, work.str());
    // The converted text itself is never printed here. The capture therefore holds just the blank
    // lines the conversion put through the composer, and the "\f" in work leaves no "<FF>".
    EXPECT_EQ(c.putBefore, PrintedLines());
  }
}

TEST_F(CarriageControlTest, PagesOfAMainframeListing) {
  // In kind 0 "1TITLE" becomes "\fTITLE": the empty piece before the form feed prints as " ", then
  // come the eject and the title. The last line, a lone "1", ends the page the same way and leaves
  // an empty line after it.
  const std::string listing = " first\r\n1TITLE\r\n0DATA\r\n-DATA\r\n1\r\n";
  struct Case {
    std::uint8_t kind;
    Lines printed;
  } cases[] = {
      {0, {"first", " ", "<FF>", "TITLE", "  ", "DATA", "  ", "  ", "DATA", " ", "<FF>", ""}},
      {1, {"first", " ", "<FF>", "TITLE", "DATA", "DATA", " ", "<FF>", ""}},
      {2, {"first", "TITLE", "DATA", "DATA", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.kind));
    run.sim.files.prnBytes.clear();
    settings.carriageControlKind = c.kind;
    OpenInput(listing);
    fitter.PrintFileLines();
    CloseTextFile(input);
    EXPECT_EQ(c.printed, PrintedLines());
  }
}

TEST_F(CarriageControlTest, BlankLinesComeBeforeTheCarriedText) {
  PlainPages(10, 250, false);
  settings.eolMode = LineEndMode::kWordWrap;
  // The first line breaks after "aaaa bbbb " and leaves "cccc " as the carry. Converting "0dd"
  // puts its blank line at once, before "dd" is joined to the carry, so the blank line lands ahead
  // of "cccc dd".
  OpenInput(" aaaa bbbb cccc\r\n0dd\r\n");
  fitter.PrintFileLines();
  EXPECT_EQ((Lines{"aaaa bbbb ", "  ", "cccc dd"}), PrintedLines());
}

}  // namespace
