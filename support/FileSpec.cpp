// Checking the file specification of the command line and splitting it into
// the search mask for the directory search and the directory prefix put
// before every name found; and the plain test whether a file exists.
#include "support/FileSpec.h"

#include <string>

#include "platform/Platform.h"
#include "text/TextHelpers.h"

namespace {

// The current directory of drive (0 = current, 1 = A): letter, ":\" and the
// path DOS reports; only letter and ":\" when DOS reports an error. DOS never
// has more than 64 characters here, but a Linux working directory may be
// much deeper, and cutting it would name another file, so it is kept whole.
Str255 CurrentDirectoryOf(DosFileService& files, int drive) {
  int number = drive != 0 ? drive : files.CurrentDrive() + 1;
  Str255 dir;
  dir += static_cast<char>('A' + number - 1);
  dir += ":\\";
  std::string path;
  if (files.CurrentDirectory(drive, path) == dos::kOk) dir += path;
  return dir;
}

// Longer specifications are taken only when they end at a path end.
constexpr std::size_t kLongSpec = 77;

bool IsInvalidNameChar(unsigned char c) {
  switch (c) {
    case '"':
    case '+':
    case ',':
    case ';':
    case '<':
    case '=':
    case '>':
    case '[':
    case ']':
    case '|':
      return true;
    default:
      return c < 0x20;
  }
}

// Drive, path and name must be plainly separated: one drive colon at the
// start at most, no "/", no empty components.
bool HasBadSeparators(std::string_view s) {
  std::size_t colon = s.find(':');
  if (colon != std::string_view::npos && colon + 1 > 2) return true;
  return s.find('/') != std::string_view::npos || s.find("::") != std::string_view::npos ||
         s.find("\\\\") != std::string_view::npos;
}

// What is left of s after removing its last component: everything up to
// the last "\", or the bare drive. The cut stops at no dot: what is cut is
// part of a name, and a name may begin with dots (".profile"), which the
// dot-directory rule of IsPathEnd would take for "." or "..".
Str255 CutToPathEnd(Str255 s) {
  while (!s.empty() && s.back() != '\\' && !(s.size() == 2 && s.back() == ':'))
    s.truncate(s.size() - 1);
  return s;
}

}  // namespace

bool ResolveFileSpec(DosFileService& files, std::string_view spec, Str255& searchMask,
                     Str255& directoryPrefix) {
  Str255 s = UpperCase(TrimBlanks(spec));
  if (HasBadSeparators(s)) return false;

  if (IsPathEnd(s)) {  // a drive, a directory or the current place
    if (s.back() == '.') s += '\\';
    directoryPrefix = s;
    searchMask = Concat(s, "*.*");
    return true;
  }
  if (s.size() >= kLongSpec) return false;

  std::uint16_t attributes = 0;
  switch (QueryAttributes(files, s, attributes)) {
    case dos::kOk:
      if (attributes & dos::kAttrDirectory) {
        searchMask = Concat(s, "\\*.*");
        directoryPrefix = Concat(s, "\\");
      } else {
        searchMask = s;
        directoryPrefix = CutToPathEnd(s);
      }
      return true;
    case dos::kPathNotFound:  // wildcards, or a directory that is not there
      searchMask = s;
      directoryPrefix = CutToPathEnd(s);
      return ValidNameChars(s);
    default:
      return false;
  }
}

bool NamesSpecifiedFile(DosFileService& files, std::string_view name, std::string_view spec) {
  Str255 mask, prefix;
  if (!ResolveFileSpec(files, spec, mask, prefix)) return false;
  const Str255 s = UpperCase(TrimBlanks(spec));
  std::uint16_t attributes = 0;
  if (IsPathEnd(s) || QueryAttributes(files, s, attributes) != dos::kOk ||
      (attributes & dos::kAttrDirectory) != 0)
    return false;
  dos::FileIdentity specified, named;
  return files.NameIdentity(s, specified) == dos::kOk &&
         files.NameIdentity(name, named) == dos::kOk && specified == named;
}

bool FileExistsHere(DosFileService& files, std::string_view name) {
  if (name.empty()) return false;
  std::uint16_t attributes = 0;
  if (files.GetAttributes(name, attributes) != dos::kOk) return false;
  return (attributes & (dos::kAttrDirectory | dos::kAttrVolume)) == 0;
}

bool IsPathEnd(std::string_view text) {
  if (text.empty()) return true;
  std::size_t n = text.size();
  switch (text.back()) {
    case ':':
      return n == 2;
    case '\\':
      return true;
    case '.':
      return text == "." || text == ".." ||
             (n >= 3 && (text.ends_with("\\..") || text.ends_with(":.") || text.ends_with(":..")));
    default:
      return false;
  }
}

std::uint8_t QueryAttributes(DosFileService& files, std::string_view name,
                             std::uint16_t& attributes) {
  int error = files.GetAttributes(name, attributes);
  if (error != dos::kOk) attributes = 0;
  return static_cast<std::uint8_t>(error);
}

bool ValidNameChars(std::string_view text) {
  for (char c : text)
    if (IsInvalidNameChar(static_cast<unsigned char>(c))) return false;
  return true;
}

Str255 FullPathName(DosFileService& files, std::string_view path) {
  std::size_t colon = path.find(':');
  if (colon != std::string_view::npos) {
    if (colon + 1 < path.size() && path[colon + 1] == '\\') return Str255(path);
    // A drive without a root: the drive is named by the first character.
    std::uint8_t letter = UpCaseChar(static_cast<std::uint8_t>(path[0]));
    int drive = (letter >= 'A' && letter <= 'Z') ? letter - 'A' + 1 : 0;
    Str255 r = AddBackslash(CurrentDirectoryOf(files, drive));
    r += path.substr(colon + 1, 100);
    return r;
  }
  Str255 dir = CurrentDirectoryOf(files, 0);
  if (!path.empty() && path[0] == '\\') {
    dir.truncate(2);
    dir += path;
    return dir;
  }
  Str255 r = AddBackslash(dir);
  r += path;
  return r;
}
