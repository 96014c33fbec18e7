// The print system through libcups. Each request goes over a connection of
// our own whose connect and every wait for an answer are bounded, since the
// library's own connection would wait a minute or more for a server that
// never answers.
#include "platform/linux/CupsPrint.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <thread>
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

// Create-Job on the destination, held until released so that nothing of it
// prints before its document is whole, described at once on the same
// connection (so by the same server), then the start of its one document
// under format (empty: raw). The job id, or 0 when the job could not be
// created; started tells how the start of the document went
// (HTTP_STATUS_CONTINUE: it may take bytes).
int StartHeldJob(http_t* http, const cups_dest_t& dest, const char* title, const char* docname,
                 const std::string& format, JobMark& mark, http_status_t& started,
                 std::uint32_t copies = 1) {
  started = HTTP_STATUS_ERROR;
  mark = JobMark{};
  cups_option_t* options = nullptr;
  int count = 0;
  for (int i = 0; i < dest.num_options; ++i)
    count = Api().addOption(dest.options[i].name, dest.options[i].value, count, &options);
  count = Api().addOption("job-hold-until", "indefinite", count, &options);
  if (copies > 1)
    count = Api().addOption("copies", std::to_string(copies).c_str(), count, &options);
  int id = Api().createJob(http, dest.name, title, count, options);
  Api().freeOptions(count, options);
  if (id <= 0) return 0;
  int state = 0;
  if (!DescribeJob(http, id, mark, state) || mark.id != id) mark = JobMark{};
  mark.id = id;
  mark.queue = dest.name;
  started = Api().startDocument(http, dest.name, id, docname,
                                format.empty() ? CUPS_FORMAT_RAW : format.c_str(), 1);
  return id;
}

std::string JobUri(int id) {
  return "ipp://localhost/jobs/" + std::to_string(id);
}

// A request on the job of that number, as this run's user.
ipp_t* JobRequest(ipp_op_t op, int id) {
  ipp_t* request = Api().ippNewRequest(op);
  Api().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr,
                     JobUri(id).c_str());
  Api().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                     Api().user());
  return request;
}

std::vector<std::string> Strings(ipp_t* response, const char* name) {
  std::vector<std::string> values;
  ipp_attribute_t* attr = Api().ippFindAttribute(response, name, IPP_TAG_ZERO);
  for (int i = 0, n = attr != nullptr ? Api().ippGetCount(attr) : 0; i < n; ++i)
    if (const char* v = Api().ippGetString(attr, i, nullptr)) values.emplace_back(v);
  return values;
}

std::string Joined(const std::vector<std::string>& values, const char* separator) {
  std::string out;
  for (const std::string& v : values) out += (out.empty() ? "" : separator) + v;
  return out;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool Contains(const std::vector<std::string>& values, const std::string& value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

// The language a driver's description names, from the text of its PPD's
// model lines and filters (lower case). PCL XL and ESC/P-R are other
// languages, and a PostScript driver is not a PCL one.
bool DriverLanguage(const std::string& text, StreamLanguage& language) {
  auto has = [&text](const char* word) { return text.find(word) != std::string::npos; };
  if (has("rastertoepson") || has("esc/p ") || has("esc/p\"") || has("esc/p2") || has("escp ") ||
      has("escp\"") || has("dot matrix") || has("dot-matrix")) {
    language = StreamLanguage::kEscp;
    return true;
  }
  if (has("rastertohp") || has("hpcups") || has("hpijs") || has("pcl 5") || has("pcl5") ||
      has("pcl 3") || has("pcl3") || has("pcl\"") || has("pcl ")) {
    language = StreamLanguage::kPcl;
    return true;
  }
  return false;
}

// What the queue's PPD tells: whether a filter takes every type unchanged
// (the queue is then raw in effect), and its driver's language.
void ReadPpd(const std::string& text, DestinationCaps& caps) {
  std::string model;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t nl = text.find('\n', from);
    const std::string line = text.substr(from, nl == std::string::npos ? nl : nl - from);
    from = nl == std::string::npos ? text.size() : nl + 1;
    auto starts = [&line](const char* key) { return line.rfind(key, 0) == 0; };
    if (starts("*cupsFilter:") || starts("*cupsFilter2:")) {
      std::size_t quote = line.find('"');
      std::string filter = quote == std::string::npos ? "" : line.substr(quote + 1);
      if (filter.rfind("*/* ", 0) == 0 || filter.rfind("application/octet-stream ", 0) == 0)
        caps.raw = true;
      // Only the program tells the driver: the types name what it takes.
      std::size_t end = filter.find_last_not_of("\" \t\r");
      std::size_t start = end == std::string::npos ? end : filter.find_last_of(" \t", end);
      if (end != std::string::npos)
        model += Lower(filter.substr(start == std::string::npos ? 0 : start + 1,
                                     end - (start == std::string::npos ? 0 : start + 1) + 1)) +
                 " \n";
    } else if (starts("*Manufacturer:") || starts("*ModelName:") || starts("*NickName:") ||
               starts("*ShortNickName:") || starts("*PCFileName:") || starts("*Product:")) {
      model += Lower(line) + "\n";
    }
  }
  caps.hasDriverLanguage = DriverLanguage(model, caps.driverLanguage);
}

// The queue's PPD from the server, on the connection (so bounded like every
// request); false when it has none, as a raw queue has not.
bool FetchPpd(http_t* http, const std::string& queue, std::string& text, bool& none) {
  none = false;
  text.clear();
  Api().httpClearFields(http);
  if (Api().httpGet(http, ("/printers/" + queue + ".ppd").c_str()) != 0) return false;
  http_status_t status;
  while ((status = Api().httpUpdate(http)) == HTTP_STATUS_CONTINUE) {
  }
  if (status != HTTP_STATUS_OK) {
    none = status == HTTP_STATUS_NOT_FOUND;
    Api().httpFlush(http);
    return false;
  }
  char buffer[8192];
  ssize_t r;
  while ((r = Api().httpRead2(http, buffer, sizeof buffer)) > 0 && text.size() < (4u << 20))
    text.append(buffer, static_cast<std::size_t>(r));
  if (r > 0) Api().httpFlush(http);
  return true;
}

// The IPP printer a device URI names: its scheme, host, port and resource,
// without the backend's options (?waitjob=false, ...); false for any other
// kind of device.
bool IppPrinter(const std::string& deviceUri, std::string& uri, bool& secure, std::string& host,
                int& port, std::string& resource) {
  uri = deviceUri.substr(0, deviceUri.find('?'));
  char scheme[32], user[256], hostname[256], path[1024];
  if (Api().httpSeparateURI(HTTP_URI_CODING_ALL, uri.c_str(), scheme, sizeof scheme, user,
                            sizeof user, hostname, sizeof hostname, &port, path,
                            sizeof path) < HTTP_URI_STATUS_OK)
    return false;
  secure = std::strcmp(scheme, "ipps") == 0;
  host = hostname;
  resource = path;
  return secure || std::strcmp(scheme, "ipp") == 0;
}

// A job killed by a signal is cancelled (defined with the handlers below).
void ArmCancel(http_t* http, int id);
void DisarmCancel();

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
  serverAnswered_ = http != nullptr;
  if (http == nullptr) return false;
  bool found = NamedDestination(http, destination_) != nullptr;
  Api().httpClose(http);
  return found;
}

void CupsPrint::Report(const std::string& what) {
  said_ = true;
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
  pending_.clear();
  DisarmCancel();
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
  int id =
      StartHeldJob(http, *dest, title_.c_str(), document_.c_str(), format_, mark, started, copies_);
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
  ArmCancel(http_, id);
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
  pending_.append(data, n);
  // Sent in large writes: one per line costs the server a request's worth
  // of work each time. A refusal or a lost connection shows at the write
  // that sends.
  if (pending_.size() < kSendBuffer) return true;
  // Kept first, so that the copy never lacks what the job has taken.
  const std::uint64_t kept = copy_.size() + (pending_.size() - n);
  copy_.Append(pending_.data(), pending_.size());
  if (!Flush()) {
    copy_.Cut(kept);  // the bytes before this write were taken
    return false;
  }
  return true;
}

bool CupsPrint::Flush() {
  http_status_t sent = SendData(http_, pending_.data(), pending_.size());
  if (sent == HTTP_STATUS_CONTINUE && Api().httpFlushWrite(http_) < 0) sent = HTTP_STATUS_ERROR;
  pending_.clear();
  if (sent != HTTP_STATUS_CONTINUE) {
    JobFailed(sent);
    return false;
  }
  return true;
}

bool CupsPrint::Finish() {
  bool accepted = true;
  said_ = false;
  // The bytes still waiting; a job that breaks on them is replaced once,
  // whole, as a write would replace it.
  if (JobOpen() && !pending_.empty()) {
    copy_.Append(pending_.data(), pending_.size());
    if (!Flush() && !holdBack_) OpenJob();
  }
  holdBack_ = false;
  if (JobOpen()) {
    accepted = Succeeded(Api().finishDocument(http_, job_.queue.c_str()));
    if (!accepted) {
      const std::string why = Refusal(http_);
      if (!why.empty()) Report("the print server refused the " + jobName_ + ": " + why);
    }
    if (accepted) accepted = Release(http_, job_);
    DisarmCancel();
    // A job the server did not take whole must not print in part, nor
    // linger without its document.
    if (!accepted) {
      abandoned_.push_back(job_);
    } else if (!Follow(http_, job_)) {
      accepted = false;
    }
    Api().httpClose(http_);
    http_ = nullptr;
    job_ = JobMark{};
  }
  ForgetJob();
  return accepted;
}

void CupsPrint::Cancel() {
  if (JobOpen()) {
    DisarmCancel();
    Api().httpClose(http_);
    http_ = nullptr;
    abandoned_.push_back(job_);
    job_ = JobMark{};
  }
  ForgetJob();
}

// After a job, finished or given up: what was held for it goes, and the
// jobs left behind unreleased are cancelled.
void CupsPrint::ForgetJob() {
  CancelAbandoned();
  abandoned_.clear();
  copy_.Clear();
  pending_.clear();
  holdBack_ = false;
  replacing_ = false;
}

// The held job, its document whole, may print now.
bool CupsPrint::Release(http_t* http, const JobMark& mark) {
  Ipp response(Api().doRequest(http, JobRequest(IPP_OP_RELEASE_JOB, mark.id), "/jobs/"));
  if (response == nullptr || !Succeeded(Api().ippGetStatusCode(response.get()))) return false;
  requestId_ = mark.queue + "-" + std::to_string(mark.id);
  jobFailure_.clear();
  return true;
}

namespace {

// Reasons that say the document itself was refused.
bool RefusedDocument(const std::string& reasons) {
  static const char* const kRefused[] = {"document-unprintable-error",  "document-format-error",
                                         "unsupported-document-format", "document-access-error",
                                         "job-aborted-by-system",       "unsupported-compression",
                                         "compression-error",           "document-password-error",
                                         "document-permission-error",   "document-security-error"};
  for (const char* r : kRefused)
    if (reasons.find(r) != std::string::npos) return true;
  return false;
}

// Where the queue sends its jobs (its device-uri), empty when not told.
std::string QueueDevice(http_t* http, const std::string& queue) {
  static const char* const kWanted[] = {"device-uri"};
  ipp_t* request = Api().ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  const std::string uri = "ipp://localhost/printers/" + queue;
  Api().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
  Api().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                     Api().user());
  Api().ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 1,
                      nullptr, kWanted);
  Ipp response(Api().doRequest(http, request, "/"));
  return response != nullptr ? Text(response.get(), "device-uri") : "";
}

enum class Verdict { kGoing, kTaken, kFailed };

// What a released job's state says: still on its way, taken to the printer
// (or, toEnd, ended well), or failed.
Verdict Judge(const JobProgress& p, bool toEnd) {
  if (RefusedDocument(p.reasons)) return Verdict::kFailed;
  switch (p.state) {
    case IPP_JSTATE_COMPLETED:
      return Verdict::kTaken;
    case IPP_JSTATE_CANCELED:
    case IPP_JSTATE_ABORTED:
      return Verdict::kFailed;
    case IPP_JSTATE_STOPPED:
      return toEnd ? Verdict::kGoing : Verdict::kTaken;
    default:
      return Verdict::kGoing;
  }
}

const char* StateName(int state) {
  switch (state) {
    case IPP_JSTATE_PENDING:
      return "pending";
    case IPP_JSTATE_HELD:
      return "held";
    case IPP_JSTATE_PROCESSING:
      return "processing";
    case IPP_JSTATE_STOPPED:
      return "stopped";
    case IPP_JSTATE_CANCELED:
      return "canceled";
    case IPP_JSTATE_ABORTED:
      return "aborted";
    case IPP_JSTATE_COMPLETED:
      return "completed";
    default:
      return "unknown";
  }
}

bool Progress(http_t* http, int id, JobProgress& p) {
  static const char* const kWanted[] = {"job-state", "job-state-reasons", "job-state-message",
                                        "job-printer-state-message", "job-media-sheets-completed"};
  ipp_t* request = JobRequest(IPP_OP_GET_JOB_ATTRIBUTES, id);
  Api().ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                      static_cast<int>(std::size(kWanted)), nullptr, kWanted);
  Ipp response(Api().doRequest(http, request, "/jobs/"));
  if (response == nullptr || !Succeeded(Api().ippGetStatusCode(response.get()))) return false;
  p.state =
      Api().ippGetInteger(Api().ippFindAttribute(response.get(), "job-state", IPP_TAG_ENUM), 0);
  p.reasons = Joined(Strings(response.get(), "job-state-reasons"), ",");
  p.message = Text(response.get(), "job-printer-state-message");
  const std::string own = Text(response.get(), "job-state-message");
  if (!own.empty() &&
      (p.message.empty() || p.state == IPP_JSTATE_CANCELED || p.state == IPP_JSTATE_ABORTED))
    p.message = own;
  p.sheets = Api().ippGetInteger(
      Api().ippFindAttribute(response.get(), "job-media-sheets-completed", IPP_TAG_INTEGER), 0);
  return true;
}

}  // namespace

// Follows the released job until the print system has taken it to the
// printer (or to its end), within the bound. A job that failed is cancelled
// wherever it may still hold the printer, and its reason said.
bool CupsPrint::Follow(http_t* http, const JobMark& mark) {
  if (followMs_ == 0) return true;
  using Clock = std::chrono::steady_clock;
  const auto until = Clock::now() + std::chrono::milliseconds(followMs_);
  JobProgress p, last;
  p.requestId = requestId_;
  Verdict verdict = Verdict::kGoing;
  for (int pause = 5; verdict == Verdict::kGoing; pause = std::min(pause * 3 / 2, 250)) {
    if (!Progress(http, mark.id, p)) break;  // the server no longer says: it has the job
    if (progress_ && (p.state != last.state || p.reasons != last.reasons ||
                      p.message != last.message || p.sheets != last.sheets))
      progress_(p);
    last = p;
    verdict = Judge(p, followToEnd_);
    if (verdict != Verdict::kGoing || (followMs_ > 0 && Clock::now() >= until)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(pause));
  }
  // CUPS 2 completes a job whose document the IPP printer refused; the
  // printer then holds what it got of it, waiting for the rest.
  bool stuck = false;
  if (deviceUri_.empty() && (verdict == Verdict::kFailed || p.state == IPP_JSTATE_COMPLETED))
    deviceUri_ = QueueDevice(http, mark.queue);
  if (verdict == Verdict::kTaken && p.state == IPP_JSTATE_COMPLETED && CancelAtPrinter(mark) > 0) {
    verdict = Verdict::kFailed;
    stuck = true;
    if (p.message.empty()) p.message = "the printer did not accept the document";
  }
  if (verdict != Verdict::kFailed) return true;
  jobFailure_ = !p.message.empty() ? p.message
                                   : std::string("the job was ") + StateName(p.state) +
                                         (p.reasons.empty() ? "" : " (" + p.reasons + ")");
  Report("the printer did not take the " + jobName_ + " " + requestId_ + ": " + jobFailure_);
  if (p.state < IPP_JSTATE_CANCELED) Api().cancelJob2(http, mark.queue.c_str(), mark.id, 0);
  if (!stuck) CancelAtPrinter(mark);
  return false;
}

// A job the printer refused may stay there, held, and hold up every job after
// it: this run's jobs of that title still waiting there are cancelled. How
// many there were.
int CupsPrint::CancelAtPrinter(const JobMark& mark) {
  std::string printerUri, host, resource;
  bool secure = false;
  int port = 0;
  if (!IppPrinter(deviceUri_, printerUri, secure, host, port, resource)) return 0;
  http_t* printer = Api().httpConnect2(
      host.c_str(), port, nullptr, AF_UNSPEC,
      secure ? HTTP_ENCRYPTION_ALWAYS : HTTP_ENCRYPTION_IF_REQUESTED, 1, timeoutMs_, nullptr);
  if (printer == nullptr) return 0;
  Api().httpSetTimeout(printer, timeoutMs_ / 1000.0, GiveUp, nullptr);
  static const char* const kWanted[] = {"job-id", "job-name", "job-originating-user-name",
                                        "job-state"};
  ipp_t* request = Api().ippNewRequest(IPP_OP_GET_JOBS);
  Api().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                     printerUri.c_str());
  Api().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                     Api().user());
  Api().ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                      static_cast<int>(std::size(kWanted)), nullptr, kWanted);
  std::vector<int> stuck;
  if (Ipp response{Api().doRequest(printer, request, resource.c_str())}) {
    // Each job is a group of attributes, ended by the next job's first.
    int id = 0, state = 0;
    std::string name, owner;
    auto take = [&] {
      if (id > 0 && name == mark.title && owner == mark.user &&
          (state == IPP_JSTATE_HELD || state == IPP_JSTATE_STOPPED))
        stuck.push_back(id);
      id = state = 0;
      name.clear();
      owner.clear();
    };
    for (ipp_attribute_t* a = Api().ippFirstAttribute(response.get()); a != nullptr;
         a = Api().ippNextAttribute(response.get())) {
      const char* n = Api().ippGetName(a);
      if (n == nullptr) {
        take();
        continue;
      }
      const std::string key = n;
      const char* text = Api().ippGetString(a, 0, nullptr);
      if (key == "job-id") id = Api().ippGetInteger(a, 0);
      if (key == "job-state") state = Api().ippGetInteger(a, 0);
      if (key == "job-name") name = text != nullptr ? text : "";
      if (key == "job-originating-user-name") owner = text != nullptr ? text : "";
    }
    take();
  }
  for (int id : stuck) {
    ipp_t* cancel = Api().ippNewRequest(IPP_OP_CANCEL_JOB);
    Api().ippAddString(cancel, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                       printerUri.c_str());
    Api().ippAddInteger(cancel, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", id);
    Api().ippAddString(cancel, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                       Api().user());
    Api().ippDelete(Api().doRequest(printer, cancel, resource.c_str()));
  }
  Api().httpClose(printer);
  return static_cast<int>(stuck.size());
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

std::uint8_t CupsPrint::SubmitFile(const std::string& hostPath, const std::string& format) {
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
  int id = StartHeldJob(http, *dest, BaseName(hostPath).c_str(), BaseName(hostPath).c_str(), format,
                        mark, started);
  std::uint8_t result = kRefused;
  if (id <= 0) {
    why = Refused(Refusal(http));
  } else if (started != HTTP_STATUS_CONTINUE) {
    why = Refused(Answer(http, started));
  } else {
    ArmCancel(http, id);
    result = SendDocument(http, dest->name, fd, st, why);
    DisarmCancel();
    if (result == 0 && !Release(http, mark)) {
      why = Refused(Refusal(http));
      result = kRefused;
    }
    if (result == 0 && !Follow(http, mark)) result = kRefused;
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

// The choice of what a destination gets, and the probe it is made on.

namespace {

const char* FormatOf(StreamLanguage language) {
  return language == StreamLanguage::kPcl ? kPclFormat : kEscpFormat;
}

const char* NameOf(StreamLanguage language) {
  return language == StreamLanguage::kPcl ? "PCL" : "ESC/P";
}

// Types that say nothing of what a printer prints: the untyped ones, and
// the print system's own.
bool Meaningful(const std::string& format) {
  return format != "application/octet-stream" && format.rfind("application/vnd.cups-", 0) != 0;
}

}  // namespace

SendChoice ChooseSend(const DestinationCaps& caps, StreamLanguage language) {
  const std::string name = NameOf(language), type = FormatOf(language);
  if (caps.raw)
    return {SendAs::kStreamRaw, {}, "the queue is raw: it passes the stream on as it is"};
  if (caps.hasDriverLanguage && caps.driverLanguage == language)
    return {SendAs::kStreamRaw, {}, "the queue's driver is for a " + name + " printer"};
  // A queue passes on only the types it lists; a destination that is the
  // printer itself (no queue's list) takes what the printer lists.
  const std::vector<std::string>& takes =
      caps.queueFormats.empty() ? caps.printerFormats : caps.queueFormats;
  if (Contains(takes, type))
    return {SendAs::kStreamLabelled, type, "the destination takes " + name + " (" + type + ")"};
  if (Contains(takes, kPdfFormat)) {
    std::string why = "the destination takes PDF and not " + name;
    if (Contains(caps.printerFormats, type))
      why += " (the printer does, but its queue does not pass " + type + " on)";
    return {SendAs::kPdf, kPdfFormat, why};
  }
  std::vector<std::string> listed;
  for (const std::string& f : caps.printerFormats.empty() ? takes : caps.printerFormats)
    if (Meaningful(f)) listed.push_back(f);
  return {SendAs::kNone,
          {},
          "the printer takes none of " + name + ", PDF (it takes: " +
              (listed.empty() ? std::string("nothing it names") : Joined(listed, ", ")) + ")"};
}

DestinationCaps CupsPrint::Probe(const std::string& name) {
  DestinationCaps caps;
  http_t* http = Connect();
  if (http == nullptr) return caps;
  Dest dest = NamedDestination(http, name);
  if (dest == nullptr) {
    Api().httpClose(http);
    return caps;
  }
  caps.found = true;
  caps.queue = dest->name;
  static const char* const kWanted[] = {"document-format-supported", "media-default",
                                        "printer-make-and-model", "device-uri"};
  ipp_t* request = Api().ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  const char* uri = Api().getOption("printer-uri-supported", dest->num_options, dest->options);
  const std::string queueUri =
      uri != nullptr ? std::string(uri) : "ipp://localhost/printers/" + caps.queue;
  Api().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                     queueUri.c_str());
  Api().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                     Api().user());
  Api().ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                      static_cast<int>(std::size(kWanted)), nullptr, kWanted);
  if (Ipp response{Api().doRequest(http, request, "/")}) {
    caps.queueFormats = Strings(response.get(), "document-format-supported");
    caps.mediaDefault = Text(response.get(), "media-default");
    caps.makeAndModel = Text(response.get(), "printer-make-and-model");
    caps.deviceUri = Text(response.get(), "device-uri");
  }
  // The driver, from the queue's PPD; a queue without one is raw.
  std::string ppd;
  bool none = false;
  if (FetchPpd(http, caps.queue, ppd, none))
    ReadPpd(ppd, caps);
  else if (none)
    caps.raw = true;
  if (!caps.raw && !caps.hasDriverLanguage)
    caps.hasDriverLanguage = DriverLanguage(Lower(caps.makeAndModel) + " ", caps.driverLanguage);
  Api().httpClose(http);

  // The IPP printer behind the queue, for what it takes itself.
  std::string printerUri, host, resource;
  bool secure = false;
  int port = 0;
  if (!caps.raw && IppPrinter(caps.deviceUri, printerUri, secure, host, port, resource)) {
    http_t* printer = Api().httpConnect2(
        host.c_str(), port, nullptr, AF_UNSPEC,
        secure ? HTTP_ENCRYPTION_ALWAYS : HTTP_ENCRYPTION_IF_REQUESTED, 1, timeoutMs_, nullptr);
    if (printer != nullptr) {
      Api().httpSetTimeout(printer, timeoutMs_ / 1000.0, GiveUp, nullptr);
      ipp_t* ask = Api().ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
      Api().ippAddString(ask, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                         printerUri.c_str());
      Api().ippAddStrings(ask, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2,
                          nullptr, kWanted);
      if (Ipp answer{Api().doRequest(printer, ask, resource.c_str())}) {
        caps.printerFormats = Strings(answer.get(), "document-format-supported");
        if (caps.mediaDefault.empty()) caps.mediaDefault = Text(answer.get(), "media-default");
      }
      Api().httpClose(printer);
    }
  }
  deviceUri_ = caps.deviceUri;
  return caps;
}

void CupsPrint::SetFollow(int timeoutMs, bool toEnd,
                          std::function<void(const JobProgress&)> progress) {
  followMs_ = timeoutMs;
  followToEnd_ = toEnd;
  progress_ = std::move(progress);
}

// A job killed by a signal is cancelled with a request made ready when it
// was created, sent with nothing but system calls a handler may make.

namespace {

struct PreparedCancel {
  sockaddr_storage address{};
  socklen_t length = 0;
  char request[4096];
  std::size_t size = 0;
};
// Two, so that the one a handler may be reading is never rewritten.
PreparedCancel prepared[2];
volatile sig_atomic_t armed = -1;  // the one to send; -1: no job to cancel

constexpr int kCancelSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previous[std::size(kCancelSignals)];
bool handling[std::size(kCancelSignals)];

void CancelAndPassOn(int sig) {
  const int savedErrno = errno;
  CupsPrint::CancelOnSignal();
  for (std::size_t i = 0; i < std::size(kCancelSignals); ++i) {
    if (kCancelSignals[i] != sig || !handling[i]) continue;
    ::sigaction(sig, &previous[i], nullptr);
    handling[i] = false;
  }
  errno = savedErrno;
  ::raise(sig);  // on return, to the handler that was there or the default end
}

void InstallCancelHandlers() {
  for (std::size_t i = 0; i < std::size(kCancelSignals); ++i) {
    // A handler set since ours replaced it: ours goes before that one.
    struct sigaction now {};
    if (::sigaction(kCancelSignals[i], nullptr, &now) != 0 || now.sa_handler == SIG_IGN ||
        now.sa_handler == CancelAndPassOn)
      continue;
    struct sigaction ours {};
    ours.sa_handler = CancelAndPassOn;
    sigfillset(&ours.sa_mask);
    previous[i] = now;
    handling[i] = ::sigaction(kCancelSignals[i], &ours, nullptr) == 0;
  }
}

ssize_t AppendIpp(void* context, ipp_uchar_t* data, size_t n) {
  static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(data), n);
  return static_cast<ssize_t>(n);
}

// Readies the cancel of the job on the server the connection reaches.
void ArmCancel(http_t* http, int id) {
  const int slot = armed == 0 ? 1 : 0;
  PreparedCancel& c = prepared[slot];
  c.length = sizeof c.address;
  if (::getpeername(Api().httpGetFd(http), reinterpret_cast<sockaddr*>(&c.address), &c.length) != 0)
    return;
  ipp_t* request = JobRequest(IPP_OP_CANCEL_JOB, id);
  std::string body;
  const ipp_state_t wrote = Api().ippWriteIO(&body, AppendIpp, 1, nullptr, request);
  Api().ippDelete(request);
  if (wrote != IPP_STATE_DATA) return;
  // On the local socket the server knows the user from the connection.
  const std::string peer = c.address.ss_family == AF_UNIX
                               ? std::string("Authorization: PeerCred ") + Api().user() + "\r\n"
                               : "";
  const std::string text =
      "POST /jobs/ HTTP/1.1\r\nHost: localhost\r\n"
      "Content-Type: application/ipp\r\nContent-Length: " +
      std::to_string(body.size()) + "\r\n" + peer + "Connection: close\r\n\r\n" + body;
  if (text.size() > sizeof c.request) return;
  std::memcpy(c.request, text.data(), text.size());
  c.size = text.size();
  armed = slot;
  InstallCancelHandlers();
}

void DisarmCancel() {
  armed = -1;
}

// Waits up to ms for the socket to be ready for events.
bool Ready(int fd, short events, int ms) {
  pollfd p{fd, events, 0};
  int r;
  while ((r = ::poll(&p, 1, ms)) < 0 && errno == EINTR) {
  }
  return r == 1;
}

}  // namespace

void CupsPrint::CancelOnSignal() {
  const int slot = armed;
  if (slot < 0) return;
  armed = -1;
  const PreparedCancel& c = prepared[slot];
  int fd = ::socket(c.address.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return;
  bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&c.address), c.length) == 0 ||
                   (errno == EINPROGRESS && Ready(fd, POLLOUT, 2000));
  std::size_t sent = 0;
  while (connected && sent < c.size && Ready(fd, POLLOUT, 2000)) {
    ssize_t w = ::send(fd, c.request + sent, c.size - sent, MSG_NOSIGNAL);
    if (w < 0 && errno != EINTR && errno != EAGAIN) break;
    if (w > 0) sent += static_cast<std::size_t>(w);
  }
  // The answer's first bytes: the server has done what was asked.
  char answer[256];
  if (sent == c.size && Ready(fd, POLLIN, 3000)) {
    ssize_t r = ::read(fd, answer, sizeof answer);
    static_cast<void>(r);
  }
  ::close(fd);
}
