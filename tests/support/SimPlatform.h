// The simulated services of one run, built together: the whole host, for
// what takes one (a whole run of either program). Each service is its own
// object, scripted and read through its member (sim.console.out,
// sim.ports.bytes[0], ...); a test of one stage hands that stage just the
// services it takes. A test may put a service of its own in place of the
// ports or the spooler, and the run's files are given at construction.
#pragma once

#include <memory>

#include "platform/Platform.h"
#include "tests/support/SimDosFiles.h"
#include "tests/support/SimServices.h"

class SimPlatform final : public Platform {
 public:
  // files: the run's file service (none: plain simulated files).
  explicit SimPlatform(std::unique_ptr<SimDosFiles> files = nullptr);
  ~SimPlatform() override;
  SimPlatform(const SimPlatform&) = delete;
  SimPlatform& operator=(const SimPlatform&) = delete;

  SimClock clock;
  SimConsole console{&clock};
  SimKeyboard keyboard;

 private:
  std::unique_ptr<SimDosFiles> files_;

 public:
  SimDosFiles& files;
  SimPorts ports{files.names()};
  SimPrintQueue queue;
  SimSpooler spooler;
  SimHeap heap;

  // Another service in place of the simulated one (the host's own devices).
  void UsePorts(PrinterPortService& ports) { ports_ = &ports; }
  void UseSpooler(SpoolerService& spooler) { spooler_ = &spooler; }

  // Closes every file still open, as the end of a run does.
  void Shutdown() { files.Shutdown(); }

  void ConsoleWrite(const char* data, std::size_t n) override { console.ConsoleWrite(data, n); }
  void ConsoleFlush() override { console.ConsoleFlush(); }
  std::uint8_t ConsoleReadKeyEcho() override { return console.ConsoleReadKeyEcho(); }
  bool ConsoleReadLine(std::string& line, int& ioError) override {
    return console.ConsoleReadLine(line, ioError);
  }
  void ErrorWrite(const char* data, std::size_t n) override { console.ErrorWrite(data, n); }

  bool KeyPressed() override { return keyboard.KeyPressed(); }
  std::uint8_t ReadKey() override { return keyboard.ReadKey(); }
  void PushKey(std::uint8_t key) override { keyboard.PushKey(key); }
  bool KeyboardIsTerminal() override { return keyboard.KeyboardIsTerminal(); }

  void DelayMs(unsigned ms) override { clock.DelayMs(ms); }
  void Today(int& year, int& month, int& day) override { clock.Today(year, month, day); }

  int CreateFile(std::string_view name, dos::Handle& handle) override {
    return files.CreateFile(name, handle);
  }
  int CreateFixedFile(std::string_view name, dos::Handle& handle) override {
    return files.CreateFixedFile(name, handle);
  }
  int OpenFile(std::string_view name, int mode, dos::Handle& handle) override {
    return files.OpenFile(name, mode, handle);
  }
  int ReadFile(dos::Handle handle, void* buffer, std::size_t n, std::size_t& got) override {
    return files.ReadFile(handle, buffer, n, got);
  }
  int WriteFile(dos::Handle handle, const void* data, std::size_t n,
                std::size_t& written) override {
    return files.WriteFile(handle, data, n, written);
  }
  int CommitFile(dos::Handle handle) override { return files.CommitFile(handle); }
  bool ReaderGone(dos::Handle handle) override { return files.ReaderGone(handle); }
  int SeekFile(dos::Handle handle, std::int64_t position) override {
    return files.SeekFile(handle, position);
  }
  int FileSize(dos::Handle handle, std::int64_t& size) override {
    return files.FileSize(handle, size);
  }
  int CloseFile(dos::Handle handle) override { return files.CloseFile(handle); }
  int DiscardFile(dos::Handle handle) override { return files.DiscardFile(handle); }
  int DeleteFile(std::string_view name) override { return files.DeleteFile(name); }
  int GetAttributes(std::string_view name, std::uint16_t& attributes) override {
    return files.GetAttributes(name, attributes);
  }
  int GetFileStamp(dos::Handle handle, std::uint32_t& stamp) override {
    return files.GetFileStamp(handle, stamp);
  }
  int SetFileStamp(dos::Handle handle, std::uint32_t stamp) override {
    return files.SetFileStamp(handle, stamp);
  }
  int FindFirst(std::string_view mask, std::uint8_t attributes, dos::FindRecord& rec) override {
    return files.FindFirst(mask, attributes, rec);
  }
  int FindNext(dos::FindRecord& rec) override { return files.FindNext(rec); }
  int HandleIdentity(dos::Handle handle, dos::FileIdentity& identity) override {
    return files.HandleIdentity(handle, identity);
  }
  int NameIdentity(std::string_view name, dos::FileIdentity& identity) override {
    return files.NameIdentity(name, identity);
  }
  int CurrentDrive() override { return files.CurrentDrive(); }
  int CurrentDirectory(int drive, std::string& path) override {
    return files.CurrentDirectory(drive, path);
  }
  void DosVersion(std::uint8_t& major, std::uint8_t& minor) override {
    files.DosVersion(major, minor);
  }

  char* AppendSpace(dos::Handle handle, std::size_t n) override {
    return files.AppendSpace(handle, n);
  }
  void ReturnSpace(dos::Handle handle, std::size_t n) override { files.ReturnSpace(handle, n); }

  HostPathInfo DescribeHostPath(std::string_view path) override {
    return files.DescribeHostPath(path);
  }
  int OpenHostFile(std::string_view path, dos::Handle& handle) override {
    return files.OpenHostFile(path, handle);
  }
  int CreateHostFile(std::string_view path, dos::Handle& handle) override {
    return files.CreateHostFile(path, handle);
  }
  int OpenStandardInput(dos::Handle& handle) override { return files.OpenStandardInput(handle); }
  int OpenStandardOutput(dos::Handle& handle) override { return files.OpenStandardOutput(handle); }

  int SetPortDevice(std::uint8_t port, std::string_view path) override {
    return ports_->SetPortDevice(port, path);
  }
  bool PortDeviceMissing(std::uint8_t port, std::string& device) override {
    return ports_->PortDeviceMissing(port, device);
  }
  std::uint8_t PrinterStatus(std::uint8_t port) override { return ports_->PrinterStatus(port); }
  std::uint8_t PrinterWrite(std::uint8_t port, const char* data, std::size_t n,
                            std::size_t& taken) override {
    return ports_->PrinterWrite(port, data, n, taken);
  }

  DestinationLookup SelectPrintDestination(std::string_view name, std::string_view title,
                                           std::string_view program,
                                           std::uint32_t copies) override {
    return queue.SelectPrintDestination(name, title, program, copies);
  }
  bool FinishPrintJob() override { return queue.FinishPrintJob(); }

  bool SpoolerInstalled() override { return spooler_->SpoolerInstalled(); }
  std::uint8_t SpoolerSubmit(std::string_view path) override {
    return spooler_->SpoolerSubmit(path);
  }

  void* Allocate(std::size_t size) override { return heap.Allocate(size); }
  void Release(void* block) override { heap.Release(block); }

 private:
  PrinterPortService* ports_ = &ports;
  SpoolerService* spooler_ = &spooler;
};
