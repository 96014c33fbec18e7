// The print system (CUPS) behind the standard printer PRN and the spooler:
// PRN is one job on the default destination, opened at the first write and
// finished at the end of the run; the spooler sends a whole file as one job.
// Every job is created held and released only once its document is whole,
// so no part of a document ever prints. Every request is bounded in time, so
// a print server that takes connections but never answers cannot hold the
// run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

typedef struct _http_s http_t;

// The printer languages the engine writes.
enum class StreamLanguage { kPcl, kEscp };

// The document types of the streams: PCL's is the one printers advertise;
// ESC/P has no registered type, and this one is what a destination that
// takes it raw would have to list.
inline constexpr char kPclFormat[] = "application/vnd.hp-pcl";
inline constexpr char kEscpFormat[] = "application/vnd.epson.escp";
inline constexpr char kPdfFormat[] = "application/pdf";

// What a destination can print, as the print system and the printer behind
// it describe it.
struct DestinationCaps {
  bool found = false;  // the print system answered and has the destination
  std::string queue;   // its queue
  // Takes any bytes as they are: no driver (a raw queue), or a driver whose
  // filter takes every type unchanged.
  bool raw = false;
  // The language of the queue's driver when it is a PCL or ESC/P printer's.
  bool hasDriverLanguage = false;
  StreamLanguage driverLanguage = StreamLanguage::kPcl;
  std::string makeAndModel;                 // printer-make-and-model
  std::vector<std::string> queueFormats;    // the queue's document-format-supported
  std::string deviceUri;                    // where the queue sends its jobs
  std::vector<std::string> printerFormats;  // the IPP printer's own, when it was asked
  std::string mediaDefault;                 // "iso_a4_210x297mm", "na_letter_8.5x11in", ...
};

// How a stream goes to a destination.
enum class SendAs {
  kStreamRaw,       // the stream's bytes, untyped (the queue passes them on)
  kStreamLabelled,  // the stream's bytes under its language's type
  kPdf,             // the sheets drawn as PDF
  kNone,            // nothing the destination takes
};
struct SendChoice {
  SendAs as = SendAs::kNone;
  std::string format;  // the document type to send under; empty: raw
  std::string why;     // for --verbose; for kNone, the error message after "program: queue: "
};

// The one rule: the stream where the destination prints it as it is, PDF
// otherwise, and with neither the types it does take.
SendChoice ChooseSend(const DestinationCaps& caps, StreamLanguage language);

// The state of a released job as the print system tells it.
struct JobProgress {
  std::string requestId;  // "eve-24"
  int state = 0;          // job-state (3 pending ... 9 completed)
  std::string reasons;    // job-state-reasons, comma-separated
  std::string message;    // what the server or printer said of it, if anything
  int sheets = 0;         // job-media-sheets-completed
};

// Every byte the PRN job has taken, kept so that a job broken off by a lost
// connection can be replaced by one that starts with all of them. It lives
// in a deleted file in the first of its directories that takes one, else in
// memory up to a bound; bytes it cannot hold make it incomplete, and only a
// resend then fails, never the printing itself.
class ResendCopy {
 public:
  static constexpr std::size_t kMemoryBound = 32u << 20;

  explicit ResendCopy(std::vector<std::string> dirs, std::size_t memoryBound = kMemoryBound);
  ~ResendCopy();
  ResendCopy(const ResendCopy&) = delete;
  ResendCopy& operator=(const ResendCopy&) = delete;

  void Append(const char* data, std::size_t n);
  // Forgets the bytes from size on (a write the job did not take).
  void Cut(std::uint64_t size);
  // Reads up to n bytes at pos; how many, or -1 on a read error.
  long Read(std::uint64_t pos, char* buffer, std::size_t n) const;
  void Clear();

  std::uint64_t size() const { return size_; }
  bool complete() const { return complete_; }
  bool inMemory() const { return fd_ < 0 && opened_; }

 private:
  void Open();

  std::vector<std::string> dirs_;
  std::size_t memoryBound_;
  bool opened_ = false;
  int fd_ = -1;
  std::string memory_;
  std::uint64_t size_ = 0;
  bool complete_ = true;
};

class CupsPrint {
 public:
  static constexpr int kDefaultTimeoutMs = 5000;

  // Results of SubmitFile other than 0 (accepted).
  static constexpr std::uint8_t kFileNotFound = 2;
  static constexpr std::uint8_t kAccessDenied = 5;
  static constexpr std::uint8_t kRefused = 8;      // the print system refused the job
  static constexpr std::uint8_t kUnavailable = 9;  // no print system or no default destination

  // server: a host name or socket path; empty: the one libcups would
  // use (CUPS_SERVER, client.conf, the local scheduler). timeoutMs bounds
  // the connect and each wait for an answer.
  explicit CupsPrint(std::string server = {}, int timeoutMs = kDefaultTimeoutMs);
  ~CupsPrint();  // finishes an open job
  CupsPrint(const CupsPrint&) = delete;
  CupsPrint& operator=(const CupsPrint&) = delete;

  // The print system answers and has a default destination.
  bool HasDefaultDestination();

  // The PRN job goes to the named destination ("name" or "name/instance";
  // empty: the default one) and is titled `title`; messages on standard
  // error start with `program`. Before the first write.
  void SetDestination(std::string name, std::string title, std::string program);
  // The print system answers and has the destination of the PRN job.
  bool HasJobDestination();
  // The last HasJobDestination reached the print server.
  bool serverAnswered() const { return serverAnswered_; }
  // The PRN job asks for this many copies (the job's "copies"); before the
  // first write.
  void SetCopies(std::uint32_t copies) { copies_ = copies; }

  // What the destination (empty: the default one) can print. found is false
  // when the print system does not answer or has no such destination. An IPP
  // printer behind a driverless queue is asked too, within the same bound.
  DestinationCaps Probe(const std::string& name);

  // The type the PRN job's document is sent under (empty: raw, the default).
  // Before the first write.
  void SetDocumentFormat(std::string format) { format_ = std::move(format); }
  // After the release, Finish follows the job for up to timeoutMs (0: not
  // at all; below 0: without a bound) until the print system has taken it to
  // the printer, or with toEnd until it ends; progress, when given, hears of
  // each change.
  void SetFollow(int timeoutMs, bool toEnd,
                 std::function<void(const JobProgress&)> progress = nullptr);
  static constexpr int kDefaultFollowMs = 30000;

  // Async-signal-safe: cancels the job this run is sending, if any, with a
  // request made ready when the job was created, on a connection of its own.
  // Installed for SIGINT, SIGTERM and SIGHUP while a job is open (before any
  // handler that was there, which then runs as before); callable from other
  // handlers too.
  static void CancelOnSignal();

  // The last job released: its request id ("eve-24", empty when none), and
  // when it failed after its release, why (the server's or printer's words).
  const std::string& requestId() const { return requestId_; }
  const std::string& jobFailure() const { return jobFailure_; }
  // The last Finish said why it failed on standard error.
  bool finishSaid() const { return said_; }

  // PRN: appends the bytes to the job, opening it first when none is open.
  // False when they could not be handed over; nothing of them then counts as
  // written. A job broken off by a lost connection is replaced at the next
  // write by a new one that starts with everything written before, so a
  // retry prints nothing twice and loses nothing. A job the server refuses
  // (a size limit, a quota, a queue taking no jobs) is a failed write too:
  // its reason goes to standard error once, and the write after it fails
  // without a new job, so that the user is asked before the next one.
  bool Write(const char* data, std::size_t n);
  // The bytes are sent in writes of kSendBuffer or more (the last one
  // excepted), so a failure may show at a later write than the one that met
  // it; what was taken before is then sent again whole in the new job.
  static constexpr std::size_t kSendBuffer = 64 * 1024;
  // Ends the document, releases the job so that it prints, and follows it
  // (SetFollow). False when the print system did not accept it, or refused,
  // cancelled or aborted it (jobFailure() says why; the job is cancelled so
  // it holds up nothing); true when no job was open.
  bool Finish();
  // For a run that fails before its end: the open job, held, is cancelled
  // and nothing of it prints.
  void Cancel();
  // A job with bytes in it is open.
  bool JobOpen() const { return job_.id > 0; }

  // Sends the file as one job to the default destination, under the type
  // format (empty: raw): 0 when the print system accepted it holding the
  // file's bytes as they were at one moment (an empty file makes no job),
  // otherwise one of the codes above; a file written to while it is sent is
  // not submitted, and its job is cancelled before any of it prints.
  std::uint8_t SubmitFile(const std::string& hostPath, const std::string& format = {});

  // The print system's last error text, for reports.
  static std::string LastError();
  // What the messages on standard error start with, and call the PRN job.
  const std::string& program() const { return program_; }
  const std::string& jobName() const { return jobName_; }

  // A job as the server described it when this run created it: what proves
  // later that a job of that number is still the same one, since a server
  // that has restarted may have given the number to another user's job.
  struct JobMark {
    int id = 0;
    std::string queue;
    std::string uuid;
    std::string user;
    std::string title;
    std::string printerUri;
    int createdAt = 0;
  };

 private:
  http_t* Connect();
  bool OpenJob();
  bool Flush();
  bool Release(http_t* http, const JobMark& mark);
  bool Follow(http_t* http, const JobMark& mark);
  int CancelAtPrinter(const JobMark& mark);
  void CancelAbandoned(http_t* http);
  void CancelAbandoned();
  void ForgetJob();
  void JobFailed(int written);
  int Replay();
  void Report(const std::string& what);

  std::string server_;
  int timeoutMs_;

  // Where the PRN job goes and what it is called.
  std::string destination_;  // empty: the default destination
  std::string title_;
  std::uint32_t copies_ = 1;
  bool serverAnswered_ = false;
  std::string document_;
  std::string program_;  // starts each message on standard error
  std::string jobName_;  // the job as the messages call it

  // The open PRN job.
  http_t* http_ = nullptr;
  JobMark job_;
  // Jobs of this run given up, cancelled once proven to be still ours, else
  // left for the server to expire.
  std::vector<JobMark> abandoned_;
  // The next write fails at once: a job was refused, or a replacement job
  // broke too, and the user is asked before another job is made.
  bool holdBack_ = false;
  // The open job replaces a broken one.
  bool replacing_ = false;
  // The last text written to standard error, not repeated.
  std::string reported_;

  std::string format_;   // the PRN document's type; empty: raw
  std::string pending_;  // bytes taken and not yet sent
  int followMs_ = kDefaultFollowMs;
  bool followToEnd_ = false;
  std::function<void(const JobProgress&)> progress_;
  std::string deviceUri_;  // of the destination, when probed: where a refused job is cancelled too
  std::string requestId_;
  std::string jobFailure_;
  bool said_ = false;

  ResendCopy copy_;
};
