// The simulated files: the real file system of the working directory
// (through the Linux name, file and search services), with scripted write
// and read faults, PRN captured in memory and the standard streams as files
// in memory.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "platform/Platform.h"
#include "platform/linux/LinuxFiles.h"
#include "platform/linux/LinuxNames.h"
#include "platform/linux/LinuxSearch.h"
#include "tests/support/SimServices.h"

class SimDosFiles : public DosFileService,
                    public BufferedWrites,
                    public HostPathService,
                    protected FileHost {
 public:
  SimDosFiles() = default;
  virtual ~SimDosFiles();
  SimDosFiles(const SimDosFiles&) = delete;
  SimDosFiles& operator=(const SimDosFiles&) = delete;

  // PRN (handle 4 and the name PRN): each write delivers the next count of
  // its script (-1 is an error); an empty script takes the whole write.
  std::string prnBytes;
  std::deque<long> prnWriteScript;
  unsigned prnWrites = 0;

  // Writes to files: each write delivers the next count of this script
  // (-1 is an error); an empty script writes through to the file.
  std::deque<long> writeScript;
  // Reading files: bytes that reads may still return before every further
  // read fails with a read fault (-1: no fault).
  long readFaultAfterBytes = -1;
  // Every handle writes into a pipe whose reader has gone.
  bool readerGone = false;

  // Standard input and output as handles (the vellumix command): the bytes
  // a handle of standard input reads, and what was written to standard
  // output through one.
  std::string standardInput;
  std::string StandardOutputBytes() const;

  // Names as the real host resolves them (tests and the fuzz targets look at paths).
  using HostName = LinuxNames::HostName;
  using NameKind = LinuxNames::NameKind;
  int ResolveName(std::string_view name, bool forCreate, HostName& out) const {
    return names_.ResolveName(name, forCreate, out);
  }
  const LinuxNames& names() const { return names_; }
  LinuxNames& names() { return names_; }

  // Where a wait outside the line loop looks for Esc (none: never).
  void WatchKeyboard(SimKeyboard* keyboard) { keyboard_ = keyboard; }

  // Closes every file still open, as the end of a run does.
  void Shutdown() { files_.CloseAll(); }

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
    return writeScript.empty() ? files_.AppendSpace(handle, n) : nullptr;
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

 protected:
  // PRN writes into prnBytes.
  int PrnWrite(const char* data, std::size_t n, std::size_t& written) override;
  void TimeMayHavePassed() override {}
  bool EscTyped() override { return keyboard_ != nullptr && keyboard_->EscTyped(); }

 private:
  SimKeyboard* keyboard_ = nullptr;
  int standardOutputFd_ = -1;  // the file in memory behind standard output

  LinuxNames names_;
  LinuxFiles files_{names_, *this};
  LinuxSearch search_{names_};
};
