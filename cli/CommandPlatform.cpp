// The engine's console turned into the vellumix command's messages, its
// questions asked on the terminal, and the sink handle of the preview.
#include "cli/CommandPlatform.h"

#include <algorithm>
#include <exception>
#include <string>

#include "cli/CommandRun.h"
#include "support/RunExit.h"

namespace cli {
namespace {

constexpr unsigned kKeyWaitMs = 50;  // between looks at the terminal while a question waits

// The engine's console lines and what the command says for each; "%s" is
// the destination. Nothing is said for an empty text (the line before it
// said it). afterNo: the line reports a question answered no, which the
// answer has already said.
struct EngineText {
  std::string_view engine;
  std::string_view said;
  bool afterNo;
};

constexpr EngineText kEngineTexts[] = {
    {"Printer Problems - Program Aborted", "%s: the pages could not all be printed", true},
    {"Unable to Use Custom Init String - Program Aborted",
     "%s: the --init string could not be sent", true},
    {"Unable to Use Custom Reset String - Program Aborted",
     "%s: the --reset string could not be sent", true},
    {"**** Not Enough memory to Process Multi Column Print",
     "not enough memory for the column layout", false},
    {"**** Vellumix Terminated", "", false},
    {"Could not create temporary file for Vellumix test",
     "the test page needs the file Vellumix.tst in this directory, which cannot be created", false},
    {"Vellumix Aborted", "", false},
};

// The DOS error of a runtime error, as the host's error texts say it.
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

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The page counter: "Page N", or the backspaces that take the last one back.
bool IsCounterText(std::string_view text) {
  if (text.empty()) return false;
  if (text.substr(0, 5) == "Page ") return text.find_first_of("\r\n") == std::string_view::npos;
  return std::all_of(text.begin(), text.end(), [](char c) { return c == '\b'; });
}

}  // namespace

void CommandPlatform::SetDestination(std::string name, std::string trouble, bool mayAsk) {
  destination_ = std::move(name);
  trouble_ = std::move(trouble);
  mayAsk_ = mayAsk;
}

void CommandPlatform::ConsoleWrite(const char* data, std::size_t n) {
  const std::string_view text(data, n);
  if (pending_.empty() && IsCounterText(text)) {
    messages_.Live(text);
    return;
  }
  pending_.append(text);
  for (std::size_t end; (end = pending_.find("\r\n")) != std::string::npos;) {
    const std::string line = pending_.substr(0, end);
    pending_.erase(0, end + 2);
    EngineLine(line);
  }
}

void CommandPlatform::EngineLine(std::string_view line) {
  line = Trimmed(line);
  if (line.empty()) return;
  constexpr std::string_view kRuntimeError = "Runtime error ";
  if (line.substr(0, kRuntimeError.size()) == kRuntimeError) {
    int error = 0;
    for (char c : line.substr(kRuntimeError.size())) error = error * 10 + (c - '0');
    messages_.Error((currentFile_.empty() ? destination_ : currentFile_) + ": " +
                    DosErrorText(error));
    return;
  }
  for (const EngineText& row : kEngineTexts) {
    if (line != row.engine) continue;
    if (row.afterNo && answeredNo_) {
      // Without a terminal the answer's line said it all.
      if (askedOnTerminal_) messages_.Error(destination_ + ": stopped");
      return;
    }
    std::string said(row.said);
    if (const std::size_t at = said.find("%s"); at != std::string::npos) {
      said.replace(at, 2, destination_);
    }
    if (!said.empty()) messages_.Error(said);
    return;
  }
  messages_.Error(line);
}

// A printer question of the engine: the command asks its own on the
// terminal; without one (or for a pipe, which no retry mends) the answer
// is no.
std::uint8_t CommandPlatform::ConsoleReadKeyEcho() {
  pending_.clear();  // the engine's prompt
  answeredNo_ = true;
  askedOnTerminal_ = false;
  if (!mayAsk_ || !host_.KeyboardIsTerminal()) {
    messages_.Error(destination_ + ": " + trouble_ +
                    (mayAsk_ ? ", and there is no terminal to ask whether to try again" : "") +
                    "; stopped");
    return 'N';
  }
  askedOnTerminal_ = true;
  messages_.Ask(destination_ + ": " + trouble_ + "; try again? (y/n) ");
  std::uint8_t key = 0;
  while (key == 0) {
    if (!host_.KeyPressed()) {
      host_.DelayMs(kKeyWaitMs);
      continue;
    }
    key = host_.ReadKey();
    if (key == 0) host_.ReadKey();  // a function or cursor key answers nothing
  }
  messages_.Answer(static_cast<char>(key));
  answeredNo_ = key != 'y' && key != 'Y';
  return key;
}

// Line input is the customization dialog's, which the command never runs.
bool CommandPlatform::ConsoleReadLine(std::string& line, int& ioError) {
  line.clear();
  ioError = 0;
  return false;
}

dos::Handle CommandPlatform::OpenSinkHandle(ByteSink& sink) {
  sink_ = &sink;
  if (!sinkBuffer_) sinkBuffer_ = std::make_unique<char[]>(kSinkBufferSize);
  sinkFilled_ = 0;
  return kSinkHandle;
}

void CommandPlatform::DeliverSink() {
  if (sinkFilled_ == 0) return;
  const std::size_t n = sinkFilled_;
  sinkFilled_ = 0;
  if (!sink_->Write(sinkBuffer_.get(), n)) sink_->Fail();
}

// Ends the run when the watched handle failed for a reader that has gone;
// never while the run is being ended already.
int CommandPlatform::Watched(dos::Handle handle, int result, bool failed) {
  if (failed && handle == watched_ && readerGone_ != nullptr && std::uncaught_exceptions() == 0 &&
      readerGone_()) {
    throw RunExit{kReaderGone};
  }
  return result;
}

int CommandPlatform::WriteFile(dos::Handle handle, const void* data, std::size_t n,
                               std::size_t& written) {
  if (handle != kSinkHandle || sink_ == nullptr) {
    const int result = host_.WriteFile(handle, data, n, written);
    return Watched(handle, result, result != 0 || written < n);
  }
  DeliverSink();
  if (!sink_->Write(static_cast<const char*>(data), n)) sink_->Fail();
  written = n;
  return 0;
}

char* CommandPlatform::AppendSpace(dos::Handle handle, std::size_t n) {
  if (handle != kSinkHandle) return host_.AppendSpace(handle, n);
  if (sink_ == nullptr || sinkFilled_ + n > kSinkBufferSize) return nullptr;
  char* at = sinkBuffer_.get() + sinkFilled_;
  sinkFilled_ += n;
  return at;
}

void CommandPlatform::ReturnSpace(dos::Handle handle, std::size_t n) {
  if (handle != kSinkHandle) {
    host_.ReturnSpace(handle, n);
  } else {
    sinkFilled_ -= std::min(n, sinkFilled_);
  }
}

int CommandPlatform::CommitFile(dos::Handle handle) {
  if (handle != kSinkHandle) {
    const int result = host_.CommitFile(handle);
    return Watched(handle, result, result != 0);
  }
  if (sink_ != nullptr) DeliverSink();
  return 0;
}

int CommandPlatform::CloseFile(dos::Handle handle) {
  if (handle != kSinkHandle) return host_.CloseFile(handle);
  if (sink_ != nullptr) DeliverSink();
  sink_ = nullptr;
  return 0;
}

}  // namespace cli
