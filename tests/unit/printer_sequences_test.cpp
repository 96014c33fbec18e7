// The printer's control sequences: the texts each printer mode sends at the
// start and the end of a run (one write per text), duplex, the page eject,
// the user's own strings and their failures, and the decoding of those strings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/LineInput.h"
#include "printer/PrinterChannel.h"
#include "printer/SetupSequences.h"
#include "settings/PrintSettings.h"
#include "support/RunExit.h"
#include "tests/support/SimRun.h"

namespace {

// Printer literals written with {ESC}, {SI}, {DC2}, {CR} and {FF}.
std::string Bytes(std::string text) {
  const struct {
    const char* name;
    char byte;
  } names[] = {
      {"{ESC}", '\x1B'}, {"{SI}", '\x0F'}, {"{DC2}", '\x12'}, {"{CR}", '\r'}, {"{FF}", '\f'}};
  for (const auto& n : names) {
    const std::string token = n.name;
    for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at))
      text.replace(at, token.size(), 1, n.byte);
  }
  return text;
}

using Texts = std::vector<std::string>;

// Keeps every write to PRN as a text of its own, so that the split of a
// sequence into separate texts can be seen.
class RecordingFiles : public SimDosFiles {
 public:
  Texts texts;

 protected:
  int PrnWrite(const char* data, std::size_t n, std::size_t& written) override {
    int error = SimDosFiles::PrnWrite(data, n, written);
    if (written > 0) texts.emplace_back(data, written);
    return error;
  }
};

class SequenceTest : public ::testing::Test {
 protected:
  PrintSettings settings;

  void SetUp() override { channel.SelectHandleOutput(); }
  // The texts sent since the last call.
  Texts Sent() {
    Texts texts;
    texts.swap(printer.texts);
    return texts;
  }
  SimRun run;  // first: the working directory and the run globals
  RecordingFiles printer;
  PrinterChannel channel{run.report, {printer, printer, run.sim.ports, run.sim.clock}};
};

TEST_F(SequenceTest, EachModeSendsItsStartAndEndTexts) {
  const std::string reset = Bytes("{ESC}E");
  struct Case {
    std::uint8_t mode;
    Texts start;
    Texts end;
  } cases[] = {
      {0, {}, {}},
      {1, {reset, Bytes("{ESC}(10U{ESC}(s16.6H{ESC}&l0o8d88P")}, {reset}},
      {2, {reset, Bytes("{ESC}&l0o6d66P{ESC}(10U{ESC}(s10H")}, {reset}},
      {3, {Bytes("{SI}")}, {Bytes("{DC2}")}},
      {4, {reset, Bytes("{ESC}(10U{ESC}(s16.6H{ESC}&l1o8d68P")}, {reset}},
      {5, {reset, Bytes("{ESC}&l1o6d51P{ESC}(10U{ESC}(s10H")}, {reset}},
      {6,
       {reset,
        Bytes("{ESC}(10U{ESC}&l1O{ESC}(s17H{ESC}&l5.14C{ESC}&l6E{ESC}&l71F{ESC}(s-3B{ESC}&a0R")},
       {reset}},
      {7,
       {reset,
        Bytes("{ESC}(10U{ESC}&l0O{ESC}(s17H{ESC}&l5.14C{ESC}&l6E{ESC}&l92F{ESC}(s-3B{ESC}&a0R")},
       {reset}},
  };
  for (const Case& c : cases) {
    settings.printerMode = static_cast<PrinterMode>(c.mode);
    SendSetupSequence(channel, settings);
    EXPECT_EQ(c.start, Sent()) << "start of mode " << int(c.mode);
    SendEndSequence(channel, settings);
    EXPECT_EQ(c.end, Sent()) << "end of mode " << int(c.mode);
  }
  EXPECT_EQ(46u,
            Bytes("{ESC}(10U{ESC}&l1O{ESC}(s17H{ESC}&l5.14C{ESC}&l6E{ESC}&l71F{ESC}(s-3B{ESC}&a0R")
                .size());
  EXPECT_TRUE(run.sim.console.out.empty());
}

// Duplex comes after the mode's own texts, in every mode; the end of the run
// does not repeat it.
TEST_F(SequenceTest, DuplexFollowsTheModeSequence) {
  const std::string duplex = Bytes("{ESC}&l1S");
  settings.duplex = true;
  struct Case {
    std::uint8_t mode;
    Texts start;
  } cases[] = {
      {0, {duplex}},
      {3, {Bytes("{SI}"), duplex}},
      {2, {Bytes("{ESC}E"), Bytes("{ESC}&l0o6d66P{ESC}(10U{ESC}(s10H"), duplex}},
  };
  for (const Case& c : cases) {
    settings.printerMode = static_cast<PrinterMode>(c.mode);
    SendSetupSequence(channel, settings);
    EXPECT_EQ(c.start, Sent()) << "mode " << int(c.mode);
  }
  settings.printerMode = PrinterMode::kCustom;
  SetCloneString(settings.stored, kCustomInitOffset, "\\027E");
  SendSetupSequence(channel, settings);
  EXPECT_EQ((Texts{Bytes("{ESC}E"), duplex}), Sent());
  settings.printerMode = PrinterMode::kNoSetup;
  SendEndSequence(channel, settings);
  EXPECT_TRUE(Sent().empty());
}

TEST_F(SequenceTest, FixedCommands) {
  EjectPage(channel);
  EXPECT_TRUE(SendPrinterReset(channel));
  SendDuplexCommand(channel);
  EXPECT_EQ((Texts{Bytes("{CR}{FF}"), Bytes("{ESC}E"), Bytes("{ESC}&l1S")}), Sent());
}

// After the user has refused a retry, the fixed sequences go nowhere and the
// run goes on; only the reset passes the refusal on.
TEST_F(SequenceTest, FixedSequencesIgnoreARefusingChannel) {
  printer.prnWriteScript = {-1, -1};
  run.sim.console.in = "N";
  EjectPage(channel);
  EXPECT_FALSE(SendPrinterReset(channel));
  settings.printerMode = PrinterMode::kCompressedPortrait;
  settings.duplex = true;
  SendSetupSequence(channel, settings);
  SendEndSequence(channel, settings);
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(2u, printer.prnWrites);  // the two tries of the eject, then the question
}

TEST_F(SequenceTest, CustomStringsAreDecodedAndSent) {
  settings.printerMode = PrinterMode::kCustom;
  SetCloneString(settings.stored, kCustomInitOffset, "\\027E/027&l1O");
  SetCloneString(settings.stored, kCustomResetOffset, "\\027E\\012");
  SendSetupSequence(channel, settings);
  EXPECT_EQ((Texts{Bytes("{ESC}E{ESC}&l1O")}), Sent());
  SendEndSequence(channel, settings);
  EXPECT_EQ((Texts{Bytes("{ESC}E{FF}")}), Sent());
}

TEST_F(SequenceTest, StoredStartValueSendsOneBlank) {
  settings.printerMode = PrinterMode::kCustom;
  SendSetupSequence(channel, settings);
  SendEndSequence(channel, settings);
  EXPECT_EQ((Texts{" ", " "}), Sent());
}

// A string that decodes to nothing sends nothing and is no failure.
TEST_F(SequenceTest, CustomStringCutShortSendsNothing) {
  settings.printerMode = PrinterMode::kCustom;
  SetCloneString(settings.stored, kCustomInitOffset, "\\027E\\02");
  SetCloneString(settings.stored, kCustomResetOffset, "X\\01");
  SendSetupSequence(channel, settings);
  SendEndSequence(channel, settings);
  EXPECT_TRUE(Sent().empty());
  EXPECT_TRUE(run.sim.console.out.empty());
}

TEST_F(SequenceTest, RefusedCustomInitIsSaidToTheCaller) {
  settings.printerMode = PrinterMode::kCustom;
  settings.duplex = true;
  printer.prnWriteScript = {-1, -1};
  run.sim.console.in = "N";
  EXPECT_FALSE(SendSetupSequence(channel, settings));
  EXPECT_TRUE(Sent().empty());  // no duplex command after the failure
}

// A channel refused earlier makes even an empty custom string fail.
TEST_F(SequenceTest, CustomResetOnARefusedChannelEndsTheRun) {
  printer.prnWriteScript = {-1, -1};
  run.sim.console.in = "N";
  EXPECT_FALSE(channel.SendPrinterText("line", 0, true));
  run.sim.console.out.clear();
  settings.printerMode = PrinterMode::kCustom;
  SetCloneString(settings.stored, kCustomResetOffset, "");
  EXPECT_FALSE(SendEndSequence(channel, settings));
  EXPECT_EQ("", run.sim.console.out);
}

TEST(DecodeControlString, EscapesAndCutShortStrings) {
  struct Case {
    std::string source;
    std::string bytes;
  } cases[] = {
      {"", ""},
      {" ", " "},
      {"AB", "AB"},
      {"\\027E",
       "\x1B"
       "E"},
      {"/027&l1O", "\x1B&l1O"},
      {"\\0271",
       "\x1B"
       "1"},
      {"\\092/047", "\\/"},
      {"\\065\\066C", "ABC"},
      // three characters that are no number give 0
      {"\\ab1", std::string(1, '\0')},
      {"\\27 ", std::string(1, '\0')},
      {"\\1 2", std::string(1, '\0')},
      {"\\   ", std::string(1, '\0')},
      {"\\$  ", std::string(1, '\0')},
      {"\\- 1", std::string(1, '\0')},
      // blanks, sign, hexadecimal; the low 8 bits of the value
      {"\\ 27", "\x1B"},
      {"\\  7", "\x07"},
      {"\\+65", "A"},
      {"\\-01", "\xFF"},
      {"\\300", ","},
      {"\\$1B", "\x1B"},
      {"\\$ff", "\xFF"},
      {"\\-$1", "\xFF"},
      // an escape cut short spoils the whole string
      {"\\27", ""},
      {"X\\01", ""},
      {"\\", ""},
      {"\\027E\\02", ""},
      {"AB/", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.bytes, std::string(DecodeControlString(c.source).view())) << c.source;
}

TEST(DecodeControlString, LongestStoredStringOfEscapes) {
  std::string source, bytes;
  for (int i = 0; i < 20; ++i) {
    source += "\\027";
    bytes += '\x1B';
  }
  EXPECT_EQ(bytes, std::string(DecodeControlString(source).view()));
}

}  // namespace
