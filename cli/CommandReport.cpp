// The job's events as the vellumix command's messages.
#include "cli/CommandReport.h"

#include "format/LineInput.h"
#include "run/TestPage.h"

namespace cli {
namespace {

constexpr unsigned kKeyWaitMs = 50;  // between looks at the terminal while a question waits

// A plain s is added for every number but 1: 0 gives "0 pages", 1 gives "1 page".
std::string Counted(std::uint32_t n, const char* what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

}  // namespace

// Takes DOS error numbers only; the errors of opening a host file go through HostErrorText
// instead. A number without a case here still shows in the text, so the message can be told from
// others.
std::string DosErrorText(int error) {
  switch (error) {
    case dos::kFileNotFound:
    case dos::kPathNotFound:
      return "No such file or directory";
    case dos::kTooManyOpenFiles:
      return "Too many open files";
    case dos::kAccessDenied:
      return "Permission denied";
    case dos::kInvalidHandle:
      return "Bad file descriptor";
    case dos::kInsufficientMemory:
      return "Cannot allocate memory";
    case dos::kWriteFault:
      return "write error";
    case dos::kReadFault:
      return "read error";
    default:
      return "Input/output error (DOS error " + std::to_string(error) + ")";
  }
}

// CommandOutput::Open calls this before it tries the destination, so that a question or a stop
// message names the right one. Until then the defaults of the members stand.
void CommandReport::SetDestination(std::string name, std::string trouble, bool mayAsk) {
  destination_ = std::move(name);
  trouble_ = std::move(trouble);
  mayAsk_ = mayAsk;
}

void CommandReport::FileStarted(std::string_view name) {
  currentFile_ = name;
  // No counter follows the name yet: with the last file's length left here, the first PageStarted
  // would back over the name.
  counterLength_ = 0;
  messages_.Live(currentFile_ + ": ");
}

// The live counter is rewritten in place: back over the old one, then the new.
void CommandReport::PageStarted(std::string_view pageNumber) {
  if (counterLength_ > 0) messages_.Live(std::string(counterLength_, '\b'));
  const std::string counter = "Page " + TrimLeadingBlanks(pageNumber).str();
  messages_.Live(counter);
  // The length is taken after trimming, as shown: "Page 9" is 6 characters, so the next call sends
  // 6 backspaces before "Page 10".
  counterLength_ = counter.size();
}

void CommandReport::FileDone(std::string_view name, const FileCounts& counts) {
  // From here until the next FileStarted no file is current, and OutputFailed names the
  // destination.
  currentFile_.clear();
  messages_.EndLive();
  const std::string shown(name);
  // A file is called empty only if it was read without error; one that failed before its first
  // line gets its counts, with "0 lines".
  const std::string said =
      counts.lines == 0 && !counts.readFailed
          ? shown + ": empty, nothing printed"
          : shown + ": " + Counted(counts.pages, "page") + ", " + Counted(counts.lines, "line");
  if (counting_) {
    messages_.Result(said);
  } else {
    messages_.Note(said);
  }
  // Stays a note even when counting, so that the result holds the counts alone.
  if (counts.truncated > 0) {
    messages_.Note(shown + ": " + Counted(counts.truncated, "line") + " truncated");
  }
}

// The same question whatever the printer refused: without a terminal (or
// for a pipe, which no retry mends) the answer is no.
bool CommandReport::Ask(JobQuestion question) {
  (void)question;
  // Set before the first return, so that an unasked question counts as answered no. Stopped reads
  // both flags to choose its message.
  answeredNo_ = true;
  askedOnTerminal_ = false;
  if (!mayAsk_ || !keyboard_.KeyboardIsTerminal()) {
    messages_.Error(destination_ + ": " + trouble_ +
                    (mayAsk_ ? ", and there is no terminal to ask whether to try again" : "") +
                    "; stopped");
    return false;
  }
  askedOnTerminal_ = true;
  messages_.Ask(destination_ + ": " + trouble_ + "; try again? (y/n) ");
  std::uint8_t key = 0;
  while (key == 0) {
    if (!keyboard_.KeyPressed()) {
      clock_.DelayMs(kKeyWaitMs);
      continue;
    }
    key = keyboard_.ReadKey();
    // Such a key comes as 0 and then a second code. The second is read and dropped, or it would be
    // taken for the answer; key stays 0 and the wait goes on.
    if (key == 0) keyboard_.ReadKey();  // a function or cursor key answers nothing
  }
  messages_.Answer(static_cast<char>(key));
  // Only y and Y mean yes; whatever other key ends the wait stops the job. A yes clears the flag,
  // so a later stop is reported in full.
  answeredNo_ = key != 'y' && key != 'Y';
  return !answeredNo_;
}

// Cases that return have said all there is to say; those that break leave in what the words to
// follow the destination's name, used only if no question was answered no.
void CommandReport::Stopped(StopReason reason) {
  const char* what = nullptr;
  switch (reason) {
    case StopReason::kOperator:
      messages_.Error("stopped");
      return;
    case StopReason::kPrinterProblems:
      what = ": the pages could not all be printed";
      break;
    case StopReason::kCustomInit:
      what = ": the --init string could not be sent";
      break;
    case StopReason::kCustomReset:
      what = ": the --reset string could not be sent";
      break;
    case StopReason::kColumnMemory:
      messages_.Error("not enough memory for the column layout");
      return;
    case StopReason::kPrinterPort:
      return;  // the question was answered no, and the answer said so
    case StopReason::kTestFileNotMade:
      messages_.Error(std::string("the test page needs the file ") + kTestFileName +
                      " in this directory, which cannot be created");
      return;
    case StopReason::kTestFileUnreadable:
      messages_.Error(std::string("the test page cannot be read back from ") + kTestFileName);
      return;
  }
  // After a question answered no: without a terminal the answer's line
  // said it all.
  if (answeredNo_) {
    if (askedOnTerminal_) messages_.Error(destination_ + ": stopped");
    return;
  }
  messages_.Error(destination_ + what);
}

void CommandReport::FileUnreadable(std::string_view name, int error) {
  messages_.Error(std::string(name) + ": " + HostErrorText(error));
}

bool CommandReport::ReadFailed(std::string_view name, int dosError) {
  messages_.Error(std::string(name) + ": " + DosErrorText(dosError));
  return true;
}

void CommandReport::OutputFailed(int dosError) {
  // An error while a file is being printed is told under that file's name, though the output
  // failed.
  messages_.Error((currentFile_.empty() ? destination_ : currentFile_) + ": " +
                  DosErrorText(dosError));
}

void CommandReport::RunDone(const JobTotals& totals) {
  // With a single file the total would repeat the line FileDone gave.
  if (totals.files <= 1) return;
  const std::string counts = "total: " + Counted(totals.files, "file") + ", " +
                             Counted(totals.pages, "page") + ", " + Counted(totals.lines, "line");
  if (counting_) {
    messages_.Result(counts);
  } else {
    messages_.Note(counts);
  }
}

}  // namespace cli
