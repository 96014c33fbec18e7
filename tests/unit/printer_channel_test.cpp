// The printer channel: opening a port (status queries, waits, the question),
// the bytes of a text (margin, line end), retries on the port path per
// character and on the handle path per write, refusal after a No, flushing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "printer/OutputRedirect.h"
#include "printer/PrinterChannel.h"
#include "settings/PrintSettings.h"
#include "support/RunExit.h"
#include "tests/support/SimRun.h"

namespace {

// PrinterStatusReady takes 0x20 as not ready and 0x90 as ready, so scripts built from these two
// values steer the channel into a retry or past it.
constexpr std::uint8_t kOutOfPaper = 0x20;
constexpr std::uint8_t kReady = 0x90;

// The port question is the beginning of the open question, so counting it also counts open
// questions. A test that means only the port question has to check as well that the open one did
// not appear.
const std::string kOpenQuestion = "Printer Not Ready. Try Again? : ";
const std::string kPortQuestion = "Printer Not Ready. Try Again?";
const std::string kHandleQuestion = "Printer not Ready, Try Again?";

// Counts each place where the needle begins. The search resumes one character after the last hit,
// so overlapping hits would count separately.
std::size_t Count(const std::string& haystack, const std::string& needle) {
  std::size_t n = 0;
  for (std::size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + 1))
    ++n;
  return n;
}

class PrinterChannelTest : public ::testing::Test {
 protected:
  // All three ports get a device that can be opened, so a test on the port path depends only on
  // its scripted statuses. A test of a failing open puts another path over one of them.
  void SetUp() override {
    for (std::uint8_t port = 0; port < 3; ++port) run.sim.ports.SetPortDevice(port, "/dev/null");
  }
  // ASSERT_TRUE leaves only this helper when it fails: the failure is recorded, but the calling
  // test runs on with the port closed.
  void OpenPort(std::uint8_t port = 0) { ASSERT_TRUE(run.channel.OpenPrinterPort(port)); }
  void SelectPrn() { run.channel.SelectHandleOutput(); }
  // The list is compared with the whole record of the simulated clock, so a test checks the number
  // of pauses and the length of each at once.
  std::vector<unsigned> Delays(std::size_t n, unsigned ms) { return std::vector<unsigned>(n, ms); }

  SimRun run;
};

// A status is not ready as soon as one of the bits 0x01, 0x08 and 0x20 is set, whatever else is
// set. 0xD6 has none of them and is ready; 0x91 is the ready 0x90 with 0x01 added and is not.
TEST(PrinterStatus, OnlyTimeOutIoErrorAndPaperMeanNotReady) {
  struct Case {
    std::uint8_t status;
    bool ready;
  } cases[] = {
      {0x00, true},  {0x90, true},  {0x10, true},  {0x40, true},  {0xD6, true},
      {0x01, false}, {0x08, false}, {0x20, false}, {0x29, false}, {0x91, false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.ready, PrinterStatusReady(c.status)) << int(c.status);
}

TEST_F(PrinterChannelTest, PortReadyAtOnceOpensWithOneQuery) {
  OpenPort(1);
  EXPECT_EQ(1u, run.sim.ports.statusQueries[1]);
  EXPECT_TRUE(run.sim.clock.delays.empty());
  EXPECT_TRUE(run.sim.console.out.empty());
  EXPECT_TRUE(run.channel.SendPrinterText("x", 0, false));
  EXPECT_EQ("x", run.sim.ports.bytes[1]);
  run.channel.ClosePrinterChannel();
}

TEST_F(PrinterChannelTest, PortNeverReadyAsksAfterTwentyQueriesAndNoLeavesItClosed) {
  run.sim.ports.readyStatus = kOutOfPaper;
  run.sim.console.in = "N";
  EXPECT_FALSE(run.channel.OpenPrinterPort(0));
  EXPECT_EQ(20u, run.sim.ports.statusQueries[0]);
  // Pauses lie only between queries: 20 queries give 19 pauses of two seconds, and the question
  // follows the last query directly.
  EXPECT_EQ(Delays(19, 2000), run.sim.clock.delays);
  EXPECT_EQ(1u, Count(run.sim.console.out, kOpenQuestion));
  EXPECT_FALSE(run.channel.SendPrinterText("x", 0, false));
  EXPECT_TRUE(run.sim.ports.bytes[0].empty());
}

TEST_F(PrinterChannelTest, YesStartsTheQueriesAgainWithoutWaiting) {
  run.sim.console.in = "Y";
  // The first 20 refusals use up one round with 19 pauses and bring the question. After the Yes,
  // queries 21 to 23 are refused with a pause after each, which makes 22. A pause before query 21
  // would make it 23.
  run.sim.ports.statusScript[0].assign(23, kOutOfPaper);  // the 24th query finds it ready
  OpenPort();
  EXPECT_EQ(24u, run.sim.ports.statusQueries[0]);
  EXPECT_EQ(Delays(22, 2000), run.sim.clock.delays);
  EXPECT_EQ(1u, Count(run.sim.console.out, kOpenQuestion));
}

// Port numbers count from zero, so 3 is the first one out of range and 255 the largest the
// parameter can hold.
TEST_F(PrinterChannelTest, PortAboveTwoIsRefusedWithoutQueryOrQuestion) {
  EXPECT_FALSE(run.channel.OpenPrinterPort(3));
  EXPECT_FALSE(run.channel.OpenPrinterPort(255));
  for (unsigned queries : run.sim.ports.statusQueries) EXPECT_EQ(0u, queries);
  EXPECT_TRUE(run.sim.console.out.empty());
}

TEST_F(PrinterChannelTest, DeviceThatCannotBeOpenedIsARuntimeError) {
  run.sim.ports.SetPortDevice(2, run.dir + "/no-such-dir/lp");
  // The failure must arrive as an exception, not as a false result. FAIL ends the test if the call
  // returns at all.
  try {
    run.channel.OpenPrinterPort(2);
    FAIL() << "no runtime error";
  } catch (const IoFailure& failure) {
    EXPECT_NE(0, failure.dosError());
    EXPECT_EQ("", run.sim.console.out) << "the catcher reports it";
  }
}

// Both destinations are checked, since a channel without a chosen output must not fall back on the
// standard printer either.
TEST_F(PrinterChannelTest, NothingIsSentBeforeTheChannelIsOpen) {
  EXPECT_FALSE(run.channel.SendPrinterText("x", 0, false));
  EXPECT_TRUE(run.sim.files.prnBytes.empty());
  EXPECT_TRUE(run.sim.ports.bytes[0].empty());
}

// Margin blanks first, then the text, then CR LF, on both paths; a wide line
// with a large margin keeps all of it.
TEST_F(PrinterChannelTest, MarginTextAndLineEndInOrderOnBothPaths) {
  const std::string wide(250, 'w');
  // The escape character and the E are joined at run time because a hex escape in a literal takes
  // in every hex digit that follows, and E is one.
  const std::string reset = std::string(1, '\x1B') + 'E';
  struct Case {
    std::string text;
    std::uint8_t margin;
    bool crlf;
    std::string bytes;
  } cases[] = {
      {"abc", 5, true, "     abc\r\n"},
      {reset, 0, false, reset},
      {"abc", 0, true, "abc\r\n"},
      {"", 3, false, "   "},
      {"", 0, true, "\r\n"},
      {wide, 10, true, std::string(10, ' ') + wide + "\r\n"},
      {std::string(255, 'z'), 255, true, std::string(255, ' ') + std::string(255, 'z') + "\r\n"},
  };
  OpenPort();
  for (const Case& c : cases) {
    // Emptied for each case, so the comparison sees only the bytes of this one call.
    run.sim.ports.bytes[0].clear();
    EXPECT_TRUE(run.channel.SendPrinterText(c.text, c.margin, c.crlf));
    EXPECT_EQ(c.bytes, run.sim.ports.bytes[0]) << "port: " << c.text.size() << "/" << int(c.margin);
  }
  SelectPrn();
  for (const Case& c : cases) {
    run.sim.files.prnBytes.clear();
    EXPECT_TRUE(run.channel.SendPrinterText(c.text, c.margin, c.crlf));
    EXPECT_EQ(c.bytes, run.sim.files.prnBytes)
        << "handle: " << c.text.size() << "/" << int(c.margin);
  }
}

TEST_F(PrinterChannelTest, PartsAreJoinedCutAt255AndEndedOnEveryPath) {
  const std::string a(100, 'a'), b(120, 'b'), c(50, 'c');
  const std::string_view cut[] = {a, " ", b, c};
  // The first three parts take 100 + 1 + 120 = 221 characters, which leaves 34 of the 50 in the
  // last one. CR LF comes on top of the 255, so the line is 257 bytes long.
  const std::string cutBytes = a + " " + b + c.substr(0, 34) + "\r\n";
  const std::string_view some[] = {"ab", "", "cd"};
  OpenPort();
  EXPECT_TRUE(run.channel.SendPrinterParts(cut, 4));
  EXPECT_TRUE(run.channel.SendPrinterParts(some, 3));
  EXPECT_EQ(cutBytes + "abcd\r\n", run.sim.ports.bytes[0]);
  SelectPrn();
  EXPECT_TRUE(run.channel.SendPrinterParts(cut, 4));
  // With a count of zero the array is not used and a bare line end goes out.
  EXPECT_TRUE(run.channel.SendPrinterParts(some, 0));
  EXPECT_EQ(cutBytes + "\r\n", run.sim.files.prnBytes);
  // A file takes the line into its write buffer.
  dos::Handle file = -1;
  ASSERT_EQ(0, run.sim.files.CreateFile("out.prn", file));
  run.channel.SetOutputFile(file);
  EXPECT_TRUE(run.channel.SendPrinterParts(cut, 4));
  // A text between two joined lines shows that both ways of sending keep one common order in the
  // file.
  EXPECT_TRUE(run.channel.SendPrinterText("x", 2, true));
  EXPECT_TRUE(run.channel.SendPrinterParts(some, 3));
  // The lines may still be in the write buffer, so they have to be delivered before the file is
  // read from the host.
  EXPECT_TRUE(run.channel.FlushPrinterChannel());
  EXPECT_EQ(cutBytes + "  x\r\nabcd\r\n", run.ReadFile("out.prn"));
  run.channel.CloseOutputFile();
}

// A line filled in the output buffer itself: the margin is put in, the room
// behind the text comes back, and a dropped line leaves nothing; where the
// channel cannot give room, none is given and nothing is sent.
TEST_F(PrinterChannelTest, LineRoomInTheBufferKeepsItsPlaceAmongTexts) {
  OpenPort();
  EXPECT_EQ(run.channel.StartPrinterLine(5, 255), nullptr);
  SelectPrn();
  EXPECT_EQ(run.channel.StartPrinterLine(5, 255), nullptr);  // PRN writes as it goes
  CreateOutputFile(run.sim.files, run.console, run.channel, "out.prn");
  std::string expected;
  // The lengths run from an empty line to the full 255 asked for, with neighbours around 16 and at
  // the upper end. The widest line has 200 + 255 characters before its CR LF.
  for (std::size_t length : {0, 1, 15, 16, 17, 75, 254, 255}) {
    for (std::uint8_t margin : {0, 5, 200}) {
      char* text = run.channel.StartPrinterLine(margin, 255);
      ASSERT_NE(text, nullptr);
      const std::string line(length, static_cast<char>('a' + length % 26));
      std::copy(line.begin(), line.end(), text);
      // The room reaches two bytes past the 255 asked for, which is where CR LF goes after a full
      // line. The filler shows that EndPrinterLine writes the line end itself and that nothing
      // behind it gets out.
      std::fill(text + length, text + 257, '#');  // what the room holds behind the text
      run.channel.EndPrinterLine(text, length);
      expected += std::string(margin, ' ') + line + "\r\n";
      text = run.channel.StartPrinterLine(margin, 255);
      ASSERT_NE(text, nullptr);
      // The whole room is overwritten before the drop. The next text must start where this line
      // began, so neither these marks nor the margin already put in may remain.
      std::fill(text, text + 257, '!');
      run.channel.DropPrinterLine();
      EXPECT_TRUE(run.channel.SendPrinterText("between", 1, true));
      expected += " between\r\n";
    }
  }
  EXPECT_TRUE(run.channel.FlushPrinterChannel());
  EXPECT_EQ(expected, run.ReadFile("out.prn"));
  // After a No the channel takes nothing more, and gives no room either.
  run.sim.files.writeScript = {-1, -1, -1};
  run.sim.console.in = "N";
  EXPECT_FALSE(run.channel.SendPrinterText("refused", 0, true));
  EXPECT_EQ(run.channel.StartPrinterLine(0, 10), nullptr);
  run.channel.CloseOutputFile();
}

TEST_F(PrinterChannelTest, EmptyTextSendsNothingAndSucceeds) {
  OpenPort();
  EXPECT_TRUE(run.channel.SendPrinterText("", 0, false));
  EXPECT_TRUE(run.sim.ports.bytes[0].empty());
  SelectPrn();
  // Success here depends on the channel still accepting output; after a No the same empty text is
  // refused.
  EXPECT_TRUE(run.channel.SendPrinterText("", 0, false));
  EXPECT_TRUE(run.sim.files.prnBytes.empty());
  EXPECT_TRUE(run.sim.console.out.empty());
}

TEST_F(PrinterChannelTest, RefusedCharacterIsRetriedOnceThenAskedAndYesResendsIt) {
  OpenPort();
  run.sim.console.in = "Y";
  // a taken; b refused twice, question, Yes, then taken; c taken.
  run.sim.ports.printScript[0] = {kReady, kOutOfPaper, kOutOfPaper, kReady, kReady};
  EXPECT_TRUE(run.channel.SendPrinterText("abc", 0, false));
  EXPECT_EQ("abc", run.sim.ports.bytes[0]);
  EXPECT_EQ(Delays(1, 1000), run.sim.clock.delays);
  EXPECT_EQ(1u, Count(run.sim.console.out, kPortQuestion));
  EXPECT_EQ(0u, Count(run.sim.console.out, kOpenQuestion));
}

TEST_F(PrinterChannelTest, EachCharacterStartsWithAFreshTryCounter) {
  OpenPort();
  // a refused once, then taken; b refused once, then taken: never a question.
  run.sim.ports.printScript[0] = {kOutOfPaper, kReady, kOutOfPaper, kReady};
  EXPECT_TRUE(run.channel.SendPrinterText("ab", 0, false));
  EXPECT_EQ("ab", run.sim.ports.bytes[0]);
  EXPECT_EQ(Delays(2, 1000), run.sim.clock.delays);
  EXPECT_TRUE(run.sim.console.out.empty());
}

TEST_F(PrinterChannelTest, NoStopsTheTextAndRefusesEveryLaterTextSilently) {
  OpenPort();
  run.sim.console.in = "N";
  run.sim.ports.printScript[0] = {kReady, kOutOfPaper, kOutOfPaper};
  // The line end is dropped along with b and c: after the No not even CR LF is sent.
  EXPECT_FALSE(run.channel.SendPrinterText("abc", 0, true));
  EXPECT_EQ("a", run.sim.ports.bytes[0]);
  // Kept for comparison, so that the later calls are shown to add neither a message nor a pause.
  const std::string console = run.sim.console.out;
  const std::size_t delays = run.sim.clock.delays.size();
  EXPECT_FALSE(run.channel.SendPrinterText("def", 2, true));
  EXPECT_FALSE(run.channel.SendPrinterText("", 0, false));
  EXPECT_EQ("a", run.sim.ports.bytes[0]);
  EXPECT_EQ(console, run.sim.console.out);
  EXPECT_EQ(delays, run.sim.clock.delays.size());
}

TEST_F(PrinterChannelTest, HandleNeedsNoReadinessTest) {
  // With this status a port would not open, so success shows that the handle path does not depend
  // on it.
  run.sim.ports.readyStatus = kOutOfPaper;
  SelectPrn();
  EXPECT_TRUE(run.channel.SendPrinterText("ok", 0, false));
  EXPECT_EQ("ok", run.sim.files.prnBytes);
  for (unsigned queries : run.sim.ports.statusQueries) EXPECT_EQ(0u, queries);
}

// A short write is retried with only what it left behind.
TEST_F(PrinterChannelTest, PartialWriteResendsOnlyTheRest) {
  SelectPrn();
  // The first write takes three bytes. The script is then used up and the second write takes the
  // other three.
  run.sim.files.prnWriteScript = {3};
  EXPECT_TRUE(run.channel.SendPrinterText("abcdef", 0, false));
  EXPECT_EQ("abcdef", run.sim.files.prnBytes);
  EXPECT_EQ(2u, run.sim.files.prnWrites);
  EXPECT_EQ(Delays(1, 1000), run.sim.clock.delays);
  EXPECT_TRUE(run.sim.console.out.empty());
}

TEST_F(PrinterChannelTest, TwoFailedWritesAskAndYesWritesTheRest) {
  SelectPrn();
  run.sim.console.in = "Y";
  // A short write counts as a failed try. Of the nine bytes the first write takes the blank and
  // the a, the second fails and brings the question, and the third takes the remaining seven.
  run.sim.files.prnWriteScript = {2, -1};
  EXPECT_TRUE(run.channel.SendPrinterText("abcdef", 1, true));
  EXPECT_EQ(" abcdef\r\n", run.sim.files.prnBytes);
  EXPECT_EQ(3u, run.sim.files.prnWrites);
  EXPECT_EQ(Delays(1, 1000), run.sim.clock.delays);
  EXPECT_EQ(1u, Count(run.sim.console.out, kHandleQuestion));
}

TEST_F(PrinterChannelTest, NoOnTheHandlePathRefusesEveryLaterText) {
  SelectPrn();
  run.sim.console.in = "N";
  // A write that takes no bytes without reporting an error counts as a failure just like -1.
  run.sim.files.prnWriteScript = {-1, 0};
  EXPECT_FALSE(run.channel.SendPrinterText("abc", 0, false));
  EXPECT_EQ(1u, Count(run.sim.console.out, kHandleQuestion));
  EXPECT_FALSE(run.channel.SendPrinterText("def", 0, false));
  // Still the two writes of the first text: the second text was refused without trying the
  // printer.
  EXPECT_EQ(2u, run.sim.files.prnWrites);
  EXPECT_TRUE(run.sim.files.prnBytes.empty());
  EXPECT_EQ(1u, Count(run.sim.console.out, kHandleQuestion));
}

// A pipe whose reader has gone: no pause would mend it, so the question
// comes at each refusal, without the tries a second apart.
TEST_F(PrinterChannelTest, APipeWithoutReaderIsAskedAboutAtOnce) {
  CreateOutputFile(run.sim.files, run.console, run.channel, "out.prn");
  run.channel.SelectHandleOutput();
  run.sim.files.readerGone = true;
  run.sim.files.writeScript = {-1, -1};
  // Each failed write uses up one answer: the Yes leads straight to the second write, and its
  // failure brings the question the No answers.
  run.sim.console.in = "YN";
  EXPECT_FALSE(run.channel.SendPrinterText("line one", 0, true));
  EXPECT_TRUE(run.sim.clock.delays.empty());
  EXPECT_EQ(2u, Count(run.sim.console.out, kHandleQuestion));
}

TEST_F(PrinterChannelTest, FailedFileWritesLoseNothing) {
  CreateOutputFile(run.sim.files, run.console, run.channel, "out.prn");
  run.channel.SelectHandleOutput();
  // The first write fails and the second takes only "li", so the question comes after two tries.
  // After the Yes the remaining eight bytes follow, and the second line goes out undisturbed.
  run.sim.files.writeScript = {-1, 2};
  run.sim.console.in = "Y";
  EXPECT_TRUE(run.channel.SendPrinterText("line one", 0, true));
  EXPECT_TRUE(run.channel.SendPrinterText("line two", 0, true));
  EXPECT_TRUE(run.channel.FlushPrinterChannel());
  EXPECT_EQ("line one\r\nline two\r\n", run.ReadFile("out.prn"));
  EXPECT_EQ(1u, Count(run.sim.console.out, kHandleQuestion));
  run.channel.CloseOutputFile();
}

// /dev/full takes the buffered bytes but can never deliver them.
TEST_F(PrinterChannelTest, FlushThatCannotDeliverAsksAndNoGivesUp) {
  CreateOutputFile(run.sim.files, run.console, run.channel, "/dev/full");
  run.channel.SelectHandleOutput();
  EXPECT_TRUE(run.channel.SendPrinterText("abc", 0, false));
  // Each answer follows a round of two failed deliveries with one pause between them. The Yes
  // starts a fresh round, which gives two pauses and two questions before the No ends it.
  run.sim.console.in = "YN";
  EXPECT_FALSE(run.channel.FlushPrinterChannel());
  EXPECT_EQ(Delays(2, 1000), run.sim.clock.delays);
  EXPECT_EQ(2u, Count(run.sim.console.out, kHandleQuestion));
  EXPECT_FALSE(run.channel.SendPrinterText("more", 0, false));
  run.channel.CloseOutputFile();
}

TEST_F(PrinterChannelTest, FlushOnThePortPathHasNothingToDeliver) {
  OpenPort();
  EXPECT_TRUE(run.channel.FlushPrinterChannel());
  EXPECT_TRUE(run.sim.clock.delays.empty());
}

}  // namespace
