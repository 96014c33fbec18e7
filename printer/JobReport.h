// What a print job tells its front end, as events with values: each front
// end says them its own way (the DOS console text, the command's messages).
// The stages that cause an event are handed the report; none of them writes
// to the console itself.
#pragma once

#include <cstdint>
#include <string_view>

#include "settings/PrintSettings.h"

// The questions a run asks, each answered yes (try again) or no.
enum class JobQuestion {
  kPrinterNotReady,  // the port stayed not ready before anything was printed
  kPortRefused,      // the port would not take a character
  kOutputRefused,    // the output (PRN, a file) would not take a write
};

// Why a run stopped before its end.
enum class StopReason {
  kOperator,            // Esc was pressed
  kPrinterProblems,     // the printer took nothing more (given up on)
  kCustomInit,          // the user's init string could not be sent
  kCustomReset,         // the user's reset string could not be sent
  kColumnMemory,        // no memory for the cells of the column layout
  kPrinterPort,         // the printer port could not be opened
  kTestFileNotMade,     // the test page's file could not be created
  kTestFileUnreadable,  // the test page's file could not be opened again
};

struct JobTotals {
  std::uint32_t files = 0;
  std::uint32_t pages = 0;
  std::uint32_t lines = 0;
};

class JobReport {
 public:
  // The options in effect, once the printer is set up.
  virtual void RunStarted(const PrintSettings& settings) = 0;
  // name: the file as the messages show it.
  virtual void FileStarted(std::string_view name) = 0;
  // pageNumber: the page's number as the header shows it (blank-padded).
  virtual void PageStarted(std::string_view pageNumber) = 0;
  // What a file came to: its pages (and the last page's number as the
  // header shows it), the lines read, the lines cut at the line width, and
  // whether reading it failed.
  struct FileCounts {
    std::uint32_t pages = 0;
    std::string_view pagesText;
    std::uint32_t lines = 0;
    std::uint32_t truncated = 0;
    bool readFailed = false;
  };
  virtual void FileDone(std::string_view name, const FileCounts& counts) = 0;
  // True: try again.
  virtual bool Ask(JobQuestion question) = 0;
  virtual void Stopped(StopReason reason) = 0;
  // A file to print could not be opened: the host's error (errno) where the
  // file was named by a host path, else the DOS error.
  virtual void FileUnreadable(std::string_view name, int error) = 0;
  // A file failed while it was read (DOS error). True: the run goes on with
  // the next file.
  virtual bool ReadFailed(std::string_view name, int dosError) = 0;
  // The output, or a file of the run's own, failed (DOS error): the run ends.
  virtual void OutputFailed(int dosError) = 0;
  virtual void RunDone(const JobTotals& totals) = 0;

 protected:
  ~JobReport() = default;
};
