// The directory search: the directory is resolved and the matching names
// are read and sorted at the first call, once for the whole search; each
// answer opens the next one still there, in that directory. Per answer the
// host is asked an open and a status; the listing itself asks nothing per
// name.
#include "platform/linux/LinuxSearch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/linux/HostErrors.h"
#include "platform/linux/HostTime.h"

namespace {

constexpr int kNoMoreFiles = 18;

}  // namespace

LinuxSearch::~LinuxSearch() {
  for (Search& search : searches_) EndSearch(search);
}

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
  EndSearch(search);
  search.dosDirectory = dirPart;
  search.hostDirectory = dir;
  search.active = true;
  if (!pattern.empty()) {
    search.directory = ::opendir(dir.c_str());
    if (search.directory == nullptr) {
      int err = errno == EACCES ? dos::kAccessDenied : dos::kPathNotFound;
      EndSearch(search);
      return err;
    }
    const int at = ::dirfd(search.directory);
    while (dirent* e = ::readdir(search.directory)) {
      std::string_view entry(e->d_name);
      if (entry == "." || entry == ".." || !WildMatch(pattern, entry)) continue;
      // The listing tells a regular file without a question per name; a
      // link (to a regular file it counts) or an entry of unknown type is
      // looked at.
      struct stat es;
      if (e->d_type == DT_REG || ((e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) &&
                                  ::fstatat(at, e->d_name, &es, 0) == 0 && S_ISREG(es.st_mode)))
        search.names.emplace_back(entry);
    }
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

// The next name that is still a regular file, opened: a name gone since the
// search began, or no longer a regular file, is passed over. A file that is
// there but cannot be opened is still an answer; its open's error waits for
// the open of its name. Opened without waiting: were a FIFO put under the
// name meanwhile, the open would wait for a writer (for a regular file the
// flag changes nothing).
int LinuxSearch::FillRecord(Search& search, dos::FindRecord& rec) {
  DropFound(search);
  const int dir = search.directory != nullptr ? ::dirfd(search.directory) : -1;
  while (search.next < search.names.size()) {
    const std::string& name = search.names[search.next++];
    FoundFile found;
    struct stat& st = found.status;
    found.fd = ::openat(dir, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (found.fd >= 0) {
      if (::fstat(found.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(found.fd);
        continue;
      }
    } else {
      if (errno == ENOENT) continue;
      found.error = DosError(errno, HostUse::kReading);
      if (::fstatat(dir, name.c_str(), &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
    }
    rec.name = name;
    rec.size = static_cast<std::uint64_t>(st.st_size);
    rec.stamp = PackHostTime(st.st_mtime);
    rec.attr = dos::kAttrArchive;
    if ((st.st_mode & 0222) == 0) rec.attr |= dos::kAttrReadOnly;
    if (!name.empty() && name[0] == '.') rec.attr |= dos::kAttrHidden;
    search.found = found;
    search.holdsFound = true;
    return 0;
  }
  EndSearch(search);
  return kNoMoreFiles;
}

bool LinuxSearch::TakeFound(std::string_view name, FoundFile& found) {
  for (Search& search : searches_) {
    if (!search.holdsFound || search.next == 0) continue;
    const std::string& last = search.names[search.next - 1];
    if (name.size() != search.dosDirectory.size() + last.size() ||
        !name.starts_with(search.dosDirectory) || !name.ends_with(last))
      continue;
    found = search.found;
    search.found = FoundFile{};
    search.holdsFound = false;
    return true;
  }
  return false;
}

void LinuxSearch::DropFound(Search& search) {
  if (search.holdsFound && search.found.fd >= 0) ::close(search.found.fd);
  search.found = FoundFile{};
  search.holdsFound = false;
}

void LinuxSearch::EndSearch(Search& search) {
  DropFound(search);
  if (search.directory != nullptr) ::closedir(search.directory);
  search = Search{};
}

int OpenFoundOrNamed(LinuxSearch& search, LinuxFiles& files, std::string_view name, int mode,
                     dos::Handle& handle) {
  LinuxSearch::FoundFile found;
  if (mode != dos::kOpenRead || !search.TakeFound(name, found))
    return files.OpenFile(name, mode, handle);
  if (found.fd < 0) return found.error;
  handle = files.AdoptReadFile(found.fd, found.status);
  return 0;
}
