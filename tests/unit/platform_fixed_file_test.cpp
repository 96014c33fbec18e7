// Files of the program's own fixed names (the test file, the spool file):
// what is planted under the name is refused, never followed or truncated.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/SimRun.h"

namespace {

namespace fs = std::filesystem;

class FixedFile : public ::testing::Test {
 protected:
  void SetUp() override { run.WriteFile("victim.txt", "the user's own text"); }
  // The names handed to the program are relative; this gives the full path for planting and
  // checking behind its back.
  std::string Path(const std::string& name) const { return run.dir + "/" + name; }
  SimRun run;
};

TEST_F(FixedFile, WhatIsPlantedUnderTheNameIsRefused) {
  struct Case {
    const char* what;
    // A plain function pointer is enough, as the lambdas capture nothing; the paths come in as
    // arguments.
    void (*plant)(const std::string& path, const std::string& victim);
  } cases[] = {
      {"link to a file",
       [](const std::string& p, const std::string& v) { fs::create_symlink(v, p); }},
      {"dangling link",
       [](const std::string& p, const std::string& v) { fs::create_symlink(v + ".new", p); }},
      {"hard link", [](const std::string& p, const std::string& v) { fs::create_hard_link(v, p); }},
      {"fifo",
       [](const std::string& p, const std::string&) { ASSERT_EQ(0, ::mkfifo(p.c_str(), 0666)); }},
      {"directory", [](const std::string& p, const std::string&) { fs::create_directory(p); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The index of the case, 0 to 4, keeps each planted entry under a name of its own. It works
    // only while c is a reference into the array.
    const std::string name = std::string("planted-") + std::to_string(&c - cases);
    c.plant(Path(name), Path("victim.txt"));
    dos::Handle h = -1;
    EXPECT_EQ(dos::kAccessDenied, run.sim.CreateFixedFile(name, h));
    EXPECT_EQ("the user's own text", run.ReadFile("victim.txt"));
    // Creating through the dangling link would make its target appear.
    EXPECT_FALSE(fs::exists(Path("victim.txt.new")));
    // symlink_status looks at the entry itself; a plain exists follows links and would call the
    // dangling one missing.
    EXPECT_TRUE(fs::exists(fs::symlink_status(Path(name))));
  }
}

TEST_F(FixedFile, ARegularFileIsReplacedAndANewOneCreated) {
  // Longer than the new text on purpose: without truncation the file would read "new content that
  // is longer".
  run.WriteFile("old.tmp", "old content that is longer");
  for (const char* name : {"old.tmp", "new.tmp"}) {
    SCOPED_TRACE(name);
    dos::Handle h = -1;
    ASSERT_EQ(0, run.sim.CreateFixedFile(name, h));
    std::size_t written = 0;
    ASSERT_EQ(0, run.sim.WriteFile(h, "new", 3, written));
    // Closed before the file is read back, since written bytes may still be in a buffer.
    ASSERT_EQ(0, run.sim.CloseFile(h));
    EXPECT_EQ("new", run.ReadFile(name));
  }
}

// The whole run: a link planted as the test file or the spool file stops
// the run before anything is written through it; the user's /O name is
// opened as named, a link of theirs included.
TEST_F(FixedFile, RunsRefuseALinkAsTestOrSpoolFile) {
  run.WriteFile("in.txt", "text\r\n");
  fs::create_symlink(Path("victim.txt"), Path("Vellumix.tst"));
  EXPECT_EQ(9, run.Run({"/X", "/#"}));
  EXPECT_NE(std::string::npos,
            run.sim.consoleOut.find("Could not create temporary file for Vellumix test\r\n"
                                    "Vellumix Aborted\r\n"));
  EXPECT_TRUE(fs::is_symlink(Path("Vellumix.tst")));
  EXPECT_EQ("the user's own text", run.ReadFile("victim.txt"));

  // Console output adds up over runs; cleared, the next search can match only the second run.
  run.sim.consoleOut.clear();
  // With a spooler present, the failure below comes from the file and not from a missing spooler.
  run.sim.spoolerInstalled = true;
  fs::create_symlink(Path("victim.txt"), Path("vellumix.swp"));
  EXPECT_EQ(9, run.Run({"in.txt", "/Q"}));
  EXPECT_NE(std::string::npos,
            run.sim.consoleOut.find("File: vellumix.swp can not be created. Vellumix Terminated"));
  EXPECT_TRUE(run.sim.submitted.empty());
  EXPECT_EQ("the user's own text", run.ReadFile("victim.txt"));

  // This case comes last because it overwrites victim.txt, whose old text the checks above depend
  // on.
  fs::create_symlink(Path("victim.txt"), Path("mine.prn"));
  EXPECT_EQ(0, run.Run({"in.txt", "/Omine.prn", "/IN"}));
  EXPECT_NE(std::string::npos, run.ReadFile("victim.txt").find("text\r\n"));
}

}  // namespace
