// The directory search: DOS wildcards over whole host names, regular files
// only, in byte order, each name as the host spells it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/linux/LinuxNames.h"
#include "tests/support/SimRun.h"

namespace {

TEST(LinuxSearch, RegularFilesInByteOrderIgnoringCase) {
  SimRun run;
  run.WriteFile("b.txt", "");
  run.WriteFile("A.TXT", "");
  run.WriteFile("c.doc", "");
  run.WriteFile("noext", "");
  run.WriteFile("sub/inner.txt", "");
  ASSERT_EQ(0, ::symlink("b.txt", (run.dir + "/link.txt").c_str()));
  ASSERT_EQ(0, ::symlink("nowhere", (run.dir + "/dangling.txt").c_str()));
  std::filesystem::create_directory(run.dir + "/dir.txt");

  auto all = [&](std::string_view mask) {
    std::string names;
    dos::FindRecord rec;
    for (int err = run.sim.files.FindFirst(mask, 0x2F, rec); err == 0;
         err = run.sim.files.FindNext(rec))
      names += rec.name + " ";
    return names;
  };
  EXPECT_EQ(all("*.TXT"), "A.TXT b.txt link.txt ");
  EXPECT_EQ(all("*.*"), "A.TXT b.txt c.doc link.txt noext ");
  EXPECT_EQ(all("?.txt"), "A.TXT b.txt ");
  EXPECT_EQ(all("SUB\\*.*"), "inner.txt ");
  EXPECT_EQ(all(".\\B.TXT"), "b.txt ");
  EXPECT_EQ(all("C:*.DOC"), "c.doc ");
  EXPECT_EQ(all("*.none"), "");
  dos::FindRecord rec;
  EXPECT_EQ(run.sim.files.FindFirst("NODIR\\*.*", 0x2F, rec), 3);
  EXPECT_NE(run.sim.files.FindFirst("*.none", 0x2F, rec), 0);
}

TEST(LinuxSearch, WildcardsOfThePatternAgainstAnyCharacterOfTheName) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"*.TXT", "*x.txt", true},  {"*.TXT", "b?.txt", true},  {"B?.TXT", "b?.txt", true},
      {"B?.TXT", "bx.txt", true}, {"?X.TXT", "*x.txt", true}, {"*", "*", true},
      {"*.*", "noext", true},     {"A*B", "a*b*c", false},    {"A*B*", "a*b*c", true},
      {"*X", "x*", false},        {"B?.TXT", "b.txt", false}, {"**.TXT", "*.txt", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.matches, WildMatch(c.pattern, c.name)) << c.pattern << " " << c.name;
}

// The file an answer names is the one opened under that name: a name that
// holds wildcard characters or a device name is read as the host file, and
// a file put under the name after the answer is not looked up again. A name
// gone before its answer is passed over.
TEST(LinuxSearch, TheFoundFileIsTheOneOpened) {
  SimRun run;
  run.WriteFile("Sub/a.txt", "first a");
  run.WriteFile("Sub/b?.txt", "b");
  run.WriteFile("Sub/gone.txt", "");
  run.WriteFile("Sub/nul.txt", "not the device");
  auto read = [&](std::string_view name) {
    dos::Handle h = -1;
    int err = run.sim.files.OpenFile(name, dos::kOpenRead, h);
    if (err != 0) return "error " + std::to_string(err);
    char buffer[64];
    std::size_t got = 0;
    EXPECT_EQ(0, run.sim.files.ReadFile(h, buffer, sizeof buffer, got));
    EXPECT_EQ(0, run.sim.files.CloseFile(h));
    return std::string(buffer, got);
  };
  dos::FindRecord rec;
  ASSERT_EQ(0, run.sim.files.FindFirst("SUB\\*.*", 0x2F, rec));
  EXPECT_EQ("a.txt", rec.name);
  std::filesystem::rename(run.dir + "/Sub/a.txt", run.dir + "/Sub/old.txt");
  run.WriteFile("Sub/a.txt", "second a");
  EXPECT_EQ("first a", read("SUB\\a.txt"));
  EXPECT_EQ("second a", read("SUB\\a.txt"));  // taken once: now by its name
  ASSERT_EQ(0, run.sim.files.FindNext(rec));
  EXPECT_EQ("b?.txt", rec.name);
  EXPECT_EQ("error 3", read("sub\\b?.txt"));  // not the name the search was given
  EXPECT_EQ("b", read("SUB\\b?.txt"));
  std::filesystem::remove(run.dir + "/Sub/gone.txt");
  ASSERT_EQ(0, run.sim.files.FindNext(rec));
  EXPECT_EQ("nul.txt", rec.name);
  EXPECT_EQ("not the device", read("SUB\\nul.txt"));
  EXPECT_NE(0, run.sim.files.FindNext(rec));  // the names were read at the first answer
}

}  // namespace
