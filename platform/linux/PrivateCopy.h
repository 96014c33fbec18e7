// Read-write opens on a private copy. Linux does not let a running program
// open its own file for writing, and a write that fails half-way must never
// leave a damaged file behind: the file is copied to a new file beside it,
// the handle works on the copy, and closing renames the copy over the
// original in one step. Until that rename the original is untouched, so a
// failure at any point (or a discard) leaves it byte for byte and stamp for
// stamp as it was.
#pragma once

#include <string>

struct PrivateCopy {
  int fd = -1;           // open for reading and writing, at its start
  std::string target;    // the file it stands for (a link followed)
  std::string copyPath;  // the copy beside it
};

// Copies the file at hostPath; 0 and the open copy, or the DOS error.
int OpenPrivateCopy(const std::string& hostPath, PrivateCopy& copy);
// After the copy's last bytes went out and its descriptor was closed: makes
// the copy durable, then puts it in place of the target. 0, or the DOS error
// (the copy is then gone and the target as it was).
int CommitPrivateCopy(const std::string& copyPath, const std::string& target);
