// One print job: the engine's whole run on files handed in one by one, for
// both front ends. Every step happens here once: the printer's setup, the
// header line of each file, the line loop, the end of the run, the totals.
// What happens is told to the report as typed events; the front ends say
// them their own way.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "format/ColumnPage.h"
#include "format/LineFitting.h"
#include "format/LineInput.h"
#include "format/PageComposer.h"
#include "printer/JobReport.h"
#include "printer/PrinterChannel.h"
#include "settings/PrintSettings.h"

// A file to print as its source opened it.
struct SourceFile {
  std::string name;             // as the header line shows it
  std::string shown;            // as the report names it
  std::uint32_t stamp = 0;      // the packed date and time of the header
  bool headerDateOnly = false;  // the header shows the date alone (standard input)
};

// The files of a job, one at a time: the front end's wildcard search, its
// list of paths, the test page.
class FileSource {
 public:
  // Opens the next file into input (set up for reading by the job) and
  // describes it; false when no file is left. A file that cannot be opened
  // is the source's to report, and to pass over or stop at.
  virtual bool Next(InputTextFile& input, SourceFile& file) = 0;
  // The output is open now: the file opened before it may be that very
  // output, and is then passed over for the next. False: nothing is left.
  virtual bool Recheck(InputTextFile& input, SourceFile& file) {
    (void)input;
    (void)file;
    return true;
  }
  // The file has printed and is closed.
  virtual void Done() {}

 protected:
  ~FileSource() = default;
};

// Where the front end's destination takes part in the run.
class JobOutput {
 public:
  // The first file is open: the destination is made ready.
  virtual void Open() {}
  // Just before the printer port is opened.
  virtual void BeforePortOpen() {}
  // The printer channel is closed: what the destination still has to do.
  // False when it failed (and was said).
  virtual bool Close() { return true; }
  // After the totals were reported.
  virtual void Finish() {}

 protected:
  ~JobOutput() = default;
};

struct JobOutcome {
  bool printed = false;  // a file was found and the run went to its end
  bool failed = false;   // a file failed to be read, the destination failed, or Esc
};

// The host's services the job's stages use beside the channel's.
struct JobServices {
  DosFileService& files;      // the files to print
  KeyboardService& keyboard;  // Esc
  HeapService& heap;          // the column cells
};

// How the header line is made: the DOS program's, or by the Linux rules
// (the locale's date, a long name shortened to fit).
enum class HeaderStyle { kDos, kLinux };

class PrintJob {
 public:
  // settings: what the front end's options made; the job changes what the
  // printer mode implies.
  // channel: the front end's printer channel, with its output file if it
  // has made one.
  PrintJob(PrintSettings& settings, JobReport& report, PrinterChannel& channel,
           const JobServices& services, HeaderStyle headerStyle = HeaderStyle::kDos);

  // Runs the job. A run that ends early throws a RunExit whose reason has
  // been reported (the input is closed first).
  JobOutcome Run(FileSource& files, JobOutput& output);

  std::uint32_t filesOpened() const { return files_; }
  // Only the pages of each file that `wanted` takes (by their number in the
  // file) are printed; before Run.
  void SelectPages(std::function<bool(std::uint32_t)> wanted) {
    composer_.pageWanted = std::move(wanted);
    // Every line passes the composer, which knows the page it is on.
    fitter_.usualRoadOnly = true;
  }

 private:
  bool NextFile(FileSource& files);
  void PrepareOutput(JobOutput& output);
  void ComposeHeaderLine();
  void PrintOneFile();
  void EndOfRun(JobOutput& output);
  void CloseInputQuietly();

  PrintSettings& settings_;
  JobReport& report_;
  PrinterChannel& channel_;
  JobServices services_;
  HeaderStyle headerStyle_;
  bool operatorAbort_ = false;
  bool failed_ = false;
  InputTextFile input_;
  ColumnPage columns_;
  PageComposer composer_;
  LineFitter fitter_;
  SourceFile file_;
  std::uint32_t files_ = 0;
};
