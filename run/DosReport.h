// The report of Vellumix.exe: each event of the job as the DOS program's
// console text, byte for byte.
#pragma once

#include <cstdint>
#include <string_view>

#include "printer/JobReport.h"
#include "support/Console.h"

class DosReport final : public JobReport {
 public:
  explicit DosReport(Console& console) : console_(console) {}

  void RunStarted(const PrintSettings& settings) override;
  void FileStarted(std::string_view name) override;
  void PageStarted(std::string_view pageNumber) override;
  void FileDone(std::string_view name, const FileCounts& counts) override;
  bool Ask(JobQuestion question) override;
  void Stopped(StopReason reason) override;
  void FileUnreadable(std::string_view name, int error) override;
  bool ReadFailed(std::string_view name, int dosError) override;
  void OutputFailed(int dosError) override;
  void RunDone(const JobTotals& totals) override;

  // What the wildcard search of the first file said.
  void NoFilesNamed(std::string_view spec);
  void InvalidFileName(std::string_view spec);
  // "Runtime error N".
  static void RuntimeErrorText(Console& console, int dosError);
  Console& console() { return console_; }

 private:
  // Takes back the last count characters written to the console.
  void Erase(std::uint8_t count);

  Console& console_;
  std::uint8_t counterLength_ = 0;  // the page counter on the console
};
