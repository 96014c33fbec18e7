// The simulated services: scripted printer, keys and clock; captured bytes.
#include "tests/support/SimServices.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

void SimClock::DelayMs(unsigned ms) {
  nowMs += ms;
  delays.push_back(ms);
}

void SimClock::Today(int& year, int& month, int& day) {
  year = todayYear;
  month = todayMonth;
  day = todayDay;
}

std::uint8_t SimConsole::ConsoleReadKeyEcho() {
  if (inPos_ >= in.size()) return 0x0D;  // end of input: not a yes
  char c = in[inPos_++];
  out += c;
  return static_cast<std::uint8_t>(c);
}

bool SimConsole::ConsoleReadLine(std::string& line, int& ioError) {
  ioError = 0;
  line.clear();
  if (inPos_ >= in.size()) return false;
  std::size_t end = in.find('\n', inPos_);
  if (end == std::string::npos) end = in.size();
  line = in.substr(inPos_, end - inPos_);
  inPos_ = std::min(in.size(), end + 1);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

void SimConsole::ErrorWrite(const char* data, std::size_t n) {
  if (errorOut.empty() && clock_ != nullptr) delaysBeforeError = clock_->delays.size();
  errorOut.append(data, n);
}

void SimKeyboard::QueueKey(std::uint8_t key, unsigned afterPolls) {
  scheduled_.push_back({key, polls + afterPolls + 1});
}

bool SimKeyboard::KeyPressed() {
  ++polls;
  if (onPoll) onPoll(polls);
  while (!scheduled_.empty() && scheduled_.front().afterPolls <= polls) {
    ready_.push_back(scheduled_.front().key);
    scheduled_.pop_front();
  }
  return !ready_.empty();
}

std::uint8_t SimKeyboard::ReadKey() {
  if (ready_.empty()) return 0;
  std::uint8_t key = ready_.front();
  ready_.pop_front();
  return key;
}

void SimKeyboard::PushKey(std::uint8_t key) {
  ready_.push_front(key);
}

bool SimKeyboard::EscTyped() {
  KeyPressed();
  auto esc = std::find(ready_.begin(), ready_.end(), std::uint8_t{27});
  if (esc == ready_.end()) return false;
  ready_.erase(esc);
  return true;
}

int SimPorts::SetPortDevice(std::uint8_t port, std::string_view path) {
  if (port > 2) return ENODEV;
  names_.SetPortDevice(port, std::string(path));
  return deviceError;
}

bool SimPorts::PortDeviceMissing(std::uint8_t port, std::string& device) {
  if (port > 2) return false;
  device = names_.PortDevice(port);
  return deviceMissing[port];
}

std::uint8_t SimPorts::PrinterStatus(std::uint8_t port) {
  if (port > 2) return 0x09;
  ++statusQueries[port];
  if (statusScript[port].empty()) return readyStatus;
  std::uint8_t s = statusScript[port].front();
  statusScript[port].pop_front();
  return s;
}

std::uint8_t SimPorts::PrinterWrite(std::uint8_t port, const char* data, std::size_t n,
                                    std::size_t& taken) {
  taken = 0;
  if (port > 2) return 0x09;
  while (taken < n) {
    std::uint8_t s = readyStatus;
    if (!printScript[port].empty()) {
      s = printScript[port].front();
      printScript[port].pop_front();
    }
    if ((s & 0x29) != 0) return s;  // this character was refused
    bytes[port] += data[taken++];
  }
  return readyStatus;
}

DestinationLookup SimPrintQueue::SelectPrintDestination(std::string_view name,
                                                        std::string_view jobTitle, std::string_view,
                                                        std::uint32_t jobCopies) {
  selected = true;
  destination = name;
  title = jobTitle;
  copies = jobCopies;
  if (!serverAnswers) return DestinationLookup::kNoServer;
  return found ? DestinationLookup::kFound : DestinationLookup::kNotFound;
}

bool SimPrintQueue::FinishPrintJob() {
  ++finished;
  return accepted;
}

std::uint8_t SimSpooler::SpoolerSubmit(std::string_view path) {
  submitted.emplace_back(path);
  return result;
}

void* SimHeap::Allocate(std::size_t size) {
  if (allocationsLeft == 0) return nullptr;
  if (allocationsLeft > 0) --allocationsLeft;
  return std::malloc(size);
}

void SimHeap::Release(void* block) {
  std::free(block);
}
