// The simulated services of the test rig, one per interface: the console
// captured, the keys scripted, a virtual clock, scripted printer ports, the
// print queue, the spooler and a heap that can fail. A test builds the ones
// its stage takes; SimPlatform bundles them all for a whole run.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/linux/LinuxNames.h"

// Virtual clock: DelayMs advances it at once and records each delay.
class SimClock final : public ClockService {
 public:
  std::uint64_t nowMs = 0;
  std::vector<unsigned> delays;
  int todayYear = 2026, todayMonth = 12, todayDay = 22;

  void DelayMs(unsigned ms) override;
  void Today(int& year, int& month, int& day) override;
};

// Console: everything written, and the bytes standard input will give.
// Standard error: everything written, and how many delays of the clock
// (when one is given) had passed when the first of it was written.
class SimConsole final : public ConsoleService {
 public:
  explicit SimConsole(const SimClock* clock = nullptr) : clock_(clock) {}

  std::string out;
  std::string in;
  std::string errorOut;
  std::size_t delaysBeforeError = 0;

  void ConsoleWrite(const char* data, std::size_t n) override { out.append(data, n); }
  void ConsoleFlush() override {}
  std::uint8_t ConsoleReadKeyEcho() override;
  bool ConsoleReadLine(std::string& line, int& ioError) override;
  void ErrorWrite(const char* data, std::size_t n) override;

 private:
  const SimClock* clock_;
  std::size_t inPos_ = 0;
};

// Keyboard: keys that become waiting after the given number of KeyPressed
// polls from now.
class SimKeyboard final : public KeyboardService {
 public:
  void QueueKey(std::uint8_t key, unsigned afterPolls = 0);
  unsigned polls = 0;
  // Called at every KeyPressed poll with the poll count: lets a test change
  // the world in the middle of a run.
  std::function<void(unsigned)> onPoll;
  // The keyboard counts as a terminal in the foreground.
  bool isTerminal = false;

  bool KeyPressed() override;
  std::uint8_t ReadKey() override;
  void PushKey(std::uint8_t key) override;
  bool KeyboardIsTerminal() override { return isTerminal; }
  // Esc among the keys (one more poll each time): a wait outside the line
  // loop looks for it.
  bool EscTyped();

 private:
  struct PendingKey {
    std::uint8_t key;
    unsigned afterPolls;
  };
  std::deque<PendingKey> scheduled_;
  std::deque<std::uint8_t> ready_;
};

// Printer ports: each status query and each character print takes the next
// status of its script; an empty script answers readyStatus. The ports'
// host devices are names of the given name service.
class SimPorts : public PrinterPortService {
 public:
  explicit SimPorts(LinuxNames& names) : names_(names) {}

  std::array<std::deque<std::uint8_t>, 3> statusScript;
  std::array<std::deque<std::uint8_t>, 3> printScript;
  std::array<std::string, 3> bytes;
  std::array<unsigned, 3> statusQueries{};
  std::uint8_t readyStatus = 0x90;
  // What SetPortDevice answers, and the ports whose device counts as missing.
  int deviceError = 0;
  std::array<bool, 3> deviceMissing{};

  int SetPortDevice(std::uint8_t port, std::string_view path) override;
  bool PortDeviceMissing(std::uint8_t port, std::string& device) override;
  std::uint8_t PrinterStatus(std::uint8_t port) override;
  std::uint8_t PrinterWrite(std::uint8_t port, const char* data, std::size_t n,
                            std::size_t& taken) override;

 protected:
  LinuxNames& names() { return names_; }

 private:
  LinuxNames& names_;
};

// The print queue: the destination of PRN as the vellumix command chose it,
// and the print system's answers.
class SimPrintQueue final : public PrintQueueService {
 public:
  bool selected = false;
  std::string destination;
  std::string title;
  std::uint32_t copies = 0;
  bool serverAnswers = true;
  bool found = true;
  bool accepted = true;
  unsigned finished = 0;

  DestinationLookup SelectPrintDestination(std::string_view name, std::string_view jobTitle,
                                           std::string_view program,
                                           std::uint32_t jobCopies) override;
  bool FinishPrintJob() override;
};

// The spooler: whether it is there, what it answers, what it was given.
class SimSpooler : public SpoolerService {
 public:
  bool installed = false;
  std::uint8_t result = 0;
  std::vector<std::string> submitted;

  bool SpoolerInstalled() override { return installed; }
  std::uint8_t SpoolerSubmit(std::string_view path) override;
};

// The heap: allocations left before they fail (-1: no limit).
class SimHeap final : public HeapService {
 public:
  long allocationsLeft = -1;

  void* Allocate(std::size_t size) override;
  void Release(void* block) override;
};
