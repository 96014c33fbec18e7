// Host error numbers as DOS error codes: one row per error number, one
// column per use.
#include "platform/linux/HostErrors.h"

#include <cerrno>

#include "platform/Platform.h"

namespace {

// The three codes are plain ints filled by position, so reordering these fields, or the values in
// a row, still compiles and silently swaps the results.
struct ErrorRow {
  int hostError;
  int reading, writing, replacing;
};

// The search stops at the first match, so a second row for the same number would have no effect;
// the order of the rows is otherwise free.
constexpr ErrorRow kErrorRows[] = {
    {ENOENT, dos::kFileNotFound, dos::kFileNotFound, dos::kFileNotFound},
    {ENOTDIR, dos::kPathNotFound, dos::kPathNotFound, dos::kWriteFault},
    {ENAMETOOLONG, dos::kPathNotFound, dos::kPathNotFound, dos::kWriteFault},
    {ELOOP, dos::kPathNotFound, dos::kPathNotFound, dos::kWriteFault},
    {EMFILE, dos::kTooManyOpenFiles, dos::kTooManyOpenFiles, dos::kTooManyOpenFiles},
    {ENFILE, dos::kTooManyOpenFiles, dos::kTooManyOpenFiles, dos::kTooManyOpenFiles},
    {EACCES, dos::kAccessDenied, dos::kAccessDenied, dos::kAccessDenied},
    {EPERM, dos::kAccessDenied, dos::kAccessDenied, dos::kAccessDenied},
    {EROFS, dos::kAccessDenied, dos::kAccessDenied, dos::kAccessDenied},
    {ETXTBSY, dos::kAccessDenied, dos::kAccessDenied, dos::kAccessDenied},
    {EISDIR, dos::kAccessDenied, dos::kAccessDenied, dos::kWriteFault},
    {EEXIST, dos::kAccessDenied, dos::kAccessDenied, dos::kWriteFault},
    {EBADF, dos::kInvalidHandle, dos::kInvalidHandle, dos::kWriteFault},
    {ENOMEM, dos::kInsufficientMemory, dos::kInsufficientMemory, dos::kInsufficientMemory},
    // A full disk, a quota or a file size limit.
    {ENOSPC, dos::kWriteFault, dos::kWriteFault, dos::kWriteFault},
    {EDQUOT, dos::kWriteFault, dos::kWriteFault, dos::kWriteFault},
    {EFBIG, dos::kWriteFault, dos::kWriteFault, dos::kWriteFault},
    {EIO, dos::kReadFault, dos::kWriteFault, dos::kWriteFault},
    // The reader of a pipe or FIFO has gone.
    {EPIPE, dos::kGeneralFailure, dos::kWriteFault, dos::kWriteFault},
};

// Any other error.
constexpr ErrorRow kOtherError = {0, dos::kGeneralFailure, dos::kGeneralFailure, dos::kWriteFault};

}  // namespace

// Zero has no row either, so it comes back as a failure code and not as success: call this only
// once an operation has failed. EIO gives kReadFault for kReading but kWriteFault for the other
// two uses.
int DosError(int hostError, HostUse use) {
  // Stays in place when no row matches, so row is never null below.
  const ErrorRow* row = &kOtherError;
  for (const ErrorRow& r : kErrorRows) {
    if (r.hostError == hostError) {
      row = &r;
      break;
    }
  }
  switch (use) {
    case HostUse::kReading:
      return row->reading;
    case HostUse::kWriting:
      return row->writing;
    case HostUse::kReplacing:
      // Leaves the switch for the return after it, which also gives the function a result on every
      // path.
      break;
  }
  return row->replacing;
}
