// The floor plan: each folder includes only the folders beneath it. Every
// `#include "dir/..."` of the tree is checked against the table.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// What each folder of the product may include, its own folder aside.
const std::map<std::string, std::set<std::string>> kAllowed = {
    {"text", {}},
    {"platform", {"text"}},
    {"settings", {"text"}},
    {"support", {"platform", "text"}},
    {"printer", {"settings", "support", "platform", "text"}},
    {"format", {"printer", "settings", "support", "platform", "text"}},
    {"clone", {"settings", "support", "platform", "text"}},
    {"run", {"clone", "format", "printer", "settings", "support", "platform", "text"}},
    {"cli", {"run", "format", "printer", "settings", "support", "platform", "text", "preview"}},
    {"preview", {"text"}},
    {"main.cpp", {"run", "platform"}},
};

// The folder a path of the tree belongs to: its first component, or the
// file itself at the top.
std::string FolderOf(const std::string& relative) {
  const std::size_t slash = relative.find('/');
  return slash == std::string::npos ? relative : relative.substr(0, slash);
}

struct Arrow {
  std::string file;
  int line;
  std::string target;
};

// The quoted includes of a file that name a folder of ours.
std::vector<Arrow> IncludesOf(const fs::path& path, const std::string& relative) {
  std::vector<Arrow> arrows;
  std::ifstream in(path);
  std::string text;
  for (int number = 1; std::getline(in, text); ++number) {
    const std::size_t at = text.find("#include \"");
    if (at == std::string::npos || text.find_first_not_of(" \t") != at) continue;
    const std::size_t start = at + 10;
    const std::size_t end = text.find('"', start);
    if (end == std::string::npos) continue;
    const std::string target = text.substr(start, end - start);
    if (target.find('/') == std::string::npos) continue;  // a file beside it
    arrows.push_back({relative, number, target});
  }
  return arrows;
}

// The arrows of a tree that the table does not allow.
std::vector<Arrow> WrongArrows(const fs::path& root) {
  std::vector<Arrow> wrong;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    const std::string ext = entry.path().extension().string();
    if (ext != ".cpp" && ext != ".h") continue;
    const std::string relative = fs::relative(entry.path(), root).generic_string();
    const auto rule = kAllowed.find(FolderOf(relative));
    if (rule == kAllowed.end()) continue;  // tests, fuzz and bench may use anything
    for (const Arrow& arrow : IncludesOf(entry.path(), relative)) {
      const std::string folder = FolderOf(arrow.target);
      if (folder != FolderOf(relative) && rule->second.count(folder) == 0) wrong.push_back(arrow);
    }
  }
  return wrong;
}

TEST(Layering, EveryIncludeRunsDownTheTable) {
  for (const Arrow& arrow : WrongArrows(VELLUMIX_SOURCE_DIR)) {
    ADD_FAILURE() << arrow.file << ":" << arrow.line << ": includes \"" << arrow.target
                  << "\", which its folder may not use";
  }
}

// The check itself sees an arrow that runs back up.
TEST(Layering, AnArrowBackUpIsFound) {
  std::string pattern = (fs::temp_directory_path() / "vellumix-layering.XXXXXX").string();
  ASSERT_NE(nullptr, ::mkdtemp(pattern.data()));
  const fs::path root = pattern;
  fs::create_directories(root / "printer");
  fs::create_directories(root / "format");
  std::ofstream(root / "printer" / "Channel.cpp")
      << "#include \"printer/Channel.h\"\n#include \"text/ShortString.h\"\n"
         "#include \"format/LineInput.h\"\n";
  std::ofstream(root / "format" / "LineInput.cpp") << "#include \"printer/Channel.h\"\n";
  const std::vector<Arrow> wrong = WrongArrows(root);
  fs::remove_all(root);
  ASSERT_EQ(1u, wrong.size());
  EXPECT_EQ("printer/Channel.cpp", wrong[0].file);
  EXPECT_EQ(3, wrong[0].line);
  EXPECT_EQ("format/LineInput.h", wrong[0].target);
}

}  // namespace
