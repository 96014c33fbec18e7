// The Linux file services: DOS names onto host names, attributes, the
// directory search, buffered writes and stamps.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cstring>
#include <ctime>
#include <filesystem>

#include "tests/support/SimRun.h"
#include "text/TextHelpers.h"

namespace {

// Folds both outcomes into one string, the host path or "error N", so a single comparison checks
// either. With forCreate the last component may be missing: DOCS\New.txt then resolves to
// ./Docs/New.txt, where a plain lookup of a missing file gives error 2.
std::string HostPathOf(LinuxPlatform& p, std::string_view dosName, bool forCreate = false) {
  LinuxPlatform::HostName hn;
  int err = p.ResolveName(dosName, forCreate, hn);
  return err == 0 ? hn.path : "error " + std::to_string(err);
}

// Needs a file system that tells case apart, since Docs holds both readme.txt and README.TXT.
// Relative names come back starting with "./".
TEST(LinuxNames, ComponentsMatchIgnoringCaseExactSpellingFirst) {
  SimRun run;
  run.WriteFile("Docs/readme.txt", "x");
  run.WriteFile("Docs/README.TXT", "y");
  run.WriteFile("docs2/Notes.Txt", "z");
  EXPECT_EQ(HostPathOf(run.sim, "DOCS\\README.TXT"), "./Docs/README.TXT");
  EXPECT_EQ(HostPathOf(run.sim, "docs/readme.txt"), "./Docs/readme.txt");
  // Several equal ignoring case: the first in byte order.
  EXPECT_EQ(HostPathOf(run.sim, "DOCS\\Readme.txt"), "./Docs/README.TXT");
  EXPECT_EQ(HostPathOf(run.sim, "DOCS2\\NOTES.TXT"), "./docs2/Notes.Txt");
  // The leading slash of run.dir is dropped because the DOS name brings its own root backslash.
  // The part below the root is still matched ignoring case, so notes.txt finds Notes.Txt.
  EXPECT_EQ(HostPathOf(run.sim, "C:\\" + run.dir.substr(1) + "\\docs2\\notes.txt"),
            run.dir + "/docs2/Notes.Txt");
  // Drive-relative: from the current directory, where no "tmp" exists.
  EXPECT_EQ(HostPathOf(run.sim, "C:" + run.dir.substr(1) + "\\docs2\\notes.txt"), "error 3");
  EXPECT_EQ(HostPathOf(run.sim, "C:\\TMP"), "/tmp");
  EXPECT_EQ(HostPathOf(run.sim, "D:\\X"), "error 15");
  // A missing directory on the way gives 3, a missing last component 2; callers can tell the two
  // apart.
  EXPECT_EQ(HostPathOf(run.sim, "NODIR\\X.TXT"), "error 3");
  EXPECT_EQ(HostPathOf(run.sim, "DOCS\\NONE.TXT"), "error 2");
  // A name to be created keeps the caller's spelling, while the directory before it takes the
  // host's.
  EXPECT_EQ(HostPathOf(run.sim, "DOCS\\New.txt", true), "./Docs/New.txt");
}

TEST(LinuxNames, UpperCasedNationalBytesStillFindTheHostName) {
  SimRun run;
  run.WriteFile("p\xC3\xA4iv\xC3\xA0.txt", "x");  // UTF-8 bytes the upper-casing changes
  std::string upper(UpperCase("p\xC3\xA4iv\xC3\xA0.txt").view());
  // Guards the premise: if the upper-casing changed ASCII letters alone, the lookups below would
  // pass without testing the changed bytes.
  ASSERT_NE(upper, "P\xC3\xA4IV\xC3\xA0.TXT");
  EXPECT_EQ(HostPathOf(run.sim, upper), "./p\xC3\xA4iv\xC3\xA0.txt");
  dos::FindRecord rec;
  ASSERT_EQ(run.sim.FindFirst(upper, 0x2F, rec), 0);
  EXPECT_EQ(rec.name, "p\xC3\xA4iv\xC3\xA0.txt");
}

// Neither SUB nor X is created here, yet SUB\NUL and C:\X\LPT3.DAT resolve without error: a device
// name counts whatever directory or extension surrounds it.
TEST(LinuxNames, DeviceNamesInAnyDirectory) {
  SimRun run;
  for (const char* name : {"NUL", "nul.txt", "SUB\\NUL", "PRN", "lpt2", "C:\\X\\LPT3.DAT"}) {
    LinuxPlatform::HostName hn;
    EXPECT_EQ(run.sim.ResolveName(name, false, hn), 0) << name;
    EXPECT_NE(hn.kind, LinuxPlatform::NameKind::kFile) << name;
  }
  LinuxPlatform::HostName hn;
  run.sim.ResolveName("lpt2", false, hn);
  // Ports count from zero, so LPT2 is port 1. LPT4 lies past the last printer port and is an
  // ordinary file name; it is resolved for creation because no such file exists.
  EXPECT_EQ(hn.port, 1);
  run.sim.ResolveName("LPT4", true, hn);
  EXPECT_EQ(hn.kind, LinuxPlatform::NameKind::kFile);
}

TEST(LinuxNames, Attributes) {
  SimRun run;
  run.WriteFile("plain.txt", "x");
  run.WriteFile("ro.txt", "x");
  run.WriteFile(".hidden", "x");
  ::chmod((run.dir + "/ro.txt").c_str(), 0444);
  std::filesystem::create_directory(run.dir + "/Sub");
  // The values are DOS attribute bits: 0x20 archive, 0x01 read-only, 0x02 hidden, 0x10 directory.
  // A read-only file thus gives 0x21 and a dot file 0x22. A name with wildcards is refused with 3,
  // even where a file would match it.
  struct Case {
    const char* name;
    int error;
    std::uint16_t attributes;
  } cases[] = {
      {"PLAIN.TXT", 0, 0x20}, {"ro.txt", 0, 0x21},   {".HIDDEN", 0, 0x22},
      {"sub", 0, 0x10},       {"*.txt", 3, 0},       {"p?ain.txt", 3, 0},
      {"nodir\\x", 3, 0},     {"missing.txt", 2, 0}, {"sub\\missing", 2, 0},
  };
  for (const Case& c : cases) {
    // Preset to a value no case expects, so the zeros in the error cases show that the call clears
    // the result itself.
    std::uint16_t attr = 0xFFFF;
    EXPECT_EQ(run.sim.GetAttributes(c.name, attr), c.error) << c.name;
    EXPECT_EQ(attr, c.attributes) << c.name;
  }
}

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

  // Joins the answers in the order found, so one string checks both the selection and the sorting.
  // The loop stops at any error, which makes an empty result ambiguous; the last checks therefore
  // look at FindFirst's code directly.
  auto all = [&](std::string_view mask) {
    std::string names;
    dos::FindRecord rec;
    for (int err = run.sim.FindFirst(mask, 0x2F, rec); err == 0; err = run.sim.FindNext(rec))
      names += rec.name + " ";
    return names;
  };
  // link.txt is listed because its target is a regular file, while the dangling link and the
  // directory dir.txt are passed over although their names match. Byte order puts "A" (0x41)
  // before "b" (0x62).
  EXPECT_EQ(all("*.TXT"), "A.TXT b.txt link.txt ");
  // As in DOS, *.* also takes a name without a dot.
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

TEST(LinuxStamps, ModificationTimeInLocalTimeClampedToDosRange) {
  SimRun run;
  run.WriteFile("f.txt", "x");
  // Years count from 1900 and months from zero, so this is 7 March 1991, 09:05:01. The -1 lets
  // mktime decide on daylight saving, and going through local time keeps the test independent of
  // the host's time zone.
  struct tm tm {};
  tm.tm_year = 91;
  tm.tm_mon = 2;
  tm.tm_mday = 7;
  tm.tm_hour = 9;
  tm.tm_min = 5;
  tm.tm_sec = 1;
  tm.tm_isdst = -1;
  struct utimbuf times {
    std::mktime(&tm), std::mktime(&tm)
  };
  ::utime((run.dir + "/f.txt").c_str(), &times);
  dos::FindRecord rec;
  ASSERT_EQ(run.sim.FindFirst("F.TXT", 0x2F, rec), 0);
  dos::Stamp s = dos::UnpackStamp(rec.stamp);
  EXPECT_EQ(s.year, 1991);
  EXPECT_EQ(s.month, 3);
  EXPECT_EQ(s.day, 7);
  EXPECT_EQ(s.hour, 9);
  EXPECT_EQ(s.minute, 5);
  // The odd second 1 is halved to 0 when packed and comes back as 0.
  EXPECT_EQ(s.second, 0);  // seconds in steps of two

  // Lies before 1980, the first year a DOS stamp can hold, so the stamp is raised to the start of
  // that range.
  times = {0, 0};  // 1970
  ::utime((run.dir + "/f.txt").c_str(), &times);
  ASSERT_EQ(run.sim.FindFirst("F.TXT", 0x2F, rec), 0);
  EXPECT_EQ(rec.stamp, dos::PackStamp({1980, 1, 1, 0, 0, 0}));

  // Setting a stamp through a handle sets the modification time.
  dos::Handle h;
  ASSERT_EQ(run.sim.OpenFile("f.txt", dos::kOpenRead, h), 0);
  // The even second survives the two-second steps, so the stamp can be compared exactly. The
  // handle was opened for reading, and setting the stamp works all the same.
  std::uint32_t want = dos::PackStamp({2001, 2, 3, 4, 5, 6});
  EXPECT_EQ(run.sim.SetFileStamp(h, want), 0);
  std::uint32_t got = 0;
  EXPECT_EQ(run.sim.GetFileStamp(h, got), 0);
  EXPECT_EQ(got, want);
  run.sim.CloseFile(h);
}

TEST(LinuxFiles, BufferedWritesArriveInOrderAndDirectoriesAreRefused) {
  SimRun run;
  dos::Handle h;
  ASSERT_EQ(run.sim.CreateFile("out.prn", h), 0);
  // Handles 0 to 4 are the standard DOS devices, so a file's handle starts at 5.
  EXPECT_GE(h, 5);
  std::string expected;
  // The lines add up to 53,890 bytes, written in small pieces.
  for (int i = 0; i < 5000; ++i) {
    std::string line = "line " + std::to_string(i) + "\r\n";
    std::size_t written = 0;
    ASSERT_EQ(run.sim.WriteFile(h, line.data(), line.size(), written), 0);
    ASSERT_EQ(written, line.size());
    expected += line;
  }
  std::int64_t size = 0;
  // Asked while the file is still open, so bytes waiting in the buffer have to be counted too.
  EXPECT_EQ(run.sim.FileSize(h, size), 0);
  EXPECT_EQ(size, static_cast<std::int64_t>(expected.size()));
  EXPECT_EQ(run.sim.CloseFile(h), 0);
  EXPECT_EQ(run.ReadFile("out.prn"), expected);

  std::filesystem::create_directory(run.dir + "/adir");
  EXPECT_EQ(run.sim.OpenFile("adir", dos::kOpenRead, h), 5);
  EXPECT_EQ(run.sim.CreateFile("adir", h), 5);
  run.WriteFile("locked.txt", "keep");
  ::chmod((run.dir + "/locked.txt").c_str(), 0444);
  EXPECT_EQ(run.sim.CreateFile("LOCKED.TXT", h), 5);
  // The refusal must come before any truncation, or the old content would be lost.
  EXPECT_EQ(run.ReadFile("locked.txt"), "keep");
}

TEST(LinuxFiles, SpaceAppendedInTheBufferKeepsItsPlaceAmongWrites) {
  SimRun run;
  dos::Handle h;
  ASSERT_EQ(run.sim.CreateFile("out.prn", h), 0);
  std::string expected;
  int refused = 0;
  // Three buffers' worth of text makes the buffer fill up repeatedly while the two ways of writing
  // alternate.
  for (int i = 0; expected.size() < 3 * LinuxPlatform::kWriteBufferSize; ++i) {
    std::string line = "line " + std::to_string(i) + "\r\n";
    // Every third line goes through WriteFile by choice, the others when AppendSpace has no room.
    // Both reach the else branch, and refused counts the second kind alone.
    if (char* room = i % 3 != 0 ? run.sim.AppendSpace(h, line.size()) : nullptr) {
      std::memcpy(room, line.data(), line.size());
    } else {
      refused += i % 3 != 0;  // a full buffer: the write delivers it
      std::size_t written = 0;
      ASSERT_EQ(run.sim.WriteFile(h, line.data(), line.size(), written), 0);
    }
    expected += line;
  }
  // Without a refusal the full-buffer case would not have been exercised.
  EXPECT_GT(refused, 0);
  EXPECT_EQ(run.sim.CloseFile(h), 0);
  EXPECT_EQ(run.ReadFile("out.prn"), expected);

  // Devices do not buffer, and a scripted write must see every byte.
  dos::Handle nul, prn;
  ASSERT_EQ(run.sim.CreateFile("NUL", nul), 0);
  ASSERT_EQ(run.sim.CreateFile("PRN", prn), 0);
  EXPECT_EQ(run.sim.AppendSpace(nul, 4), nullptr);
  EXPECT_EQ(run.sim.AppendSpace(prn, 4), nullptr);
  ASSERT_EQ(run.sim.CreateFile("two.prn", h), 0);
  EXPECT_NE(run.sim.AppendSpace(h, 4), nullptr);
  // The same handle gave room just before; setting a script is enough to withdraw it.
  run.sim.fileWriteScript = {2};
  EXPECT_EQ(run.sim.AppendSpace(h, 4), nullptr);
  EXPECT_EQ(run.sim.AppendSpace(99, 4), nullptr);
}

TEST(LinuxFiles, FullDiskKeepsUndeliveredBytesForTheRetry) {
  SimRun run;
  dos::Handle h;
  ASSERT_EQ(run.sim.CreateFile("C:\\dev\\full", h), 0);
  // One chunk is 5/8 of the buffer and fits; two make 10/8 and force a delivery.
  std::string chunk(LinuxPlatform::kWriteBufferSize * 5 / 8, 'x');
  std::size_t written = 0;
  ASSERT_EQ(run.sim.WriteFile(h, chunk.data(), chunk.size(), written), 0);
  EXPECT_EQ(written, chunk.size());  // buffered
  // The second text would overflow the buffer; the device takes nothing.
  EXPECT_NE(run.sim.WriteFile(h, chunk.data(), chunk.size(), written), 0);
  EXPECT_EQ(written, 0u);
  // Still fails because the first chunk is kept for another try; had it been dropped, there would
  // be nothing left to deliver.
  EXPECT_NE(run.sim.CommitFile(h), 0);
  run.sim.CloseFile(h);
}

TEST(LinuxDirectories, CurrentDirectoryWithBackslashes) {
  SimRun run;
  std::string path;
  // Drive numbers here are 0 for the current drive, 1 for A and 3 for C, while CurrentDrive counts
  // from zero and gives 2 for C. The path comes without its leading backslash.
  ASSERT_EQ(run.sim.CurrentDirectory(0, path), 0);
  std::string expected = run.dir.substr(1);
  for (char& c : expected)
    if (c == '/') c = '\\';
  EXPECT_EQ(path, expected);
  EXPECT_EQ(run.sim.CurrentDirectory(3, path), 0);
  EXPECT_EQ(run.sim.CurrentDirectory(1, path), 15);
  EXPECT_EQ(run.sim.CurrentDrive(), 2);
}

}  // namespace

namespace {

// Runs body with standard input taken from fd (closed when fd is -1).
template <typename Body>
void WithStdin(int fd, Body body) {
  // The duplicate keeps the real standard input open while descriptor 0 is replaced or closed, so
  // it can be put back after body.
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

// ConsoleReadLine returns false in both cases, and ioError alone tells them apart: nonzero for the
// directory, whose read fails, zero for the closed descriptor. The starting values "x" and -1 show
// that the call sets both results itself.
TEST(LinuxConsole, LineInputReportsAReadFailureButAClosedInputIsItsEnd) {
  const int dir = ::open("/", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dir, 0);
  WithStdin(dir, [] {
    LinuxPlatform p;
    std::string line = "x";
    int ioError = 0;
    EXPECT_FALSE(p.ConsoleReadLine(line, ioError));
    EXPECT_EQ(line, "");
    EXPECT_NE(ioError, 0) << "reading a directory is a failure, not the end of input";
    EXPECT_EQ(p.ConsoleReadKeyEcho(), 0x0D) << "a question still gets no";
  });
  ::close(dir);
  WithStdin(-1, [] {
    LinuxPlatform p;
    std::string line;
    int ioError = -1;
    EXPECT_FALSE(p.ConsoleReadLine(line, ioError));
    EXPECT_EQ(ioError, 0);
  });
}
