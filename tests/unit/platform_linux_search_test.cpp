// The directory search: DOS wildcards over whole host names, regular files
// only, in byte order, each name as the host spells it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/SimRun.h"

namespace {

TEST(LinuxSearch, RegularFilesInByteOrderIgnoringCase) {
  SimRun run;
  run.WriteFile("b.txt", "");
  run.WriteFile("A.TXT", "");
  run.WriteFile("c.doc", "");
  run.WriteFile("noext", "");
  run.WriteFile("sub/inner.txt", "");
  ::symlink("b.txt", (run.dir + "/link.txt").c_str());
  ::symlink("nowhere", (run.dir + "/dangling.txt").c_str());
  std::filesystem::create_directory(run.dir + "/dir.txt");

  auto all = [&](std::string_view mask) {
    std::string names;
    dos::FindRecord rec;
    for (int err = run.sim.FindFirst(mask, 0x2F, rec); err == 0; err = run.sim.FindNext(rec))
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
  EXPECT_EQ(run.sim.FindFirst("NODIR\\*.*", 0x2F, rec), 3);
  EXPECT_NE(run.sim.FindFirst("*.none", 0x2F, rec), 0);
}

}  // namespace
