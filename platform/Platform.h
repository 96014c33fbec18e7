// The platform's services: every DOS, BIOS, keyboard, timer and print-system
// service the program uses, one narrow interface per service with its own
// error type. The program's own code never talks to the host directly: each
// stage is handed the services it uses. LinuxPlatform carries them on Linux;
// the test rig simulates each one on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace dos {

// DOS error codes as the file functions return them.
enum Error : int {
  kOk = 0,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kInsufficientMemory = 8,
  kInvalidDrive = 15,
  kWriteFault = 29,
  kReadFault = 30,
  kGeneralFailure = 31,
};

using Handle = int;
constexpr Handle kPrinterHandle = 4;  // the standard printer device, PRN

// Open modes of the DOS open function.
enum OpenMode : int { kOpenRead = 0, kOpenWrite = 1, kOpenReadWrite = 2 };

// File attribute bits.
constexpr std::uint16_t kAttrReadOnly = 0x01;
constexpr std::uint16_t kAttrHidden = 0x02;
constexpr std::uint16_t kAttrSystem = 0x04;
constexpr std::uint16_t kAttrVolume = 0x08;
constexpr std::uint16_t kAttrDirectory = 0x10;
constexpr std::uint16_t kAttrArchive = 0x20;

// BIOS printer status bits.
constexpr std::uint8_t kPrnTimeout = 0x01;
constexpr std::uint8_t kPrnIoError = 0x08;
constexpr std::uint8_t kPrnSelected = 0x10;
constexpr std::uint8_t kPrnOutOfPaper = 0x20;
constexpr std::uint8_t kPrnAcknowledge = 0x40;
constexpr std::uint8_t kPrnNotBusy = 0x80;

// Packed DOS date and time: date in the high 16 bits (bits 15-9 year - 1980,
// 8-5 month, 4-0 day), time in the low 16 bits (15-11 hour, 10-5 minute,
// 4-0 seconds / 2).
struct Stamp {
  int year, month, day, hour, minute, second;
};
inline std::uint32_t PackStamp(const Stamp& s) {
  std::uint32_t date = static_cast<std::uint32_t>(((s.year - 1980) << 9) | (s.month << 5) | s.day);
  std::uint32_t time =
      static_cast<std::uint32_t>((s.hour << 11) | (s.minute << 5) | (s.second / 2));
  return (date << 16) | time;
}
inline Stamp UnpackStamp(std::uint32_t packed) {
  std::uint32_t date = packed >> 16, time = packed & 0xFFFF;
  return Stamp{static_cast<int>((date >> 9) + 1980), static_cast<int>((date >> 5) & 0x0F),
               static_cast<int>(date & 0x1F),        static_cast<int>(time >> 11),
               static_cast<int>((time >> 5) & 0x3F), static_cast<int>((time & 0x1F) * 2)};
}

// The stamp as the C library's broken-down local time, daylight saving
// left for mktime to decide.
inline std::tm LocalTm(const Stamp& s) {
  std::tm tm{};
  tm.tm_year = s.year - 1900;
  tm.tm_mon = s.month - 1;
  tm.tm_mday = s.day;
  tm.tm_hour = s.hour;
  tm.tm_min = s.minute;
  tm.tm_sec = s.second;
  tm.tm_isdst = -1;
  return tm;
}

// The transfer area of a directory search: what FindFirst/FindNext return.
struct FindRecord {
  std::uint8_t attr = 0;
  std::uint32_t stamp = 0;  // packed date and time
  std::uint64_t size = 0;
  std::string name;   // as the host spells it
  int searchId = -1;  // the host's search state
};

// What tells one host file from another: every name and handle that leads
// to one file (in any spelling, through any link) has the same identity.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t node = 0;
  bool operator==(const FileIdentity&) const = default;
};

}  // namespace dos

// What an exact host path names (the vellumix command, the hints of
// Vellumix.exe): the kind of entry, and its identity, so that two paths can
// be told to be the same file.
struct HostPathInfo {
  enum Kind { kMissing, kFile, kDirectory, kOther };
  Kind kind = kMissing;
  dos::FileIdentity identity;
};

// The console (DOS 02h, 01h and line input) and standard error.
class ConsoleService {
 public:
  // Writes bytes to standard output unchanged. Errors are ignored.
  virtual void ConsoleWrite(const char* data, std::size_t n) = 0;
  // Makes buffered console output visible.
  virtual void ConsoleFlush() = 0;
  // One byte from standard input, echoed to standard output (one key without
  // Enter on a terminal). At the end of input: 0x0D, nothing echoed.
  virtual std::uint8_t ConsoleReadKeyEcho() = 0;
  // One line from standard input without its line end; false (and an empty
  // line) at the end of input. Returns a DOS error through ioError.
  virtual bool ConsoleReadLine(std::string& line, int& ioError) = 0;

  // Writes bytes to standard error unchanged: the hints of Vellumix.exe and
  // every message of the vellumix command. Errors are ignored.
  virtual void ErrorWrite(const char* data, std::size_t n) = 0;

 protected:
  ~ConsoleService() = default;
};

// The keyboard: key-pressed test, read key, push key back.
class KeyboardService {
 public:
  virtual bool KeyPressed() = 0;
  virtual std::uint8_t ReadKey() = 0;
  virtual void PushKey(std::uint8_t key) = 0;
  // The keyboard is a terminal in the foreground, where a key can be typed.
  virtual bool KeyboardIsTerminal() = 0;

 protected:
  ~KeyboardService() = default;
};

// The clock: delays and the date.
class ClockService {
 public:
  virtual void DelayMs(unsigned ms) = 0;
  virtual void Today(int& year, int& month, int& day) = 0;  // DOS 2Ah

 protected:
  ~ClockService() = default;
};

// Files by DOS names and handles; results are DOS error codes (dos::Error), 0 = done.
class DosFileService {
 public:
  virtual int CreateFile(std::string_view name, dos::Handle& handle) = 0;  // 3Ch
  // Creates a file whose name the program chose itself (the test file, the
  // spool file) in a directory others may write to: a symbolic link, a hard
  // link or anything but a regular file found under the name is refused
  // (access denied) rather than followed and truncated; a regular file of
  // the name is replaced, as CreateFile does. The file stays this run's own
  // until it is deleted or the run ends: another run that creates a file of
  // the same name meanwhile waits for that.
  virtual int CreateFixedFile(std::string_view name, dos::Handle& handle) = 0;
  virtual int OpenFile(std::string_view name, int mode, dos::Handle& handle) = 0;  // 3Dh
  virtual int ReadFile(dos::Handle handle, void* buffer, std::size_t n, std::size_t& got) = 0;
  // May buffer; a buffered write counts as written. A short count is a failure.
  virtual int WriteFile(dos::Handle handle, const void* data, std::size_t n,
                        std::size_t& written) = 0;
  // Delivers buffered writes of the handle.
  virtual int CommitFile(dos::Handle handle) = 0;
  // The handle writes into a pipe whose reader has gone: no wait mends a
  // write to it.
  virtual bool ReaderGone(dos::Handle handle) {
    (void)handle;
    return false;
  }
  virtual int SeekFile(dos::Handle handle, std::int64_t position) = 0;  // from the start
  virtual int FileSize(dos::Handle handle, std::int64_t& size) = 0;
  virtual int CloseFile(dos::Handle handle) = 0;
  // Closes the handle and drops what was changed through it: a file opened
  // for reading and writing stays as it was before the open, content and
  // stamp. Where a host cannot drop changes, this is CloseFile.
  virtual int DiscardFile(dos::Handle handle) { return CloseFile(handle); }
  virtual int DeleteFile(std::string_view name) = 0;
  virtual int GetAttributes(std::string_view name, std::uint16_t& attributes) = 0;  // 4300h
  virtual int GetFileStamp(dos::Handle handle, std::uint32_t& stamp) = 0;           // 5700h
  virtual int SetFileStamp(dos::Handle handle, std::uint32_t stamp) = 0;            // 5701h
  virtual int FindFirst(std::string_view mask, std::uint8_t attributes, dos::FindRecord& rec) = 0;
  virtual int FindNext(dos::FindRecord& rec) = 0;
  // The identity of the file an open handle or a name leads to, so that a
  // run can tell its own output among its inputs. An error where there is
  // no such file: a device of the program's own (NUL, PRN, a printer port),
  // a name that leads nowhere.
  virtual int HandleIdentity(dos::Handle handle, dos::FileIdentity& identity) = 0;
  virtual int NameIdentity(std::string_view name, dos::FileIdentity& identity) = 0;
  // 0 = A, 2 = C.
  virtual int CurrentDrive() = 0;
  // DOS 47h: the directory of drive (0 = current, 1 = A, ...) without drive
  // and leading "\", for example "HOME\ANN" (empty for the root).
  virtual int CurrentDirectory(int drive, std::string& path) = 0;
  virtual void DosVersion(std::uint8_t& major, std::uint8_t& minor) = 0;

 protected:
  ~DosFileService() = default;
};

// The optional fast path of buffered file writes: a line put straight into
// the handle's buffer. A service without one gives no room.
class BufferedWrites {
 public:
  // Room for n more bytes at the end of the handle's buffered writes, which
  // the caller fills at once; they then count as one write of n bytes that
  // has succeeded. Null where the handle does not buffer or the buffer is
  // full: the caller writes with WriteFile instead.
  virtual char* AppendSpace(dos::Handle handle, std::size_t n) {
    (void)handle;
    (void)n;
    return nullptr;
  }
  // Gives back the last n bytes of the room AppendSpace has just given,
  // unfilled: they no longer count as written. Nothing else may come between.
  virtual void ReturnSpace(dos::Handle handle, std::size_t n) {
    (void)handle;
    (void)n;
  }

 protected:
  ~BufferedWrites() = default;
};

// Exact host paths (the vellumix command); results are errno values, 0 = done.
class HostPathService {
 public:
  // A path is taken as it is: no drive, no DOS name rules, no device names.
  // Results are the host's error numbers (errno), 0 = done, so that a
  // message can say what the host says. The handles are file handles as
  // above.
  virtual HostPathInfo DescribeHostPath(std::string_view path) = 0;
  // Opens the file for reading; a directory is EISDIR.
  virtual int OpenHostFile(std::string_view path, dos::Handle& handle) = 0;
  // Creates the file, or empties the one there, for writing; a device is
  // opened as it is.
  virtual int CreateHostFile(std::string_view path, dos::Handle& handle) = 0;
  // Standard input for reading, standard output for writing, as handles of
  // their own (closing one leaves the stream open).
  virtual int OpenStandardInput(dos::Handle& handle) = 0;
  virtual int OpenStandardOutput(dos::Handle& handle) = 0;

 protected:
  ~HostPathService() = default;
};

// The BIOS printer ports (int 17h), port 0..2: status bytes; the device's open, errno.
class PrinterPortService {
 public:
  // The host device of the port becomes the path; the result is that of
  // opening it for writing once (errno, 0 = it can be opened).
  virtual int SetPortDevice(std::uint8_t port, std::string_view path) = 0;
  // True when the port's host device does not exist; device = its path.
  virtual bool PortDeviceMissing(std::uint8_t port, std::string& device) = 0;
  virtual std::uint8_t PrinterStatus(std::uint8_t port) = 0;
  // Prints a run of characters; taken = how many the printer accepted. When
  // taken < n, the result is the status of the character it refused.
  virtual std::uint8_t PrinterWrite(std::uint8_t port, const char* data, std::size_t n,
                                    std::size_t& taken) = 0;

 protected:
  ~PrinterPortService() = default;
};

// Whether the print system has the destination asked for.
enum class DestinationLookup : std::uint8_t {
  kFound,
  kNoServer,  // no print server answers, within a bounded wait
  kNotFound,  // the server answered and has no such destination (or no default)
};

// The print system's destination of PRN (the vellumix command).
class PrintQueueService {
 public:
  // PRN prints on the named destination (empty: the default one, as lp
  // chooses it), one raw job titled `title` that asks for `copies` copies;
  // the print system's messages name `program`.
  virtual DestinationLookup SelectPrintDestination(std::string_view name, std::string_view title,
                                                   std::string_view program,
                                                   std::uint32_t copies) = 0;
  // Ends the PRN job so that it prints: false when the print system did not
  // accept it (its reason is on standard error); true when no job was open.
  virtual bool FinishPrintJob() = 0;

 protected:
  ~PrintQueueService() = default;
};

// The print spooler (int 2Fh).
class SpoolerService {
 public:
  virtual bool SpoolerInstalled() = 0;
  virtual std::uint8_t SpoolerSubmit(std::string_view path) = 0;  // 0 = accepted

 protected:
  ~SpoolerService() = default;
};

// The heap.
class HeapService {
 public:
  virtual void* Allocate(std::size_t size) = 0;  // null when it cannot be met
  virtual void Release(void* block) = 0;

 protected:
  ~HeapService() = default;
};

// The whole host: every service, as one host carries them (LinuxPlatform,
// SimPlatform). Each stage is handed the services it uses.
class Platform : public ConsoleService,
                 public KeyboardService,
                 public ClockService,
                 public DosFileService,
                 public BufferedWrites,
                 public HostPathService,
                 public PrinterPortService,
                 public PrintQueueService,
                 public SpoolerService,
                 public HeapService {
 public:
  virtual ~Platform();
};
