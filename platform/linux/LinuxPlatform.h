// The DOS, BIOS and keyboard services carried on Linux.
//
// Names: drive C: is the host root, its current directory the working
// directory; "\" and "/" both separate directories; each component matches
// the host entry spelled the same, else the first one (in byte order) equal
// to it ignoring ASCII case. NUL, PRN and LPT1..3 name devices everywhere.
// Handles 0..4 are DOS's standard handles (4 is PRN); files get 5 and up.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/Platform.h"

class CupsPrint;

class LinuxPlatform : public Platform {
 public:
  // Bytes a file handle holds back before it writes them out: large writes
  // cost the kernel less a byte, and the buffer still stays in the cache.
  static constexpr std::size_t kWriteBufferSize = 256 * 1024;

  LinuxPlatform();
  ~LinuxPlatform() override;

  // Takes the terminal for the keyboard (main calls it once at start).
  void Start();
  // Flushes the console, closes files, finishes a print-queue job and
  // restores the terminal.
  virtual void Shutdown();

  void ConsoleWrite(const char* data, std::size_t n) override;
  void ConsoleFlush() override;
  std::uint8_t ConsoleReadKeyEcho() override;
  bool ConsoleReadLine(std::string& line, int& ioError) override;

  bool KeyPressed() override;
  std::uint8_t ReadKey() override;
  void PushKey(std::uint8_t key) override;

  void DelayMs(unsigned ms) override;
  void Today(int& year, int& month, int& day) override;

  int CreateFile(std::string_view name, dos::Handle& handle) override;
  int CreateFixedFile(std::string_view name, dos::Handle& handle) override;
  int OpenFile(std::string_view name, int mode, dos::Handle& handle) override;
  int ReadFile(dos::Handle handle, void* buffer, std::size_t n, std::size_t& got) override;
  int WriteFile(dos::Handle handle, const void* data, std::size_t n, std::size_t& written) override;
  char* AppendSpace(dos::Handle handle, std::size_t n) override;
  int CommitFile(dos::Handle handle) override;
  int SeekFile(dos::Handle handle, std::int64_t position) override;
  int FileSize(dos::Handle handle, std::int64_t& size) override;
  int CloseFile(dos::Handle handle) override;
  int DiscardFile(dos::Handle handle) override;
  int DeleteFile(std::string_view name) override;
  int GetAttributes(std::string_view name, std::uint16_t& attributes) override;
  int GetFileStamp(dos::Handle handle, std::uint32_t& stamp) override;
  int SetFileStamp(dos::Handle handle, std::uint32_t stamp) override;
  int FindFirst(std::string_view mask, std::uint8_t attributes, dos::FindRecord& rec) override;
  int FindNext(dos::FindRecord& rec) override;
  int CurrentDrive() override;
  int CurrentDirectory(int drive, std::string& path) override;
  void DosVersion(std::uint8_t& major, std::uint8_t& minor) override;

  std::uint8_t PrinterStatus(std::uint8_t port) override;
  std::uint8_t PrinterWrite(std::uint8_t port, const char* data, std::size_t n,
                            std::size_t& taken) override;

  bool SpoolerInstalled() override;
  std::uint8_t SpoolerSubmit(std::string_view path) override;

  void* Allocate(std::size_t size) override;
  void Release(void* block) override;

  // The host devices of the printer ports LPT1..3 (tests point them elsewhere).
  void SetPortDevice(std::uint8_t port, std::string path);

  // Host path of a DOS name; false with the DOS error when it cannot be had.
  // forCreate: a missing last component is allowed (it keeps its spelling).
  enum class NameKind { kFile, kNul, kPrn, kPort };
  struct HostName {
    NameKind kind = NameKind::kFile;
    std::uint8_t port = 0;
    std::string path;
  };
  int ResolveName(std::string_view name, bool forCreate, HostName& out);

 protected:
  // Closes every file handle still open (delivering what is buffered).
  void CloseAllHandles();
  // The standard printer (PRN). Without a print system every write fails.
  virtual int PrnWrite(const char* data, std::size_t n, std::size_t& written);
  virtual void PrnFinish();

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
      if (size_ + n > capacity_) return nullptr;
      char* at = bytes_.get() + size_;
      size_ += n;
      return at;
    }
    void append(const char* p, std::size_t n) {
      if (n == 0) return;
      if (size_ + n > capacity_) reserve(std::max(size_ + n, 2 * capacity_));
      std::memcpy(bytes_.get() + size_, p, n);
      size_ += n;
    }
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
    std::uint8_t port = 0;
    PendingBytes pending;  // buffered writes not yet delivered
    // A read-write open works on a private copy beside the file (copyPath),
    // written back whole over target when the handle is closed.
    std::string target;
    std::string copyPath;
  };
  struct Search {
    std::vector<std::string> names;  // in byte order
    std::string directory;           // host directory
    std::size_t next = 0;
    bool active = false;
  };

  HostHandle* Lookup(dos::Handle handle);
  dos::Handle NewHandle(Kind kind, int fd, std::uint8_t port);
  int OpenDevice(const HostName& hn, bool creating, dos::Handle& handle);
  int Deliver(HostHandle& h);  // writes out h.pending as far as the host takes it
  int FillRecord(Search& search, dos::FindRecord& rec);
  int OpenPrivateCopy(const std::string& hostPath, dos::Handle& handle);
  int CommitPrivateCopy(HostHandle& h);  // at close: rename the copy over the target
  int PortFd(std::uint8_t port);
  CupsPrint& PrintSystem();  // reached at its first use
  void FillStdin();
  void SetUpKeyboard();
  void RestoreTerminal();

  // Console.
  bool stdoutIsTerminal_ = false;
  bool stdinIsTerminal_ = false;
  std::vector<char> consoleOut_;
  std::vector<char> stdinBuffer_;
  std::size_t stdinPos_ = 0;
  bool stdinEnded_ = false;
  int stdinError_ = 0;
  struct TypedKey {
    std::uint8_t code;
    bool echo;
  };
  std::deque<TypedKey> typedAhead_;  // bytes of a key read with the one before  // the DOS error
                                     // that ended standard input, if any

  // Keyboard: the controlling terminal, when the run owns its foreground.
  int ttyFd_ = -1;
  bool ttySaved_ = false;
  struct termios ttySavedState_ {};
  std::deque<std::uint8_t> keys_;
  long long nextPollNs_ = 0;
  long long lastClockNs_ = 0;
  unsigned pollsPerClock_ = 1;
  unsigned pollsToClock_ = 0;  // polls before the clock is read again
  // Anything that may take long (a delay, bytes handed to the host) has the
  // next poll read the clock.
  void TimeMayHavePassed() { pollsToClock_ = 0; }
  [[gnu::noinline]] bool PollTerminal();  // reads the clock and, when due, the terminal

  std::vector<HostHandle> handles_;
  std::vector<Search> searches_;

  std::array<std::string, 3> portDevices_{"/dev/lp0", "/dev/lp1", "/dev/lp2"};
  std::array<int, 3> portFds_{-1, -1, -1};

  // The print system behind PRN and the spooler.
  std::shared_ptr<CupsPrint> printSystem_;
};
