// PRN and the spooler on the print system.
#include "platform/linux/PrintQueue.h"

#include <cstdio>

#include "platform/Platform.h"
#include "platform/linux/CupsPrint.h"

PrintQueue::PrintQueue() = default;
PrintQueue::~PrintQueue() = default;

CupsPrint& PrintQueue::PrintSystem() {
  if (!printSystem_) printSystem_ = std::make_unique<CupsPrint>();
  return *printSystem_;
}

// A write the print system did not take is a failed write, so the user is
// asked whether to try again.
int PrintQueue::Write(const char* data, std::size_t n, std::size_t& written) {
  written = 0;
  if (!PrintSystem().Write(data, n)) return dos::kWriteFault;
  written = n;
  return 0;
}

bool PrintQueue::Finish() {
  if (!printSystem_) return true;
  bool open = printSystem_->JobOpen();
  if (printSystem_->Finish() || !open) return true;
  if (printSystem_->finishSaid()) return false;
  // Nothing is left to ask the user at this point; say it rather than lose it silently.
  std::fprintf(stderr, "%s: the print system did not accept the %s: %s\n",
               printSystem_->program().c_str(), printSystem_->jobName().c_str(),
               CupsPrint::LastError().c_str());
  return false;
}

void PrintQueue::Cancel() {
  if (printSystem_) printSystem_->Cancel();
}

DestinationLookup PrintQueue::Select(const std::string& name, const std::string& title,
                                     const std::string& program, std::uint32_t copies) {
  PrintSystem().SetDestination(name, title, program);
  PrintSystem().SetCopies(copies);
  if (PrintSystem().HasJobDestination()) return DestinationLookup::kFound;
  return PrintSystem().serverAnswered() ? DestinationLookup::kNotFound
                                        : DestinationLookup::kNoServer;
}

bool PrintQueue::Installed() {
  return PrintSystem().HasDefaultDestination();
}

std::uint8_t PrintQueue::Submit(const std::string& hostPath, const std::string& format) {
  return PrintSystem().SubmitFile(hostPath, format);
}

DestinationCaps PrintQueue::Probe(const std::string& name) {
  return PrintSystem().Probe(name);
}

void PrintQueue::SetDocumentFormat(const std::string& format) {
  PrintSystem().SetDocumentFormat(format);
}

void PrintQueue::SetFollow(int timeoutMs, bool toEnd,
                           std::function<void(const JobProgress&)> progress) {
  PrintSystem().SetFollow(timeoutMs, toEnd, std::move(progress));
}

std::string PrintQueue::RequestId() const {
  return printSystem_ ? printSystem_->requestId() : std::string();
}

std::string PrintQueue::JobFailure() const {
  return printSystem_ ? printSystem_->jobFailure() : std::string();
}

void PrintQueue::CancelOnSignal() {
  CupsPrint::CancelOnSignal();
}
