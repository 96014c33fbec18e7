// The shaped output of a vellumix run (copies, text pages) when the file
// refuses a write or takes only part of one: after the retry the file holds
// exactly what a run without trouble writes, nothing lost, nothing twice.
#include <gtest/gtest.h>
#include <utime.h>

#include <string>
#include <variant>
#include <vector>

#include "cli/CommandOptions.h"
#include "cli/CommandRun.h"
#include "tests/support/SimRun.h"

namespace {

std::string Printed(const std::vector<std::string>& args, std::deque<long> writes) {
  SimRun run;
  std::string text;
  for (int i = 1; i <= 150; ++i) text += "line " + std::to_string(i) + "\n";
  run.WriteFile("a.txt", text);
  // The same header in every run.
  utimbuf stamp{};
  stamp.actime = stamp.modtime = 668336700;
  ::utime((run.dir + "/a.txt").c_str(), &stamp);
  run.sim.files.writeScript = std::move(writes);
  std::vector<std::string> all = {"-q", "-o", "out.prn"};
  all.insert(all.end(), args.begin(), args.end());
  all.push_back("a.txt");
  auto parsed = cli::ParseCommandLine(all, cli::DefaultsFile{});
  EXPECT_TRUE(std::holds_alternative<cli::CommandOptions>(parsed));
  if (!std::holds_alternative<cli::CommandOptions>(parsed)) return "";
  cli::CommandEnvironment environment;
  const int code = cli::RunCommand(std::get<cli::CommandOptions>(parsed), run.sim, environment);
  EXPECT_EQ(0, code) << run.sim.console.errorOut;
  return run.ReadFile("out.prn");
}

TEST(CliOutputShape, RetriesLoseNothingAndRepeatNothing) {
  const std::string once = Printed({}, {});
  ASSERT_GT(once.size(), 1000u);
  const std::string text = Printed({"--format=text"}, {});
  ASSERT_EQ(std::string::npos, text.find('\r'));
  struct Row {
    const char* what;
    std::vector<std::string> args;
    std::deque<long> writes;  // each write's bytes taken; -1 refused
    std::string expected;
  };
  const std::vector<Row> rows = {
      {"copies, the first write refused", {"-n", "2"}, {-1}, once + once},
      {"copies, a write cut short", {"-n", "3"}, {100}, once + once + once},
      {"text, refused", {"--format=text"}, {-1}, text},
      {"text, cut short", {"--format=text"}, {1}, text},
      {"text copies, cut short", {"--format=text", "-n", "2"}, {50}, text + "\f" + text},
  };
  for (const Row& row : rows) {
    const std::string printed = Printed(row.args, row.writes);
    EXPECT_EQ(row.expected.size(), printed.size()) << row.what;
    EXPECT_TRUE(row.expected == printed) << row.what;
  }
}

}  // namespace
