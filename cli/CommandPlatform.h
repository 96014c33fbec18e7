// The platform of a vellumix run: the host's services, except that the
// pages of --pdf and --png go to a sink through a handle of their own. The
// job tells the command's report what happens; nothing of the DOS console
// is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Platform.h"

namespace cli {

// Where the bytes of the sink handle go.
class ByteSink {
 public:
  // False once the sink cannot take more.
  virtual bool Write(const char* data, std::size_t n) = 0;
  // The sink has failed: says why and ends the run (never returns).
  [[noreturn]] virtual void Fail() = 0;

 protected:
  ~ByteSink() = default;
};

class CommandPlatform : public Platform {
 public:
  explicit CommandPlatform(Platform& host) : host_(host) {}

  // A handle whose bytes go to the sink, held back in a buffer of its own.
  dos::Handle OpenSinkHandle(ByteSink& sink);

  // The command has no DOS console: what the engine would say there is the
  // report's to say, and its line input is the customization dialog's,
  // which the command never runs.
  void ConsoleWrite(const char* data, std::size_t n) override {
    (void)data;
    (void)n;
  }
  void ConsoleFlush() override {}
  std::uint8_t ConsoleReadKeyEcho() override { return 0x0D; }
  bool ConsoleReadLine(std::string& line, int& ioError) override {
    line.clear();
    ioError = 0;
    return false;
  }
  void ErrorWrite(const char* data, std::size_t n) override { host_.ErrorWrite(data, n); }

  bool KeyPressed() override { return host_.KeyPressed(); }
  std::uint8_t ReadKey() override { return host_.ReadKey(); }
  void PushKey(std::uint8_t key) override { host_.PushKey(key); }
  bool KeyboardIsTerminal() override { return host_.KeyboardIsTerminal(); }

  void DelayMs(unsigned ms) override { host_.DelayMs(ms); }
  void Today(int& year, int& month, int& day) override { host_.Today(year, month, day); }

  int CreateFile(std::string_view name, dos::Handle& handle) override {
    return host_.CreateFile(name, handle);
  }
  int CreateFixedFile(std::string_view name, dos::Handle& handle) override {
    return host_.CreateFixedFile(name, handle);
  }
  int OpenFile(std::string_view name, int mode, dos::Handle& handle) override {
    return host_.OpenFile(name, mode, handle);
  }
  int ReadFile(dos::Handle handle, void* buffer, std::size_t n, std::size_t& got) override {
    return host_.ReadFile(handle, buffer, n, got);
  }
  int WriteFile(dos::Handle handle, const void* data, std::size_t n, std::size_t& written) override;
  char* AppendSpace(dos::Handle handle, std::size_t n) override;
  void ReturnSpace(dos::Handle handle, std::size_t n) override;
  int CommitFile(dos::Handle handle) override;
  int SeekFile(dos::Handle handle, std::int64_t position) override {
    return host_.SeekFile(handle, position);
  }
  int FileSize(dos::Handle handle, std::int64_t& size) override {
    return host_.FileSize(handle, size);
  }
  int CloseFile(dos::Handle handle) override;
  int DiscardFile(dos::Handle handle) override {
    return handle == kSinkHandle ? CloseFile(handle) : host_.DiscardFile(handle);
  }
  int DeleteFile(std::string_view name) override { return host_.DeleteFile(name); }
  int GetAttributes(std::string_view name, std::uint16_t& attributes) override {
    return host_.GetAttributes(name, attributes);
  }
  int GetFileStamp(dos::Handle handle, std::uint32_t& stamp) override {
    return host_.GetFileStamp(handle, stamp);
  }
  int SetFileStamp(dos::Handle handle, std::uint32_t stamp) override {
    return host_.SetFileStamp(handle, stamp);
  }
  int FindFirst(std::string_view mask, std::uint8_t attributes, dos::FindRecord& rec) override {
    return host_.FindFirst(mask, attributes, rec);
  }
  int FindNext(dos::FindRecord& rec) override { return host_.FindNext(rec); }
  int HandleIdentity(dos::Handle handle, dos::FileIdentity& identity) override {
    return host_.HandleIdentity(handle, identity);
  }
  int NameIdentity(std::string_view name, dos::FileIdentity& identity) override {
    return host_.NameIdentity(name, identity);
  }
  int CurrentDrive() override { return host_.CurrentDrive(); }
  int CurrentDirectory(int drive, std::string& path) override {
    return host_.CurrentDirectory(drive, path);
  }
  void DosVersion(std::uint8_t& major, std::uint8_t& minor) override {
    host_.DosVersion(major, minor);
  }

  HostPathInfo DescribeHostPath(std::string_view path) override {
    return host_.DescribeHostPath(path);
  }
  int OpenHostFile(std::string_view path, dos::Handle& handle) override {
    return host_.OpenHostFile(path, handle);
  }
  int CreateHostFile(std::string_view path, dos::Handle& handle) override {
    return host_.CreateHostFile(path, handle);
  }
  int OpenStandardInput(dos::Handle& handle) override { return host_.OpenStandardInput(handle); }
  int OpenStandardOutput(dos::Handle& handle) override { return host_.OpenStandardOutput(handle); }

  std::uint8_t PrinterStatus(std::uint8_t port) override { return host_.PrinterStatus(port); }
  std::uint8_t PrinterWrite(std::uint8_t port, const char* data, std::size_t n,
                            std::size_t& taken) override {
    return host_.PrinterWrite(port, data, n, taken);
  }
  int SetPortDevice(std::uint8_t port, std::string_view path) override {
    return host_.SetPortDevice(port, path);
  }
  bool PortDeviceMissing(std::uint8_t port, std::string& device) override {
    return host_.PortDeviceMissing(port, device);
  }

  bool SelectPrintDestination(std::string_view name, std::string_view title,
                              std::string_view program) override {
    return host_.SelectPrintDestination(name, title, program);
  }
  bool FinishPrintJob() override { return host_.FinishPrintJob(); }
  bool SpoolerInstalled() override { return host_.SpoolerInstalled(); }
  std::uint8_t SpoolerSubmit(std::string_view path) override { return host_.SpoolerSubmit(path); }

  void* Allocate(std::size_t size) override { return host_.Allocate(size); }
  void Release(void* block) override { host_.Release(block); }

 private:
  // A handle the file services never give out (theirs count up from 5).
  static constexpr dos::Handle kSinkHandle = 1 << 24;
  static constexpr std::size_t kSinkBufferSize = 64 * 1024;

  void DeliverSink();

  Platform& host_;
  ByteSink* sink_ = nullptr;
  std::unique_ptr<char[]> sinkBuffer_;
  std::size_t sinkFilled_ = 0;
};

}  // namespace cli
