// File specification resolution over a real directory tree.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <string>

#include "support/FileSpec.h"
#include "tests/support/SimRun.h"

namespace {

std::string S(const Str255& s) {
  return s.str();
}

TEST(FileSpec, IsPathEnd) {
  struct Case {
    std::string text;
    bool want;
  } cases[] = {
      {"", true},    {"X:", true},        {"XY:", false},  {":", false},
      {"\\", true},  {"C:\\DOS\\", true}, {".", true},     {"..", true},
      {"C:.", true}, {"C:..", true},      {"A\\..", true}, {"A\\..\\..", true},
      {"A.", false}, {"A..", false},      {"...", false},  {"README.TXT", false},
      {"X", false},  {"A\\.", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPathEnd(c.text), c.want) << "'" << c.text << "'";
}

TEST(FileSpec, ValidNameChars) {
  const std::string invalid = "\"+,;<=>[]|";
  for (int c = 0; c < 256; ++c) {
    bool want = c >= 0x20 && invalid.find(static_cast<char>(c)) == std::string::npos;
    std::string text = "A" + std::string(1, static_cast<char>(c)) + "B";
    EXPECT_EQ(ValidNameChars(text), want) << "character " << c;
  }
  EXPECT_TRUE(ValidNameChars(""));
  EXPECT_TRUE(ValidNameChars("C:\\DOCS\\*.T?T"));
}

class FileSpecTree : public ::testing::Test {
 protected:
  void SetUp() override {
    run.WriteFile("readme.txt", "r");
    run.WriteFile("sub/a.txt", "a");
    run.WriteFile("a/b", "b");
    std::filesystem::create_directory(run.dir + "/docs");
  }
  SimRun run;
};

TEST_F(FileSpecTree, AcceptedSpecifications) {
  std::string host = run.dir;  // the working directory as a DOS path
  for (char& c : host)
    if (c == '/') c = '\\';
  const std::string upperHost = [&] {
    std::string u = host;
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
  }();
  const std::string longDir = [] {
    std::string d;
    for (int i = 0; i < 60; ++i) d += "A\\";
    return d;
  }();
  struct Case {
    std::string spec, mask, prefix;
  } cases[] = {
      {"c:\\docs\\", "C:\\DOCS\\*.*", "C:\\DOCS\\"},
      {"C:", "C:*.*", "C:"},
      {".", ".\\*.*", ".\\"},
      {"..", "..\\*.*", "..\\"},
      {"C:..", "C:..\\*.*", "C:..\\"},
      {"c:.", "C:.\\*.*", "C:.\\"},
      {"", "*.*", ""},
      {"   ", "*.*", ""},
      {longDir, longDir + "*.*", longDir},  // no length limit at a path end
      {"docs", "DOCS\\*.*", "DOCS\\"},
      {"readme.txt", "README.TXT", ""},
      {"  readme.txt ", "README.TXT", ""},
      {"\treadme.txt\r\n", "README.TXT", ""},
      {"sub\\a.txt", "SUB\\A.TXT", "SUB\\"},
      {"sub\\*.txt", "SUB\\*.TXT", "SUB\\"},
      {"*.txt", "*.TXT", ""},
      {"c:read*.txt", "C:READ*.TXT", "C:"},
      {"nodir\\x.txt", "NODIR\\X.TXT", "NODIR\\"},
      {"c:" + host + "\\readme.txt", "C:" + upperHost + "\\README.TXT", "C:" + upperHost + "\\"},
      {"c:" + host + "\\DOCS", "C:" + upperHost + "\\DOCS\\*.*", "C:" + upperHost + "\\DOCS\\"},
      // 76 characters: still asked; a wildcard name is a search pattern.
      {"SUB\\*" + std::string(71, 'X'), "SUB\\*" + std::string(71, 'X'), "SUB\\"},
  };
  for (const Case& c : cases) {
    Str255 mask, prefix;
    ASSERT_TRUE(ResolveFileSpec(run.sim.files, c.spec, mask, prefix)) << "'" << c.spec << "'";
    EXPECT_EQ(mask.str(), c.mask) << "'" << c.spec << "'";
    EXPECT_EQ(prefix.str(), c.prefix) << "'" << c.spec << "'";
  }
}

TEST_F(FileSpecTree, RejectedSpecifications) {
  const std::string rejected[] = {
      "nofile.txt",  // DOS answers 2
      "sub\\nofile.txt",
      "a<b*.txt",  // a pattern holding an invalid character
      "*.t;t",
      "ab:c",     // colon after the drive
      "c:\\x:y",  // a second colon: no such name
      "a/b",      // names an existing file on this host, yet rejected
      "c:/",
      "a::b",
      "a\\\\b",
      "\\\\docs",
      "SUB\\*" + std::string(72, 'X'),  // 77 characters not at a path end
      "readme.txt" + std::string(80, 'x'),
  };
  for (const std::string& spec : rejected) {
    Str255 mask("untouched"), prefix("untouched");
    EXPECT_FALSE(ResolveFileSpec(run.sim.files, spec, mask, prefix)) << "'" << spec << "'";
  }
}

// Files whose attribute query answers a chosen error.
class AttributeHost : public SimDosFiles {
 public:
  int answer = 0;
  std::uint16_t attributes = 0;
  int queries = 0;
  int GetAttributes(std::string_view, std::uint16_t& a) override {
    ++queries;
    a = answer == 0 ? attributes : 0x3F;  // junk on failure
    return answer;
  }
};

TEST(FileSpec, QueryAttributesAndOtherErrors) {
  AttributeHost host;
  std::uint16_t a = 0xFFFF;
  host.answer = dos::kAccessDenied;
  EXPECT_EQ(QueryAttributes(host, "X", a), dos::kAccessDenied);
  EXPECT_EQ(a, 0);
  host.answer = 0;
  host.attributes = 0x21;
  EXPECT_EQ(QueryAttributes(host, "X", a), 0);
  EXPECT_EQ(a, 0x21);

  for (int error : {dos::kFileNotFound, dos::kAccessDenied, dos::kInvalidDrive}) {
    host.answer = error;
    Str255 mask, prefix;
    EXPECT_FALSE(ResolveFileSpec(host, "D:X.TXT", mask, prefix)) << error;
  }
  // The separator rules and the length rule decide before DOS is asked.
  host.queries = 0;
  host.answer = 0;
  Str255 mask, prefix;
  const std::string early[] = {"ab:c", "a/b", "a::b", "a\\\\b", std::string(77, 'X')};
  for (const std::string& spec : early)
    EXPECT_FALSE(ResolveFileSpec(host, spec, mask, prefix)) << spec;
  EXPECT_EQ(host.queries, 0);
}

TEST_F(FileSpecTree, FileExistsHere) {
  run.WriteFile(".hidden", "h");
  run.WriteFile("locked.txt", "l");
  ::chmod((run.dir + "/locked.txt").c_str(), 0444);
  EXPECT_TRUE(FileExistsHere(run.sim.files, "readme.txt"));
  EXPECT_TRUE(FileExistsHere(run.sim.files, "README.TXT"));
  EXPECT_TRUE(FileExistsHere(run.sim.files, ".hidden"));
  EXPECT_TRUE(FileExistsHere(run.sim.files, "locked.txt"));
  EXPECT_TRUE(FileExistsHere(run.sim.files, "sub\\a.txt"));
  EXPECT_FALSE(FileExistsHere(run.sim.files, ""));
  EXPECT_FALSE(FileExistsHere(run.sim.files, "docs"));
  EXPECT_FALSE(FileExistsHere(run.sim.files, "missing.txt"));
  EXPECT_FALSE(FileExistsHere(run.sim.files, " readme.txt"));  // taken exactly as given
  EXPECT_FALSE(FileExistsHere(run.sim.files, "*.txt"));
}

TEST(FileSpec, FileExistsHereIgnoresVolumeLabels) {
  AttributeHost host;
  host.attributes = dos::kAttrVolume;
  EXPECT_FALSE(FileExistsHere(host, "LABEL"));
  host.attributes = dos::kAttrHidden | dos::kAttrSystem | dos::kAttrReadOnly | dos::kAttrArchive;
  EXPECT_TRUE(FileExistsHere(host, "IO.SYS"));
}

// Files whose drives and current directories the test sets.
class DriveHost : public SimDosFiles {
 public:
  int currentDrive = 2;   // C
  std::string dirs[27];   // by drive number, 1 = A
  bool missing[27] = {};  // drives that answer an error
  int CurrentDrive() override { return currentDrive; }
  int CurrentDirectory(int drive, std::string& path) override {
    int d = drive == 0 ? currentDrive + 1 : drive;
    path.clear();
    if (d < 1 || d > 26 || missing[d]) return dos::kInvalidDrive;
    path = dirs[d];
    return dos::kOk;
  }
};

TEST(FileSpec, FullPathName) {
  DriveHost host;
  host.dirs[2] = "WORK";         // B:
  host.dirs[3] = "WORK\\TEXTS";  // C:
  host.missing[1] = true;        // A: answers an error
  const std::string deep = std::string(40, 'D') + "\\" + std::string(40, 'E');
  host.dirs[4] = deep;  // D:, deeper than 64 characters
  struct Case {
    std::string path, want;
  } cases[] = {
      {"A:\\X.TXT", "A:\\X.TXT"},
      {"b:X.TXT", "B:\\WORK\\X.TXT"},
      {"\\X.TXT", "C:\\X.TXT"},
      {"X.TXT", "C:\\WORK\\TEXTS\\X.TXT"},
      {"C:", "C:\\WORK\\TEXTS\\"},
      {"a:X.TXT", "A:\\X.TXT"},               // the drive's error: only its root
      {"1:X.TXT", "C:\\WORK\\TEXTS\\X.TXT"},  // no letter: the current drive
      {"BX:Y", "B:\\WORK\\Y"},                // the drive is the first character
      {"d:vellumix.swp", "D:\\" + deep + "\\vellumix.swp"},
      {"b:" + std::string(120, 'n'), "B:\\WORK\\" + std::string(100, 'n')},
  };
  for (const Case& c : cases) EXPECT_EQ(S(FullPathName(host, c.path)), c.want) << c.path;

  host.dirs[3] = "";  // C: at its root: no doubled backslash
  EXPECT_EQ(S(FullPathName(host, "X.TXT")), "C:\\X.TXT");
  EXPECT_EQ(S(FullPathName(host, "\\X.TXT")), "C:\\X.TXT");
}

TEST(FileSpec, FullPathNameOfTheWorkingDirectory) {
  SimRun run;
  std::string want = "C:" + run.dir + "/vellumix.swp";
  for (char& c : want)
    if (c == '/') c = '\\';
  EXPECT_EQ(S(FullPathName(run.sim.files, "vellumix.swp")), want);
}

}  // namespace

// A name that begins with dots (a hidden file on Linux) is a name, not the
// dot directory: the prefix ends at the last "\" or the drive.
TEST_F(FileSpecTree, NamesBeginningWithDots) {
  run.WriteFile(".profile", "p");
  run.WriteFile("sub/..odd", "o");
  struct Case {
    std::string spec, mask, prefix;
  } cases[] = {
      {".profile", ".PROFILE", ""},          {".pro*", ".PRO*", ""},
      {"c:.profile", "C:.PROFILE", "C:"},    {"sub\\..odd", "SUB\\..ODD", "SUB\\"},
      {"sub\\..o?d", "SUB\\..O?D", "SUB\\"},
  };
  for (const Case& c : cases) {
    Str255 mask, prefix;
    ASSERT_TRUE(ResolveFileSpec(run.sim.files, c.spec, mask, prefix)) << "'" << c.spec << "'";
    EXPECT_EQ(mask.str(), c.mask) << "'" << c.spec << "'";
    EXPECT_EQ(prefix.str(), c.prefix) << "'" << c.spec << "'";
  }
  EXPECT_EQ(0, run.Run({".profile", "/#"}));
  EXPECT_NE(std::string::npos, run.sim.console.out.find("File .profile complete."))
      << run.sim.console.out;
}
