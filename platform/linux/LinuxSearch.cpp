// The directory search: the matching names are read and sorted at the
// first call, and each later call returns the next one still there.
#include "platform/linux/LinuxSearch.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "platform/linux/HostTime.h"

namespace {

constexpr int kNoMoreFiles = 18;

}  // namespace

int LinuxSearch::FindFirst(std::string_view mask, dos::FindRecord& rec) {
  std::size_t cut = mask.find_last_of("\\/");
  if (cut == std::string_view::npos && mask.size() >= 2 && mask[1] == ':') cut = 1;
  std::string_view dirPart =
      cut == std::string_view::npos ? std::string_view() : mask.substr(0, cut + 1);
  std::string_view pattern = cut == std::string_view::npos ? mask : mask.substr(cut + 1);

  std::string dir = ".";
  if (!dirPart.empty()) {
    LinuxNames::HostName hn;
    int err = names_.ResolveName(dirPart, false, hn);
    if (err != 0) return err == dos::kFileNotFound ? dos::kPathNotFound : err;
    if (hn.kind != LinuxNames::NameKind::kFile) return kNoMoreFiles;
    dir = hn.path;
  }
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return dos::kPathNotFound;

  std::size_t id = 0;
  while (id < searches_.size() && searches_[id].active) ++id;
  if (id == searches_.size()) searches_.emplace_back();
  Search& search = searches_[id];
  search = Search{};
  search.directory = dir;
  search.active = true;
  if (!pattern.empty()) {
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) {
      search.active = false;
      return errno == EACCES ? dos::kAccessDenied : dos::kPathNotFound;
    }
    while (dirent* e = ::readdir(d)) {
      std::string_view entry(e->d_name);
      if (entry == "." || entry == ".." || !WildMatch(pattern, entry)) continue;
      struct stat es;  // follows links: a link to a regular file counts
      if (::stat(JoinPath(dir, entry).c_str(), &es) == 0 && S_ISREG(es.st_mode))
        search.names.emplace_back(entry);
    }
    ::closedir(d);
  }
  std::sort(search.names.begin(), search.names.end());
  rec.searchId = static_cast<int>(id);
  return FillRecord(search, rec);
}

int LinuxSearch::FindNext(dos::FindRecord& rec) {
  if (rec.searchId < 0 || static_cast<std::size_t>(rec.searchId) >= searches_.size() ||
      !searches_[static_cast<std::size_t>(rec.searchId)].active)
    return kNoMoreFiles;
  return FillRecord(searches_[static_cast<std::size_t>(rec.searchId)], rec);
}

int LinuxSearch::FillRecord(Search& search, dos::FindRecord& rec) {
  while (search.next < search.names.size()) {
    const std::string& name = search.names[search.next++];
    struct stat st;
    if (::stat(JoinPath(search.directory, name).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
      continue;  // gone since the search began
    rec.name = name;
    rec.size = static_cast<std::uint64_t>(st.st_size);
    rec.stamp = PackHostTime(st.st_mtime);
    rec.attr = dos::kAttrArchive;
    if ((st.st_mode & 0222) == 0) rec.attr |= dos::kAttrReadOnly;
    if (!name.empty() && name[0] == '.') rec.attr |= dos::kAttrHidden;
    return 0;
  }
  search = Search{};
  return kNoMoreFiles;
}
