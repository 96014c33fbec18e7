// Finding a byte pattern in a file from its end, writing a block where it
// was found, and the stamp rule applied when the file is closed.
#include "clone/CloneFile.h"

#include <algorithm>
#include <limits>

#include "support/HeapGuard.h"
#include "text/ShortString.h"
#include "text/TextHelpers.h"

std::unique_ptr<CloneFile> CloneFile::Open(const CloneFileServices& services, std::string_view name,
                                           std::uint8_t dateMode, std::uint16_t bufferSize) {
  std::unique_ptr<CloneFile> f(new CloneFile(services));
  f->dateMode_ = dateMode;
  f->bufferSize_ = bufferSize;
  f->markerPos_ = 0;
  f->lastError_ = 0;
  if (bufferSize < kMinBufferSize) return nullptr;
  if (!TryAllocate(services.heap, f->buffer_, bufferSize)) return nullptr;
  Str255 fileName(name);
  if (services.files.OpenFile(fileName, dos::kOpenReadWrite, f->file_) != dos::kOk) {
    ReleaseBlock(services.heap, f->buffer_, bufferSize);
    return nullptr;
  }
  f->isOpen_ = true;
  f->haveStamp_ = services.files.GetFileStamp(f->file_, f->fileStamp_) == dos::kOk;
  return f;
}

CloneFile::~CloneFile() {
  ReleaseBlock(services_.heap, buffer_, bufferSize_);
  if (isOpen_) services_.files.DiscardFile(file_);
}

void CloneFile::SetIoError(int dosError) {
  lastError_ = static_cast<std::uint16_t>(kIoErrorBase + dosError);
}

// The file is read backwards one chunk at a time; the first patternLength
// bytes of each chunk are carried behind the next one, so that a pattern
// lying across the boundary of two chunks is still found.
bool CloneFile::FindMarker(const void* pattern, std::uint16_t patternLength, std::int32_t fromEnd) {
  if (!isOpen_ || patternLength == 0 || patternLength >= bufferSize_) return false;
  auto* buf = static_cast<std::uint8_t*>(buffer_);

  auto readAt = [&](std::int64_t pos, std::uint16_t count, std::size_t& got) {
    got = 0;
    int err = services_.files.SeekFile(file_, pos);
    if (err == dos::kOk) err = services_.files.ReadFile(file_, buf, count, got);
    if (err != dos::kOk) SetIoError(err);
    return err == dos::kOk;
  };

  std::int64_t size = 0;
  if (int err = services_.files.FileSize(file_, size); err != dos::kOk) {
    SetIoError(err);
    return false;
  }
  const std::uint16_t step = static_cast<std::uint16_t>(bufferSize_ - patternLength);
  std::int64_t pos = std::max<std::int64_t>(0, size - fromEnd - bufferSize_);
  std::size_t got = 0;
  if (!readAt(pos, bufferSize_, got)) return false;
  std::uint16_t idx = SearchBytes(buf, static_cast<std::uint16_t>(got), pattern, patternLength);

  while (idx == kNotFound && pos > 0) {
    MoveBytes(buf, buf + step, patternLength);
    // The chunk at the start of the file is read only up to where the last
    // one began, so the carried bytes follow it directly: a pattern that
    // seems to run from an earlier byte into the carried ones is really
    // there, and no block is ever written where it is not.
    std::uint16_t want = step;
    if (pos < step) {
      want = static_cast<std::uint16_t>(pos);
      pos = 0;
    } else {
      pos -= step;
    }
    if (!readAt(pos, want, got)) return false;
    if (got < step) MoveBytes(buf + step, buf + got, patternLength);
    if (got > 0)
      idx =
          SearchBytes(buf, static_cast<std::uint16_t>(got + patternLength), pattern, patternLength);
  }
  if (idx == kNotFound) return false;
  if (pos + idx > std::numeric_limits<std::int32_t>::max()) return false;
  markerPos_ = static_cast<std::int32_t>(pos + idx);
  return true;
}

void CloneFile::StoreBlock(std::int32_t position, const void* data, std::uint16_t count) {
  int err = services_.files.SeekFile(file_, position);
  if (err == dos::kOk) {
    std::size_t written = 0;
    err = services_.files.WriteFile(file_, data, count, written);
    if (err == dos::kOk && written < count) err = kShortWrite;
    // The host may hold the bytes back; deliver them now, so that a full
    // disk shows here and not only when the file is closed.
    if (err == dos::kOk) err = services_.files.CommitFile(file_);
  }
  if (err == dos::kOk) {
    lastError_ = 0;
  } else {
    SetIoError(err);
    storeFailed_ = true;
  }
}

std::uint16_t CloneFile::TakeError() {
  std::uint16_t e = lastError_;
  lastError_ = 0;
  return e;
}

std::int32_t CloneFile::MarkerPosition() const {
  return lastError_ == 0 ? markerPos_ : 0;
}

void CloneFile::Close() {
  ReleaseBlock(services_.heap, buffer_, bufferSize_);
  if (!isOpen_) return;
  isOpen_ = false;
  if (storeFailed_) {
    // A block written only in part would leave a damaged file: keep the old.
    lastError_ = static_cast<std::uint16_t>(services_.files.DiscardFile(file_));
    return;
  }
  if (haveStamp_ && dateMode_ == kRestoreStamp) {
    services_.files.SetFileStamp(file_, fileStamp_);
  } else if (haveStamp_ && dateMode_ == kTodayKeepTime) {
    int year = 0, month = 0, day = 0;
    services_.clock.Today(year, month, day);
    year = std::clamp(year, 1980, 2107);
    std::uint32_t today = dos::PackStamp({year, month, day, 0, 0, 0}) & 0xFFFF0000u;
    services_.files.SetFileStamp(file_, today | (fileStamp_ & 0x0000FFFFu));
  }
  lastError_ = static_cast<std::uint16_t>(services_.files.CloseFile(file_));
}
