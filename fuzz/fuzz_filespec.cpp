// ResolveFileSpec and the directory search over a generated tree of files
// and directories whose names differ in case. An accepted specification
// gives an upper-case mask that begins with its prefix, a prefix that is a
// path end, and a search whose names come in byte order and all open under
// prefix + name; a file named exactly is found; a search keeps no
// descriptor open once it has run out.
#include <dirent.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "support/FileSpec.h"

namespace {

struct Entry {
  std::string path;  // host path below the run's directory
  bool directory;
};

std::string Name(FuzzBytes& in) {
  static const char kChars[] = "aAbB.c~_1-";
  std::string name;
  const unsigned length = 1 + in.Below(8);
  for (unsigned i = 0; i < length; ++i) name += kChars[in.Below(sizeof kChars - 1)];
  if (name == "." || name == "..") name = "x";
  return name;
}

// A DOS spelling of a host path: any case, either separator, a wildcard.
std::string Spelling(FuzzBytes& in, const std::string& path) {
  std::string s;
  for (char c : path) {
    if (c == '/') {
      s += in.Flag() ? '\\' : '/';
    } else if (in.Below(8) == 0) {
      s += in.Flag() ? '?' : '*';
    } else {
      s += in.Flag() ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    }
  }
  return s;
}

std::size_t OpenDescriptors() {
  std::size_t n = 0;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (::readdir(d)) ++n;
    ::closedir(d);
  }
  return n;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzBytes in(data, size);
  FuzzRun run;
  std::vector<Entry> entries{{"", true}};
  const unsigned count = in.Below(12);
  for (unsigned i = 0; i < count; ++i) {
    std::vector<std::size_t> dirs;
    for (std::size_t e = 0; e < entries.size(); ++e)
      if (entries[e].directory) dirs.push_back(e);
    const Entry& parent = entries[dirs[in.Below(static_cast<unsigned>(dirs.size()))]];
    Entry e{parent.path.empty() ? Name(in) : parent.path + "/" + Name(in), in.Below(3) == 0};
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::path(run.dir) / e.path, ec)) continue;
    if (e.directory) {
      std::filesystem::create_directories(std::filesystem::path(run.dir) / e.path, ec);
    } else {
      run.WriteFile(e.path, "x");
    }
    entries.push_back(e);
  }

  // Where two names differ only in case, the upper-cased specification
  // reaches the first of them; a named file must be found only where none do.
  std::set<std::string> folded;
  for (const Entry& e : entries) {
    std::string f = e.path;
    for (char& c : f) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    folded.insert(f);
  }
  const bool unambiguous = folded.size() == entries.size();

  std::string spec;
  const Entry* named = nullptr;
  if (entries.size() > 1 && in.Flag()) {
    named = &entries[1 + in.Below(static_cast<unsigned>(entries.size() - 1))];
    spec = Spelling(in, named->path);
    if (spec.find_first_of("*?") != std::string::npos || spec.find('/') != std::string::npos)
      named = nullptr;
  } else {
    spec = std::string(in.Rest().substr(0, 255));  // a parameter holds no more
  }

  if (std::getenv("FUZZ_DEBUG")) {
    for (const Entry& e : entries)
      std::fprintf(stderr, "%s %s\n", e.directory ? "dir " : "file", e.path.c_str());
    std::fprintf(stderr, "spec [%s]\n", spec.c_str());
  }
  Str255 mask, prefix;
  const std::size_t fdsBefore = OpenDescriptors();
  if (!ResolveFileSpec(run.sim.files, spec, mask, prefix)) {
    FUZZ_CHECK(named == nullptr || named->directory || spec.size() >= 77 || !unambiguous,
               "an existing file was refused: [%s]", spec.c_str());
    return 0;
  }
  if (std::getenv("FUZZ_DEBUG"))
    std::fprintf(stderr, "mask [%s] prefix [%s]\n", mask.str().c_str(), prefix.str().c_str());
  FUZZ_CHECK(spec.find('/') == std::string::npos, "a specification with / was taken");
  FUZZ_CHECK(mask.view().substr(0, prefix.size()) == prefix.view(),
             "mask does not begin with prefix");
  FUZZ_CHECK(IsPathEnd(prefix), "prefix is no path end: [%s]", prefix.str().c_str());
  for (char c : mask.view()) FUZZ_CHECK(!(c >= 'a' && c <= 'z'), "lower case in the mask");

  Str255 directory = prefix;
  if (directory.at1(1) == '*') directory.clear();
  dos::FindRecord rec;
  std::string previous;
  unsigned found = 0;
  bool matchedNamed = false;
  for (int err = run.sim.files.FindFirst(mask, 0x2F, rec); err == 0;
       err = run.sim.files.FindNext(rec)) {
    FUZZ_CHECK(found == 0 || previous < rec.name, "names out of order");
    previous = rec.name;
    ++found;
    FUZZ_CHECK(found < entries.size(), "more names than files");
    const Str255 full = Concat(directory, rec.name);
    if (directory.size() + rec.name.size() <= 255) {
      dos::Handle h = -1;
      FUZZ_CHECK(run.sim.files.OpenFile(full, dos::kOpenRead, h) == 0, "[%s] found but not opened",
                 full.str().c_str());
      run.sim.files.CloseFile(h);
    }
    if (named != nullptr && unambiguous) {
      const std::string base = named->path.substr(named->path.rfind('/') + 1);
      FUZZ_CHECK(named->directory || EqualIgnoringCase(rec.name, base), "[%s] found for [%s]",
                 rec.name.c_str(), spec.c_str());
      matchedNamed |= rec.name == base;
    }
  }
  if (named != nullptr && !named->directory && unambiguous)
    FUZZ_CHECK(matchedNamed, "the named file was not found");
  FUZZ_CHECK(OpenDescriptors() == fdsBefore, "descriptors left open by the search");
  return 0;
}
