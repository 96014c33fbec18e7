// A private CUPS server for tests, through the scripts beside this file: a
// real cupsd in a fresh directory under /tmp, listening only on its own
// socket, with one queue "testq" that keeps the bytes of every job in
// jobs/<id>.out. A machine without cupsd makes the start fail, and with it
// the test: these tests never skip.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifndef VELLUMIX_SOURCE_DIR
#error "VELLUMIX_SOURCE_DIR must name the source tree"
#endif

class CupsRig {
 public:
  struct Options {
    bool withDefault = true;     // testq is the default destination
    std::string maxRequestSize;  // cupsd's limit on a request, such as "8k"; empty: none
  };

  CupsRig() : CupsRig(Options{}) {}
  explicit CupsRig(Options options) : options_(options) {
    char pattern[] = "/tmp/cups-rig.XXXXXX";  // short: the socket path must fit in 100 bytes
    if (::mkdtemp(pattern) == nullptr) {
      error_ = "mkdtemp failed";
      return;
    }
    dir_ = pattern;
    Start();
  }
  ~CupsRig() {
    if (dir_.empty()) return;
    Stop();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  CupsRig(const CupsRig&) = delete;
  CupsRig& operator=(const CupsRig&) = delete;

  // Empty when the server runs; otherwise what went wrong.
  const std::string& error() const { return error_; }
  const std::string& dir() const { return dir_; }
  std::string socket() const { return dir_ + "/cups.sock"; }

  // (Re)starts the server: its state starts afresh, job ids from 1.
  bool Start() {
    std::string out;
    int status = Shell(std::string("unset PRINTER LPDEST; ") +
                           (options_.withDefault ? "" : "CUPS_RIG_NO_DEFAULT=1 ") +
                           (options_.maxRequestSize.empty()
                                ? ""
                                : "CUPS_RIG_MAX_REQUEST_SIZE=" + options_.maxRequestSize + " ") +
                           "sh " + Script("start-private-cups.sh") + " " + dir_,
                       out);
    if (status != 0 || out.find("export CUPS_SERVER=" + socket()) == std::string::npos) {
      error_ = "start-private-cups.sh failed (exit " + std::to_string(status) + "): " + out;
      return false;
    }
    error_.clear();
    return true;
  }
  void Stop() {
    std::string out;
    Shell("sh " + Script("stop-private-cups.sh") + " " + dir_, out);
  }

  // The environment of a program run that prints through this server.
  std::vector<std::string> Env() const { return {"CUPS_SERVER=" + socket(), "PRINTER", "LPDEST"}; }

  // Runs a command of the CUPS clients (lp, cupsreject, ...) against this
  // server; its exit code.
  int Client(const std::string& command) const {
    std::string out;
    return Shell("CUPS_SERVER=" + socket() + " " + command + " >/dev/null 2>&1", out);
  }

  // Waits until the job ends: "completed", "canceled", ..., or the script's
  // complaint when there is no such job.
  std::string WaitJob(int id) const {
    std::string out;
    int status = Shell("CUPS_SERVER=" + socket() + " sh " + Script("wait-cups-job.sh") + " " +
                           std::to_string(id) + " 2>&1",
                       out);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return status == 0 ? out : "exit " + std::to_string(status) + ": " + out;
  }
  // The job's state now (pending-held, completed, ...), without waiting.
  std::string JobState(int id) const {
    std::string out;
    int status = Shell("CUPS_SERVER=" + socket() + " sh " + Script("wait-cups-job.sh") + " " +
                           std::to_string(id) + " 0 2>&1",
                       out);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return status == 0 ? out : "exit " + std::to_string(status) + ": " + out;
  }
  // An attribute of the job as the server tells it (job-name, say), or the
  // script's complaint.
  std::string JobAttribute(int id, const std::string& name) const {
    std::string out;
    int status = Shell("CUPS_SERVER=" + socket() + " sh " + Script("job-attribute.sh") + " " +
                           std::to_string(id) + " " + name + " 2>&1",
                       out);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return status == 0 ? out : "exit " + std::to_string(status) + ": " + out;
  }
  // The bytes the queue printed for the job ("<missing>" when none).
  std::string JobBytes(int id) const {
    std::ifstream f(dir_ + "/jobs/" + std::to_string(id) + ".out", std::ios::binary);
    if (!f) return "<missing>";
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
  }
  // How many jobs the queue has printed.
  std::size_t PrintedJobs() const {
    std::error_code ec;
    std::size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir_ + "/jobs", ec)) {
      (void)e;
      ++n;
    }
    return n;
  }

 private:
  static std::string Script(const char* name) {
    return std::string(VELLUMIX_SOURCE_DIR) + "/tests/cups-rig/" + name;
  }
  // Runs a shell command; its standard output into out, the exit code back.
  static int Shell(const std::string& command, std::string& out) {
    out.clear();
    FILE* p = ::popen(command.c_str(), "r");
    if (p == nullptr) return -1;
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, got);
    int status = ::pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status)
                             : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  }

  Options options_;
  std::string dir_;
  std::string error_;
};
