// The outputs of a vellumix run against its inputs: by identity, only
// regular files, standard input whatever it is; the names a PNG page takes.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cli/OutputGuard.h"

namespace {

using cli::RunFile;

// Every identity built here shares the first value 7, so two files count as the same exactly when
// their node arguments are equal, whatever their names; the kind is regular unless a row says
// otherwise.
RunFile File(const std::string& name, std::uint64_t node,
             HostPathInfo::Kind kind = HostPathInfo::kFile) {
  return {name, HostPathInfo{kind, dos::FileIdentity{7, node}}};
}

// Equal identity alone is not enough: the missing input and its output both carry node 0, yet no
// overwrite is expected, and two non-regular ends on node 9 are let through. Standard input of
// another kind still clashes with a regular output on node 4.
TEST(OutputGuard, AnOutputIsAnInputOnlyAsTheSameRegularFile) {
  const struct {
    const char* what;
    std::vector<RunFile> inputs, outputs;
    // The output's name comes first, then the input's: output "link" on node 2 meets input "b" on
    // node 2, giving {"link", "b"}. nullopt expects no clash.
    std::optional<std::pair<std::string, std::string>> found;
  } rows[] = {
      {"other files", {File("a", 1), File("b", 2)}, {File("out", 3)}, std::nullopt},
      {"a new output", {File("a", 1)}, {File("out", 0, HostPathInfo::kMissing)}, std::nullopt},
      {"the second input by a link",
       {File("a", 1), File("b", 2)},
       {File("link", 2)},
       std::pair<std::string, std::string>{"link", "b"}},
      {"standard input, of no kind asked",
       {File("standard input", 4, HostPathInfo::kOther)},
       {File("out", 4)},
       std::pair<std::string, std::string>{"out", "standard input"}},
      {"a page among pages",
       {File("a", 1)},
       {File("p-1.png", 5), File("p-2.png", 1)},
       std::pair<std::string, std::string>{"p-2.png", "a"}},
      // A terminal or a device both read and written loses nothing.
      {"one device",
       {File("standard input", 9, HostPathInfo::kOther)},
       {File("/dev/pts/3", 9, HostPathInfo::kOther)},
       std::nullopt},
      {"a missing input",
       {File("gone", 0, HostPathInfo::kMissing)},
       {File("out", 0)},
       std::nullopt},
      {"no output", {File("a", 1)}, {}, std::nullopt},
  };
  for (const auto& row : rows) {
    const std::optional<cli::Overwrite> found = cli::FindOverwrite(row.inputs, row.outputs);
    // This must stop the test on a mismatch, because the comparisons below dereference row.found
    // once found is set.
    ASSERT_EQ(found.has_value(), row.found.has_value()) << row.what;
    if (found) {
      EXPECT_EQ(found->output, row.found->first) << row.what;
      EXPECT_EQ(found->input, row.found->second) << row.what;
    }
  }
}

// Numbers count from 1 and must be spelled as the pattern would print them: %03d turns 7 into 007,
// so page-7.png is refused, while %d refuses 01.
TEST(OutputGuard, ThePageNamesOfAPattern) {
  const struct {
    const char* pattern;
    const char* name;
    bool page;
  } rows[] = {
      {"page-%d.png", "page-1.png", true},
      {"page-%d.png", "page-12345.png", true},
      {"page-%d.png", "page-0.png", false},
      {"page-%d.png", "page-01.png", false},
      {"page-%03d.png", "page-007.png", true},
      {"page-%03d.png", "page-7.png", false},
      {"out/%d-of-9.png", "out/12-of-9.png", true},
      {"out/%d-of-9.png", "12-of-9.png", false},
      // Without a number: the name itself for one page, else -N before the extension.
      {"sheet.png", "sheet.png", true},
      {"sheet.png", "sheet-3.png", true},
      {"sheet.png", "sheet3.png", false},
      {"100%%-%d.png", "100%-2.png", true},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(cli::IsPageFileName(row.pattern, row.name), row.page)
        << row.pattern << " " << row.name;
  }
}

}  // namespace
