// The printer channel: the port path hands characters to the BIOS printer
// service of a parallel port, the handle path writes whole texts to a DOS
// handle (PRN or an output file). Both retry a refusal twice, one second
// apart, then ask the user; after a No the channel takes nothing more.
#include "printer/PrinterChannel.h"

#include <algorithm>
#include <cstring>

#include "platform/Platform.h"
#include "support/RunExit.h"
#include "text/ShortString.h"

namespace {

// Time-out, I/O error and out of paper: the status bits that mean "not ready".
// Busy is not among them, so a busy printer counts as ready.
constexpr std::uint8_t kNotReadyMask = dos::kPrnTimeout | dos::kPrnIoError | dos::kPrnOutOfPaper;

constexpr unsigned kStatusQueries = 20;  // status queries before the open question
constexpr unsigned kStatusDelayMs = 2000;
constexpr unsigned kWriteTries = 2;  // tries of a character or a write before the question
constexpr unsigned kWriteDelayMs = 1000;

// The devices of the printer ports.
constexpr const char* kPortDeviceNames[3] = {"LPT1", "LPT2", "LPT3"};

}  // namespace

// The port's device is the channel's own. The output file is closed by the
// end of the run; one that ends early leaves it as it is.
PrinterChannel::~PrinterChannel() {
  if (deviceFile_ != kNoDevice) services_.files.CloseFile(deviceFile_);
}

void PrinterChannel::CloseDeviceFile() {
  if (deviceFile_ == kNoDevice) return;
  int error = services_.files.CloseFile(deviceFile_);
  deviceFile_ = kNoDevice;
  if (error != 0) RuntimeError(error);
}

// After a refused try: the question once the tries are used up (the counter
// starts again on Yes), otherwise the pause before the next try. False when
// the user gives up, which leaves the channel unusable.
bool PrinterChannel::AfterRefusal(unsigned& tries, JobQuestion question) {
  ++tries;
  // A pipe whose reader has gone takes nothing however long it is waited
  // for: the question comes at once.
  if (question == JobQuestion::kOutputRefused && services_.files.ReaderGone(outputHandle_)) {
    tries = kWriteTries + 1;
  }
  if (tries > kWriteTries) {
    if (!report_.Ask(question)) {
      channelUsable_ = false;
      return false;
    }
    tries = 1;
    return true;
  }
  services_.clock.DelayMs(kWriteDelayMs);
  return true;
}

// Sends the n bytes through writeSome (which returns how many it took), with
// the refusal rule between tries: a retry sends only what the earlier tries
// left, so nothing prints twice. freshTriesOnProgress: a try that takes some
// bytes starts the counter again (the port, where each character has its own
// tries).
template <typename WriteSome>
bool PrinterChannel::SendWithRetries(const char* data, std::size_t n, JobQuestion question,
                                     bool freshTriesOnProgress, WriteSome writeSome) {
  std::size_t pos = 0;
  unsigned tries = 1;
  while (pos < n) {
    std::size_t taken = writeSome(data + pos, n - pos);
    if (taken > n - pos) taken = n - pos;
    pos += taken;
    if (pos == n) break;
    if (taken > 0 && freshTriesOnProgress) tries = 1;
    if (!AfterRefusal(tries, question)) return false;
  }
  return true;
}

// Port path. The platform takes a run of characters and reports the status of
// the first one it refused; that character is the one tried again.
bool PrinterChannel::SendToPort(const char* data, std::size_t n) {
  return SendWithRetries(data, n, JobQuestion::kPortRefused, true,
                         [this](const char* at, std::size_t left) {
                           std::size_t taken = 0;
                           services_.ports.PrinterWrite(activePort_, at, left, taken);
                           return taken;
                         });
}

// Handle path. A write has failed when it left characters behind, whatever
// its code.
bool PrinterChannel::SendToHandle(const char* data, std::size_t n) {
  return SendWithRetries(data, n, JobQuestion::kOutputRefused, false,
                         [this](const char* at, std::size_t left) {
                           std::size_t written = 0;
                           services_.files.WriteFile(outputHandle_, at, left, written);
                           return written;
                         });
}

bool PrinterStatusReady(std::uint8_t status) {
  return (status & kNotReadyMask) == 0;
}

bool PrinterChannel::WaitPrinterReady(std::uint8_t port) {
  unsigned queries = 1;
  for (;;) {
    if (PrinterStatusReady(services_.ports.PrinterStatus(port))) {
      channelUsable_ = true;
      return true;
    }
    ++queries;
    if (queries > kStatusQueries) {
      if (!report_.Ask(JobQuestion::kPrinterNotReady)) {
        channelUsable_ = false;
        return false;
      }
      queries = 1;
      continue;
    }
    services_.clock.DelayMs(kStatusDelayMs);
  }
}

bool PrinterChannel::OpenPrinterPort(std::uint8_t port) {
  if (port > 2) return false;
  if (channelOpen_) {
    CloseDeviceFile();
    channelOpen_ = false;
  }
  if (!WaitPrinterReady(port)) return false;
  dos::Handle device = kNoDevice;
  int error = services_.files.CreateFile(kPortDeviceNames[port], device);
  if (error != 0) RuntimeError(error);
  deviceFile_ = device;
  activePort_ = port;
  channelOpen_ = true;
  return true;
}

void PrinterChannel::SetOutputFile(dos::Handle handle) {
  outputHandle_ = handle;
  outputFileOpen_ = true;
}

void PrinterChannel::CloseOutputFile() {
  if (outputFileOpen_) services_.files.CloseFile(outputHandle_);
  outputFileOpen_ = false;
}

bool PrinterChannel::IsOutputFile(dos::Handle handle) {
  if (!outputFileOpen_) return false;
  dos::FileIdentity output, other;
  return services_.files.HandleIdentity(outputHandle_, output) == 0 &&
         services_.files.HandleIdentity(handle, other) == 0 && output == other;
}

void PrinterChannel::SelectHandleOutput() {
  channelOpen_ = true;
  channelUsable_ = true;
  useBiosPrint_ = false;
}

bool PrinterChannel::SendPrinterText(std::string_view text, std::uint8_t margin, bool addCrLf) {
  if (!channelOpen_ || !channelUsable_) return false;
  // Margin blanks, the text and its CR LF go out whole: nothing is cut, so a
  // wide line or a large margin never loses its line end.
  if (text.size() > 255) text = text.substr(0, 255);
  const std::size_t n = margin + text.size() + (addCrLf ? 2 : 0);
  if (n == 0) return true;
  // A buffered file takes the line straight into its buffer.
  char* out = useBiosPrint_ ? nullptr : services_.buffered.AppendSpace(outputHandle_, n);
  char copy[255 + 255 + 2];
  char* at = out != nullptr ? out : copy;
  short_string_detail::FillShort(at, ' ', margin);
  short_string_detail::MoveShort(at + margin, text.data(), text.size());
  if (addCrLf) {
    at[n - 2] = '\r';
    at[n - 1] = '\n';
  }
  if (out != nullptr) return true;
  return useBiosPrint_ ? SendToPort(copy, n) : SendToHandle(copy, n);
}

char* PrinterChannel::StartPrinterLine(std::uint8_t margin, std::size_t maxText) {
  if (!channelOpen_ || !channelUsable_ || useBiosPrint_) return nullptr;
  const std::size_t room = maxText + 2;
  char* out = services_.buffered.AppendSpace(outputHandle_, margin + room);
  if (out == nullptr) return nullptr;
  short_string_detail::FillShort(out, ' ', margin);
  lineRoom_ = room;
  lineMargin_ = margin;
  return out + margin;
}

void PrinterChannel::EndPrinterLine(char* text, std::size_t length) {
  text[length] = '\r';
  text[length + 1] = '\n';
  const std::size_t unused = lineRoom_ - (length + 2);
  if (unused > 0) services_.buffered.ReturnSpace(outputHandle_, unused);
}

void PrinterChannel::DropPrinterLine() {
  services_.buffered.ReturnSpace(outputHandle_, lineMargin_ + lineRoom_);
}

bool PrinterChannel::SendPrinterParts(const std::string_view* parts, std::size_t count) {
  if (!channelOpen_ || !channelUsable_) return false;
  std::size_t total = 0;
  for (std::size_t i = 0; i < count; ++i) total += parts[i].size();
  total = std::min<std::size_t>(total, 255);
  const std::size_t n = total + 2;
  char* out = useBiosPrint_ ? nullptr : services_.buffered.AppendSpace(outputHandle_, n);
  char copy[255 + 2];
  char* at = out != nullptr ? out : copy;
  std::size_t filled = 0;
  for (std::size_t i = 0; i < count && filled < total; ++i) {
    const std::size_t take = std::min(parts[i].size(), total - filled);
    short_string_detail::MoveShort(at + filled, parts[i].data(), take);
    filled += take;
  }
  at[total] = '\r';
  at[total + 1] = '\n';
  if (out != nullptr) return true;
  return useBiosPrint_ ? SendToPort(copy, n) : SendToHandle(copy, n);
}

bool PrinterChannel::FlushPrinterChannel() {
  if (!channelOpen_ || useBiosPrint_) return true;  // nothing held back
  // The user has already given up on the printer and was told so; as on the
  // port path, that ends nothing by itself.
  if (!channelUsable_) return true;
  unsigned tries = 1;
  while (services_.files.CommitFile(outputHandle_) != 0) {
    if (!AfterRefusal(tries, JobQuestion::kOutputRefused)) return false;
  }
  return true;
}

void PrinterChannel::ClosePrinterChannel() {
  if (!channelOpen_ || deviceFile_ == kNoDevice) return;
  channelOpen_ = false;
  CloseDeviceFile();
}

void PrinterChannel::AbortOnPrinterProblems() {
  report_.Stopped(StopReason::kPrinterProblems);
  AbortRun();
}
