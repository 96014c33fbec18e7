// Runs the built program in a private temporary directory as a user would:
// its own process, real files, standard input fed from a pipe, standard
// output and error captured, and a watchdog for a program that hangs.
#include "tests/e2e/Harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

// Starts a program with chosen arguments, input and environment, and hands back its exit code and
// what it printed. The Run methods of E2eDir differ only in which program they name and which
// start conditions they set; they meet in RunProgramIn, which forks, moves bytes through pipes
// under one deadline and reaps the child. Failures of the harness itself are recorded as gtest
// failures and not thrown, so a test goes on with a default result. The file methods resolve names
// against the same directory the child starts in, and ShowBytes and BytesEqual make captured bytes
// readable.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// One budget for the whole run: the poll loop and the wait for the exit share a single deadline.
constexpr int kWatchdogSeconds = 60;

// The child's environment: ours, with the entries of extra laid over it.
// An entry without "=" removes that variable.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& extra) {
  // Keyed by name, so a later entry replaces an earlier one: extra entries "A=1", "A=2" leave A=2,
  // and a following "A" removes it again.
  std::map<std::string, std::string> vars;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    std::string entry(*e);
    // Splits at the first "=", so a value may hold more of them: "X=a=b" gives the name X and the
    // value "a=b".
    auto eq = entry.find('=');
    if (eq == std::string::npos) continue;
    vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const std::string& entry : extra) {
    auto eq = entry.find('=');
    if (eq == std::string::npos)
      vars.erase(entry);
    else
      vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  std::vector<std::string> out;
  for (const auto& [name, value] : vars) out.push_back(name + "=" + value);
  return out;
}

// Needed for the child's input: on a blocking pipe, a write larger than the free room would stop
// the parent, which then could not drain the outputs the child may be stuck on.
void SetNonBlocking(int fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Forks and execs program in dir; feeds stdinBytes and collects both outputs
// through one poll loop, so that neither pipe can fill up and stall the child.
RunResult RunProgramIn(const std::string& program, const std::string& dir,
                       const std::vector<std::string>& args, const std::string& stdinBytes,
                       const std::vector<std::string>& extraEnv, bool stdoutClosed = false,
                       long fileSizeLimit = -1, const std::vector<int>& closedFds = {}) {
  // An early return below leaves exitCode at -1, which no ended child produces.
  RunResult result;
  int in[2], out[2], err[2];
  // Close-on-exec matters: if the child kept its own copy of in[1], its standard input would never
  // reach end of file. The copies dup2 makes on 0, 1 and 2 do not carry the flag and survive the
  // exec.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return result;
  }
  // No reader at all: every write to standard output meets a broken pipe.
  if (stdoutClosed) ::close(out[0]);
  // VELLUMIX_E2E_WRAPPER runs the program under a checker, for instance
  // "/usr/bin/valgrind -q --error-exitcode=99": words split at blanks, the
  // first one a full path.
  std::vector<std::string> argStore;
  if (const char* wrapper = std::getenv("VELLUMIX_E2E_WRAPPER"); wrapper && *wrapper) {
    std::istringstream words(wrapper);
    for (std::string w; words >> w;) argStore.push_back(w);
  }
  // With the wrapper "/usr/bin/valgrind -q" the child's argv is that path, "-q", the program, then
  // args. execve searches no PATH, hence the full path.
  const std::string executable = argStore.empty() ? program : argStore.front();
  argStore.push_back(program);
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into argStore's strings, so they are taken only after its last insertion;
  // a later one could move the strings.
  for (auto& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStore = ChildEnvironment(extraEnv);
  std::vector<char*> envp;
  for (auto& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = ::fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    return result;
  }
  if (pid == 0) {
    // A session of its own: no controlling terminal, so no key is ever read
    // from the terminal the tests run in.
    ::setsid();
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    // Must follow the dup2 calls, which would open these descriptors again.
    for (int fd : closedFds) ::close(fd);
    ::signal(SIGPIPE, SIG_DFL);
    ::signal(SIGXFSZ, SIG_DFL);
    // Zero is a real limit; a negative value means none. With SIGXFSZ at its default, a program
    // that does not handle the signal is killed by a write past the limit.
    if (fileSizeLimit >= 0) {
      rlimit limit{static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // _exit keeps the forked copy of the test process from running exit handlers or flushing
    // inherited output buffers. The directory changes before the exec, so a relative program path
    // would be looked up in dir.
    if (::chdir(dir.c_str()) != 0) _exit(126);
    ::execve(executable.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  // From here on, -1 marks a descriptor as closed: it is neither polled nor closed a second time.
  int inFd = in[1], outFd = stdoutClosed ? -1 : out[0], errFd = err[0];
  SetNonBlocking(inFd);
  std::size_t fed = 0;
  // Nothing to feed, so the child meets end of file at once.
  if (stdinBytes.empty()) {
    ::close(inFd);
    inFd = -1;
  }

  // Writing into a pipe the child has closed must not end the test binary.
  struct sigaction ignore {
  }, saved{};
  // The disposition belongs to the whole process, so the old one is saved and put back once the
  // child is reaped. Meanwhile a write to a closed pipe fails with EPIPE, which just ends the
  // feeding below.
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &saved);

  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kWatchdogSeconds);
  bool timedOut = false;
  char buffer[65536];
  // Only the outputs keep the loop going; input still unread when both have ended is dropped.
  while (outFd >= 0 || errFd >= 0) {
    pollfd fds[3];
    int n = 0;
    // Positions in the packed array shift from round to round: without outFd, errFd sits at 0 and
    // inFd at 1. An index of -1 means not polled this round.
    int outAt = -1, errAt = -1, inAt = -1;
    if (outFd >= 0) outAt = n, fds[n++] = {outFd, POLLIN, 0};
    if (errFd >= 0) errAt = n, fds[n++] = {errFd, POLLIN, 0};
    if (inFd >= 0) inAt = n, fds[n++] = {inFd, POLLOUT, 0};
    // Recomputed each round, so a child that prints endlessly cannot extend its time. The check
    // below also keeps a negative timeout from poll, which would wait forever.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) {
      timedOut = true;
      break;
    }
    int ready = ::poll(fds, static_cast<nfds_t>(n), static_cast<int>(left));
    if (ready < 0) {
      if (errno == EINTR) continue;
      ADD_FAILURE() << "poll: " << std::strerror(errno);
      break;
    }
    // POLLHUP has to count as readable: once the writer is gone and the pipe is empty it can
    // arrive without POLLIN, and only the read returning 0 closes fd and lets the loop end. Bytes
    // still in the pipe are read first, one buffer per round.
    auto drain = [&](int at, int& fd, std::string& into) {
      if (at < 0 || (fds[at].revents & (POLLIN | POLLHUP | POLLERR)) == 0) return;
      ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got > 0) {
        into.append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        ::close(fd);
        fd = -1;
      }
    };
    drain(outAt, outFd, result.out);
    drain(errAt, errFd, result.err);
    if (inAt >= 0 && fds[inAt].revents != 0) {
      ssize_t w = (fds[inAt].revents & POLLOUT) != 0
                      ? ::write(inFd, stdinBytes.data() + fed, stdinBytes.size() - fed)
                      : -1;
      // A write may take only part: of 100000 bytes with 65536 accepted, the next round starts at
      // offset 65536 with 34464 left.
      if (w > 0) fed += static_cast<std::size_t>(w);
      // Closing after the last byte is what gives the child its end of file.
      if (fed == stdinBytes.size() || (w < 0 && errno != EAGAIN && errno != EINTR)) {
        ::close(inFd);
        inFd = -1;
      }
    }
  }
  // Both outputs closed: the child is ending, or hangs with its outputs shut.
  int status = 0;
  bool reaped = false;
  // A blocking waitpid has no timeout, so the exit is checked every 2 ms until the deadline.
  while (!timedOut) {
    pid_t w = ::waitpid(pid, &status, WNOHANG);
    if (w == pid || (w < 0 && errno != EINTR)) {
      reaped = true;
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline)
      timedOut = true;
    else
      ::usleep(2000);
  }
  // The negative pid addresses a process group; it exists because the child called setsid.
  if (timedOut) {
    ::kill(-pid, SIGKILL);  // the whole session the child leads
    ADD_FAILURE() << "the program did not end within " << kWatchdogSeconds
                  << " s and was killed; args:" << [&] {
                       std::string s;
                       for (const auto& a : args) s += " " + a;
                       return s;
                     }();
  }
  for (int fd : {inFd, outFd, errFd})
    if (fd >= 0) ::close(fd);
  // Collects the killed child, so that no zombie remains and status is filled in for the exit
  // code.
  while (!reaped && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ::sigaction(SIGPIPE, &saved, nullptr);
  if (WIFEXITED(status))
    result.exitCode = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    result.exitCode = 128 + WTERMSIG(status);
  return result;
}

// One byte as readable text: the control characters the printer sees by
// their names, other unprintables in hex.
std::string EscapeByte(unsigned char c) {
  // Looked up first, so these codes never reach the hex form: 0x1B gives "{ESC}", while 0x07 gives
  // "\x07".
  static const std::map<unsigned char, const char*> names = {
      {0x08, "{BS}"}, {0x09, "{TAB}"}, {0x0A, "{LF}"},  {0x0C, "{FF}"},  {0x0D, "{CR}"},
      {0x0F, "{SI}"}, {0x12, "{DC2}"}, {0x1A, "{SUB}"}, {0x1B, "{ESC}"}, {0x00, "{NUL}"}};
  auto it = names.find(c);
  if (it != names.end()) return it->second;
  // Escaped so that a literal "{LF}" in the data shows as "\{LF}" and cannot be taken for a line
  // feed.
  if (c == '{' || c == '\\') return std::string("\\") + static_cast<char>(c);
  if (c >= 0x20 && c < 0x7F) return std::string(1, static_cast<char>(c));
  char hex[8];
  std::snprintf(hex, sizeof hex, "\\x%02X", c);
  return hex;
}

// The range is half open and clipped to the data, so callers may pass a "to" beyond the end; a
// "from" at or past the end gives an empty string.
std::string Escaped(const std::string& bytes, std::size_t from, std::size_t to) {
  std::string s;
  for (std::size_t i = from; i < to && i < bytes.size(); ++i)
    s += EscapeByte(static_cast<unsigned char>(bytes[i]));
  return s;
}

std::string Hex(const std::string& bytes, std::size_t from, std::size_t to) {
  std::string s;
  char hex[4];
  for (std::size_t i = from; i < to && i < bytes.size(); ++i) {
    std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(bytes[i]));
    // Rows of 16 count from "from", not from offset 0: starting at 10, the first break comes
    // before byte 26.
    if (i > from) s += ((i - from) % 16 == 0) ? "\n      " : " ";
    s += hex;
  }
  return s;
}

}  // namespace

E2eDir::E2eDir() {
  // A writable array, because mkdtemp puts the generated name in place of the X characters.
  char pattern[] = "/tmp/vellumix-e2e.XXXXXX";
  if (::mkdtemp(pattern) == nullptr) {
    ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
    return;
  }
  path_ = pattern;
}

E2eDir::~E2eDir() {
  // Empty when mkdtemp failed: there is nothing to remove.
  if (path_.empty()) return;
  std::error_code ec;
  // Give back write permission that a test took away, so that all can go.
  for (auto it = fs::recursive_directory_iterator(path_, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Runs before the iterator steps into the directory, so a locked one becomes readable in time.
    // Links are skipped because the change would hit their target, possibly outside this tree.
    if (it->is_directory(ec) && !it->is_symlink(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(path_, ec);
}

void E2eDir::Write(const std::string& name, const std::string& bytes) const {
  fs::path p = fs::path(path_) / name;
  std::error_code ec;
  fs::create_directories(p.parent_path(), ec);
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f) ADD_FAILURE() << "cannot write " << p;
}

// A missing file also yields an empty string, but with a failure recorded; Exists is the way to
// test for absence.
std::string E2eDir::Read(const std::string& name) const {
  fs::path p = fs::path(path_) / name;
  std::ifstream f(p, std::ios::binary);
  if (!f) {
    ADD_FAILURE() << "missing file " << p;
    return "";
  }
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool E2eDir::Exists(const std::string& name) const {
  std::error_code ec;
  return fs::exists(fs::path(path_) / name, ec);
}

RunResult E2eDir::Run(const std::vector<std::string>& args, const std::string& stdinBytes,
                      const std::vector<std::string>& extraEnv) const {
  return RunProgramIn(VELLUMIX_EXE, path_, args, stdinBytes, extraEnv);
}

RunResult E2eDir::RunCommand(const std::vector<std::string>& args, const std::string& stdinBytes,
                             const std::vector<std::string>& extraEnv) const {
  return RunProgramIn(VELLUMIX_COMMAND, path_, args, stdinBytes, extraEnv);
}

RunResult E2eDir::RunShell(const std::string& commandLine,
                           const std::vector<std::string>& extraEnv) const {
  // The two variables go in last, so they win over entries of the same name in extraEnv.
  std::vector<std::string> env = extraEnv;
  env.push_back(std::string("VELLUMIX=") + VELLUMIX_COMMAND);
  env.push_back(std::string("VELLUMIX_EXE=") + VELLUMIX_EXE);
  return RunProgramIn("/bin/sh", path_, {"-c", commandLine}, "", env);
}

RunResult E2eDir::RunIntoClosedPipe(const std::vector<std::string>& args,
                                    const std::vector<std::string>& extraEnv) const {
  return RunProgramIn(VELLUMIX_EXE, path_, args, "", extraEnv, true);
}

RunResult E2eDir::RunWithFileSizeLimit(const std::vector<std::string>& args, long bytes,
                                       const std::vector<std::string>& extraEnv) const {
  return RunProgramIn(VELLUMIX_EXE, path_, args, "", extraEnv, false, bytes);
}

RunResult E2eDir::RunWithClosedDescriptors(const std::vector<std::string>& args,
                                           const std::vector<int>& closed,
                                           const std::vector<std::string>& extraEnv) const {
  return RunProgramIn(VELLUMIX_EXE, path_, args, "", extraEnv, false, -1, closed);
}

RunResult E2eDir::RunLocalCopy(const std::vector<std::string>& args, const std::string& stdinBytes,
                               const std::vector<std::string>& extraEnv) const {
  fs::path copy = fs::path(path_) / "Vellumix.exe";
  std::error_code ec;
  // Overwrites an earlier copy, so changes a previous run made to its own file do not carry over.
  fs::copy_file(VELLUMIX_EXE, copy, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    ADD_FAILURE() << "cannot copy the program: " << ec.message();
    return RunResult{};
  }
  fs::permissions(copy, fs::status(VELLUMIX_EXE).permissions(), fs::perm_options::replace, ec);
  return RunProgramIn(copy.string(), path_, args, stdinBytes, extraEnv);
}

// The text form is complete, while the hex form stops after 1024 bytes.
std::string ShowBytes(const std::string& bytes) {
  std::ostringstream s;
  s << bytes.size() << " bytes\n  text: " << Escaped(bytes, 0, bytes.size())
    << "\n  hex:  " << Hex(bytes, 0, std::min<std::size_t>(bytes.size(), 1024))
    << (bytes.size() > 1024 ? " ..." : "");
  return s.str();
}

::testing::AssertionResult BytesEqual(const char* e_expr, const char* a_expr,
                                      const std::string& expected, const std::string& actual) {
  if (expected == actual) return ::testing::AssertionSuccess();
  // Ends at the first differing byte, or at the shorter length when one string is a prefix of the
  // other.
  std::size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  constexpr std::size_t kContext = 48;
  // Guards the unsigned subtraction from wrapping: a difference at 60 shows bytes 12 to 108, one
  // at 10 shows 0 to 58.
  std::size_t from = at > kContext ? at - kContext : 0;
  std::size_t to = at + kContext;
  std::ostringstream s;
  s << a_expr << " differs from " << e_expr << " at byte " << at << " (expected " << expected.size()
    << " bytes, got " << actual.size() << ")\n"
    << "bytes " << from << ".." << std::min(to, std::max(expected.size(), actual.size())) << ":\n"
    << "  expected: " << Escaped(expected, from, at) << " >>" << Escaped(expected, at, to) << "\n"
    << "  actual:   " << Escaped(actual, from, at) << " >>" << Escaped(actual, at, to) << "\n"
    << "  expected hex from " << from << ": " << Hex(expected, from, to) << "\n"
    << "  actual hex from " << from << ":   " << Hex(actual, from, to);
  return ::testing::AssertionFailure() << s.str();
}
