// The console on Linux: line input and questions from standard input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/linux/LinuxConsole.h"

namespace {

// Runs body with standard input taken from fd (closed when fd is -1).
template <typename Body>
void WithStdin(int fd, Body body) {
  const int saved = ::dup(STDIN_FILENO);
  if (fd >= 0) {
    ::dup2(fd, STDIN_FILENO);
  } else {
    ::close(STDIN_FILENO);
  }
  body();
  ::dup2(saved, STDIN_FILENO);
  ::close(saved);
}

}  // namespace

TEST(LinuxConsole, LineInputReportsAReadFailureButAClosedInputIsItsEnd) {
  const int dir = ::open("/", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dir, 0);
  WithStdin(dir, [] {
    LinuxConsole console;
    std::string line = "x";
    int ioError = 0;
    EXPECT_FALSE(console.ReadLine(line, ioError));
    EXPECT_EQ(line, "");
    EXPECT_NE(ioError, 0) << "reading a directory is a failure, not the end of input";
    EXPECT_EQ(console.ReadKeyEcho(), 0x0D) << "a question still gets no";
  });
  ::close(dir);
  WithStdin(-1, [] {
    LinuxConsole console;
    std::string line;
    int ioError = -1;
    EXPECT_FALSE(console.ReadLine(line, ioError));
    EXPECT_EQ(ioError, 0);
  });
}
