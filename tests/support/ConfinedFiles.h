// Simulated files that stay inside one directory (the
// run's own temporary one): a fuzzed name can neither truncate a file
// elsewhere nor read a device that never ends.
#pragma once

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "tests/support/SimDosFiles.h"

class ConfinedFiles final : public SimDosFiles {
 public:
  std::string root;  // host path every file name must stay in

  int CreateFile(std::string_view name, dos::Handle& handle) override {
    if (!Inside(name, true)) return dos::kPathNotFound;
    return SimDosFiles::CreateFile(name, handle);
  }
  int CreateFixedFile(std::string_view name, dos::Handle& handle) override {
    if (!Inside(name, true)) return dos::kPathNotFound;
    return SimDosFiles::CreateFixedFile(name, handle);
  }
  int OpenFile(std::string_view name, int mode, dos::Handle& handle) override {
    if (!Inside(name, false)) return dos::kPathNotFound;
    return SimDosFiles::OpenFile(name, mode, handle);
  }
  int DeleteFile(std::string_view name) override {
    if (!Inside(name, false)) return dos::kPathNotFound;
    return SimDosFiles::DeleteFile(name);
  }
  int GetAttributes(std::string_view name, std::uint16_t& attributes) override {
    attributes = 0;
    if (name.find_first_of("*?") == std::string_view::npos && !Inside(name, false))
      return dos::kPathNotFound;
    return SimDosFiles::GetAttributes(name, attributes);
  }
  int FindFirst(std::string_view mask, std::uint8_t attributes, dos::FindRecord& rec) override {
    std::size_t cut = mask.find_last_of("\\/");
    if (cut == std::string_view::npos && mask.size() >= 2 && mask[1] == ':') cut = 1;
    std::string_view dir =
        cut == std::string_view::npos ? std::string_view(".") : mask.substr(0, cut + 1);
    if (!InsideDirectory(dir)) return dos::kPathNotFound;
    return SimDosFiles::FindFirst(mask, attributes, rec);
  }

 private:
  bool Within(const std::string& hostPath) const {
    char real[PATH_MAX];
    if (::realpath(hostPath.c_str(), real) == nullptr) return false;
    std::string_view r(real);
    return r == root ||
           (r.size() > root.size() && r.substr(0, root.size()) == root && r[root.size()] == '/');
  }
  bool InsideDirectory(std::string_view dosDir) {
    HostName hn;
    if (ResolveName(dosDir, false, hn) != 0) return true;  // the real call fails the same way
    return hn.kind != NameKind::kFile || Within(hn.path);
  }
  // Devices (NUL, PRN, LPTn) are simulated or harmless; a file must lie in
  // root, a new one in a directory of root.
  bool Inside(std::string_view name, bool forCreate) {
    HostName hn;
    if (ResolveName(name, forCreate, hn) != 0) return true;
    if (hn.kind != NameKind::kFile) return true;
    if (Within(hn.path)) return true;
    if (!forCreate) return false;
    std::string parent = std::filesystem::path(hn.path).parent_path().string();
    if (parent.empty()) parent = ".";
    struct stat st;
    return ::lstat(hn.path.c_str(), &st) != 0 && Within(parent);
  }
};
