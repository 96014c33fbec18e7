// The sink handle of the preview.
#include "cli/CommandPlatform.h"

#include <algorithm>
#include <exception>
#include <string>

#include "cli/CommandRun.h"
#include "support/RunExit.h"

namespace cli {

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
