// The standard printer PRN (handle 4, /D) and the spooler, both on the
// print system's default destination (CupsPrint), reached at their first
// use; the vellumix command may name PRN's destination.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Platform.h"
#include "platform/linux/CupsPrint.h"
#include "platform/linux/HostPaper.h"

// Draws a printed stream as PDF pages into a file, for a destination that
// takes PDF and not the stream.
class PageDrawer {
 public:
  virtual ~PageDrawer() = default;
  // False once drawing has failed.
  virtual bool Write(const char* data, std::size_t n) = 0;
  // The last page is drawn and the file completed: empty, or what failed.
  // pages: how many the stream printed (none: no file is made).
  virtual std::string Finish(int& pages) = 0;
};
// A drawer of the stream into the PDF file `path` on `paper`, the document
// named `title`; null, and `error` saying why, when pages cannot be drawn.
using PageDrawerMaker = std::function<std::unique_ptr<PageDrawer>(
    const std::string& path, HostPaper paper, const std::string& title, std::string& error)>;

// How a front end wants its print jobs sent, beyond what the destination says.
struct PrintPlan {
  enum class Format { kAuto, kStream, kPdf };
  Format format = Format::kAuto;
  std::optional<HostPaper> paper;          // the drawn pages' paper; none: the destination's
  std::optional<StreamLanguage> language;  // none: told by the stream's first byte
  bool sayRequestId = false;               // "request id is eve-24 (1 file)" on standard error
  bool waitToEnd = false;                  // each job followed to its end
  bool showProgress = false;               // ... with a line of progress on standard error
};

// What a destination gets, decided before its job.
struct SendDecision {
  bool found = false;  // the print system answered and has the destination
  std::string queue;
  SendChoice choice;
  HostPaper paper = HostPaper::kLetter;  // of the drawn pages
  std::string paperWhy;                  // where the paper comes from
};

class PrintQueue {
 public:
  PrintQueue();
  ~PrintQueue();
  PrintQueue(const PrintQueue&) = delete;
  PrintQueue& operator=(const PrintQueue&) = delete;

  // A write to PRN: 0, or a write fault when the print system did not take
  // it (nothing of it then counts as written). The first one asks the
  // destination what it takes, unless Decide did; one that takes nothing of
  // the stream is a write fault, said on standard error.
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
  // Sends the file as one job, under the type format, or with none as the
  // default destination takes a stream (as it is, labelled, or drawn as
  // PDF): 0 when the print system accepted it.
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

  // The front end's wishes for the jobs of this run.
  void SetPlan(const PrintPlan& plan);
  // Asks the destination (empty: the default one) what it gets for a stream
  // of that language under the plan; PRN's job then goes that way. A
  // destination that takes nothing of it gets no job.
  SendDecision Decide(const std::string& name, StreamLanguage language);

 private:
  CupsPrint& PrintSystem();
  // Decides for PRN's destination at its first bytes; false (and said)
  // when the destination takes nothing the run can send.
  bool DecideAt(const char* data, std::size_t n);
  bool StartDrawing(const std::string& file = "job.pdf");
  bool SendDrawing();
  void SayRequestId();
  void DropDrawing();

  std::unique_ptr<CupsPrint> printSystem_;
  PrintPlan plan_;
  PageDrawerMaker drawerMaker_;
  std::string destination_;  // PRN's, as Select named it (empty: the default)
  std::string title_;
  std::string program_ = "Vellumix.exe";
  bool decided_ = false;
  SendDecision decision_;
  std::unique_ptr<PageDrawer> drawer_;  // PRN's pages being drawn
  std::string drawingDir_;              // holds the PDF being drawn, drawingFile_
  std::string drawingFile_;
  std::string refusalSaid_;  // the last refusal said, not repeated
  std::string idSaid_;       // the request id said last
};
