// DOS handles and files on Linux: create, open, read, buffered writes,
// seek, size, close, delete, attributes and stamps. Handles 0..4 are DOS's
// standard handles (4 is PRN); files get 5 and up. A read-write open works
// on a private copy (PrivateCopy.h). A FIFO created as output is opened for
// writing only: the run waits for its reader, and a reader that leaves is a
// failed write.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Platform.h"
#include "platform/linux/LinuxNames.h"

// What the file service needs from the host around it.
class FileHost {
 public:
  // A write to the standard printer (PRN): a DOS error, written = what it took.
  virtual int PrnWrite(const char* data, std::size_t n, std::size_t& written) = 0;
  // Bytes are about to be handed to the host, which may take long.
  virtual void TimeMayHavePassed() = 0;
  // During a wait outside the line loop (an output FIFO that has no reader
  // yet): the user typed Esc to give up.
  virtual bool EscTyped() = 0;

 protected:
  ~FileHost() = default;
};

class LinuxFiles {
 public:
  // Bytes a file handle holds back before it writes them out: large writes
  // cost the kernel less a byte, and the buffer still stays in the cache.
  static constexpr std::size_t kWriteBufferSize = 256 * 1024;

  LinuxFiles(const LinuxNames& names, FileHost& host);
  ~LinuxFiles();
  LinuxFiles(const LinuxFiles&) = delete;
  LinuxFiles& operator=(const LinuxFiles&) = delete;

  int CreateFile(std::string_view name, dos::Handle& handle);
  int CreateFixedFile(std::string_view name, dos::Handle& handle);
  int OpenFile(std::string_view name, int mode, dos::Handle& handle);
  int ReadFile(dos::Handle handle, void* buffer, std::size_t n, std::size_t& got);
  int WriteFile(dos::Handle handle, const void* data, std::size_t n, std::size_t& written);
  // Room behind the buffered bytes; what WriteFile does with a text that
  // fits, without the copy in between.
  char* AppendSpace(dos::Handle handle, std::size_t n) {
    HostHandle* h = Lookup(handle);
    if (h == nullptr || h->kind != Kind::kFile || h->pending.size() + n > kWriteBufferSize)
      return nullptr;
    return h->pending.extend(n);
  }
  void ReturnSpace(dos::Handle handle, std::size_t n) {
    HostHandle* h = Lookup(handle);
    if (h != nullptr && h->kind == Kind::kFile) h->pending.drop_back(n);
  }
  int CommitFile(dos::Handle handle);
  // The handle's pipe (or socket) has no reader any more.
  bool ReaderGone(dos::Handle handle);
  int SeekFile(dos::Handle handle, std::int64_t position);
  int FileSize(dos::Handle handle, std::int64_t& size);
  int CloseFile(dos::Handle handle);
  int DiscardFile(dos::Handle handle);
  int DeleteFile(std::string_view name);
  int GetAttributes(std::string_view name, std::uint16_t& attributes);
  int GetFileStamp(dos::Handle handle, std::uint32_t& stamp);
  int SetFileStamp(dos::Handle handle, std::uint32_t stamp);
  // Device and inode; a handle keeps its file's for its whole life.
  int HandleIdentity(dos::Handle handle, dos::FileIdentity& identity);
  int NameIdentity(std::string_view name, dos::FileIdentity& identity);
  // A handle for a file just opened for reading, at its start, of the
  // status given (its fstat): its identity and stamp are that status's, and
  // a read that stops short at its size is its end, so that a small file
  // costs one read and no further question to the host.
  dos::Handle AdoptReadFile(int fd, const struct stat& status);

  // Closes every file handle still open (delivering what is buffered).
  void CloseAll();

  // A file handle for a host descriptor opened elsewhere (an exact host
  // path, a standard stream); the handle owns the descriptor.
  dos::Handle AdoptHostFile(int fd) { return NewHandle(Kind::kFile, fd); }

 private:
  enum class Kind { kFree, kFile, kNul, kPrn, kPort };
  // Bytes written and not yet delivered. Each write is one plain copy into
  // storage that is set aside once and only grows.
  class PendingBytes {
   public:
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const char* data() const { return bytes_.get(); }
    void clear() { size_ = 0; }
    void reserve(std::size_t n) {
      if (n <= capacity_) return;
      std::unique_ptr<char[]> grown(new char[n]);
      if (size_ > 0) std::memcpy(grown.get(), bytes_.get(), size_);
      bytes_ = std::move(grown);
      capacity_ = n;
    }
    // n more bytes at the end, within the storage already set aside.
    char* extend(std::size_t n) {
      if (size_ + n > capacity_) [[unlikely]] {
        if (capacity_ != 0) return nullptr;
        reserve(kWriteBufferSize);  // set aside at the first write, not for a file only read
        if (size_ + n > capacity_) return nullptr;
      }
      char* at = bytes_.get() + size_;
      size_ += n;
      return at;
    }
    void append(const char* p, std::size_t n) {
      if (n == 0) return;
      if (size_ + n > capacity_) reserve(std::max({size_ + n, 2 * capacity_, kWriteBufferSize}));
      std::memcpy(bytes_.get() + size_, p, n);
      size_ += n;
    }
    void drop_back(std::size_t n) { size_ -= std::min(n, size_); }
    void drop_front(std::size_t n) {
      if (n == 0) return;
      std::memmove(bytes_.get(), bytes_.get() + n, size_ - n);
      size_ -= n;
    }

   private:
    std::unique_ptr<char[]> bytes_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
  };
  struct HostHandle {
    Kind kind = Kind::kFree;
    int fd = -1;
    PendingBytes pending;  // buffered writes not yet delivered
    // A read-write open works on a private copy (copyPath), written back
    // whole over target when the handle is closed.
    std::string target;
    std::string copyPath;
    // The file's identity, once asked (it cannot change while the handle is open).
    dos::FileIdentity identity;
    bool identityKnown = false;
    // A file opened for reading only: its stamp as it was opened, its size
    // then, and where the reading is; atEnd once a read stopped short at
    // that size (the next read would give nothing).
    bool readOnly = false;
    std::int64_t mtime = 0;
    std::int64_t openSize = 0;
    std::int64_t readPos = 0;
    bool atEnd = false;
  };

  HostHandle* Lookup(dos::Handle handle) {
    if (handle < 0 || static_cast<std::size_t>(handle) >= handles_.size()) return nullptr;
    HostHandle& h = handles_[static_cast<std::size_t>(handle)];
    return h.kind == Kind::kFree ? nullptr : &h;
  }
  dos::Handle NewHandle(Kind kind, int fd);
  int OpenDevice(const LinuxNames::HostName& hn, bool creating, dos::Handle& handle);
  int OpenFifo(const std::string& path, dos::Handle& handle);
  int Deliver(HostHandle& h);  // writes out h.pending as far as the host takes it
  int OpenFixedFile(const std::string& path, dos::Handle& handle);
  int WaitForFixedName(int fd, const std::string& path);
  void ReleaseFixedName(const dos::FileIdentity& identity);

  const LinuxNames& names_;
  FileHost& host_;
  std::vector<HostHandle> handles_;
  // The files of the program's own names this run holds, each under the
  // lock of a descriptor of its own.
  struct FixedName {
    dos::FileIdentity identity;
    int lockFd;
  };
  std::vector<FixedName> fixedNames_;
};
