// The standard printer PRN (handle 4, /D) and the spooler, both on the
// print system's default destination (CupsPrint), reached at their first
// use; the vellumix command may name PRN's destination.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/Platform.h"
#include "platform/linux/CupsPrint.h"

class PrintQueue {
 public:
  PrintQueue();
  ~PrintQueue();
  PrintQueue(const PrintQueue&) = delete;
  PrintQueue& operator=(const PrintQueue&) = delete;

  // A write to PRN: 0, or a write fault when the print system did not take
  // it (nothing of it then counts as written).
  int Write(const char* data, std::size_t n, std::size_t& written);
  // At the end of the run: finishes the PRN job so that it prints; false
  // when the print system did not accept it (said on standard error).
  bool Finish();
  // For a run that fails before its end: PRN's job is cancelled unprinted.
  void Cancel();
  // PRN goes to the named destination (empty: the default one), its job
  // titled `title` and asking for `copies` copies, the messages naming
  // `program`; whether the print system answers and has it.
  DestinationLookup Select(const std::string& name, const std::string& title,
                           const std::string& program, std::uint32_t copies);
  // The spooler is installed: the print system has a default destination.
  bool Installed();
  // Sends the file as one job (under the type format; empty: raw): 0 when
  // the print system accepted it.
  std::uint8_t Submit(const std::string& hostPath, const std::string& format = {});

  // What the destination (empty: the default one) prints, asked before the
  // job; ChooseSend then says what it gets.
  DestinationCaps Probe(const std::string& name);
  // The type PRN's document goes under (empty: raw); before the first write.
  void SetDocumentFormat(const std::string& format);
  // How Finish follows the released job (CupsPrint::SetFollow).
  void SetFollow(int timeoutMs, bool toEnd, std::function<void(const JobProgress&)> progress);
  // The last released job ("eve-24"; empty: none), and why it failed after
  // its release (empty: it did not).
  std::string RequestId() const;
  std::string JobFailure() const;
  // Async-signal-safe: cancels the job being sent, for a handler to call
  // before the run ends (SIGINT, SIGTERM and SIGHUP do it already).
  static void CancelOnSignal();

 private:
  CupsPrint& PrintSystem();

  std::unique_ptr<CupsPrint> printSystem_;
};
