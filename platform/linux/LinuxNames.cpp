// DOS names onto host paths: drives, separators, case, devices and the
// working directory.
#include "platform/linux/LinuxNames.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/Platform.h"
#include "platform/linux/HostErrors.h"
#include "text/TextHelpers.h"

namespace {

// Names are compared as the program upper-cases them: ASCII letters, and
// the national letters of code page 437, so that a specification the program
// has upper-cased still finds a host name holding such bytes.
unsigned char Fold(char c) {
  return UpCaseChar(static_cast<unsigned char>(c));
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

// NUL, PRN, LPT1..3 (any case, with or without an extension) name devices.
bool DeviceName(std::string_view component, LinuxNames::NameKind& kind, std::uint8_t& port) {
  std::string_view base = component.substr(0, component.find('.'));
  if (EqualsIgnoreCase(base, "NUL")) {
    kind = LinuxNames::NameKind::kNul;
    return true;
  }
  if (EqualsIgnoreCase(base, "PRN")) {
    kind = LinuxNames::NameKind::kPrn;
    return true;
  }
  if (base.size() == 4 && EqualsIgnoreCase(base.substr(0, 3), "LPT") && base[3] >= '1' &&
      base[3] <= '3') {
    kind = LinuxNames::NameKind::kPort;
    port = static_cast<std::uint8_t>(base[3] - '1');
    return true;
  }
  return false;
}

// The entry of dir equal to name ignoring ASCII case, first in byte order;
// wantDirectory keeps only directories. 0, 2 (none) or 5 (unreadable).
int MatchEntry(const std::string& dir, std::string_view name, bool wantDirectory,
               std::string& found) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return errno == EACCES ? dos::kAccessDenied : dos::kFileNotFound;
  bool any = false;
  while (dirent* e = ::readdir(d)) {
    std::string_view entry(e->d_name);
    if (entry == "." || entry == ".." || !EqualsIgnoreCase(entry, name)) continue;
    if (wantDirectory) {
      struct stat st;
      if (::stat(JoinPath(dir, entry).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    }
    if (!any || entry < std::string_view(found)) found.assign(entry);
    any = true;
  }
  ::closedir(d);
  return any ? 0 : dos::kFileNotFound;
}

}  // namespace

bool HasWildcard(std::string_view s) {
  return s.find_first_of("*?") != std::string_view::npos;
}

bool WildMatch(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*") return true;
  std::size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  // A "*" of the pattern is a wildcard before it is a character: a host
  // name may hold "*" and "?", which are ordinary characters there.
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || Fold(pattern[p]) == Fold(name[n]))) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::string JoinPath(const std::string& dir, std::string_view name) {
  std::string r = dir;
  if (r.empty() || r.back() != '/') r += '/';
  r.append(name);
  return r;
}

int LinuxNames::ResolveName(std::string_view name, bool forCreate, HostName& out) const {
  out = HostName{};
  std::string path = ".";
  if (name.size() >= 2 && name[1] == ':') {
    if (name[0] != 'C' && name[0] != 'c') return dos::kInvalidDrive;
    name.remove_prefix(2);
  }
  if (!name.empty() && (name[0] == '\\' || name[0] == '/')) path = "/";

  // Components, "\" and "/" alike; empty ones are skipped.
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '\\' || name[i] == '/') {
      if (i > start) parts.push_back(name.substr(start, i - start));
      start = i + 1;
    }
  }
  if (parts.empty()) {
    out.path = path;
    return 0;
  }
  if (DeviceName(parts.back(), out.kind, out.port)) return 0;

  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::string_view part = parts[i];
    bool last = i + 1 == parts.size();
    if (HasWildcard(part)) return dos::kPathNotFound;
    if (part == "." || part == "..") {
      path = JoinPath(path, part);
      continue;
    }
    std::string exact = JoinPath(path, part);
    struct stat st;
    if (::stat(exact.c_str(), &st) == 0 && (last || S_ISDIR(st.st_mode))) {
      path = exact;
      continue;
    }
    if (errno == EACCES) return dos::kAccessDenied;
    std::string found;
    int err = MatchEntry(path, part, !last, found);
    if (err == dos::kAccessDenied) return err;
    if (err != 0) {
      if (!last) return dos::kPathNotFound;
      if (!forCreate) return dos::kFileNotFound;
      path = exact;  // a new file keeps the spelling it was given
      continue;
    }
    path = JoinPath(path, found);
  }
  out.path = path;
  return 0;
}

void LinuxNames::SetPortDevice(std::uint8_t port, std::string path) {
  if (port > 2) return;
  portDevices_[port] = std::move(path);
}

int LinuxNames::CurrentDirectory(int drive, std::string& path) const {
  path.clear();
  if (drive != 0 && drive != 3) return dos::kInvalidDrive;
  char buf[4096];
  if (::getcwd(buf, sizeof buf) == nullptr) return DosError(errno, HostUse::kReading);
  for (const char* p = buf + 1; *p != '\0'; ++p) path += (*p == '/') ? '\\' : *p;
  return 0;
}
