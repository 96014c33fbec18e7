// The print system through libcups. Each request goes over a connection of
// our own whose connect and every wait for an answer are bounded, since the
// library's own connection would wait a minute or more for a server that
// never answers.
#include "platform/linux/CupsPrint.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/linux/CupsLibrary.h"

namespace {

constexpr char kPrnTitle[] = "Vellumix";
constexpr char kPrnDocument[] = "PRN";
constexpr std::size_t kChunk = 32 * 1024;

// Only reached behind a connection, which needs the library loaded.
const CupsLibrary& Api() {
  return *Cups();
}

// The run has its own console: the library must never ask for a password
// on the terminal.
const char* NoPassword(const char*, http_t*, const char*, const char*, void*) {
  return nullptr;
}

// A wait that has lasted the whole timeout is given up.
int GiveUp(http_t*, void*) {
  return 0;
}

struct DestFree {
  void operator()(cups_dest_t* dest) const { Api().freeDests(1, dest); }
};
using Dest = std::unique_ptr<cups_dest_t, DestFree>;

// The user's default (PRINTER, LPDEST, lpoptions) or the server's, with its
// options, as lp finds it.
Dest DefaultDestination(http_t* http) {
  return Dest(Api().getNamedDest(http, nullptr, nullptr));
}

bool Succeeded(ipp_status_t status) {
  return status <= IPP_STATUS_OK_EVENTS_COMPLETE;
}

bool SendData(http_t* http, const char* data, std::size_t n) {
  return n == 0 || Api().writeRequestData(http, data, n) == HTTP_STATUS_CONTINUE;
}

// Create-Job on the destination, then the start of its one raw document.
// The job id, or 0 when the job could not be created; startFailed tells a
// job that exists but takes no document.
int StartRawJob(http_t* http, const cups_dest_t& dest, const char* title, const char* docname,
                bool& startFailed) {
  startFailed = false;
  int id = Api().createJob(http, dest.name, title, dest.num_options, dest.options);
  if (id <= 0) return 0;
  if (Api().startDocument(http, dest.name, id, docname, CUPS_FORMAT_RAW, 1) != HTTP_STATUS_CONTINUE)
    startFailed = true;
  return id;
}

std::string BaseName(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

CupsPrint::CupsPrint(std::string server, int timeoutMs)
    : server_(std::move(server)), timeoutMs_(timeoutMs > 0 ? timeoutMs : kDefaultTimeoutMs) {}

CupsPrint::~CupsPrint() {
  Finish();
}

std::string CupsPrint::LastError() {
  if (Cups() == nullptr) return CupsLoadError();
  const char* text = Api().lastErrorString();
  return text != nullptr ? text : "";
}

http_t* CupsPrint::Connect() {
  if (Cups() == nullptr) return nullptr;  // no print system on this machine
  Api().setPasswordCB2(NoPassword, nullptr);
  const char* host = server_.empty() ? Api().server() : server_.c_str();
  http_t* http = Api().httpConnect2(host, Api().ippPort(), nullptr, AF_UNSPEC, Api().encryption(),
                                    1, timeoutMs_, nullptr);
  if (http != nullptr) Api().httpSetTimeout(http, timeoutMs_ / 1000.0, GiveUp, nullptr);
  return http;
}

bool CupsPrint::HasDefaultDestination() {
  http_t* http = Connect();
  if (http == nullptr) return false;
  bool found = DefaultDestination(http) != nullptr;
  Api().httpClose(http);
  return found;
}

void CupsPrint::CancelAbandoned(http_t* http) {
  if (abandonedJob_ <= 0) return;
  Api().cancelJob2(http, abandonedQueue_.c_str(), abandonedJob_, 0);
  abandonedJob_ = 0;
}

void CupsPrint::DropJob() {
  if (http_ != nullptr) Api().httpClose(http_);
  http_ = nullptr;
  // The server drops the part it got with the connection; the job itself is
  // cancelled at the next connection.
  abandonedJob_ = jobId_;
  abandonedQueue_ = queue_;
  jobId_ = 0;
}

bool CupsPrint::OpenJob() {
  http_t* http = Connect();
  if (http == nullptr) return false;
  CancelAbandoned(http);
  Dest dest = DefaultDestination(http);
  if (dest == nullptr) {
    Api().httpClose(http);
    return false;
  }
  bool startFailed = false;
  int id = StartRawJob(http, *dest, kPrnTitle, kPrnDocument, startFailed);
  if (id <= 0) {
    Api().httpClose(http);
    return false;
  }
  http_ = http;
  queue_ = dest->name;
  jobId_ = id;
  if (startFailed || !Replay()) {
    DropJob();
    return false;
  }
  return true;
}

bool CupsPrint::KeepCopy(const char* data, std::size_t n) {
  if (copyFd_ < 0) {
    const char* dir = std::getenv("TMPDIR");
    std::string name =
        std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/vellumix-prn.XXXXXX";
    std::vector<char> path(name.begin(), name.end());
    path.push_back('\0');
    copyFd_ = ::mkostemp(path.data(), O_CLOEXEC);
    if (copyFd_ < 0) return false;
    ::unlink(path.data());
  }
  std::size_t done = 0;
  while (done < n) {
    ssize_t w = ::pwrite(copyFd_, data + done, n - done, static_cast<off_t>(copySize_ + done));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    done += static_cast<std::size_t>(w);
  }
  copySize_ += n;
  return true;
}

bool CupsPrint::Replay() {
  std::vector<char> buffer(kChunk);
  std::uint64_t pos = 0;
  while (pos < copySize_) {
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, copySize_ - pos));
    ssize_t r = ::pread(copyFd_, buffer.data(), want, static_cast<off_t>(pos));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    if (!SendData(http_, buffer.data(), static_cast<std::size_t>(r))) return false;
    pos += static_cast<std::uint64_t>(r);
  }
  return true;
}

bool CupsPrint::Write(const char* data, std::size_t n) {
  if (n == 0) return true;
  if (!JobOpen() && !OpenJob()) return false;
  // Kept first, so that the copy never lacks what the job has taken.
  if (!KeepCopy(data, n)) return false;
  // Each write leaves at once, so that a lost connection shows at the write
  // that met it and not only when the job is finished.
  if (!SendData(http_, data, n) || Api().httpFlushWrite(http_) < 0) {
    copySize_ -= n;
    DropJob();
    return false;
  }
  return true;
}

bool CupsPrint::Finish() {
  bool accepted = true;
  if (JobOpen()) {
    accepted = Succeeded(Api().finishDocument(http_, queue_.c_str()));
    Api().httpClose(http_);
    http_ = nullptr;
    jobId_ = 0;
  }
  if (abandonedJob_ > 0) {
    if (http_t* http = Connect()) {
      CancelAbandoned(http);
      Api().httpClose(http);
    }
    abandonedJob_ = 0;
  }
  if (copyFd_ >= 0) ::close(copyFd_);
  copyFd_ = -1;
  copySize_ = 0;
  return accepted;
}

std::uint8_t CupsPrint::SubmitFile(const std::string& hostPath) {
  int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? kFileNotFound : kAccessDenied;
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return kAccessDenied;
  }
  if (S_ISREG(st.st_mode) && st.st_size == 0) {
    // The server refuses a document without bytes; there is nothing to
    // print, so the submission is done once the destination is there.
    ::close(fd);
    return HasDefaultDestination() ? 0 : kUnavailable;
  }
  http_t* http = Connect();
  if (http == nullptr) {
    ::close(fd);
    return kUnavailable;
  }
  std::uint8_t result = 0;
  Dest dest = DefaultDestination(http);
  bool startFailed = false;
  int id = dest != nullptr ? StartRawJob(http, *dest, BaseName(hostPath).c_str(),
                                         BaseName(hostPath).c_str(), startFailed)
                           : 0;
  if (dest == nullptr) {
    result = kUnavailable;
  } else if (id <= 0 || startFailed) {
    result = kRefused;
  } else {
    std::vector<char> buffer(kChunk);
    for (;;) {
      ssize_t r = ::read(fd, buffer.data(), buffer.size());
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) result = kAccessDenied;
      if (r <= 0) break;
      if (!SendData(http, buffer.data(), static_cast<std::size_t>(r))) {
        result = kRefused;
        break;
      }
    }
    if (result == 0 && !Succeeded(Api().finishDocument(http, dest->name))) result = kRefused;
  }
  Api().httpClose(http);
  ::close(fd);
  // A job left without its document must not linger on the queue.
  if (id > 0 && result != 0) {
    if (http_t* again = Connect()) {
      Api().cancelJob2(again, dest->name, id, 0);
      Api().httpClose(again);
    }
  }
  return result;
}
