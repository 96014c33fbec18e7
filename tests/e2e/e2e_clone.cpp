// The /S dialog as a user meets it: the built program rewriting a copy of
// itself in a temporary directory, answered through standard input and on
// a terminal, the failures that must leave the copy as it was, and the runs
// that afterwards start from the new values.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "tests/e2e/e2e_rows.h"

using namespace e2e;
namespace fs = std::filesystem;

namespace {

// The clone area's search pattern: length 9, the marker, the spare byte 0.
const std::string kPattern = std::string("\x09") + "VMX24Init" + std::string(1, '\0');
constexpr std::size_t kBlockSize = 255;

std::string ReadWhole(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

std::size_t CountOf(const std::string& bytes, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = bytes.find(what); at != std::string::npos; at = bytes.find(what, at + 1))
    ++n;
  return n;
}

// The stored values as the block holds them.
struct Values {
  std::string params, init, reset;
  char use;
  bool operator==(const Values&) const = default;
};
const Values kDelivered{"/NP", " ", " ", 'N'};

std::ostream& operator<<(std::ostream& os, const Values& v) {
  return os << "{params \"" << v.params << "\", init \"" << v.init << "\", reset \"" << v.reset
            << "\", use '" << v.use << "'}";
}

Values ValuesAt(const std::string& bytes, std::size_t at) {
  auto field = [&](std::size_t offset) {
    return bytes.substr(at + offset + 1, static_cast<unsigned char>(bytes[at + offset]));
  };
  return {field(173), field(11), field(92), bytes[at + 254]};
}

// ---- What the dialog shows ----

const std::string kParamsPrompt = " Start Parms : ";
const std::string kCustomPrompt = "Use Custom Init/Reset String? [Y/N] : ";
const std::string kInitPrompt = " Init String : ";
const std::string kResetPrompt = "Reset String : ";
const std::string kInstallPrompt = "Install Parameters? [Y/N]: ";

const std::string kTroubleFinding = Line("Trouble finding Clone Area of Vellumix.exe.") +
                                    Line(
                                        "The exe file has possibly been corrupted by another "
                                        "program") +
                                    Line("Customization Terminated");

std::string StoredLines(const Values& v) {
  return Line("Current Customization Options are:") + Line(" Start Parms: \"" + v.params + "\"") +
         Line(std::string("Use Custom Init/Reset Strings: ") + v.use) +
         Line(" Init String: \"" + v.init + "\"") + Line("Reset String: \"" + v.reset + "\"") +
         Line(" ");
}

// One answer: a typed line, or one key for a question.
struct Step {
  std::string prompt;
  bool isLine;
  std::string text;
};

struct Answers {
  std::string params;
  std::string custom;  // the key
  std::string init, reset;
  std::string install;  // the key
};

bool IsYes(const std::string& key) {
  return key == "Y" || key == "y";
}

std::vector<Step> StepsOf(const Answers& a) {
  std::vector<Step> steps{{kParamsPrompt, true, a.params}, {kCustomPrompt, false, a.custom}};
  if (IsYes(a.custom)) {
    steps.push_back({kInitPrompt, true, a.init});
    steps.push_back({kResetPrompt, true, a.reset});
  }
  steps.push_back({kInstallPrompt, false, a.install});
  return steps;
}

// The whole screen of the dialog; a terminal echoes typed lines itself.
std::string DialogScreen(const Values& shown, const Answers& a, bool terminalEcho) {
  std::string s =
      kBanner + StoredLines(shown) + Line(" *** Enter New Strings, terminate with Return Key");
  for (const Step& step : StepsOf(a)) {
    if (step.isLine) {
      s += step.prompt + (terminalEcho ? step.text + "\n" : "");
      if (step.prompt == kResetPrompt) s += Line(" ");
    } else {
      s += Line(" ") + step.prompt + step.text + Line(" ");
    }
  }
  return s;
}

// What an install of the answers stores over the shown values.
Values Installed(const Values& shown, const Answers& a) {
  Values v = shown;
  v.params = (a.params.substr(0, 80) + ";").substr(0, 80);
  if (IsYes(a.custom)) {
    v.init = a.init.substr(0, 80);
    v.reset = a.reset.substr(0, 80);
    v.use = 'Y';
  } else {
    v.use = 'N';
  }
  return v;
}

// ---- Running a program file, answered through a pipe or on a terminal ----

struct Outcome {
  int exitCode = -1;
  std::string screen;  // standard output (and error)
};

constexpr auto kWatchdog = std::chrono::seconds(60);

// In the child: the test directory, no print system, and an optional limit
// on the size of the files it writes (going past it is a write error).
[[noreturn]] void ExecIn(const std::string& program, const E2eDir& dir,
                         const std::vector<std::string>& args, rlim_t sizeLimit) {
  if (::chdir(dir.path().c_str()) != 0) _exit(126);
  for (const std::string& e : QuietEnv(dir)) {
    auto eq = e.find('=');
    if (eq == std::string::npos)
      ::unsetenv(e.c_str());
    else
      ::setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
  }
  if (sizeLimit != RLIM_INFINITY) {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = sizeLimit;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  std::vector<std::string> store{program};
  store.insert(store.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : store) argv.push_back(a.data());
  argv.push_back(nullptr);
  ::execv(program.c_str(), argv.data());
  _exit(127);
}

int Reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

// Reads fd into screen until it ends (or the watchdog fires); true at the end.
bool ReadOnce(int fd, std::string& screen, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) <= 0) return true;
  char buf[4096];
  ssize_t got = ::read(fd, buf, sizeof buf);
  if (got > 0) {
    screen.append(buf, static_cast<std::size_t>(got));
    return true;
  }
  return got < 0 && errno == EINTR;  // 0 or EIO: the other side is gone
}

Outcome RunPiped(const std::string& program, const E2eDir& dir,
                 const std::vector<std::string>& args, const std::string& input,
                 rlim_t sizeLimit = RLIM_INFINITY) {
  Outcome o;
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return o;
  }
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();  // no controlling terminal
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(out[1], 2);
    ExecIn(program, dir, args, sizeLimit);
  }
  ::close(in[0]);
  ::close(out[1]);
  // The answers are far below a pipe's capacity: written whole at once.
  if (::write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size()))
    ADD_FAILURE() << "could not feed the answers";
  ::close(in[1]);
  auto deadline = std::chrono::steady_clock::now() + kWatchdog;
  while (ReadOnce(out[0], o.screen, 100)) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ADD_FAILURE() << "the program did not end; screen so far:\n" << ShowBytes(o.screen);
      break;
    }
  }
  ::close(out[0]);
  o.exitCode = Reap(pid);
  return o;
}

// On a pseudo-terminal, each answer typed once its prompt is on the screen
// and the terminal is in the mode the program reads it in: lines with the
// terminal's own echo, keys one at a time.
Outcome RunOnTerminal(const std::string& program, const E2eDir& dir,
                      const std::vector<std::string>& args, const std::vector<Step>& steps) {
  Outcome o;
  int master = -1;
  pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) {
    ADD_FAILURE() << "forkpty: " << std::strerror(errno);
    return o;
  }
  if (pid == 0) {
    // Output exactly as the program writes it (no CR added before LF).
    struct termios t {};
    ::tcgetattr(0, &t);
    t.c_oflag &= static_cast<tcflag_t>(~OPOST);
    ::tcsetattr(0, TCSANOW, &t);
    ExecIn(program, dir, args, RLIM_INFINITY);
  }
  auto deadline = std::chrono::steady_clock::now() + kWatchdog;
  auto late = [&] { return std::chrono::steady_clock::now() > deadline; };
  bool open = true;
  std::size_t seen = 0;
  for (const Step& step : steps) {
    std::size_t at;
    while (open && (at = o.screen.find(step.prompt, seen)) == std::string::npos && !late())
      open = ReadOnce(master, o.screen, 100);
    if (!open || late()) {
      ADD_FAILURE() << "no prompt \"" << step.prompt << "\"; screen so far:\n"
                    << ShowBytes(o.screen);
      break;
    }
    seen = at + step.prompt.size();
    // The terminal as the program reads from it (tcgetattr on the master
    // side reports the terminal's mode).
    for (;;) {
      struct termios t {};
      ::tcgetattr(master, &t);
      bool canonical = (t.c_lflag & ICANON) != 0;
      if (canonical == step.isLine || late()) break;
      ::usleep(1000);
    }
    std::string typed = step.isLine ? step.text + "\r" : step.text;
    if (::write(master, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size()))
      ADD_FAILURE() << "could not type " << typed;
  }
  while (open && !late()) open = ReadOnce(master, o.screen, 100);
  if (open) {
    ::kill(pid, SIGKILL);
    ADD_FAILURE() << "the program did not end; screen so far:\n" << ShowBytes(o.screen);
  }
  ::close(master);
  o.exitCode = Reap(pid);
  return o;
}

// ---- The program file in a test directory ----

struct FileState {
  std::string bytes;
  std::uint32_t mode;
  ino_t inode;
  std::time_t mtime;
};

FileState StateOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(0, ::stat(path.c_str(), &st)) << path;
  return {ReadWhole(path), st.st_mode & 07777u, st.st_ino, st.st_mtime};
}

std::tm LocalOf(std::time_t t) {
  std::tm tm{};
  ::localtime_r(&t, &tm);
  return tm;
}

std::set<std::string> Entries(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// A copy of the built program as "Vellumix.exe" in the directory, stamped
// 3 February 2001, 04:05:06.
std::string PlaceCopy(const E2eDir& dir) {
  std::string copy = dir.path() + "/Vellumix.exe";
  fs::copy_file(VELLUMIX_EXE, copy, fs::copy_options::overwrite_existing);
  fs::permissions(copy, fs::status(VELLUMIX_EXE).permissions(), fs::perm_options::replace);
  SetStamp(copy, 2001, 2, 3, 4, 5, 6);
  return copy;
}

// After an install: the block holds the new values and the marker, every
// other byte is the old one, and the file is a new one in the old one's
// place with its permissions, dated today with its old time of day.
void ExpectInstalled(const FileState& before, const std::string& path, const Values& want,
                     std::time_t startedAt) {
  FileState after = StateOf(path);
  std::size_t at = before.bytes.find(kPattern);
  ASSERT_NE(std::string::npos, at);
  ASSERT_EQ(before.bytes.size(), after.bytes.size());
  EXPECT_EQ(want, ValuesAt(after.bytes, at));
  EXPECT_EQ(1u, CountOf(after.bytes, kPattern));
  EXPECT_TRUE(
      after.bytes.compare(0, at + kPattern.size(), before.bytes, 0, at + kPattern.size()) == 0 &&
      after.bytes.compare(at + kBlockSize, std::string::npos, before.bytes, at + kBlockSize) == 0)
      << "bytes outside the clone area changed";
  EXPECT_EQ(before.mode, after.mode);
  EXPECT_NE(before.inode, after.inode) << "rewritten in place instead of replaced whole";
  std::tm stamp = LocalOf(after.mtime), old = LocalOf(before.mtime);
  EXPECT_EQ(std::make_tuple(old.tm_hour, old.tm_min, old.tm_sec),
            std::make_tuple(stamp.tm_hour, stamp.tm_min, stamp.tm_sec));
  bool today = false;
  for (std::time_t t : {startedAt, std::time(nullptr)}) {
    std::tm now = LocalOf(t);
    today |=
        now.tm_year == stamp.tm_year && now.tm_mon == stamp.tm_mon && now.tm_mday == stamp.tm_mday;
  }
  EXPECT_TRUE(today) << "dated " << stamp.tm_year + 1900 << "-" << stamp.tm_mon + 1 << "-"
                     << stamp.tm_mday;
}

void ExpectUnchanged(const FileState& before, const std::string& path) {
  FileState after = StateOf(path);
  EXPECT_TRUE(before.bytes == after.bytes) << "the program file changed";
  EXPECT_EQ(before.mode, after.mode);
  EXPECT_EQ(before.inode, after.inode);
  EXPECT_EQ(before.mtime, after.mtime);
}

std::string Piped(const Answers& a) {
  std::string s;
  for (const Step& step : StepsOf(a)) s += step.isLine ? step.text + "\n" : step.text;
  return s;
}

// ---- Tests ----

TEST(CloneE2e, PatternStandsOnceInTheProgramFile) {
  const std::string program = ReadWhole(VELLUMIX_EXE);
  ASSERT_FALSE(program.empty());
  ASSERT_EQ(1u, CountOf(program, kPattern));
  EXPECT_EQ(kDelivered, ValuesAt(program, program.find(kPattern)));
}

std::string Digits(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('0' + i % 10);
  return s;
}

enum class Setup { kOwnCopy, kReadOnlyCopy, kDamagedMarker };

struct DialogCase {
  const char* what;
  Answers answers;
  Setup setup = Setup::kOwnCopy;
  bool installs = true;
};

const DialogCase kDialogCases[] = {
    {"install", {"/W60 /M3", "Y", "\\027&l1O", "\\027E", "Y"}},
    {"keys in lower case", {"/L66", "y", "A", "B", "y"}},
    {"install declined", {"/W60", "Y", "x", "y", "N"}, Setup::kOwnCopy, false},
    {"all lines empty", {"", "Y", "", "", "Y"}},
    {"custom strings declined", {"/L66", "N", "", "", "Y"}},
    {"a key other than Y or N", {"/L66", "x", "", "", "Y"}},
    {"start parameters of 100 characters", {Digits(100), "N", "", "", "Y"}},
    {"start parameters of 79 characters", {Digits(79), "N", "", "", "Y"}},
    {"read-only copy", {"/L66", "N", "", "", "Y"}, Setup::kReadOnlyCopy, false},
    {"damaged marker", {"/L66", "N", "", "", "Y"}, Setup::kDamagedMarker, false},
};

void RunDialogCase(const DialogCase& c, bool onTerminal) {
  SCOPED_TRACE(std::string(c.what) + (onTerminal ? " (terminal)" : " (standard input)"));
  E2eDir dir;
  const std::string copy = PlaceCopy(dir);
  // The running program is the copy itself, except with a damaged marker:
  // a copy run as itself would have loaded the damaged bytes as its own
  // pattern, so the intact program meets the damaged file here.
  std::string program = copy;
  if (c.setup == Setup::kReadOnlyCopy) fs::permissions(copy, fs::perms(0555));
  if (c.setup == Setup::kDamagedMarker) {
    std::string bytes = ReadWhole(copy);
    bytes[bytes.find(kPattern) + 4] ^= 0x20;
    dir.Write("Vellumix.exe", bytes);
    SetStamp(copy, 2001, 2, 3, 4, 5, 6);
    program = VELLUMIX_EXE;
  }
  const FileState before = StateOf(copy);
  const std::time_t startedAt = std::time(nullptr);
  Outcome o = onTerminal ? RunOnTerminal(program, dir, {"/S"}, StepsOf(c.answers))
                         : RunPiped(program, dir, {"/S"}, Piped(c.answers));
  const bool failure = c.setup != Setup::kOwnCopy;
  EXPECT_BYTES(DialogScreen(kDelivered, c.answers, onTerminal) + (failure ? kTroubleFinding : ""),
               o.screen);
  EXPECT_EQ(failure ? 9 : 0, o.exitCode);
  if (c.installs)
    ExpectInstalled(before, copy, Installed(kDelivered, c.answers), startedAt);
  else
    ExpectUnchanged(before, copy);
  EXPECT_EQ(std::set<std::string>{"Vellumix.exe"}, Entries(dir.path()));
}

TEST(CloneE2e, DialogThroughStandardInput) {
  for (const DialogCase& c : kDialogCases) RunDialogCase(c, false);
}

TEST(CloneE2e, DialogOnATerminal) {
  int master = -1, slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
    GTEST_SKIP() << "this host gives no pseudo-terminal: " << std::strerror(errno);
  ::close(master);
  ::close(slave);
  for (const DialogCase& c : kDialogCases) RunDialogCase(c, true);
}

// The next runs of the rewritten copy start from the stored values: the
// dialog shows them, the start parameters are applied, the custom strings
// make printer mode 8 and /Z is allowed.
TEST(CloneE2e, LaterRunsStartFromTheNewValues) {
  E2eDir dir;
  const std::string copy = PlaceCopy(dir);
  const Answers answers{"/W60 /M3", "Y", "\\027&l1O", "\\027E", "Y"};
  ASSERT_EQ(0, RunPiped(copy, dir, {"/S"}, Piped(answers)).exitCode);
  const Values stored = Installed(kDelivered, answers);

  const Answers none{"", "N", "", "", "N"};
  Outcome shown = RunPiped(copy, dir, {"/S"}, Piped(none));
  EXPECT_BYTES(DialogScreen(stored, none, false), shown.screen);

  WriteFiles(dir, {{"a.txt", "hello\r\n"}});
  HeaderStyle style;
  style.margin = 3;
  style.lineWidth = 60;
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"a.txt", "/Oout.prn"}, {"a.txt", "/Z", "/Oout.prn"}}) {
    SCOPED_TRACE(args[1]);
    Outcome printed = RunPiped(copy, dir, args, "");
    EXPECT_EQ(0, printed.exitCode);
    EXPECT_BYTES(kBanner + Summary("CU, T8, D, M3, W60, L60, ES") + Progress("a.txt", 1, 1),
                 printed.screen);
    EXPECT_BYTES("\x1b&l1O" + PageHead("a.txt", 1, style) + Printed(3, "hello") + kEject +
                     "\x1b"
                     "E",
                 dir.Read("out.prn"));
  }

  // The delivered program refuses /Z.
  E2eDir fresh;
  WriteFiles(fresh, {{"a.txt", "hello\r\n"}});
  RunResult refused = RunIn(fresh, {"a.txt", "/Z"});
  EXPECT_BYTES(kBanner + Line("Custom Init String Not initializad via /S Parameter") +
                   Line("Vellumix Terminated.  Please config Vellumix."),
               refused.out);
  EXPECT_EQ(9, refused.exitCode);
}

TEST(CloneE2e, ProgramFileMustBeInTheCurrentDirectory) {
  for (bool directoryOfThatName : {false, true}) {
    SCOPED_TRACE(directoryOfThatName ? "a directory named Vellumix.exe" : "no Vellumix.exe");
    E2eDir dir;
    if (directoryOfThatName) fs::create_directory(dir.path() + "/Vellumix.exe");
    RunResult r = RunIn(dir, {"-s"}, "Y");
    EXPECT_BYTES(kBanner + Line("Vellumix.exe Directory must be the Default Directory") +
                     Line("Customization Terminated"),
                 r.out);
    EXPECT_EQ(9, r.exitCode);
  }
}

// The new program file cannot be written whole (the disk fills up): the old
// one stays byte for byte and stamp for stamp, nothing is left beside it,
// and it still runs with its old values.
TEST(CloneE2e, FailureWhileWritingLeavesTheCopyIntactAndRunnable) {
  E2eDir dir;
  const std::string copy = PlaceCopy(dir);
  const FileState before = StateOf(copy);
  const Answers answers{"/L66", "Y", "A", "B", "Y"};
  Outcome o = RunPiped(copy, dir, {"/S"}, Piped(answers), before.bytes.size() / 2);
  EXPECT_BYTES(DialogScreen(kDelivered, answers, false) + kTroubleFinding, o.screen);
  EXPECT_EQ(9, o.exitCode);
  ExpectUnchanged(before, copy);
  EXPECT_EQ(std::set<std::string>{"Vellumix.exe"}, Entries(dir.path()));

  const Answers none{"", "N", "", "", "N"};
  Outcome again = RunPiped(copy, dir, {"/S"}, Piped(none));
  EXPECT_BYTES(DialogScreen(kDelivered, none, false), again.screen);
  EXPECT_EQ(0, again.exitCode);
}

}  // namespace
