// A simulated platform for tests: files are the real file system (through
// LinuxPlatform), everything else is scripted and captured in memory so that
// every printer retry, question and key can be driven in milliseconds.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/linux/LinuxPlatform.h"

class SimPlatform : public LinuxPlatform {
 public:
  // Console: everything written, and the bytes standard input will give.
  std::string consoleOut;
  std::string consoleIn;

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

  void Shutdown() override { CloseAllHandles(); }
  void ConsoleWrite(const char* data, std::size_t n) override;
  void ConsoleFlush() override {}
  std::uint8_t ConsoleReadKeyEcho() override;
  bool ConsoleReadLine(std::string& line, int& ioError) override;
  bool KeyPressed() override;
  std::uint8_t ReadKey() override;
  void PushKey(std::uint8_t key) override;
  void DelayMs(unsigned ms) override;
  void Today(int& year, int& month, int& day) override;
  int ReadFile(dos::Handle handle, void* buffer, std::size_t n, std::size_t& got) override;
  int WriteFile(dos::Handle handle, const void* data, std::size_t n, std::size_t& written) override;
  // A write script sees every write: nothing goes around it.
  char* AppendSpace(dos::Handle handle, std::size_t n) override {
    return fileWriteScript.empty() ? LinuxPlatform::AppendSpace(handle, n) : nullptr;
  }
  std::uint8_t PrinterStatus(std::uint8_t port) override;
  std::uint8_t PrinterWrite(std::uint8_t port, const char* data, std::size_t n,
                            std::size_t& taken) override;
  bool SpoolerInstalled() override { return spoolerInstalled; }
  std::uint8_t SpoolerSubmit(std::string_view path) override;
  void* Allocate(std::size_t size) override;

 protected:
  int PrnWrite(const char* data, std::size_t n, std::size_t& written) override;
  void PrnFinish() override {}

 private:
  struct PendingKey {
    std::uint8_t key;
    unsigned afterPolls;
  };
  std::deque<PendingKey> scheduled_;
  std::deque<std::uint8_t> ready_;
  std::size_t inPos_ = 0;
};
