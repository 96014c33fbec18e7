// Printing to PRN (/D) and through the spooler (/Q) on a real private CUPS
// server: the bytes of each job, one job per run, and what the user sees
// when there is no print system, no default queue, a server that never
// answers or one that refuses the job.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <memory>

#include "tests/cups-rig/CupsRig.h"
#include "tests/e2e/e2e_rows.h"

using namespace e2e;

namespace {

const std::string kCodes = "NP, T8, D, M5, W80, L60, ES";

std::string OnePage(const std::string& name, const std::vector<std::string>& lines) {
  return PageHead(name, 1) + AsPrinted(5, lines) + kEject;
}

std::string Question(const std::string& prompt, char key) {
  return Line(" ") + prompt + key + Line(" ");
}

// The environment of a run that prints through the given server: no user
// default destination of the machine gets in the way.
std::vector<std::string> ServerEnv(const E2eDir& dir, const std::string& socket) {
  return {"CUPS_SERVER=" + socket, "HOME=" + dir.path(), "PRINTER", "LPDEST"};
}

// One private server for the suite; job ids count up over its tests.
class PrintQueueE2e : public testing::Test {
 protected:
  static void SetUpTestSuite() { rig_ = new CupsRig(); }
  static void TearDownTestSuite() {
    delete rig_;
    rig_ = nullptr;
  }
  void SetUp() override { ASSERT_EQ(rig_->error(), "") << "a private cupsd is needed"; }

  RunResult Run(const E2eDir& dir, const std::vector<std::string>& args,
                const std::vector<std::string>& moreEnv = {}) {
    std::vector<std::string> env = ServerEnv(dir, rig_->socket());
    env.insert(env.end(), moreEnv.begin(), moreEnv.end());
    return dir.Run(args, "", env);
  }
  // The bytes of the next job the server printed.
  std::string NextJob() {
    int id = ++jobs_;
    std::string state = rig_->WaitJob(id);
    EXPECT_EQ(state, "completed") << "job " << id;
    return rig_->JobBytes(id);
  }

  static CupsRig* rig_;
  static int jobs_;
};
CupsRig* PrintQueueE2e::rig_ = nullptr;
int PrintQueueE2e::jobs_ = 0;

// Also when TMPDIR, where the copy kept for a resend would go, does not
// exist: the copy lives elsewhere and the printer is as fine as ever.
TEST_F(PrintQueueE2e, PrnIsOneRawJobForTheWholeRun) {
  for (const char* tmpdir : {"", "/missing"}) {
    SCOPED_TRACE(std::string("TMPDIR ") + tmpdir);
    E2eDir dir;
    WriteFiles(dir, {{"a.txt", "Hello, world\r\n\x80\xB3\xFF end\r\n"}, {"b.txt", "b1\r\nb2\r\n"}});
    std::vector<std::string> env;
    if (*tmpdir != '\0') env.push_back("TMPDIR=" + dir.path() + tmpdir);
    RunResult r = Run(dir, {"*.txt", "/D"}, env);
    EXPECT_BYTES(kBanner + Summary(kCodes) + Progress("a.txt", 1, 2) + Progress("b.txt", 1, 2) +
                     Totals(2, 2, 4),
                 r.out);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_BYTES(kNpSetup + OnePage("a.txt", {"Hello, world", "\x80\xB3\xFF end"}) +
                     OnePage("b.txt", {"b1", "b2"}) + kReset,
                 NextJob());
    EXPECT_EQ(rig_->PrintedJobs(), static_cast<std::size_t>(jobs_));
  }
}

TEST_F(PrintQueueE2e, SpoolFileIsSubmittedAsItIs) {
  E2eDir dir;
  WriteFiles(dir, {{"a.txt", "one\r\ntwo\r\n"}});
  RunResult r = Run(dir, {"a.txt", "/Q"});
  EXPECT_BYTES(kBanner + Summary(kCodes) + Progress("a.txt", 1, 2) + Line("Printer Job Submitted."),
               r.out);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string printed = kNpSetup + OnePage("a.txt", {"one", "two"}) + kReset;
  EXPECT_BYTES(printed, dir.Read("vellumix.swp"));  // it stays after the submission
  EXPECT_BYTES(printed, NextJob());
}

TEST_F(PrintQueueE2e, EmptySpoolFileOfACountOnlyRun) {
  E2eDir dir;
  WriteFiles(dir, {{"a.txt", "one\r\n"}});
  RunResult r = Run(dir, {"a.txt", "/Q", "/#"});
  EXPECT_BYTES(
      kBanner + Summary(kCodes + ", #") + Progress("a.txt", 1, 1) + Line("Printer Job Submitted."),
      r.out);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(dir.Read("vellumix.swp"), "");
  EXPECT_EQ(rig_->PrintedJobs(), static_cast<std::size_t>(jobs_));  // nothing to print
}

// Two spooled runs at once in one directory: each run's spool file is its
// own (the second waits until the first has submitted it), so each job
// holds exactly its run's bytes, as the run prints them alone.
TEST_F(PrintQueueE2e, TwoSpooledRunsAtOnceEachSubmitTheirOwnJob) {
  E2eDir dir;
  WriteFiles(dir, {{"a.txt", AsFile(Numbered("first run's line ", 1, 20000))},
                   {"b.txt", AsFile(Numbered("the second's ", 1, 15000))}});
  const std::vector<std::string> a{"a.txt", "/Q"}, b{"b.txt", "/Q", "/W120"};
  const RunResult aloneA = Run(dir, a);
  const std::string jobA = NextJob();
  const RunResult aloneB = Run(dir, b);
  const std::string jobB = NextJob();
  ASSERT_EQ(0, aloneA.exitCode) << aloneA.err;
  ASSERT_EQ(0, aloneB.exitCode) << aloneB.err;
  ASSERT_NE(std::string::npos, aloneA.out.find("Printer Job Submitted."));
  ASSERT_GT(jobA.size(), 500000u);
  for (int round = 0; round < 3 && !HasFailure(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const auto [ra, rb] = RunTogether(dir, a, b, ServerEnv(dir, rig_->socket()));
    EXPECT_EQ(0, ra.exitCode) << ra.err;
    EXPECT_EQ(0, rb.exitCode) << rb.err;
    EXPECT_BYTES(aloneA.out, ra.out);
    EXPECT_BYTES(aloneB.out, rb.out);
    std::string first = NextJob(), second = NextJob();
    if (first.size() != jobA.size()) std::swap(first, second);  // in the order they came
    EXPECT_TRUE(first == jobA) << "a job that is not the first run's alone";
    EXPECT_TRUE(second == jobB) << "a job that is not the second run's alone";
  }
  EXPECT_EQ(rig_->PrintedJobs(), static_cast<std::size_t>(jobs_));
}

// A listening socket that nobody ever accepts on: connections succeed, no
// answer ever comes.
class MuteServer {
 public:
  explicit MuteServer(const std::string& path) : path_(path) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    path.copy(addr.sun_path, sizeof addr.sun_path - 1);
    ok_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
          ::listen(fd_, 64) == 0;
  }
  ~MuteServer() {
    if (fd_ >= 0) ::close(fd_);
    ::unlink(path_.c_str());
  }
  bool ok() const { return ok_; }

 private:
  std::string path_;
  int fd_ = -1;
  bool ok_ = false;
};

// kNoLibrary: a working server with a default queue, but libcups cannot be
// loaded (a file of its name that is no library comes first on the path).
enum class PrintSystem { kNoServer, kNoDefault, kMute, kNoLibrary };

// Without a usable print system: /Q is refused at once; /D gets the
// question of the handle path, two tries one second apart before each.
void ExpectNoPrintSystem(PrintSystem kind) {
  E2eDir dir;
  WriteFiles(dir, {{"a.txt", "one\r\n"}});
  std::unique_ptr<CupsRig> rig;
  std::unique_ptr<MuteServer> mute;
  std::string socket = dir.path() + "/none.sock";
  if (kind == PrintSystem::kNoDefault || kind == PrintSystem::kNoLibrary) {
    rig = std::make_unique<CupsRig>(
        CupsRig::Options{.withDefault = kind == PrintSystem::kNoLibrary, .maxRequestSize = ""});
    ASSERT_EQ(rig->error(), "") << "a private cupsd is needed";
    socket = rig->socket();
  } else if (kind == PrintSystem::kMute) {
    mute = std::make_unique<MuteServer>(socket);
    ASSERT_TRUE(mute->ok());
  }
  std::vector<std::string> env = ServerEnv(dir, socket);
  if (kind == PrintSystem::kNoLibrary) {
    WriteFiles(dir, {{"libcups.so.2", "not a library"}});
    env.push_back("LD_LIBRARY_PATH=" + dir.path());
  }

  RunResult q = dir.Run({"a.txt", "/Q"}, "", env);
  EXPECT_BYTES(kBanner + Line("Print.com is not installed - /Q parameter can not be used") +
                   Line("Vellumix Terminated"),
               q.out);
  EXPECT_EQ(q.exitCode, 9);
  EXPECT_FALSE(dir.Exists("vellumix.swp"));

  const std::string prompt = "Printer not Ready, Try Again?";
  const std::string aborted = Summary(kCodes) + "Printing File: a.txt " + Line(" ") +
                              Line("Printer Problems - Program Aborted");
  RunResult no = dir.Run({"a.txt", "/D"}, "N", env);
  EXPECT_BYTES(kBanner + Question(prompt, 'N') + aborted, no.out);
  EXPECT_EQ(no.exitCode, 9);
  if (kind == PrintSystem::kMute) return;  // each try waits out the server: once is enough

  RunResult yesThenNo = dir.Run({"a.txt", "/D"}, "YN", env);
  EXPECT_BYTES(kBanner + Question(prompt, 'Y') + Question(prompt, 'N') + aborted, yesThenNo.out);
  EXPECT_EQ(yesThenNo.exitCode, 9);
  if (rig) {
    EXPECT_EQ(rig->PrintedJobs(), 0u);
  }
}

TEST(PrintQueueMissingE2e, NoServer) {
  ExpectNoPrintSystem(PrintSystem::kNoServer);
}
TEST(PrintQueueMissingE2e, ServerWithoutDefaultQueue) {
  ExpectNoPrintSystem(PrintSystem::kNoDefault);
}
TEST(PrintQueueMissingE2e, ServerThatNeverAnswers) {
  ExpectNoPrintSystem(PrintSystem::kMute);
}
TEST(PrintQueueMissingE2e, PrintSystemLibraryThatCannotBeLoaded) {
  ExpectNoPrintSystem(PrintSystem::kNoLibrary);
}

// A server that refuses the job: a document larger than its request limit,
// or a queue that takes no jobs. Each refusal is a failed write: the
// question, at most one new job per Yes, a No or the end of the input ends
// the run as for printer problems; the reason is said once; no job is left.
struct Refusal {
  const char* name;
  bool sizeLimit;  // else the queue rejects jobs
  std::string answers;
  int questions;
  int jobs;  // jobs the server saw, each cancelled
  std::string reason;
};

void PrintTo(const Refusal& c, std::ostream* os) {
  *os << c.name;
}

class RefusingServerE2e : public testing::TestWithParam<Refusal> {};

TEST_P(RefusingServerE2e, IsAFailedWriteWithOneJobPerYes) {
  const Refusal& c = GetParam();
  CupsRig rig(CupsRig::Options{.withDefault = true, .maxRequestSize = c.sizeLimit ? "4k" : ""});
  ASSERT_EQ(rig.error(), "") << "a private cupsd is needed";
  if (!c.sizeLimit) {
    ASSERT_EQ(rig.Client("cupsreject testq"), 0);
  }
  E2eDir dir;
  // Longer than a few of the large writes the job is sent in, so that the
  // refusal meets a write and not only the end of the job.
  WriteFiles(dir, {{"a.txt", AsFile(Numbered("a line of the text to print, number ", 1, 8000))}});
  RunResult r = dir.Run({"a.txt", "/D"}, c.answers, ServerEnv(dir, rig.socket()));

  int questions = 0;
  for (std::size_t at = 0;
       (at = r.out.find("Printer not Ready, Try Again?", at)) != std::string::npos; ++at)
    ++questions;
  EXPECT_EQ(questions, c.questions) << ShowBytes(r.out);
  const std::string aborted = Line(" ") + Line("Printer Problems - Program Aborted");
  EXPECT_EQ(r.out.substr(r.out.size() - std::min(r.out.size(), aborted.size())), aborted)
      << ShowBytes(r.out);
  EXPECT_EQ(r.exitCode, 9);
  EXPECT_EQ(r.err, "Vellumix: the print server refused the PRN job: " + c.reason + "\n");
  for (int id = 1; id <= c.jobs; ++id)
    EXPECT_EQ(rig.WaitJob(id), "exit 1: canceled") << "job " << id;
  EXPECT_EQ(rig.WaitJob(c.jobs + 1).substr(0, 6), "exit 3") << "no further job";
  EXPECT_EQ(rig.PrintedJobs(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusingServerE2e,
    testing::Values(Refusal{"SizeLimitNo", true, "N", 1, 1, "Request Entity Too Large"},
                    Refusal{"SizeLimitYesNo", true, "YN", 2, 2, "Request Entity Too Large"},
                    Refusal{"SizeLimitNoTerminal", true, "", 1, 1, "Request Entity Too Large"},
                    Refusal{"QueueRejectingJobsYesNo", false, "YN", 2, 0,
                            "Destination \"testq\" is not accepting jobs."}),
    [](const testing::TestParamInfo<Refusal>& info) { return info.param.name; });

}  // namespace
