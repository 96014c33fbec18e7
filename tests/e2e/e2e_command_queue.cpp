// The vellumix command on a real private CUPS server: the default and a
// named destination each get one raw job, titled with the file names,
// holding the bytes that -o writes; without a default destination or a
// print system the command says so in one line.
#include <gtest/gtest.h>

#include "tests/cups-rig/CupsRig.h"
#include "tests/e2e/e2e_rows.h"

using namespace e2e;

namespace {

std::vector<std::string> ServerEnv(const E2eDir& dir, const std::string& socket) {
  return {"CUPS_SERVER=" + socket, "HOME=" + dir.path(), "XDG_CONFIG_HOME", "PRINTER", "LPDEST"};
}

class CommandQueueE2e : public testing::Test {
 protected:
  static void SetUpTestSuite() { rig_ = new CupsRig(); }
  static void TearDownTestSuite() {
    delete rig_;
    rig_ = nullptr;
  }
  void SetUp() override { ASSERT_EQ(rig_->error(), "") << "a private cupsd is needed"; }

  static RunResult Run(const E2eDir& dir, const std::vector<std::string>& args,
                       const std::string& stdinBytes = "") {
    return dir.RunCommand(args, stdinBytes, ServerEnv(dir, rig_->socket()));
  }
  // The next job the server printed: its bytes and its title.
  static std::pair<std::string, std::string> NextJob() {
    const int id = ++jobs_;
    EXPECT_EQ(rig_->WaitJob(id), "completed") << "job " << id;
    return {rig_->JobBytes(id), rig_->JobAttribute(id, "job-name")};
  }

  static CupsRig* rig_;
  static int jobs_;
};
CupsRig* CommandQueueE2e::rig_ = nullptr;
int CommandQueueE2e::jobs_ = 0;

TEST_F(CommandQueueE2e, EachDestinationGetsTheBytesOfOutputToAFile) {
  E2eDir dir;
  WriteFiles(dir, {{"a.txt", AsFile(Numbered("Line ", 1, 70))}, {"b c.txt", "b1\r\n"}});
  struct Row {
    std::vector<std::string> where;
    std::vector<std::string> layout;
    std::vector<std::string> files;
    std::string title;
  };
  const Row rows[] = {
      {{}, {}, {"a.txt", "b c.txt"}, "a.txt, b c.txt"},
      {{"-d", "testq"}, {}, {"a.txt"}, "a.txt"},
      {{"-P", "testq"}, {"-4"}, {"b c.txt", "a.txt"}, "b c.txt, a.txt"},
      {{"--destination=testq"}, {}, {"-"}, "(stdin)"},
      {{"-d", "testq"}, {"-t", "Quarterly"}, {"a.txt"}, "Quarterly"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.title);
    std::vector<std::string> toQueue = row.where;
    toQueue.insert(toQueue.end(), row.layout.begin(), row.layout.end());
    toQueue.insert(toQueue.end(), row.files.begin(), row.files.end());
    std::vector<std::string> toFile = row.layout;
    toFile.insert(toFile.end(), {"-o", "out.prn"});
    toFile.insert(toFile.end(), row.files.begin(), row.files.end());
    // Standard input's header shows the time of the run: the same text for both.
    const std::string input = "from standard input\r\n";
    RunResult queued = Run(dir, toQueue, input);
    RunResult filed = Run(dir, toFile, input);
    EXPECT_EQ(queued.exitCode, 0) << queued.err;
    EXPECT_EQ(queued.out, "");
    EXPECT_EQ(queued.err, filed.err);
    const auto [bytes, title] = NextJob();
    EXPECT_GT(bytes.size(), 100u);
    if (row.files.front() != "-") {
      EXPECT_BYTES(dir.Read("out.prn"), bytes);
    }
    EXPECT_EQ(title, row.title);
  }
  EXPECT_EQ(rig_->PrintedJobs(), static_cast<std::size_t>(jobs_));
}

// A destination the server does not have is named with where it was named.
TEST_F(CommandQueueE2e, AnUnknownDestinationIsSaidAtOnce) {
  E2eDir dir;
  WriteFiles(dir, {{"a.txt", "a\r\n"}});
  dir.Write(".cups/lpoptions", "Default gone/draft\n");
  struct Row {
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string err;
  };
  const Row rows[] = {
      {{"-d", "nosuchq", "a.txt"}, {}, "nosuchq: no such print queue (from -d)"},
      {{"a.txt"}, {"LPDEST=nosuch"}, "nosuch: no such print queue (from LPDEST)"},
      {{"a.txt"}, {"PRINTER=nosuch"}, "nosuch: no such print queue (from PRINTER)"},
      {{"a.txt"}, {"LPDEST=first", "PRINTER=second"}, "first: no such print queue (from LPDEST)"},
      {{"a.txt"}, {"PRINTER=lp"}, "gone/draft: no such print queue (from lpoptions)"},
  };
  for (const Row& row : rows) {
    std::vector<std::string> env = ServerEnv(dir, rig_->socket());
    env.insert(env.end(), row.env.begin(), row.env.end());
    RunResult r = dir.RunCommand(row.args, "", env);
    EXPECT_EQ(r.exitCode, 1) << row.err;
    EXPECT_EQ(r.err, "vellumix: " + row.err + "\n");
  }
  EXPECT_EQ(rig_->PrintedJobs(), static_cast<std::size_t>(jobs_));
}

// Copies are the job's copies attribute: the document is sent once.
TEST_F(CommandQueueE2e, CopiesAreAskedOfTheQueue) {
  E2eDir dir;
  WriteFiles(dir, {{"a.txt", "a\r\n"}});
  RunResult r = Run(dir, {"-q", "-d", "testq", "-n", "3", "a.txt"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const int id = jobs_ + 1;
  const auto [bytes, title] = NextJob();
  EXPECT_EQ(rig_->JobAttribute(id, "copies"), "3");
  RunResult once = Run(dir, {"-q", "-o", "-", "a.txt"});
  EXPECT_BYTES(once.out, bytes);
}

// No default destination, or no print system at all: one line, exit code
// 1, nothing printed; a named destination still prints.
TEST(CommandQueueMissingE2e, NoDefaultDestination) {
  CupsRig rig(CupsRig::Options{.withDefault = false, .maxRequestSize = ""});
  ASSERT_EQ(rig.error(), "") << "a private cupsd is needed";
  E2eDir dir;
  WriteFiles(dir, {{"a.txt", "a\r\n"}});
  const std::pair<std::string, std::string> rows[] = {
      {rig.socket(), "vellumix: no default destination; use -d, -o or --pdf\n"},
      {dir.path() + "/no-server.sock", "vellumix: the print server is not running\n"},
  };
  for (const auto& [socket, err] : rows) {
    SCOPED_TRACE(socket);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"a.txt"}, {"-d", "testq", "a.txt"}}) {
      if (args.size() > 1 && socket == rig.socket()) continue;  // that one prints
      RunResult r = dir.RunCommand(args, "", ServerEnv(dir, socket));
      EXPECT_EQ(r.exitCode, 1);
      EXPECT_EQ(r.err, err);
      EXPECT_EQ(r.out, "");
    }
  }
  EXPECT_EQ(rig.PrintedJobs(), 0u);
  RunResult named =
      dir.RunCommand({"-q", "-d", "testq", "a.txt"}, "", ServerEnv(dir, rig.socket()));
  EXPECT_EQ(named.exitCode, 0) << named.err;
  EXPECT_EQ(rig.WaitJob(1), "completed");
}

// A server that refuses the job: its reason, then the question answered no
// without a terminal, each in one line; the job is cancelled.
TEST(CommandQueueMissingE2e, ARefusedJobIsSaidAndCancelled) {
  CupsRig rig(CupsRig::Options{.withDefault = true, .maxRequestSize = "4k"});
  ASSERT_EQ(rig.error(), "") << "a private cupsd is needed";
  E2eDir dir;
  WriteFiles(dir, {{"a.txt", AsFile(Numbered("a line of the text to print, number ", 1, 400))}});
  RunResult r = dir.RunCommand({"a.txt"}, "", ServerEnv(dir, rig.socket()));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  // The text is sent in large writes: the refusal comes with the end of the job.
  EXPECT_EQ(r.err,
            "vellumix: a.txt: 7 pages, 400 lines\n"
            "vellumix: the print server refused the print job: Request Entity Too Large\n");
  EXPECT_EQ(rig.WaitJob(1), "exit 1: canceled");
  EXPECT_EQ(rig.PrintedJobs(), 0u);
}

}  // namespace
