// The paper of drawn pages: a destination's media keyword, and the system's
// setting in libpaper's order.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/linux/HostPaper.h"

namespace {

// Two table-driven tests fix how a paper setting becomes one of the two papers, A4 or Letter. The
// first feeds keywords straight to the lookups, where a known size folds into its series and an
// unknown one gives no value. The second writes small setting files and checks which of the four
// sources SystemPaper obeys, where an answer always comes out.
TEST(HostPaperTest, MediaKeywordsOfBothSeries) {
  struct Row {
    const char* media;
    std::optional<HostPaper> paper;
  };
  for (const Row& r :
       {Row{"iso_a4_210x297mm", HostPaper::kA4}, Row{"A4", HostPaper::kA4},
        Row{"iso_a5_148x210mm", HostPaper::kA4}, Row{"jis_b5_182x257mm", HostPaper::kA4},
        Row{"a5", HostPaper::kA4}, Row{"na_letter_8.5x11in", HostPaper::kLetter},
        Row{"Letter", HostPaper::kLetter}, Row{"na_legal_8.5x14in", HostPaper::kLetter},
        Row{"legal", HostPaper::kLetter}, Row{"", std::nullopt},
        Row{"custom_min_1x1in", std::nullopt}, Row{"airmail", std::nullopt}}) {
    SCOPED_TRACE(r.media);
    EXPECT_EQ(PaperOfMedia(r.media), r.paper);
  }
  // PaperNamed takes the two papers by name in either case but does no folding: "a5" has no value
  // here, though PaperOfMedia gives A4 for it.
  EXPECT_EQ(PaperNamed("A4"), HostPaper::kA4);
  EXPECT_EQ(PaperNamed("LETTER"), HostPaper::kLetter);
  EXPECT_EQ(PaperNamed("a5"), std::nullopt);
}

// The first source that holds a setting decides, comments and blanks passed
// over; a paper of neither series is drawn on Letter; none at all is Letter.
TEST(HostPaperTest, SystemSettingInLibpapersOrder) {
  // mkdtemp overwrites the X's in place, so this must be a writable array, and dir may be copied
  // from it only afterwards.
  char pattern[] = "/tmp/paper-test.XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  std::ofstream(dir + "/conf") << "# the office's paper\n\n  a4  \n";
  std::ofstream(dir + "/user") << "letter\n";
  std::ofstream(dir + "/system") << "a4\n";
  std::ofstream(dir + "/odd") << "tabloid\n";
  struct Row {
    const char* name;
    PaperSources sources;
    HostPaper paper;
  };
  // Each row takes the winning source of an earlier row away, by an empty string or a missing
  // file, so the next one must answer. The first field is a paper name itself, the other three are
  // paths.
  const Row rows[] = {
      {"PAPERSIZE first",
       {"letter", dir + "/conf", dir + "/user", dir + "/system"},
       HostPaper::kLetter},
      {"then PAPERCONF", {"", dir + "/conf", dir + "/user", dir + "/system"}, HostPaper::kA4},
      {"then the user's",
       {"", dir + "/missing", dir + "/user", dir + "/system"},
       HostPaper::kLetter},
      {"then the system's", {"", "", dir + "/missing", dir + "/system"}, HostPaper::kA4},
      {"another paper", {"", "", "", dir + "/odd"}, HostPaper::kLetter},
      {"nothing set", {"", "", "", dir + "/missing"}, HostPaper::kLetter},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(SystemPaper(r.sources), r.paper);
  }
  // rmdir removes only an empty directory, so a file added to this test must be added to this list
  // too.
  for (const char* f : {"conf", "user", "system", "odd"}) ::unlink((dir + "/" + f).c_str());
  ::rmdir(dir.c_str());
}

}  // namespace
