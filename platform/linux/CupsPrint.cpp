// The print system through libcups. Each request goes over a connection of
// our own whose connect and every wait for an answer are bounded, since the
// library's own connection would wait a minute or more for a server that
// never answers.
#include "platform/linux/CupsPrint.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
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

// The destination of that name ("name/instance" as lp -d takes it), with
// its options; an empty name is the default one.
Dest NamedDestination(http_t* http, const std::string& name) {
  if (name.empty()) return DefaultDestination(http);
  const std::size_t slash = name.find('/');
  const std::string queue = name.substr(0, slash);
  const std::string instance = slash == std::string::npos ? "" : name.substr(slash + 1);
  return Dest(
      Api().getNamedDest(http, queue.c_str(), instance.empty() ? nullptr : instance.c_str()));
}

bool Succeeded(ipp_status_t status) {
  return status <= IPP_STATUS_OK_EVENTS_COMPLETE;
}

// HTTP_STATUS_CONTINUE when the bytes went out; otherwise the server's
// answer (a refusal) or HTTP_STATUS_ERROR.
http_status_t SendData(http_t* http, const char* data, std::size_t n) {
  return n == 0 ? HTTP_STATUS_CONTINUE : Api().writeRequestData(http, data, n);
}

// After document bytes did not go out: the server's answer when it gave one
// before it closed the connection (a size limit answers so), otherwise
// HTTP_STATUS_ERROR (the connection broke or the wait ran out). Only an
// answer already there is read, so a server that says nothing costs no
// further wait.
http_status_t ServerAnswer(http_t* http, http_status_t written) {
  if (written >= HTTP_STATUS_MULTIPLE_CHOICES) return written;
  pollfd p{Api().httpGetFd(http), POLLIN, 0};
  if (p.fd < 0 || ::poll(&p, 1, 0) != 1) return HTTP_STATUS_ERROR;
  http_status_t status = HTTP_STATUS_CONTINUE;
  for (int i = 0; i < 3 && status == HTTP_STATUS_CONTINUE; ++i) status = Api().httpUpdate(http);
  return status >= HTTP_STATUS_MULTIPLE_CHOICES ? status : HTTP_STATUS_ERROR;
}

// After a request failed: the server's reason when the server itself said
// no, empty when no answer came (libcups reports its own failures as an
// internal error or an unavailable service).
std::string Refusal(http_t* http) {
  http_status_t answer = Api().httpGetStatus(http);
  if (answer >= HTTP_STATUS_MULTIPLE_CHOICES) return Api().httpStatus(answer);
  ipp_status_t status = Api().lastError();
  if (answer != HTTP_STATUS_OK || status < IPP_STATUS_ERROR_BAD_REQUEST ||
      status == IPP_STATUS_ERROR_INTERNAL || status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE)
    return {};
  const char* text = Api().lastErrorString();
  return text != nullptr && *text != '\0' ? text : "refused";
}

using JobMark = CupsPrint::JobMark;

struct IppFree {
  void operator()(ipp_t* ipp) const { Api().ippDelete(ipp); }
};
using Ipp = std::unique_ptr<ipp_t, IppFree>;

std::string Text(ipp_t* response, const char* name) {
  const char* text =
      Api().ippGetString(Api().ippFindAttribute(response, name, IPP_TAG_ZERO), 0, nullptr);
  return text != nullptr ? text : "";
}

// The job of that number as the server describes it now, and its state;
// false when the server gave no answer, state 0 when it has no such job
// (or will not describe it to us).
bool DescribeJob(http_t* http, int id, JobMark& mark, int& state) {
  static const char* const kWanted[] = {"job-uuid",         "job-originating-user-name",
                                        "job-name",         "job-printer-uri",
                                        "time-at-creation", "job-state"};
  ipp_t* request = Api().ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  const std::string uri = "ipp://localhost/jobs/" + std::to_string(id);
  Api().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
  Api().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                     Api().user());
  Api().ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                      static_cast<int>(std::size(kWanted)), nullptr, kWanted);
  Ipp response(Api().doRequest(http, request, "/jobs/"));
  if (response == nullptr) return false;
  state = 0;
  if (!Succeeded(Api().ippGetStatusCode(response.get()))) return true;
  mark.id = id;
  mark.uuid = Text(response.get(), "job-uuid");
  mark.user = Text(response.get(), "job-originating-user-name");
  mark.title = Text(response.get(), "job-name");
  mark.printerUri = Text(response.get(), "job-printer-uri");
  mark.createdAt = Api().ippGetInteger(
      Api().ippFindAttribute(response.get(), "time-at-creation", IPP_TAG_ZERO), 0);
  state = Api().ippGetInteger(Api().ippFindAttribute(response.get(), "job-state", IPP_TAG_ENUM), 0);
  return true;
}

// The job now at the number is the one marked: its user, its title and the
// server's own description of it as they were when this run made it. A mark
// that says too little proves nothing.
bool SameJob(const JobMark& then, const JobMark& now) {
  if (then.user.empty() || then.title.empty() || (then.uuid.empty() && then.createdAt <= 0))
    return false;
  return now.id == then.id && now.uuid == then.uuid && now.user == then.user &&
         now.title == then.title && now.printerUri == then.printerUri &&
         now.createdAt == then.createdAt;
}

// Create-Job on the destination, described at once on the same connection
// (so by the same server), then the start of its one raw document. The job
// id, or 0 when the job could not be created; started tells how the start
// of the document went (HTTP_STATUS_CONTINUE: it may take bytes).
int StartRawJob(http_t* http, const cups_dest_t& dest, const char* title, const char* docname,
                JobMark& mark, http_status_t& started) {
  started = HTTP_STATUS_ERROR;
  mark = JobMark{};
  int id = Api().createJob(http, dest.name, title, dest.num_options, dest.options);
  if (id <= 0) return 0;
  int state = 0;
  if (!DescribeJob(http, id, mark, state) || mark.id != id) mark = JobMark{};
  mark.id = id;
  mark.queue = dest.name;
  started = Api().startDocument(http, dest.name, id, docname, CUPS_FORMAT_RAW, 1);
  return id;
}

std::string BaseName(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Where the copy for a resend may live: TMPDIR, else /tmp.
std::vector<std::string> CopyDirs() {
  std::vector<std::string> dirs;
  const char* tmp = std::getenv("TMPDIR");
  if (tmp != nullptr && *tmp != '\0') dirs.push_back(tmp);
  dirs.push_back("/tmp");
  return dirs;
}

}  // namespace

ResendCopy::ResendCopy(std::vector<std::string> dirs, std::size_t memoryBound)
    : dirs_(std::move(dirs)), memoryBound_(memoryBound) {}

ResendCopy::~ResendCopy() {
  Clear();
}

// A deleted file in the first directory that takes one; none: memory.
void ResendCopy::Open() {
  opened_ = true;
  for (const std::string& dir : dirs_) {
    if (dir.empty()) continue;  // not the root
    std::string name = dir + "/vellumix-prn.XXXXXX";
    std::vector<char> path(name.begin(), name.end());
    path.push_back('\0');
    fd_ = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd_ < 0) continue;
    ::unlink(path.data());
    return;
  }
}

void ResendCopy::Append(const char* data, std::size_t n) {
  if (!complete_ || n == 0) return;
  if (!opened_) Open();
  std::size_t done = 0;
  while (fd_ >= 0 && done < n) {
    ssize_t w = ::pwrite(fd_, data + done, n - done, static_cast<off_t>(size_ + done));
    if (w < 0 && errno == EINTR) continue;
    if (w > 0) {
      done += static_cast<std::size_t>(w);
      continue;
    }
    // The file can grow no further (a full disk): what it holds moves to
    // memory, where the rest goes too while the bound allows.
    if (size_ + n > memoryBound_) break;
    memory_.resize(static_cast<std::size_t>(size_));
    if (Read(0, memory_.data(), memory_.size()) != static_cast<long>(memory_.size())) break;
    ::close(fd_);
    fd_ = -1;
  }
  if (fd_ >= 0 && done == n) {
    size_ += n;
    return;
  }
  if (fd_ < 0 && size_ + n <= memoryBound_) {
    memory_.append(data, n);
    size_ += n;
    return;
  }
  complete_ = false;
  memory_.clear();
  memory_.shrink_to_fit();
}

void ResendCopy::Cut(std::uint64_t size) {
  if (size >= size_) return;
  size_ = size;
  if (fd_ < 0) memory_.resize(static_cast<std::size_t>(size));
}

long ResendCopy::Read(std::uint64_t pos, char* buffer, std::size_t n) const {
  if (pos >= size_) return 0;
  n = static_cast<std::size_t>(std::min<std::uint64_t>(n, size_ - pos));
  if (fd_ < 0) {
    std::memcpy(buffer, memory_.data() + pos, n);
    return static_cast<long>(n);
  }
  std::size_t done = 0;
  while (done < n) {
    ssize_t r = ::pread(fd_, buffer + done, n - done, static_cast<off_t>(pos + done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return -1;
    done += static_cast<std::size_t>(r);
  }
  return static_cast<long>(n);
}

void ResendCopy::Clear() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  opened_ = false;
  memory_.clear();
  memory_.shrink_to_fit();
  size_ = 0;
  complete_ = true;
}

CupsPrint::CupsPrint(std::string server, int timeoutMs)
    : server_(std::move(server)),
      timeoutMs_(timeoutMs > 0 ? timeoutMs : kDefaultTimeoutMs),
      title_(kPrnTitle),
      document_(kPrnDocument),
      program_(kPrnTitle),
      jobName_("PRN job"),
      copy_(CopyDirs()) {}

// The job of a command that names its destination is a print job like any
// other: its document is called as the job is.
void CupsPrint::SetDestination(std::string name, std::string title, std::string program) {
  destination_ = std::move(name);
  title_ = std::move(title);
  document_ = title_;
  program_ = std::move(program);
  jobName_ = "print job";
}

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

bool CupsPrint::HasJobDestination() {
  http_t* http = Connect();
  if (http == nullptr) return false;
  bool found = NamedDestination(http, destination_) != nullptr;
  Api().httpClose(http);
  return found;
}

void CupsPrint::Report(const std::string& what) {
  if (what == reported_) return;
  reported_ = what;
  std::fprintf(stderr, "%s: %s\n", program_.c_str(), what.c_str());
}

// Each job given up is cancelled when the server still holds it as this run
// made it; one that is gone, ended or not provably ours is left alone. A
// job the server could not be asked about is asked about again later.
void CupsPrint::CancelAbandoned(http_t* http) {
  std::vector<JobMark> unknown;
  for (const JobMark& mark : abandoned_) {
    JobMark now;
    int state = 0;
    if (!DescribeJob(http, mark.id, now, state)) {
      unknown.push_back(mark);
    } else if (SameJob(mark, now) && state > 0 && state < IPP_JSTATE_CANCELED) {
      Api().cancelJob2(http, mark.queue.c_str(), mark.id, 0);
    }
  }
  abandoned_ = std::move(unknown);
}

void CupsPrint::CancelAbandoned() {
  if (abandoned_.empty()) return;
  if (http_t* http = Connect()) {
    CancelAbandoned(http);
    Api().httpClose(http);
  }
}

// The open job took no more bytes: the server refused them, or the
// connection broke. The server drops the part of the document it got.
void CupsPrint::JobFailed(int written) {
  http_status_t answer = ServerAnswer(http_, static_cast<http_status_t>(written));
  bool refused = answer != HTTP_STATUS_ERROR;
  if (refused) Report("the print server refused the " + jobName_ + ": " + Api().httpStatus(answer));
  // A second broken job in a row waits for the user as a refused one does,
  // so that a server that breaks every job never gets a new one each second.
  holdBack_ = refused || replacing_;
  replacing_ = true;
  Api().httpClose(http_);
  http_ = nullptr;
  abandoned_.push_back(job_);
  job_ = JobMark{};
  // A server that answered is there to cancel the job at once.
  if (refused) CancelAbandoned();
}

bool CupsPrint::OpenJob() {
  // A new job must start with everything the broken ones took.
  if (!copy_.complete()) {
    Report("the " + jobName_ +
           " broke off and cannot be sent again whole: its copy could not be kept");
    return false;
  }
  http_t* http = Connect();
  if (http == nullptr) return false;
  CancelAbandoned(http);
  Dest dest = NamedDestination(http, destination_);
  if (dest == nullptr) {
    Api().httpClose(http);
    return false;
  }
  http_status_t started;
  JobMark mark;
  int id = StartRawJob(http, *dest, title_.c_str(), document_.c_str(), mark, started);
  if (id <= 0) {
    std::string why = Refusal(http);
    Api().httpClose(http);
    if (!why.empty()) {
      Report("the print server refused the " + jobName_ + ": " + why);
      holdBack_ = true;
    }
    return false;
  }
  http_ = http;
  job_ = mark;
  if (started == HTTP_STATUS_CONTINUE) started = static_cast<http_status_t>(Replay());
  if (started != HTTP_STATUS_CONTINUE) {
    JobFailed(started);
    return false;
  }
  return true;
}

// Sends everything the broken jobs took to the new one.
int CupsPrint::Replay() {
  std::vector<char> buffer(kChunk);
  std::uint64_t pos = 0;
  while (pos < copy_.size()) {
    long r = copy_.Read(pos, buffer.data(), buffer.size());
    if (r <= 0) return HTTP_STATUS_ERROR;
    http_status_t sent = SendData(http_, buffer.data(), static_cast<std::size_t>(r));
    if (sent != HTTP_STATUS_CONTINUE) return sent;
    pos += static_cast<std::uint64_t>(r);
  }
  return HTTP_STATUS_CONTINUE;
}

bool CupsPrint::Write(const char* data, std::size_t n) {
  if (n == 0) return true;
  // The retry that comes before the question: a refused job gets no
  // successor until the user has said yes.
  if (holdBack_) {
    holdBack_ = false;
    return false;
  }
  if (!JobOpen() && !OpenJob()) return false;
  // Kept first, so that the copy never lacks what the job has taken.
  const std::uint64_t kept = copy_.size();
  copy_.Append(data, n);
  // Each write leaves at once, so that a lost connection or a refusal shows
  // at the write that met it and not only when the job is finished.
  http_status_t sent = SendData(http_, data, n);
  if (sent == HTTP_STATUS_CONTINUE && Api().httpFlushWrite(http_) < 0) sent = HTTP_STATUS_ERROR;
  if (sent != HTTP_STATUS_CONTINUE) {
    copy_.Cut(kept);
    JobFailed(sent);
    return false;
  }
  return true;
}

bool CupsPrint::Finish() {
  bool accepted = true;
  if (JobOpen()) {
    accepted = Succeeded(Api().finishDocument(http_, job_.queue.c_str()));
    Api().httpClose(http_);
    http_ = nullptr;
    // A job the server did not take whole must not print in part, nor
    // linger without its document.
    if (!accepted) abandoned_.push_back(job_);
    job_ = JobMark{};
  }
  CancelAbandoned();
  abandoned_.clear();
  copy_.Clear();
  holdBack_ = false;
  replacing_ = false;
  return accepted;
}

namespace {

// What is said of a spool file the server refused; empty for no reason.
std::string Refused(const std::string& reason) {
  return reason.empty() ? reason : "the print server refused the spool file: " + reason;
}

// The server's answer to document bytes that did not go out, as a reason;
// empty when it gave none.
std::string Answer(http_t* http, http_status_t sent) {
  http_status_t answer = ServerAnswer(http, sent);
  return answer != HTTP_STATUS_ERROR ? Api().httpStatus(answer) : "";
}

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The file as the started job's document, then the job finished: a SubmitFile
// result, with what to say of a failure in why. A regular file is sent as it
// was at one moment: the size it had at the start, and a file written to
// meanwhile (another run with the same spool file) is not submitted, so that
// a job never holds a mixture.
std::uint8_t SendDocument(http_t* http, const char* queue, int fd, const struct stat& st,
                          std::string& why) {
  const bool regular = S_ISREG(st.st_mode);
  std::uint64_t left = regular ? static_cast<std::uint64_t>(st.st_size) : UINT64_MAX;
  std::vector<char> buffer(kChunk);
  while (left > 0) {
    ssize_t r = ::read(fd, buffer.data(), std::min<std::uint64_t>(buffer.size(), left));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return CupsPrint::kAccessDenied;
    if (r == 0) break;
    if (regular) left -= static_cast<std::uint64_t>(r);
    http_status_t sent = SendData(http, buffer.data(), static_cast<std::size_t>(r));
    if (sent != HTTP_STATUS_CONTINUE) {
      why = Refused(Answer(http, sent));
      return CupsPrint::kRefused;
    }
  }
  struct stat now;
  if (regular && (left != 0 || ::fstat(fd, &now) != 0 || now.st_size != st.st_size ||
                  !SameTime(now.st_mtim, st.st_mtim))) {
    why = "the spool file changed while it was sent; it was not submitted";
    return CupsPrint::kRefused;
  }
  if (Succeeded(Api().finishDocument(http, queue))) return 0;
  why = Refused(Refusal(http));
  return CupsPrint::kRefused;
}

}  // namespace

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
  Dest dest = DefaultDestination(http);
  if (dest == nullptr) {
    Api().httpClose(http);
    ::close(fd);
    return kUnavailable;
  }
  std::string why;
  http_status_t started;
  JobMark mark;
  int id = StartRawJob(http, *dest, BaseName(hostPath).c_str(), BaseName(hostPath).c_str(), mark,
                       started);
  std::uint8_t result = kRefused;
  if (id <= 0) {
    why = Refused(Refusal(http));
  } else if (started != HTTP_STATUS_CONTINUE) {
    why = Refused(Answer(http, started));
  } else {
    result = SendDocument(http, dest->name, fd, st, why);
  }
  Api().httpClose(http);
  ::close(fd);
  if (!why.empty()) Report(why);
  // A job left without its document must not linger on the queue.
  if (id > 0 && result != 0) {
    abandoned_.push_back(mark);
    CancelAbandoned();
  }
  return result;
}
