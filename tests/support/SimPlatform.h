// A simulated platform for tests: files are the real file system (through
// the Linux name, file and search services), everything else is scripted
// and captured in memory so that every printer retry, question and key can
// be driven in milliseconds.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/linux/LinuxFiles.h"
#include "platform/linux/LinuxNames.h"
#include "platform/linux/LinuxSearch.h"

class SimPlatform : public Platform, protected FileHost {
 public:
  SimPlatform() = default;
  ~SimPlatform() override;

  // Console: everything written, and the bytes standard input will give.
  std::string consoleOut;
  std::string consoleIn;
  // Standard error: everything written, and how many delays had passed
  // when the first of it was written.
  std::string errorOut;
  std::size_t delaysBeforeError = 0;
  // The keyboard counts as a terminal in the foreground.
  bool keyboardIsTerminal = false;

  // Standard input and output as handles (the vellumix command): the bytes
  // a handle of standard input reads, and what was written to standard
  // output through one.
  std::string standardInput;
  std::string StandardOutputBytes() const;

  // Keyboard: keys that become waiting after the given number of
  // KeyPressed polls from now.
  void QueueKey(std::uint8_t key, unsigned afterPolls = 0);
  unsigned keyPolls = 0;

  // Virtual clock: DelayMs advances it at once and records each delay.
  std::uint64_t nowMs = 0;
  std::vector<unsigned> delays;
  int todayYear = 2026, todayMonth = 12, todayDay = 22;

  // Printer ports: each status query and each character print takes the next
  // status of its script; an empty script answers readyStatus.
  std::array<std::deque<std::uint8_t>, 3> statusScript;
  std::array<std::deque<std::uint8_t>, 3> printScript;
  std::array<std::string, 3> portBytes;
  std::array<unsigned, 3> statusQueries{};
  std::uint8_t readyStatus = 0x90;

  // PRN (handle 4): each write delivers the next count of its script (-1 is
  // an error); an empty script takes the whole write.
  std::string prnBytes;
  std::deque<long> prnWriteScript;
  unsigned prnWrites = 0;

  // Writes to files: each write delivers the next count of this script
  // (-1 is an error); an empty script writes through to the file.
  std::deque<long> fileWriteScript;

  // The destination of PRN as the vellumix command chose it, and the print
  // system's answers.
  bool printDestinationSelected = false;
  std::string printDestination;
  std::string printTitle;
  bool printDestinationFound = true;
  bool printServerAnswers = true;
  // Every handle writes into a pipe whose reader has gone.
  bool readerGone = false;
  std::uint32_t printCopies = 0;
  bool printJobAccepted = true;
  unsigned printJobsFinished = 0;

  // SetPortDevice gives LPT1..3 the host devices they open by name; what
  // it answers, and the ports whose device counts as missing.
  int portDeviceError = 0;
  std::array<bool, 3> portDeviceMissing{};

  // Spooler.
  bool spoolerInstalled = false;
  std::uint8_t spoolerResult = 0;
  std::vector<std::string> submitted;

  // Reading files: bytes that reads may still return before every further
  // read fails with a read fault (-1: no fault).
  long readFaultAfterBytes = -1;
  // Called at every KeyPressed poll with the poll count: lets a test change
  // the world in the middle of a run.
  std::function<void(unsigned)> onPoll;

  // Heap: allocations left before they fail (-1: no limit).
  long allocationsLeft = -1;

  // Names as the real host resolves them (tests and the fuzz targets look at paths).
  using HostName = LinuxNames::HostName;
  using NameKind = LinuxNames::NameKind;
  int ResolveName(std::string_view name, bool forCreate, HostName& out) const {
    return names_.ResolveName(name, forCreate, out);
  }
  const LinuxNames& names() const { return names_; }

  // Closes every file still open, as the end of a run does.
  void Shutdown() { files_.CloseAll(); }

  void ConsoleWrite(const char* data, std::size_t n) override;
  void ConsoleFlush() override {}
  void ErrorWrite(const char* data, std::size_t n) override {
    if (errorOut.empty()) delaysBeforeError = delays.size();
    errorOut.append(data, n);
  }
  bool KeyboardIsTerminal() override { return keyboardIsTerminal; }
  std::uint8_t ConsoleReadKeyEcho() override;
  bool ConsoleReadLine(std::string& line, int& ioError) override;
  bool KeyPressed() override;
  std::uint8_t ReadKey() override;
  void PushKey(std::uint8_t key) override;
  void DelayMs(unsigned ms) override;
  void Today(int& year, int& month, int& day) override;

  // Files: the real ones, with the faults scripted above.
  int CreateFile(std::string_view name, dos::Handle& handle) override {
    return files_.CreateFile(name, handle);
  }
  int CreateFixedFile(std::string_view name, dos::Handle& handle) override {
    return files_.CreateFixedFile(name, handle);
  }
  int OpenFile(std::string_view name, int mode, dos::Handle& handle) override {
    return OpenFoundOrNamed(search_, files_, name, mode, handle);
  }
  int ReadFile(dos::Handle handle, void* buffer, std::size_t n, std::size_t& got) override;
  int WriteFile(dos::Handle handle, const void* data, std::size_t n, std::size_t& written) override;
  // A write script sees every write: nothing goes around it.
  char* AppendSpace(dos::Handle handle, std::size_t n) override {
    return fileWriteScript.empty() ? files_.AppendSpace(handle, n) : nullptr;
  }
  void ReturnSpace(dos::Handle handle, std::size_t n) override { files_.ReturnSpace(handle, n); }
  int CommitFile(dos::Handle handle) override { return files_.CommitFile(handle); }
  bool ReaderGone(dos::Handle) override { return readerGone; }
  int SeekFile(dos::Handle handle, std::int64_t position) override {
    return files_.SeekFile(handle, position);
  }
  int FileSize(dos::Handle handle, std::int64_t& size) override {
    return files_.FileSize(handle, size);
  }
  int CloseFile(dos::Handle handle) override { return files_.CloseFile(handle); }
  int DiscardFile(dos::Handle handle) override { return files_.DiscardFile(handle); }
  int DeleteFile(std::string_view name) override { return files_.DeleteFile(name); }
  int GetAttributes(std::string_view name, std::uint16_t& attributes) override {
    return files_.GetAttributes(name, attributes);
  }
  int GetFileStamp(dos::Handle handle, std::uint32_t& stamp) override {
    return files_.GetFileStamp(handle, stamp);
  }
  int SetFileStamp(dos::Handle handle, std::uint32_t stamp) override {
    return files_.SetFileStamp(handle, stamp);
  }
  int FindFirst(std::string_view mask, std::uint8_t, dos::FindRecord& rec) override {
    return search_.FindFirst(mask, rec);
  }
  int FindNext(dos::FindRecord& rec) override { return search_.FindNext(rec); }
  int HandleIdentity(dos::Handle handle, dos::FileIdentity& identity) override {
    return files_.HandleIdentity(handle, identity);
  }
  int NameIdentity(std::string_view name, dos::FileIdentity& identity) override {
    return files_.NameIdentity(name, identity);
  }
  int CurrentDrive() override { return names_.CurrentDrive(); }
  int CurrentDirectory(int drive, std::string& path) override {
    return names_.CurrentDirectory(drive, path);
  }
  void DosVersion(std::uint8_t& major, std::uint8_t& minor) override {
    major = 5;
    minor = 0;
  }

  // Exact host paths: the real ones; the standard streams are files in
  // memory.
  HostPathInfo DescribeHostPath(std::string_view path) override;
  int OpenHostFile(std::string_view path, dos::Handle& handle) override;
  int CreateHostFile(std::string_view path, dos::Handle& handle) override;
  int OpenStandardInput(dos::Handle& handle) override;
  int OpenStandardOutput(dos::Handle& handle) override;

  int SetPortDevice(std::uint8_t port, std::string_view path) override;
  bool PortDeviceMissing(std::uint8_t port, std::string& device) override;
  DestinationLookup SelectPrintDestination(std::string_view name, std::string_view title,
                                           std::string_view program, std::uint32_t copies) override;
  bool FinishPrintJob() override;

  std::uint8_t PrinterStatus(std::uint8_t port) override;
  std::uint8_t PrinterWrite(std::uint8_t port, const char* data, std::size_t n,
                            std::size_t& taken) override;
  bool SpoolerInstalled() override { return spoolerInstalled; }
  std::uint8_t SpoolerSubmit(std::string_view path) override;
  void* Allocate(std::size_t size) override;
  void Release(void* block) override;

 protected:
  // PRN (handle 4 and the name PRN) writes into prnBytes.
  int PrnWrite(const char* data, std::size_t n, std::size_t& written) override;
  void TimeMayHavePassed() override {}
  // Esc among the simulated keys (one more poll each time).
  bool EscTyped() override;

 private:
  struct PendingKey {
    std::uint8_t key;
    unsigned afterPolls;
  };
  std::deque<PendingKey> scheduled_;
  std::deque<std::uint8_t> ready_;
  std::size_t inPos_ = 0;
  int standardOutputFd_ = -1;  // the file in memory behind standard output

  LinuxNames names_;
  LinuxFiles files_{names_, *this};
  LinuxSearch search_{names_};
};
