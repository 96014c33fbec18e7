// A private CUPS server for tests, through the scripts beside this file: a
// real cupsd in a fresh directory under /tmp, listening only on its own
// socket, with one queue "testq" that keeps the bytes of every job in
// jobs/<id>.out, and on request queues on IPP Everywhere printers of their
// own (ippeveprinter on loopback) that keep every document they receive. A
// machine without cupsd makes the start fail, and with it the test: these
// tests never skip.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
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
    for (const std::string& name : printers_) {
      std::string out;
      Shell("sh " + Script("stop-ipp-printer.sh") + " " + dir_ + "/" + name, out);
    }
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

  // How a queue on an IPP printer passes documents on.
  enum class Queue {
    kDriverless,     // lpadmin -m everywhere, as CUPS 2 sets printers up
    kPassLanguages,  // also lists the printer languages and passes them on
                     // untouched, as printer applications and CUPS 3 do
  };
  // Starts an IPP Everywhere printer that takes the formats (comma-separated)
  // and adds the queue `name` on it; empty when done, else what failed.
  std::string AddIppQueue(const std::string& name, const std::string& formats, Queue kind) {
    std::string out;
    const std::string dir = dir_ + "/" + name;
    int status = Shell(
        "sh " + Script("start-ipp-printer.sh") + " " + dir + " " + name + " " + formats + " 2>&1",
        out);
    printers_.push_back(name);
    const std::size_t at = out.rfind("IPP_URI=");
    if (status != 0 || at == std::string::npos) return "start-ipp-printer.sh failed: " + out;
    std::string uri = out.substr(at + 8);
    while (!uri.empty() && (uri.back() == '\n' || uri.back() == '\r')) uri.pop_back();
    uris_[name] = uri;
    std::string model = "-m everywhere";
    if (kind == Queue::kPassLanguages) {
      const std::string ppd = dir + "/queue.ppd";
      std::ofstream(ppd)
          << "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
             "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n"
             "*PCFileName: \"ippeve.ppd\"\n*Manufacturer: \"Example\"\n"
             "*ModelName: \"Example Printer\"\n*ShortNickName: \"Example Printer\"\n"
             "*NickName: \"Example Printer, driverless\"\n*PSVersion: \"(3010.000) 0\"\n"
             "*LanguageLevel: \"3\"\n*ColorDevice: False\n*cupsVersion: 2.4\n"
             "*cupsFilter2: \"application/vnd.hp-pcl application/vnd.hp-pcl 0 -\"\n"
             "*cupsFilter2: \"application/vnd.epson.escp application/vnd.epson.escp 0 -\"\n"
             "*cupsFilter2: \"application/vnd.cups-pdf application/pdf 10 -\"\n"
             "*OpenUI *PageSize/Page Size: PickOne\n*DefaultPageSize: Letter\n"
             "*PageSize Letter/US Letter: \"\"\n*CloseUI: *PageSize\n"
             "*DefaultImageableArea: Letter\n*ImageableArea Letter/US Letter: \"0 0 612 792\"\n"
             "*DefaultPaperDimension: Letter\n*PaperDimension Letter/US Letter: \"612 792\"\n";
      model = "-P " + ppd;
    }
    if (Client("lpadmin -p " + name + " -v " + uri + " " + model + " -E") != 0)
      return "lpadmin -p " + name + " failed";
    // The backend would follow each job on the printer to its end, polling
    // at growing intervals: seconds per job that the tests need not wait.
    // Set afterwards: lpadmin -m everywhere asks the printer at the URI.
    if (Client("lpadmin -p " + name + " -v '" + uri + "?waitjob=false'") != 0)
      return "lpadmin -p " + name + " -v failed";
    return {};
  }
  // The printer's own URI (ipp://localhost:PORT/ipp/print).
  std::string PrinterUri(const std::string& name) const {
    auto it = uris_.find(name);
    return it == uris_.end() ? "" : it->second;
  }
  // The documents the printer of that queue received, by file name
  // ("1-title.pcl": job id, title, the type's extension).
  std::map<std::string, std::string> PrinterDocuments(const std::string& name) const {
    std::map<std::string, std::string> docs;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir_ + "/" + name + "/docs", ec)) {
      std::ifstream f(e.path(), std::ios::binary);
      std::ostringstream s;
      s << f.rdbuf();
      docs[e.path().filename().string()] = s.str();
    }
    return docs;
  }
  // The jobs the printer itself holds that have not ended ("2 pending-held").
  std::string PrinterOpenJobs(const std::string& name) const {
    std::string out;
    const std::string test = dir_ + "/" + name + "/get-jobs.test";
    std::ofstream(test) << "{\nOPERATION Get-Jobs\nGROUP operation-attributes-tag\n"
                           "ATTR charset attributes-charset utf-8\n"
                           "ATTR naturalLanguage attributes-natural-language en\n"
                           "ATTR uri printer-uri $uri\nATTR keyword which-jobs not-completed\n"
                           "ATTR keyword requested-attributes job-id,job-state\n"
                           "DISPLAY job-id\nDISPLAY job-state\n}\n";
    Shell("ipptool -c " + PrinterUri(name) + " " + test + " 2>&1", out);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    // The first line names the columns.
    const std::size_t nl = out.find('\n');
    return nl == std::string::npos ? "" : out.substr(nl + 1);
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
  std::vector<std::string> printers_;
  std::map<std::string, std::string> uris_;
};
