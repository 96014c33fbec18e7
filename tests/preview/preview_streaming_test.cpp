// The preview on streams of any size: the parser fed in chunks of every size finds what it
// finds in the whole stream, and the built vellumix-preview draws from a pipe longer than its
// memory limit, and ends a run it cannot complete with one line and exit code 1.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "PdfPages.h"
#include "preview/StreamParser.h"

namespace {

namespace fs = std::filesystem;
using namespace std::literals;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

const fs::path kGoldenDir = VELLUMIX_PREVIEW_GOLDEN_DIR;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Every page, cell and warning written out, lengths in hexadecimal floating point: two
// readings agree when these texts are equal.
std::string Describe(const ParseResult& result, const std::vector<Page>& pages) {
  std::string text;
  char line[200];
  for (const Page& page : pages) {
    std::snprintf(line, sizeof line, "page %d %a %a %d %d\n", page.number, page.width, page.height,
                  page.landscape, page.duplex);
    text += line;
    for (const Cell& c : page.cells) {
      std::snprintf(line, sizeof line, "%a %a %a %a %a %a %X %d\n", c.x, c.baseline, c.width,
                    c.height, c.above, c.fontSize, static_cast<unsigned>(c.code), c.weight);
      text += line;
    }
  }
  std::snprintf(line, sizeof line, "kind %d pages %d duplex %d dropped %zu\n",
                static_cast<int>(result.kind), result.pages, result.duplex, result.warningsDropped);
  text += line;
  for (const StreamWarning& w : result.warnings) {
    text += std::to_string(w.offset) + " " + w.text + "\n";
  }
  return text;
}

// The stream written in chunks whose sizes follow `sizes` round and round.
std::string ReadInChunks(std::string_view stream, const std::vector<std::size_t>& sizes) {
  std::vector<Page> pages;
  StreamParser parser({}, [&](const Page& page) { pages.push_back(page); });
  std::size_t at = 0;
  for (std::size_t k = 0; at < stream.size(); ++k) {
    const std::size_t size = std::min(sizes[k % sizes.size()], stream.size() - at);
    parser.Write(Bytes(stream.substr(at, size)));
    at += size;
  }
  const ParseResult result = parser.Finish();
  return Describe(result, pages);
}

std::string ReadWhole(std::string_view stream) {
  std::vector<Page> pages;
  const ParseResult result =
      ParsePrintStream(Bytes(stream), {}, [&](const Page& page) { pages.push_back(page); });
  return Describe(result, pages);
}

// Streams whose commands fall across chunks in every way: the golden streams of every printer
// mode, and commands long and broken of both printer languages.
std::vector<std::pair<std::string, std::string>> ChunkStreams() {
  std::vector<std::pair<std::string, std::string>> streams;
  for (const char* name :
       {"default-page", "landscape-line-printer", "c4-sheet", "dot-matrix-two-columns"}) {
    streams.emplace_back(name, ReadFile(kGoldenDir / (std::string(name) + ".prn")));
  }
  std::string chain = "\x1B&l";
  for (int i = 0; i < 3000; ++i) chain += "1o0o";
  streams.emplace_back("long PCL sequence",
                       "\x1B"
                       "E" +
                           chain + "6D" + "text\r\n" + chain);
  streams.emplace_back("PCL data",
                       "\x1B"
                       "E\x1B*b30000W" +
                           std::string(30000, 'x') + "\x1B&p2000X" + std::string(2000, 'T') +
                           "end\r\n" + "\x1B*b9w1234567891w0" + "\x1B*b40W" + "cut");
  streams.emplace_back("bit image",
                       "\x0F"
                       "a\x1BK\x60\xEA" +
                           std::string(60000, '\x55') + "b\x1B*\x21\x10\x27" +
                           std::string(30000, 'z') +
                           "c\x1B"
                           "D\x01\x02\x00"
                           "d\x1B"
                           "C\x00\x05"
                           "e\x1BL\xFF");
  streams.emplace_back("broken",
                       "ab\x1B&l6\r\ncd\x1B(s16.\x1B&z5Qe\x1B\x01"
                       "f\x1B&l1o8");
  std::uint32_t state = 99;
  for (int round = 0; round < 4; ++round) {
    std::string random(20000, '\0');
    for (char& c : random) {
      state = state * 1664525u + 1013904223u;
      const char alphabet[] = "\x1B\x1B&(*lspXWE09.-\r\n\f\b\x0F\x12KaRC3A";
      c = (state >> 24) < 200 ? alphabet[(state >> 16) % (sizeof alphabet - 1)]
                              : static_cast<char>(state >> 8);
    }
    streams.emplace_back("random " + std::to_string(round), random);
  }
  return streams;
}

TEST(PreviewStreaming, ChunksOfEverySizeReadAsTheWholeStream) {
  const std::vector<std::vector<std::size_t>> schedules = {
      {1}, {2}, {3}, {7}, {64}, {4093}, {1, 5000, 2, 70000, 13}};
  for (const auto& [name, stream] : ChunkStreams()) {
    const std::string whole = ReadWhole(stream);
    for (const std::vector<std::size_t>& sizes : schedules) {
      SCOPED_TRACE(name + ", chunks of " + std::to_string(sizes[0]));
      const std::string chunked = ReadInChunks(stream, sizes);
      EXPECT_TRUE(chunked == whole) << "whole:\n"
                                    << whole.substr(0, 2000) << "\nin chunks:\n"
                                    << chunked.substr(0, 2000);
    }
  }
}

// A stream's kind is told by its first 64 KB; a chunked stream is told alike.
TEST(PreviewStreaming, KindFromTheFirstBytesInChunksToo) {
  const std::string late = std::string(kKindWindow, 'x') + "\x0F";
  const std::string early = std::string(kKindWindow - 1, 'x') + "\x0F";
  EXPECT_EQ(DetectStreamKind(Bytes(late)), StreamKind::kPcl);
  EXPECT_EQ(DetectStreamKind(Bytes(early)), StreamKind::kDotMatrix);
  for (const std::string* stream : {&late, &early}) {
    StreamParser parser({}, nullptr);
    for (char c : *stream) parser.Write(Bytes(std::string_view(&c, 1)));
    EXPECT_EQ(parser.Finish().kind, DetectStreamKind(Bytes(*stream)));
  }
}

struct ChildRun {
  int exitCode = -1;
  std::string err;
  std::size_t written = 0;  // bytes the program took from its pipe
  long maxRssKib = 0;
};

// Runs the built vellumix-preview with its address space limited to `limit` bytes, its
// standard input a pipe fed with `unit` over and over until `total` bytes are written or the
// program stops reading.
ChildRun RunLimited(const std::vector<std::string>& args, const std::string& unit,
                    std::size_t total, rlim_t limit, const fs::path& errFile) {
  std::vector<char*> argv;
  std::string exe = VELLUMIX_PREVIEW_EXE;
  argv.push_back(exe.data());
  std::vector<std::string> copies = args;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);

  ChildRun run;
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return run;
  const pid_t pid = fork();
  if (pid == 0) {
    const rlimit rl{limit, limit};
    setrlimit(RLIMIT_AS, &rl);
    dup2(pipeFds[0], 0);
    close(pipeFds[0]);
    close(pipeFds[1]);
    const int errFd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(errFd, 2);
    const int nullFd = open("/dev/null", O_WRONLY);
    dup2(nullFd, 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(pipeFds[0]);
  struct sigaction ignore {};
  struct sigaction saved {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &saved);
  std::string block;
  while (block.size() < (1u << 20)) block += unit;
  std::size_t offset = 0;  // in the block, which repeats the unit
  while (run.written < total) {
    const std::size_t want = std::min(block.size() - offset, total - run.written);
    const ssize_t put = write(pipeFds[1], block.data() + offset, want);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;  // the program closed its end
    run.written += static_cast<std::size_t>(put);
    offset = (offset + static_cast<std::size_t>(put)) % unit.size();
  }
  close(pipeFds[1]);
  sigaction(SIGPIPE, &saved, nullptr);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.maxRssKib = usage.ru_maxrss;
  run.err = ReadFile(errFile);
  return run;
}

class PreviewUnderMemoryLimit : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(testing::TempDir()) /
           ("preview-memory-" + std::to_string(getpid()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    page_ = ReadFile(kGoldenDir / "default-page.prn");
    ASSERT_FALSE(page_.empty());
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
  std::string page_;  // one page as Vellumix prints it
};

// The address sanitizer reserves far more address space than that: there the limit is left
// out, and the tests that are about it are skipped.
constexpr rlim_t kLimit = kAddressSanitizer ? RLIM_INFINITY : 200 << 20;
constexpr const char* kNoLimit = "the address sanitizer reserves more than any limit";

// 256 MB of pages through a pipe, with 200 MB of address space: read to the end and drawn.
TEST_F(PreviewUnderMemoryLimit, StreamLongerThanTheLimitIsDrawn) {
  if (kAddressSanitizer) GTEST_SKIP() << kNoLimit;
  const std::size_t total = std::size_t{256} << 20;
  const ChildRun run = RunLimited({"-", "-o", (dir_ / "long.pdf").string(), "--pages", "1-2"},
                                  page_, total, kLimit, dir_ / "err");
  EXPECT_EQ(run.exitCode, 0) << run.err << "peak " << run.maxRssKib << " KiB";
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.written, total);
  EXPECT_EQ(PdfPageCount(dir_ / "long.pdf"), 2);
}

// An endless stream into a PDF file that cannot be written: the program stops reading and
// says so in one line.
TEST_F(PreviewUnderMemoryLimit, EndlessStreamIntoAFullDeviceEndsWithOneLine) {
  const fs::path full = dir_ / "full.pdf";
  fs::create_symlink("/dev/full", full);
  const std::size_t endless = std::size_t{1} << 30;  // far more than it may read
  const ChildRun run = RunLimited({"-", "-o", full.string()}, page_, endless, kLimit, dir_ / "err");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_LT(run.written, endless);
  EXPECT_EQ(run.err.rfind("vellumix-preview: cannot write " + full.string() + ": ", 0), 0u)
      << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

// Memory that runs out is one line and exit code 1 too: a page crowded with characters under a
// limit just above what a one-page run needs.
TEST_F(PreviewUnderMemoryLimit, MemoryRunningOutIsOneLine) {
  if (kAddressSanitizer) GTEST_SKIP() << kNoLimit;
  rlim_t base = 0;
  for (rlim_t limit = 8 << 20; limit <= (128 << 20) && base == 0; limit += 2 << 20) {
    const ChildRun run = RunLimited({"-", "-o", (dir_ / "one.pdf").string()}, page_, page_.size(),
                                    limit, dir_ / "err");
    if (run.exitCode == 0) base = limit;
  }
  ASSERT_NE(base, 0u);
  std::string crowded =
      "\x1B"
      "E\x1B&l0C";  // no line spacing: every line on one line
  for (int line = 0; line < 5000; ++line) crowded += std::string(60, 'W') + "\r";
  const ChildRun run = RunLimited({"-", "-o", (dir_ / "crowded.pdf").string()}, crowded,
                                  crowded.size(), base + (4 << 20), dir_ / "err");
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_NE(run.err.find("out of memory"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.rfind("vellumix-preview: ", 0), 0u) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

}  // namespace
