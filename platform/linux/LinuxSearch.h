// The DOS directory search on Linux: DOS wildcards over the whole host name,
// ignoring case; regular files only (links to them count); in byte order of
// the host names; each name returned as the host spells it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Platform.h"
#include "platform/linux/LinuxNames.h"

class LinuxSearch {
 public:
  explicit LinuxSearch(const LinuxNames& names) : names_(names) {}

  int FindFirst(std::string_view mask, dos::FindRecord& rec);
  int FindNext(dos::FindRecord& rec);

 private:
  struct Search {
    std::vector<std::string> names;  // in byte order
    std::string directory;           // host directory
    std::size_t next = 0;
    bool active = false;
  };
  int FillRecord(Search& search, dos::FindRecord& rec);

  const LinuxNames& names_;
  std::vector<Search> searches_;
};
