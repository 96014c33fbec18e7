// The small file object that patches a block into a file: it finds a byte
// pattern by searching backwards from the end, writes a block at the place
// found, and on closing sets the file's date and time stamp by a chosen rule.
// It knows nothing of settings; the customization dialog gives it the
// program file, the clone area's marker and the clone area itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/Platform.h"

// What a clone file works with: the program file, today's date, its buffer.
struct CloneFileServices {
  DosFileService& files;
  ClockService& clock;
  HeapService& heap;
};

class CloneFile {
 public:
  static constexpr std::uint16_t kDefaultBufferSize = 4096;
  static constexpr std::uint16_t kMinBufferSize = 512;
  // Added to the DOS error of a failed seek, read or write.
  static constexpr std::uint16_t kIoErrorBase = 10000;
  // A write that stored fewer bytes than asked.
  static constexpr std::uint16_t kShortWrite = 101;

  // What Close does with the file's stamp.
  enum DateMode : std::uint8_t {
    kRestoreStamp = 0,   // the stamp read at Open
    kTodayKeepTime = 1,  // today's date with the time of day read at Open
    kLeaveStamp = 2,     // (and any other value) set nothing
  };

  // Opens the named file for reading and writing with a search buffer of
  // bufferSize bytes; no object when the buffer is below 512 bytes or cannot
  // be had, or the file cannot be opened.
  // The file, its stamp's date and the buffer come from the services given.
  static std::unique_ptr<CloneFile> Open(const CloneFileServices& services, std::string_view name,
                                         std::uint8_t dateMode,
                                         std::uint16_t bufferSize = kDefaultBufferSize);

  // Searches backwards for the pattern (shorter than the buffer), leaving out
  // the last fromEnd bytes of the file; true when found, then MarkerPosition
  // is the file offset of its first byte.
  bool FindMarker(const void* pattern, std::uint16_t patternLength, std::int32_t fromEnd);
  // Writes count bytes at position; the outcome is left for TakeError.
  void StoreBlock(std::int32_t position, const void* data, std::uint16_t count);
  // The last failure code (0 when none), which is then cleared.
  std::uint16_t TakeError();
  // Where the pattern was found, or 0 while a failure is waiting.
  std::int32_t MarkerPosition() const;

  // Releases the buffer, sets the stamp by the date mode and closes the
  // file; afterwards the close's DOS error (0 when done) is waiting for
  // TakeError. After a failed StoreBlock the file is closed with its
  // changes dropped instead, so that it stays as it was.
  void Close();
  // An object destroyed without Close drops its changes: the file keeps its
  // content and stamp.
  virtual ~CloneFile();

  CloneFile(const CloneFile&) = delete;
  CloneFile& operator=(const CloneFile&) = delete;

 private:
  explicit CloneFile(const CloneFileServices& services) : services_(services) {}
  void SetIoError(int dosError);

  CloneFileServices services_;
  dos::Handle file_ = -1;
  bool isOpen_ = false;
  std::uint32_t fileStamp_ = 0;
  bool haveStamp_ = false;
  std::int32_t markerPos_ = 0;
  std::uint16_t bufferSize_ = kDefaultBufferSize;
  std::uint8_t dateMode_ = kTodayKeepTime;
  std::uint16_t lastError_ = 0;
  bool storeFailed_ = false;  // a StoreBlock failed: Close drops the changes
  void* buffer_ = nullptr;    // bufferSize_ bytes from the heap
};
