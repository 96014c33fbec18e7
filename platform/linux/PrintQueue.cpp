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

void PrintQueue::Finish() {
  if (!printSystem_) return;
  bool open = printSystem_->JobOpen();
  // Nothing is left to ask the user at this point; say it rather than lose it silently.
  if (!printSystem_->Finish() && open)
    std::fprintf(stderr, "Vellumix: the print system did not accept the PRN job: %s\n",
                 CupsPrint::LastError().c_str());
}

bool PrintQueue::Installed() {
  return PrintSystem().HasDefaultDestination();
}

std::uint8_t PrintQueue::Submit(const std::string& hostPath) {
  return PrintSystem().SubmitFile(hostPath);
}
