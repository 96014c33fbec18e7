// The standard printer PRN (handle 4, /D) and the spooler, both on the
// print system's default destination (CupsPrint), reached at their first
// use; the vellumix command may name PRN's destination.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class CupsPrint;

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
  // PRN goes to the named destination (empty: the default one), its job
  // titled `title`, the messages naming `program`; true when the print
  // system answers and has it.
  bool Select(const std::string& name, const std::string& title, const std::string& program);
  // The spooler is installed: the print system has a default destination.
  bool Installed();
  // Sends the file as one raw job: 0 when the print system accepted it.
  std::uint8_t Submit(const std::string& hostPath);

 private:
  CupsPrint& PrintSystem();

  std::unique_ptr<CupsPrint> printSystem_;
};
