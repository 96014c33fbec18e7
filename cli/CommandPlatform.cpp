// The sink handle of the preview, the shaping of the output (copies, text
// pages), a reader of standard output that has gone, and numbered lines.
#include "cli/CommandPlatform.h"

#include <algorithm>
#include <exception>
#include <string>

#include "cli/CommandRun.h"
#include "support/RunExit.h"

namespace cli {
namespace {

// Shaped bytes are handed on in pieces of about this size.
constexpr std::size_t kShapedPiece = 64 * 1024;

}  // namespace

CommandPlatform::~CommandPlatform() {
  // A stream from tmpfile() has no name to clean up: closing it also deletes the file.
  if (copy_ != nullptr) std::fclose(copy_);
}

// Only a pointer to the sink is kept, so the sink must stay alive until CloseFile on this handle,
// which delivers the rest and lets go of it.
dos::Handle CommandPlatform::OpenSinkHandle(ByteSink& sink) {
  sink_ = &sink;
  if (!sinkBuffer_) sinkBuffer_ = std::make_unique<char[]>(kSinkBufferSize);
  sinkFilled_ = 0;
  return kSinkHandle;
}

// One handle is shaped at a time. If tmpfile() gives nothing, copy_ stays null and Shaped collects
// the bytes in copyInMemory_ instead.
void CommandPlatform::ShapeOutput(dos::Handle handle, const OutputShape& shape) {
  shaped_ = handle;
  shape_ = shape;
  copiesDone_ = shape.copies <= 1;
  // Kept outside the memory where it can be: a stream may be large.
  if (!copiesDone_ && copy_ == nullptr) copy_ = std::tmpfile();
}

// Starts afresh for each handle: the count and any numbered text not yet handed out from the file
// before are dropped.
void CommandPlatform::NumberLines(dos::Handle handle) {
  numbered_ = handle;
  numbers_ = LineNumbers();
  numberedOut_.clear();
  numberedTaken_ = 0;
}

int CommandPlatform::DeliverShaped(dos::Handle handle) {
  if (shapedOut_.empty()) return 0;
  if (handle == kSinkHandle) {
    // A sink's failure is recorded in the sink and not returned, so the writer sees success and
    // carries on.
    if (!sink_->Write(shapedOut_.data(), shapedOut_.size())) sink_->Fail();
    shapedOut_.clear();
    return 0;
  }
  std::size_t written = 0;
  const std::size_t n = shapedOut_.size();
  int error = host_.WriteFile(handle, shapedOut_.data(), n, written);
  error = Watched(handle, error, error != 0 || written < n);
  // What was taken is gone; the rest waits for the retry.
  shapedOut_.erase(0, std::min(written, shapedOut_.size()));
  // With 70000 bytes pending and 50000 written, 20000 stay at the front of shapedOut_ and the next
  // call begins with them.
  if (error == 0 && !shapedOut_.empty()) return dos::kWriteFault;  // the disk is full
  return error;
}

int CommandPlatform::Shaped(dos::Handle handle, const char* data, std::size_t n) {
  // The backlog goes out before new data is taken. On an error none of data has been stored, so
  // the caller can offer the same bytes again without doubling them.
  if (shapedOut_.size() >= kShapedPiece) {
    if (const int error = DeliverShaped(handle)) return error;
  }
  // The copy holds the bytes as they came, before any conversion to text; EndShaped converts them
  // anew for each further copy.
  if (!copiesDone_ && !copyBroken_) {
    if (copy_ == nullptr) {
      copyInMemory_.append(data, n);
    } else if (std::fwrite(data, 1, n, copy_) != n) {
      copyBroken_ = true;  // the copies after the first cannot be made
    }
  }
  if (shape_.text) {
    text_.Convert(data, n, shapedOut_);
  } else {
    shapedOut_.append(data, n);
  }
  return 0;
}

int CommandPlatform::EndShaped(dos::Handle handle) {
  if (copyBroken_) return dos::kWriteFault;
  if (!copiesDone_) {
    copiesDone_ = true;
    std::string piece(kShapedPiece, '\0');
    // The first copy has already passed through Shaped, so shape_.copies of 3 runs this loop
    // twice.
    for (std::uint32_t copy = 2; copy <= shape_.copies; ++copy) {
      std::size_t offset = 0;
      // Besides going back to the start, this is the repositioning C requires between writing a
      // stream and reading it.
      if (copy_ != nullptr) std::rewind(copy_);
      for (;;) {
        std::size_t got = 0;
        if (copy_ != nullptr) {
          got = std::fread(piece.data(), 1, piece.size(), copy_);
        } else {
          got = std::min(piece.size(), copyInMemory_.size() - offset);
          std::copy_n(copyInMemory_.data() + offset, got, piece.data());
          offset += got;
        }
        if (got == 0) break;
        if (shape_.text) {
          text_.Convert(piece.data(), got, shapedOut_);
        } else {
          shapedOut_.append(piece.data(), got);
        }
        if (shapedOut_.size() >= kShapedPiece) {
          if (const int error = DeliverShaped(handle)) return error;
        }
      }
    }
  }
  // The converter runs on through all copies and is finished once, after the last.
  if (shape_.text) text_.Finish(shapedOut_);
  return DeliverShaped(handle);
}

void CommandPlatform::DeliverSink() {
  if (sinkFilled_ == 0) return;
  const std::size_t n = sinkFilled_;
  sinkFilled_ = 0;
  if (shaped_ == kSinkHandle) {
    Shaped(kSinkHandle, sinkBuffer_.get(), n);
    return;
  }
  if (!sink_->Write(sinkBuffer_.get(), n)) sink_->Fail();
}

// Ends the run when the watched handle failed for a reader that has gone;
// never while the run is being ended already.
int CommandPlatform::Watched(dos::Handle handle, int result, bool failed) {
  // The exception count matters when a write happens during unwinding: a second exception leaving
  // a destructor there would terminate the program.
  if (failed && handle == watched_ && readerGone_ != nullptr && std::uncaught_exceptions() == 0 &&
      readerGone_()) {
    throw RunExit{kReaderGone};
  }
  return result;
}

int CommandPlatform::WriteFile(dos::Handle handle, const void* data, std::size_t n,
                               std::size_t& written) {
  if (handle == shaped_) {
    // Bytes placed through AppendSpace came earlier, so they must go out ahead of this data.
    if (handle == kSinkHandle) DeliverSink();
    const int error = Shaped(handle, static_cast<const char*>(data), n);
    written = error == 0 ? n : 0;
    return error;
  }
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
  // A shaped handle of the host gets no direct space, since bytes put there would bypass Shaped.
  // The sink's buffer may be used even when shaped, because DeliverSink passes it through Shaped.
  if (handle != kSinkHandle) return handle == shaped_ ? nullptr : host_.AppendSpace(handle, n);
  if (sink_ == nullptr || sinkFilled_ + n > kSinkBufferSize) return nullptr;
  char* at = sinkBuffer_.get() + sinkFilled_;
  sinkFilled_ += n;
  return at;
}

void CommandPlatform::ReturnSpace(dos::Handle handle, std::size_t n) {
  if (handle != kSinkHandle) {
    host_.ReturnSpace(handle, n);
  } else {
    // The limit keeps the unsigned count from wrapping below zero.
    sinkFilled_ -= std::min(n, sinkFilled_);
  }
}

// The order counts: buffered sink bytes join the first copy, then EndShaped adds the further
// copies, and only then does the host commit. CloseFile does not call EndShaped, so a shaped
// handle must be committed before it is closed.
int CommandPlatform::CommitFile(dos::Handle handle) {
  if (handle == kSinkHandle && sink_ != nullptr) DeliverSink();
  if (handle == shaped_) {
    if (const int error = EndShaped(handle)) return error;
  }
  if (handle == kSinkHandle) return 0;
  const int result = host_.CommitFile(handle);
  return Watched(handle, result, result != 0);
}

int CommandPlatform::CloseFile(dos::Handle handle) {
  // The host may give the same handle number to the next file, which must not be numbered by
  // accident.
  if (handle == numbered_) numbered_ = -1;
  if (handle != kSinkHandle) return host_.CloseFile(handle);
  if (sink_ != nullptr) DeliverSink();
  sink_ = nullptr;
  return 0;
}

// Numbering makes text longer than what was read, so the surplus waits in numberedOut_. If 100
// bytes are asked for and 130 are ready, this call gives 100 and the next gives 30 without reading
// the host.
int CommandPlatform::ReadFile(dos::Handle handle, void* buffer, std::size_t n, std::size_t& got) {
  if (handle != numbered_) return host_.ReadFile(handle, buffer, n, got);
  got = 0;
  while (numberedTaken_ == numberedOut_.size()) {
    numberedOut_.clear();
    numberedTaken_ = 0;
    // At least one byte is requested, so that a read of 0 can only mean the end of the file.
    numberedIn_.resize(std::max<std::size_t>(n, 1));
    std::size_t read = 0;
    if (const int error = host_.ReadFile(handle, numberedIn_.data(), numberedIn_.size(), read)) {
      return error;
    }
    if (read == 0) {
      numbers_.Finish(numberedOut_);
      if (numberedOut_.empty()) return 0;  // the end of the file
      break;
    }
    numbers_.Number(numberedIn_.data(), read, numberedOut_);
  }
  got = std::min(n, numberedOut_.size() - numberedTaken_);
  std::copy_n(numberedOut_.data() + numberedTaken_, got, static_cast<char*>(buffer));
  numberedTaken_ += got;
  return 0;
}

}  // namespace cli
