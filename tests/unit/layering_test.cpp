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

// What each part of the product may include, its own part aside. A part is
// a folder, platform/linux (the host's services, which only the programs'
// mains and the tests may use), or a program's main.
const std::map<std::string, std::set<std::string>> kAllowed = {
    {"text", {}},
    {"render", {}},
    {"platform", {"text"}},
    {"platform/linux", {"platform", "render", "text"}},
    {"settings", {"text"}},
    {"support", {"platform", "text"}},
    {"printer", {"settings", "support", "platform", "text"}},
    {"format", {"printer", "settings", "support", "platform", "text"}},
    {"clone", {"settings", "support", "platform", "text"}},
    {"run", {"clone", "format", "printer", "settings", "support", "platform", "text"}},
    {"cli", {"run", "format", "printer", "settings", "support", "platform", "render", "text"}},
    {"preview", {"render", "text"}},
    {"main.cpp", {"run", "platform/linux", "platform"}},
    {"cli/VellumixMain.cpp",
     {"cli", "run", "format", "printer", "settings", "support", "platform/linux", "platform",
      "text"}},
};

// The part a path of the tree belongs to: a main itself, platform/linux, or
// the path's first component (the file itself at the top).
std::string PartOf(const std::string& relative) {
  if (relative == "cli/VellumixMain.cpp") return relative;
  if (relative.rfind("platform/linux/", 0) == 0) return "platform/linux";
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
    const auto rule = kAllowed.find(PartOf(relative));
    if (rule == kAllowed.end()) continue;  // tests, fuzz and bench may use anything
    for (const Arrow& arrow : IncludesOf(entry.path(), relative)) {
      const std::string part = PartOf(arrow.target);
      if (part != PartOf(relative) && rule->second.count(part) == 0) wrong.push_back(arrow);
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

// A tree of planted files in a temporary folder, removed at the end.
class PlantedTree {
 public:
  PlantedTree() {
    std::string pattern = (fs::temp_directory_path() / "vellumix-layering.XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) root_ = pattern;
  }
  ~PlantedTree() {
    if (!root_.empty()) fs::remove_all(root_);
  }
  bool Made() const { return !root_.empty(); }
  void Plant(const std::string& relative, const std::string& text) {
    fs::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative) << text;
  }
  const fs::path& Root() const { return root_; }

 private:
  fs::path root_;
};

// The check itself sees an arrow that runs back up.
TEST(Layering, AnArrowBackUpIsFound) {
  PlantedTree tree;
  ASSERT_TRUE(tree.Made());
  tree.Plant("printer/Channel.cpp",
             "#include \"printer/Channel.h\"\n#include \"text/ShortString.h\"\n"
             "#include \"format/LineInput.h\"\n");
  tree.Plant("format/LineInput.cpp", "#include \"printer/Channel.h\"\n");
  const std::vector<Arrow> wrong = WrongArrows(tree.Root());
  ASSERT_EQ(1u, wrong.size());
  EXPECT_EQ("printer/Channel.cpp", wrong[0].file);
  EXPECT_EQ(3, wrong[0].line);
  EXPECT_EQ("format/LineInput.h", wrong[0].target);
}

// platform/linux is no part of platform: a stage, the rest of platform or
// the command's library including it is refused; the mains, platform/linux
// itself and the tests may.
TEST(Layering, PlatformLinuxOnlyForTheMainsAndTheTests) {
  struct Case {
    const char* file;
    bool refused;
  };
  const Case cases[] = {
      {"format/LineInput.cpp", true},
      {"run/RunSequence.cpp", true},
      {"platform/Host.cpp", true},
      {"cli/CommandRun.cpp", true},
      {"support/Console.h", true},
      {"main.cpp", false},
      {"cli/VellumixMain.cpp", false},
      {"platform/linux/LinuxPorts.cpp", false},
      {"tests/support/SimPlatform.h", false},
  };
  PlantedTree tree;
  ASSERT_TRUE(tree.Made());
  for (const Case& c : cases) {
    tree.Plant(c.file,
               "#include \"platform/Platform.h\"\n#include \"platform/linux/LinuxFiles.h\"\n");
  }
  std::set<std::string> refused;
  for (const Arrow& arrow : WrongArrows(tree.Root())) {
    EXPECT_EQ("platform/linux/LinuxFiles.h", arrow.target) << arrow.file;
    EXPECT_EQ(2, arrow.line) << arrow.file;
    refused.insert(arrow.file);
  }
  for (const Case& c : cases) {
    EXPECT_EQ(c.refused, refused.count(c.file) == 1) << c.file;
  }
}

}  // namespace
