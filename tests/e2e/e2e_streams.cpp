// The program among the host's descriptors: standard streams that are
// closed at the start, and an output FIFO whose reader leaves.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/e2e_rows.h"

using namespace e2e;

namespace {

std::string ManyLines(int count) {
  std::string s;
  for (int i = 1; i <= count; ++i) s += "Line " + std::to_string(i) + " of a long file\r\n";
  return s;
}

// A closed standard descriptor would be the next file the run opens: with
// standard output closed, the console text went into the printed file
// (as soon as there was more of it than the console holds back).
TEST(StreamsE2e, ClosedStandardStreamsAreNoFileOfTheRun) {
  Files files;
  for (int i = 0; i < 1000; ++i)
    files.push_back({"file-" + std::to_string(1000 + i) + ".txt", "one\r\n\ttwo\r\n"});
  const std::vector<std::string> args{"*.txt", "/Oout.prn"};
  E2eDir alone;
  WriteFiles(alone, files);
  ASSERT_EQ(RunIn(alone, args).exitCode, 0);
  const std::string printed = alone.Read("out.prn");

  const struct {
    const char* what;
    std::vector<int> closed;
  } cases[] = {{"standard output", {1}}, {"all three", {0, 1, 2}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    E2eDir dir;
    WriteFiles(dir, files);
    RunResult r = dir.RunWithClosedDescriptors(args, c.closed, QuietEnv(dir));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_BYTES(printed, dir.Read("out.prn"));
  }
}

// The reader of the output FIFO takes part of the job and leaves: the
// writes fail, the user is asked as for any failed write, and without an
// answer the run gives up. What the reader got is the job's start.
TEST(StreamsE2e, AnOutputFifoWhoseReaderLeavesIsAWriteFault) {
  const Files files{{"a.txt", ManyLines(100000)}};
  E2eDir alone;
  WriteFiles(alone, files);
  ASSERT_EQ(RunIn(alone, {"a.txt", "/Oout.prn"}).exitCode, 0);
  const std::string printed = alone.Read("out.prn");

  E2eDir dir;
  WriteFiles(dir, files);
  const std::string fifo = dir.path() + "/out.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string got;
  std::thread reader([&] {
    int fd = ::open(fifo.c_str(), O_RDONLY);  // waits for the run to open it
    char buffer[65536];
    while (fd >= 0 && got.size() < 300000) {
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    if (fd >= 0) ::close(fd);
  });
  RunResult r = RunIn(dir, {"a.txt", "/Oout.fifo"});
  // A run that never opened the FIFO must not leave the reader waiting.
  int release = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  reader.join();
  if (release >= 0) ::close(release);

  EXPECT_EQ(r.exitCode, 9) << ShowBytes(r.out);
  EXPECT_NE(r.out.find(" \r\nPrinter not Ready, Try Again?"), std::string::npos)
      << ShowBytes(r.out);
  EXPECT_NE(r.out.find("Printer Problems - Program Aborted\r\n"), std::string::npos);
  ASSERT_GE(got.size(), 300000u);
  EXPECT_EQ(got, printed.substr(0, got.size()));
}

}  // namespace
