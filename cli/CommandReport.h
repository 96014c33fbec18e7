// The report of the vellumix command: the job's events as its messages on
// standard error, its printer questions asked on the terminal (or answered
// no where there is none to ask on).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "cli/CommandMessages.h"
#include "platform/Platform.h"
#include "printer/JobReport.h"

namespace cli {

class CommandReport final : public JobReport {
 public:
  // keyboard and clock: the answer to a question, waited for key by key.
  // counting: the run only counts, and its counts are its result, on
  // standard output.
  CommandReport(KeyboardService& keyboard, ClockService& clock, CommandMessages& messages,
                bool counting = false)
      : keyboard_(keyboard), clock_(clock), messages_(messages), counting_(counting) {}

  // The destination as the messages name it, what its trouble is called in
  // a question ("the printer is not ready"), and whether asking to try
  // again can help (not for a pipe).
  void SetDestination(std::string name, std::string trouble, bool mayAsk);

  void RunStarted(const PrintSettings& settings) override { (void)settings; }
  void FileStarted(std::string_view name) override;
  void PageStarted(std::string_view pageNumber) override;
  void FileDone(std::string_view name, const FileCounts& counts) override;
  bool Ask(JobQuestion question) override;
  void Stopped(StopReason reason) override;
  void FileUnreadable(std::string_view name, int error) override;
  bool ReadFailed(std::string_view name, int dosError) override;
  void OutputFailed(int dosError) override;
  void RunDone(const JobTotals& totals) override;

 private:
  KeyboardService& keyboard_;
  ClockService& clock_;
  CommandMessages& messages_;
  std::string destination_ = "the printer";
  std::string trouble_ = "the printer is not ready";
  bool mayAsk_ = true;
  const bool counting_;
  std::string currentFile_;  // the file being printed; empty: none
  std::size_t counterLength_ = 0;
  bool answeredNo_ = false;
  bool askedOnTerminal_ = false;
};

// The host's text for a DOS error of the engine.
std::string DosErrorText(int error);

}  // namespace cli
