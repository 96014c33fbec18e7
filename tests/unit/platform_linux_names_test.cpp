// DOS names onto host names: drives, separators, case, devices and the
// current directory.
#include <gtest/gtest.h>

#include <string>

#include "platform/linux/LinuxNames.h"
#include "tests/support/SimRun.h"
#include "text/TextHelpers.h"

namespace {

// Maps DOS names to host paths against a real temporary directory, which is also the current
// directory. This helper folds a result into one string, the host path or "error N", so that a
// single comparison covers success and failure. Device names carry a kind and a port as well, so
// their test calls ResolveName directly. The last test goes the other way and reads the current
// directory back in DOS form.
std::string HostPathOf(const LinuxNames& names, std::string_view dosName, bool forCreate = false) {
  LinuxNames::HostName hn;
  int err = names.ResolveName(dosName, forCreate, hn);
  return err == 0 ? hn.path : "error " + std::to_string(err);
}

TEST(LinuxNames, ComponentsMatchIgnoringCaseExactSpellingFirst) {
  SimRun run;
  run.WriteFile("Docs/readme.txt", "x");
  run.WriteFile("Docs/README.TXT", "y");
  run.WriteFile("docs2/Notes.Txt", "z");
  // Both spellings exist, so only the exact match tells them apart. "Readme.txt" below matches
  // neither exactly, and README.TXT wins because 'E' (0x45) sorts before 'e' (0x65).
  EXPECT_EQ(HostPathOf(run.sim.files.names(), "DOCS\\README.TXT"), "./Docs/README.TXT");
  EXPECT_EQ(HostPathOf(run.sim.files.names(), "docs/readme.txt"), "./Docs/readme.txt");
  // Several equal ignoring case: the first in byte order.
  EXPECT_EQ(HostPathOf(run.sim.files.names(), "DOCS\\Readme.txt"), "./Docs/README.TXT");
  EXPECT_EQ(HostPathOf(run.sim.files.names(), "DOCS2\\NOTES.TXT"), "./docs2/Notes.Txt");
  // substr(1) drops the leading slash, since "C:\\" already stands for the root; the rest keeps
  // its forward slashes, so both separators occur in one name.
  EXPECT_EQ(HostPathOf(run.sim.files.names(), "C:\\" + run.dir.substr(1) + "\\docs2\\notes.txt"),
            run.dir + "/docs2/Notes.Txt");
  // Drive-relative: from the current directory, where no "tmp" exists.
  EXPECT_EQ(HostPathOf(run.sim.files.names(), "C:" + run.dir.substr(1) + "\\docs2\\notes.txt"),
            "error 3");
  EXPECT_EQ(HostPathOf(run.sim.files.names(), "C:\\TMP"), "/tmp");
  EXPECT_EQ(HostPathOf(run.sim.files.names(), "D:\\X"), "error 15");
  EXPECT_EQ(HostPathOf(run.sim.files.names(), "NODIR\\X.TXT"), "error 3");
  EXPECT_EQ(HostPathOf(run.sim.files.names(), "DOCS\\NONE.TXT"), "error 2");
  // For creation a missing last component is no error: it keeps the spelling given, while the
  // directory still takes the host's.
  EXPECT_EQ(HostPathOf(run.sim.files.names(), "DOCS\\New.txt", true), "./Docs/New.txt");
}

TEST(LinuxNames, UpperCasedNationalBytesStillFindTheHostName) {
  SimRun run;
  run.WriteFile("p\xC3\xA4iv\xC3\xA0.txt", "x");  // UTF-8 bytes the upper-casing changes
  std::string upper(UpperCase("p\xC3\xA4iv\xC3\xA0.txt").view());
  // Guards the test itself: if UpperCase changed ASCII letters alone, the lookups below would
  // prove nothing about national bytes.
  ASSERT_NE(upper, "P\xC3\xA4IV\xC3\xA0.TXT");
  EXPECT_EQ(HostPathOf(run.sim.files.names(), upper), "./p\xC3\xA4iv\xC3\xA0.txt");
  dos::FindRecord rec;
  ASSERT_EQ(run.sim.files.FindFirst(upper, 0x2F, rec), 0);
  EXPECT_EQ(rec.name, "p\xC3\xA4iv\xC3\xA0.txt");
}

TEST(LinuxNames, DeviceNamesInAnyDirectory) {
  SimRun run;
  // Neither SUB nor X is created here, so a device name must be recognised before its directory is
  // looked up, or these would end in error 3.
  for (const char* name : {"NUL", "nul.txt", "SUB\\NUL", "PRN", "lpt2", "C:\\X\\LPT3.DAT"}) {
    LinuxNames::HostName hn;
    EXPECT_EQ(run.sim.files.names().ResolveName(name, false, hn), 0) << name;
    EXPECT_NE(hn.kind, LinuxNames::NameKind::kFile) << name;
  }
  LinuxNames::HostName hn;
  run.sim.files.names().ResolveName("lpt2", false, hn);
  // Ports count from zero, so LPT2 is port 1.
  EXPECT_EQ(hn.port, 1);
  run.sim.files.names().ResolveName("LPT4", true, hn);
  EXPECT_EQ(hn.kind, LinuxNames::NameKind::kFile);
}

TEST(LinuxDirectories, CurrentDirectoryWithBackslashes) {
  SimRun run;
  std::string path;
  ASSERT_EQ(run.sim.files.CurrentDirectory(0, path), 0);
  std::string expected = run.dir.substr(1);
  for (char& c : expected)
    if (c == '/') c = '\\';
  EXPECT_EQ(path, expected);
  // In the argument 0 is the current drive and 3 is C:, while CurrentDrive counts from zero and
  // gives 2 for C:.
  EXPECT_EQ(run.sim.files.CurrentDirectory(3, path), 0);
  EXPECT_EQ(run.sim.files.CurrentDirectory(1, path), 15);
  EXPECT_EQ(run.sim.files.CurrentDrive(), 2);
}

}  // namespace
