// Console output and questions; the heap guard.
#include <gtest/gtest.h>

#include <string>

#include "support/Console.h"
#include "support/HeapGuard.h"
#include "tests/support/SimServices.h"

namespace {

// The console over the simulated console service alone.
struct ConsoleRig {
  // Must stay declared before console, which is constructed from it; members are initialised in
  // declaration order.
  SimConsole io;
  Console console{io};
};

// Text and line end together are cut at 255 characters: 253 leaves room for both CR and LF, 254
// for CR alone, 255 for neither.
TEST(Console, WriteLineSharesTheLimitWithItsLineEnd) {
  struct Case {
    std::string text, out;
  } cases[] = {
      {"", "\r\n"},
      {"abc", "abc\r\n"},
      {std::string(253, 'x'), std::string(253, 'x') + "\r\n"},
      {std::string(254, 'x'), std::string(254, 'x') + "\r"},
      {std::string(255, 'x'), std::string(255, 'x')},
      {std::string(300, 'x'), std::string(255, 'x')},
  };
  for (const Case& c : cases) {
    ConsoleRig run;
    run.console.WriteLine(c.text);
    EXPECT_EQ(run.io.out, c.out) << "text of " << c.text.size();
  }
}

TEST(Console, WriteTextPassesControlsUnchanged) {
  ConsoleRig run;
  run.console.WriteText("");
  EXPECT_EQ(run.io.out, "");
  // The length is given because the text holds a zero character, which would otherwise end it
  // after five.
  run.console.WriteText(std::string("1\b\b\r\n\0\x1b", 7));
  EXPECT_EQ(run.io.out, std::string("1\b\b\r\n\0\x1b", 7));
}

TEST(Console, AskYesNoShowsTheQuestionOnAFreshLine) {
  ConsoleRig run;
  // The answer is queued beforehand, since AskYesNo reads it as soon as the question is out.
  run.io.in = "y";
  run.console.WriteText("Page 3");
  EXPECT_TRUE(run.console.AskYesNo("Printer Not Ready. Try Again? : "));
  EXPECT_EQ(run.io.out, "Page 3 \r\nPrinter Not Ready. Try Again? : y \r\n");
}

// A special key arrives as a zero followed by its scan code, and that code is compared like a
// letter. Shift+F6 (0x59, the code of Y) and Alt+2 (0x79, y) therefore count as yes.
TEST(Console, AskYesNoAnswers) {
  struct Case {
    std::string keys;
    bool yes;
  } cases[] = {
      {"Y", true},
      {"y", true},
      {"N", false},
      {"n", false},
      {"\r", false},
      {"\x1b", false},
      {"", false},  // end of input
      {"j", false},
      {std::string("\0\x3b", 2), false},  // F1: its scan code
      {std::string("\0\x59", 2), true},   // Shift+F6
      {std::string("\0\x79", 2), true},   // Alt+2
      {std::string("\0N", 2), false},
  };
  for (const Case& c : cases) {
    ConsoleRig run;
    run.io.in = c.keys;
    EXPECT_EQ(run.console.AskYesNo("Q? "), c.yes) << "keys of " << c.keys.size();
    EXPECT_EQ(run.io.out.substr(0, 6), " \r\nQ? ");
    EXPECT_TRUE(run.io.out.ends_with(" \r\n"));
  }
}

TEST(Console, ReadKeyCharTakesOneKeyAtATime) {
  ConsoleRig run;
  // One call takes the zero and the scan code together, so four characters make three keys. The
  // literal is split to keep b out of the hex escape.
  run.io.in = std::string(
      "a\0\x3b"
      "b",
      4);
  EXPECT_EQ(run.console.ReadKeyChar(), 'a');
  EXPECT_EQ(run.console.ReadKeyChar(), 0x3b);
  EXPECT_EQ(run.console.ReadKeyChar(), 'b');
}

TEST(HeapGuard, FailedRequestGivesNullAndTheRunGoesOn) {
  SimHeap heap;
  heap.allocationsLeft = 1;
  void* first = nullptr;
  void* second = reinterpret_cast<void*>(0x1);  // must be set to null
  EXPECT_TRUE(TryAllocate(heap, first, 65535));
  ASSERT_NE(first, nullptr);
  static_cast<char*>(first)[65534] = 'x';  // the whole block is usable
  EXPECT_FALSE(TryAllocate(heap, second, 16));
  EXPECT_EQ(second, nullptr);

  // Releasing also clears the pointer, which is what makes the repeated call below harmless.
  ReleaseBlock(heap, first, 65535);
  EXPECT_EQ(first, nullptr);
  ReleaseBlock(heap, first, 65535);  // a second release does nothing
  EXPECT_EQ(first, nullptr);
  ReleaseBlock(heap, second, 16);
  EXPECT_EQ(second, nullptr);
}

}  // namespace
