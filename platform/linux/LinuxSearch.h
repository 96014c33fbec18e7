// The DOS directory search on Linux: DOS wildcards over the whole host name,
// ignoring case; regular files only (links to them count); in byte order of
// the host names; each name returned as the host spells it. The file each
// answer names is opened by the search itself, in the directory it
// resolved (its status fills the answer), and handed to the open of that
// name that follows.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Platform.h"
#include "platform/linux/LinuxFiles.h"
#include "platform/linux/LinuxNames.h"

class LinuxSearch {
 public:
  explicit LinuxSearch(const LinuxNames& names) : names_(names) {}
  ~LinuxSearch();
  LinuxSearch(const LinuxSearch&) = delete;
  LinuxSearch& operator=(const LinuxSearch&) = delete;

  int FindFirst(std::string_view mask, dos::FindRecord& rec);
  int FindNext(dos::FindRecord& rec);

  // The file that a search's last answer names, when name is that answer
  // behind the directory of the mask, exactly as FindFirst was given it:
  // open for reading with its status, or the DOS error its open met. It
  // passes to the caller, once.
  struct FoundFile {
    int fd = -1;
    struct stat status = {};
    int error = 0;
  };
  bool TakeFound(std::string_view name, FoundFile& found);

 private:
  struct Search {
    std::vector<std::string> names;  // in byte order
    std::string dosDirectory;        // the directory part of the mask, as given
    std::string hostDirectory;       // the host directory it names
    DIR* directory = nullptr;        // the host directory, open for the search's life
    std::size_t next = 0;
    bool active = false;
    bool holdsFound = false;  // found is the file of the last answer, not yet taken
    FoundFile found;
  };
  int FillRecord(Search& search, dos::FindRecord& rec);
  static void DropFound(Search& search);
  static void EndSearch(Search& search);

  const LinuxNames& names_;
  std::deque<Search> searches_;  // a search stays where it is while it runs
};

// Opens a file for reading or writing by its DOS name; a name that a search
// has just found is the file the search opened, as the host spells it: never
// taken for a pattern or a device name again, nor looked up once more.
int OpenFoundOrNamed(LinuxSearch& search, LinuxFiles& files, std::string_view name, int mode,
                     dos::Handle& handle);
