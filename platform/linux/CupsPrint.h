// The print system (CUPS) behind the standard printer PRN and the spooler:
// PRN is one raw job on the default destination, opened at the first write
// and finished at the end of the run; the spooler sends a whole file as a
// raw job. Every request is bounded in time, so a print server that takes
// connections but never answers cannot hold the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

typedef struct _http_s http_t;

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

  // PRN: appends the bytes to the job, opening it first when none is open.
  // False when they could not be handed over; nothing of them then counts as
  // written. A job broken off by a lost connection is replaced at the next
  // write by a new one that starts with everything written before, so a
  // retry prints nothing twice and loses nothing. A job the server refuses
  // (a size limit, a quota, a queue taking no jobs) is a failed write too:
  // its reason goes to standard error once, and the write after it fails
  // without a new job, so that the user is asked before the next one.
  bool Write(const char* data, std::size_t n);
  // Ends the job so that it prints. False when the print system did not
  // accept it; true when no job was open.
  bool Finish();
  // A job with bytes in it is open.
  bool JobOpen() const { return job_.id > 0; }

  // Sends the file as one raw job to the default destination: 0 when the
  // print system accepted it holding the file's bytes as they were at one
  // moment (an empty file makes no job), otherwise one of the codes above;
  // a file written to while it is sent is not submitted.
  std::uint8_t SubmitFile(const std::string& hostPath);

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
  void CancelAbandoned(http_t* http);
  void CancelAbandoned();
  void JobFailed(int written);
  int Replay();
  void Report(const std::string& what);

  std::string server_;
  int timeoutMs_;

  // Where the PRN job goes and what it is called.
  std::string destination_;  // empty: the default destination
  std::string title_;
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

  ResendCopy copy_;
};
