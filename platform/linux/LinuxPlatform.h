// The DOS, BIOS and keyboard services carried on Linux: one service per
// member (console, keyboard, names, files, directory search, printer ports,
// the print queue), composed behind the platform interface.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Platform.h"
#include "platform/linux/LinuxConsole.h"
#include "platform/linux/LinuxFiles.h"
#include "platform/linux/LinuxKeyboard.h"
#include "platform/linux/LinuxNames.h"
#include "platform/linux/LinuxPorts.h"
#include "platform/linux/LinuxSearch.h"
#include "platform/linux/PrintQueue.h"

class LinuxPlatform : public Platform, private FileHost {
 public:
  LinuxPlatform() = default;
  ~LinuxPlatform() override;

  // Takes the terminal for the keyboard (main calls it once at start).
  void Start();
  // Flushes the console, closes files, finishes a print-queue job and
  // restores the terminal.
  void Shutdown();

  void ConsoleWrite(const char* data, std::size_t n) override;
  void ConsoleFlush() override;
  std::uint8_t ConsoleReadKeyEcho() override;
  bool ConsoleReadLine(std::string& line, int& ioError) override;
  void ErrorWrite(const char* data, std::size_t n) override;

  bool KeyPressed() override;
  std::uint8_t ReadKey() override;
  void PushKey(std::uint8_t key) override;
  bool KeyboardIsTerminal() override;

  void DelayMs(unsigned ms) override;
  void Today(int& year, int& month, int& day) override;

  int CreateFile(std::string_view name, dos::Handle& handle) override;
  int CreateFixedFile(std::string_view name, dos::Handle& handle) override;
  int OpenFile(std::string_view name, int mode, dos::Handle& handle) override;
  int ReadFile(dos::Handle handle, void* buffer, std::size_t n, std::size_t& got) override;
  int WriteFile(dos::Handle handle, const void* data, std::size_t n, std::size_t& written) override;
  char* AppendSpace(dos::Handle handle, std::size_t n) override;
  void ReturnSpace(dos::Handle handle, std::size_t n) override;
  int CommitFile(dos::Handle handle) override;
  bool ReaderGone(dos::Handle handle) override { return files_.ReaderGone(handle); }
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
  int HandleIdentity(dos::Handle handle, dos::FileIdentity& identity) override;
  int NameIdentity(std::string_view name, dos::FileIdentity& identity) override;
  int CurrentDrive() override;
  int CurrentDirectory(int drive, std::string& path) override;
  void DosVersion(std::uint8_t& major, std::uint8_t& minor) override;

  HostPathInfo DescribeHostPath(std::string_view path) override;
  int OpenHostFile(std::string_view path, dos::Handle& handle) override;
  int CreateHostFile(std::string_view path, dos::Handle& handle) override;
  int OpenStandardInput(dos::Handle& handle) override;
  int OpenStandardOutput(dos::Handle& handle) override;

  int SetPortDevice(std::uint8_t port, std::string_view path) override;
  bool PortDeviceMissing(std::uint8_t port, std::string& device) override;

  std::uint8_t PrinterStatus(std::uint8_t port) override;
  std::uint8_t PrinterWrite(std::uint8_t port, const char* data, std::size_t n,
                            std::size_t& taken) override;

  DestinationLookup SelectPrintDestination(std::string_view name, std::string_view title,
                                           std::string_view program, std::uint32_t copies) override;
  bool FinishPrintJob() override;

  bool SpoolerInstalled() override;
  std::uint8_t SpoolerSubmit(std::string_view path) override;

  void* Allocate(std::size_t size) override;
  void Release(void* block) override;

 private:
  // What the file service asks of the host: PRN writes go to the print
  // queue, bytes handed to the host make the keyboard read the clock, and
  // Esc ends a wait for a FIFO's reader.
  int PrnWrite(const char* data, std::size_t n, std::size_t& written) override;
  void TimeMayHavePassed() override { keyboard_.TimeMayHavePassed(); }
  bool EscTyped() override { return keyboard_.EscTyped(); }

  LinuxConsole console_;
  LinuxKeyboard keyboard_;
  LinuxNames names_;
  LinuxFiles files_{names_, *this};
  LinuxSearch search_{names_};
  LinuxPorts ports_{names_};
  PrintQueue printQueue_;
};
