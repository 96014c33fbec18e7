// The DOS services on Linux: console, names and files, attributes, directory
// search, stamps, today's date, delays and the heap.
#include "platform/linux/LinuxPlatform.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "text/TextHelpers.h"

namespace {

constexpr std::size_t kConsoleBufferSize = 64 * 1024;
constexpr dos::Handle kFirstFileHandle = 5;
constexpr int kNoMoreFiles = 18;

// DOS error code for a host errno.
int DosError(int err, bool writing) {
  switch (err) {
    case ENOENT:
      return dos::kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return dos::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return dos::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EEXIST:
      return dos::kAccessDenied;
    case EBADF:
      return dos::kInvalidHandle;
    case ENOMEM:
      return dos::kInsufficientMemory;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return dos::kWriteFault;
    case EIO:
      return writing ? dos::kWriteFault : dos::kReadFault;
    default:
      return dos::kGeneralFailure;
  }
}

// Names are compared as the program upper-cases them: ASCII letters, and
// the national letters of code page 437, so that a specification the program
// has upper-cased still finds a host name holding such bytes.
unsigned char Fold(char c) {
  return UpCaseChar(static_cast<unsigned char>(c));
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

bool HasWildcard(std::string_view s) {
  return s.find_first_of("*?") != std::string_view::npos;
}

// DOS wildcards over the whole name, ignoring case: "*" any run, "?"
// one character; "*.*" matches every name.
bool WildMatch(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*") return true;
  std::size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || Fold(pattern[p]) == Fold(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// NUL, PRN, LPT1..3 (any case, with or without an extension) name devices.
bool DeviceName(std::string_view component, LinuxPlatform::NameKind& kind, std::uint8_t& port) {
  std::string_view base = component.substr(0, component.find('.'));
  if (EqualsIgnoreCase(base, "NUL")) {
    kind = LinuxPlatform::NameKind::kNul;
    return true;
  }
  if (EqualsIgnoreCase(base, "PRN")) {
    kind = LinuxPlatform::NameKind::kPrn;
    return true;
  }
  if (base.size() == 4 && EqualsIgnoreCase(base.substr(0, 3), "LPT") && base[3] >= '1' &&
      base[3] <= '3') {
    kind = LinuxPlatform::NameKind::kPort;
    port = static_cast<std::uint8_t>(base[3] - '1');
    return true;
  }
  return false;
}

std::string Join(const std::string& dir, std::string_view name) {
  std::string r = dir;
  if (r.empty() || r.back() != '/') r += '/';
  r.append(name);
  return r;
}

// The entry of dir equal to name ignoring ASCII case, first in byte order;
// wantDirectory keeps only directories. 0, 2 (none) or 5 (unreadable).
int MatchEntry(const std::string& dir, std::string_view name, bool wantDirectory,
               std::string& found) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return errno == EACCES ? dos::kAccessDenied : dos::kFileNotFound;
  bool any = false;
  while (dirent* e = ::readdir(d)) {
    std::string_view entry(e->d_name);
    if (entry == "." || entry == ".." || !EqualsIgnoreCase(entry, name)) continue;
    if (wantDirectory) {
      struct stat st;
      if (::stat(Join(dir, entry).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    }
    if (!any || entry < std::string_view(found)) found.assign(entry);
    any = true;
  }
  ::closedir(d);
  return any ? 0 : dos::kFileNotFound;
}

std::uint32_t PackHostTime(std::time_t t) {
  struct tm tm;
  if (::localtime_r(&t, &tm) == nullptr) return dos::PackStamp({1980, 1, 1, 0, 0, 0});
  int year = tm.tm_year + 1900;
  if (year < 1980) return dos::PackStamp({1980, 1, 1, 0, 0, 0});
  if (year > 2107) return dos::PackStamp({2107, 12, 31, 23, 59, 58});
  return dos::PackStamp({year, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec});
}

bool WriteAll(int fd, const char* data, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

}  // namespace

LinuxPlatform::LinuxPlatform() {
  // Console output errors are ignored, also a closed pipe; a file that may
  // grow no further is a failed write (a full disk), not the end.
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
  stdoutIsTerminal_ = ::isatty(STDOUT_FILENO) == 1;
  stdinIsTerminal_ = ::isatty(STDIN_FILENO) == 1;
  consoleOut_.reserve(kConsoleBufferSize);
  handles_.resize(kFirstFileHandle);
  handles_[dos::kPrinterHandle].kind = Kind::kPrn;
}

void LinuxPlatform::Start() {
  SetUpKeyboard();
}

void LinuxPlatform::CloseAllHandles() {
  for (std::size_t h = kFirstFileHandle; h < handles_.size(); ++h)
    if (handles_[h].kind != Kind::kFree) CloseFile(static_cast<dos::Handle>(h));
}

LinuxPlatform::~LinuxPlatform() {
  LinuxPlatform::Shutdown();
}

void LinuxPlatform::Shutdown() {
  ConsoleFlush();
  CloseAllHandles();
  PrnFinish();
  for (int& fd : portFds_) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  RestoreTerminal();
}

// --- Console ---

void LinuxPlatform::ConsoleWrite(const char* data, std::size_t n) {
  if (stdoutIsTerminal_) {
    // A terminal shows each text at once (the page counter runs).
    WriteAll(STDOUT_FILENO, data, n);
    return;
  }
  if (consoleOut_.size() + n > kConsoleBufferSize) ConsoleFlush();
  if (n >= kConsoleBufferSize) {
    WriteAll(STDOUT_FILENO, data, n);
    return;
  }
  consoleOut_.insert(consoleOut_.end(), data, data + n);
}

void LinuxPlatform::ConsoleFlush() {
  if (!consoleOut_.empty()) WriteAll(STDOUT_FILENO, consoleOut_.data(), consoleOut_.size());
  consoleOut_.clear();
}

void LinuxPlatform::FillStdin() {
  if (stdinPos_ < stdinBuffer_.size() || stdinEnded_) return;
  stdinBuffer_.resize(4096);
  stdinPos_ = 0;
  for (;;) {
    ssize_t r = ::read(STDIN_FILENO, stdinBuffer_.data(), stdinBuffer_.size());
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      // A closed standard input is no input at all; another failure (a
      // directory, a device error) is one that line input reports.
      if (r < 0 && errno != EBADF) stdinError_ = DosError(errno, false);
      stdinBuffer_.clear();
      stdinEnded_ = true;
      return;
    }
    stdinBuffer_.resize(static_cast<std::size_t>(r));
    return;
  }
}

std::uint8_t LinuxPlatform::ConsoleReadKeyEcho() {
  ConsoleFlush();
  TimeMayHavePassed();
  unsigned char c = 0;
  if (!typedAhead_.empty()) {
    // The rest of a key already read: the code of an extended key (not
    // echoed, as it stands for no character), or a key typed behind it.
    const TypedKey key = typedAhead_.front();
    typedAhead_.pop_front();
    if (!key.echo) return key.code;
    c = key.code;
  } else if (stdinIsTerminal_) {
    // One key, without waiting for Enter; the terminal mode is put back after.
    struct termios old;
    bool haveMode = ::tcgetattr(STDIN_FILENO, &old) == 0;
    if (haveMode) {
      struct termios raw = old;
      raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
      raw.c_cc[VMIN] = 1;
      raw.c_cc[VTIME] = 0;
      ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }
    ssize_t r;
    do r = ::read(STDIN_FILENO, &c, 1);
    while (r < 0 && errno == EINTR);
    if (r == 1 && c == 0x1B && haveMode) {
      // A cursor or function key sends ESC [ ... or ESC O x at once: one key,
      // reported as 0 and a code, so that its bytes answer no later question.
      struct termios brief = old;
      brief.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
      brief.c_cc[VMIN] = 0;
      brief.c_cc[VTIME] = 1;  // what follows within a tenth of a second
      ::tcsetattr(STDIN_FILENO, TCSANOW, &brief);
      unsigned char rest[16];
      ssize_t n;
      do n = ::read(STDIN_FILENO, rest, sizeof rest);
      while (n < 0 && errno == EINTR);
      std::size_t i = 0;
      if (n > 0 && (rest[0] == '[' || rest[0] == 'O')) {
        i = 1;
        while (i < static_cast<std::size_t>(n) && !std::isalpha(rest[i]) && rest[i] != '~') ++i;
        typedAhead_.push_back({i < static_cast<std::size_t>(n) ? rest[i] : rest[i - 1], false});
        ++i;
        c = 0;
      }
      for (; n > 0 && i < static_cast<std::size_t>(n); ++i) typedAhead_.push_back({rest[i], true});
    }
    if (haveMode) ::tcsetattr(STDIN_FILENO, TCSANOW, &old);
    if (r != 1) return 0x0D;
    if (c == 0) return 0;
  } else {
    FillStdin();
    if (stdinPos_ >= stdinBuffer_.size()) return 0x0D;  // end of input: not a yes
    c = static_cast<unsigned char>(stdinBuffer_[stdinPos_++]);
  }
  char echo = static_cast<char>(c);
  ConsoleWrite(&echo, 1);
  ConsoleFlush();
  return c;
}

bool LinuxPlatform::ConsoleReadLine(std::string& line, int& ioError) {
  constexpr std::size_t kKeep = 4096;  // longer lines keep their start
  ConsoleFlush();
  TimeMayHavePassed();
  line.clear();
  ioError = 0;
  bool any = false;
  if (stdinIsTerminal_) {
    // Lines are typed with the terminal's own editing and echo.
    struct termios old;
    bool haveMode = ::tcgetattr(STDIN_FILENO, &old) == 0;
    if (haveMode) {
      struct termios cooked = old;
      cooked.c_lflag |= ICANON | ECHO;
      cooked.c_iflag |= ICRNL;
      ::tcsetattr(STDIN_FILENO, TCSANOW, &cooked);
    }
    for (;;) {
      char c;
      ssize_t r = ::read(STDIN_FILENO, &c, 1);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) {
        ioError = DosError(errno, false);
        break;
      }
      if (r == 0) break;
      any = true;
      if (c == '\n') break;
      if (line.size() < kKeep) line += c;
    }
    if (haveMode) ::tcsetattr(STDIN_FILENO, TCSANOW, &old);
  } else {
    for (;;) {
      FillStdin();
      if (stdinPos_ >= stdinBuffer_.size()) {
        ioError = stdinError_;
        break;
      }
      char c = stdinBuffer_[stdinPos_++];
      any = true;
      if (c == '\n') break;
      if (line.size() < kKeep) line += c;
    }
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return any;
}

// --- Time ---

void LinuxPlatform::DelayMs(unsigned ms) {
  ConsoleFlush();
  TimeMayHavePassed();
  struct timespec ts {
    static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L
  };
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

void LinuxPlatform::Today(int& year, int& month, int& day) {
  std::time_t t = std::time(nullptr);
  struct tm tm;
  ::localtime_r(&t, &tm);
  year = tm.tm_year + 1900;
  month = tm.tm_mon + 1;
  day = tm.tm_mday;
}

// --- Names ---

int LinuxPlatform::ResolveName(std::string_view name, bool forCreate, HostName& out) {
  out = HostName{};
  std::string path = ".";
  if (name.size() >= 2 && name[1] == ':') {
    if (name[0] != 'C' && name[0] != 'c') return dos::kInvalidDrive;
    name.remove_prefix(2);
  }
  if (!name.empty() && (name[0] == '\\' || name[0] == '/')) path = "/";

  // Components, "\" and "/" alike; empty ones are skipped.
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '\\' || name[i] == '/') {
      if (i > start) parts.push_back(name.substr(start, i - start));
      start = i + 1;
    }
  }
  if (parts.empty()) {
    out.path = path;
    return 0;
  }
  if (DeviceName(parts.back(), out.kind, out.port)) return 0;

  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::string_view part = parts[i];
    bool last = i + 1 == parts.size();
    if (HasWildcard(part)) return dos::kPathNotFound;
    if (part == "." || part == "..") {
      path = Join(path, part);
      continue;
    }
    std::string exact = Join(path, part);
    struct stat st;
    if (::stat(exact.c_str(), &st) == 0 && (last || S_ISDIR(st.st_mode))) {
      path = exact;
      continue;
    }
    if (errno == EACCES) return dos::kAccessDenied;
    std::string found;
    int err = MatchEntry(path, part, !last, found);
    if (err == dos::kAccessDenied) return err;
    if (err != 0) {
      if (!last) return dos::kPathNotFound;
      if (!forCreate) return dos::kFileNotFound;
      path = exact;  // a new file keeps the spelling it was given
      continue;
    }
    path = Join(path, found);
  }
  out.path = path;
  return 0;
}

// --- Handles ---

LinuxPlatform::HostHandle* LinuxPlatform::Lookup(dos::Handle handle) {
  if (handle < 0 || static_cast<std::size_t>(handle) >= handles_.size()) return nullptr;
  HostHandle& h = handles_[static_cast<std::size_t>(handle)];
  return h.kind == Kind::kFree ? nullptr : &h;
}

dos::Handle LinuxPlatform::NewHandle(Kind kind, int fd, std::uint8_t port) {
  std::size_t slot = kFirstFileHandle;
  while (slot < handles_.size() && handles_[slot].kind != Kind::kFree) ++slot;
  if (slot == handles_.size()) handles_.emplace_back();
  HostHandle& h = handles_[slot];
  h = HostHandle{};
  h.kind = kind;
  h.fd = fd;
  h.port = port;
  if (kind == Kind::kFile) h.pending.reserve(kWriteBufferSize);
  return static_cast<dos::Handle>(slot);
}

int LinuxPlatform::Deliver(HostHandle& h) {
  TimeMayHavePassed();
  std::size_t done = 0;
  int err = 0;
  while (done < h.pending.size()) {
    ssize_t w = ::write(h.fd, h.pending.data() + done, h.pending.size() - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      err = DosError(errno, true);
      break;
    }
    if (w == 0) {
      err = dos::kWriteFault;
      break;
    }
    done += static_cast<std::size_t>(w);
  }
  // What the host did not take stays pending, in order.
  h.pending.drop_front(done);
  return err;
}

// NUL, PRN and the printer ports, by create or open alike.
int LinuxPlatform::OpenDevice(const HostName& hn, bool creating, dos::Handle& handle) {
  int fd = -1;
  switch (hn.kind) {
    case NameKind::kPrn:
      handle = NewHandle(Kind::kPrn, -1, 0);
      return 0;
    case NameKind::kNul:
      fd = ::open("/dev/null", (creating ? O_WRONLY : O_RDWR) | O_CLOEXEC);
      break;
    case NameKind::kPort:
      fd = ::open(portDevices_[hn.port].c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      break;
    case NameKind::kFile:
      return dos::kFileNotFound;
  }
  if (fd < 0) return DosError(errno, creating);
  handle = NewHandle(hn.kind == NameKind::kNul ? Kind::kNul : Kind::kPort, fd, hn.port);
  return 0;
}

int LinuxPlatform::CreateFile(std::string_view name, dos::Handle& handle) {
  HostName hn;
  int err = ResolveName(name, true, hn);
  if (err != 0) return err;
  if (hn.kind != NameKind::kFile) return OpenDevice(hn, true, handle);
  struct stat st;
  if (::stat(hn.path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return dos::kAccessDenied;
    // A read-only file is not replaced, even for the superuser.
    if (S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0) return dos::kAccessDenied;
  }
  int fd = ::open(hn.path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0 && (errno == EACCES || errno == ENXIO || errno == EINVAL))
    fd = ::open(hn.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return DosError(errno, true);
  handle = NewHandle(Kind::kFile, fd, 0);
  return 0;
}

int LinuxPlatform::CreateFixedFile(std::string_view name, dos::Handle& handle) {
  HostName hn;
  int err = ResolveName(name, true, hn);
  if (err != 0) return err;
  if (hn.kind != NameKind::kFile) return CreateFile(name, handle);
  // Not truncated on opening: only once the file is known to be a regular
  // file of its own, reached without a link.
  int fd = ::open(hn.path.c_str(),
                  O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return errno == ELOOP ? dos::kAccessDenied : DosError(errno, true);
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 ||
      (st.st_mode & 0222) == 0) {
    ::close(fd);
    return dos::kAccessDenied;
  }
  if (::ftruncate(fd, 0) != 0 || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    err = DosError(errno, true);
    ::close(fd);
    return err;
  }
  handle = NewHandle(Kind::kFile, fd, 0);
  return 0;
}

int LinuxPlatform::OpenFile(std::string_view name, int mode, dos::Handle& handle) {
  HostName hn;
  int err = ResolveName(name, false, hn);
  if (err != 0) return err;
  if (hn.kind != NameKind::kFile) return OpenDevice(hn, false, handle);
  if (mode == dos::kOpenReadWrite) return OpenPrivateCopy(hn.path, handle);
  int flags = (mode == dos::kOpenWrite ? O_WRONLY : O_RDONLY) | O_CLOEXEC | O_NOCTTY;
  int fd = ::open(hn.path.c_str(), flags);
  if (fd < 0) return DosError(errno, false);
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return dos::kAccessDenied;
  }
  handle = NewHandle(Kind::kFile, fd, 0);
  return 0;
}

int LinuxPlatform::ReadFile(dos::Handle handle, void* buffer, std::size_t n, std::size_t& got) {
  got = 0;
  HostHandle* h = Lookup(handle);
  if (h == nullptr) return dos::kInvalidHandle;
  if (h->kind != Kind::kFile) return 0;
  if (!h->pending.empty()) {
    int err = Deliver(*h);
    if (err != 0) return err;
  }
  for (;;) {
    ssize_t r = ::read(h->fd, buffer, n);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return DosError(errno, false);
    got = static_cast<std::size_t>(r);
    return 0;
  }
}

int LinuxPlatform::WriteFile(dos::Handle handle, const void* data, std::size_t n,
                             std::size_t& written) {
  written = 0;
  HostHandle* h = Lookup(handle);
  if (h == nullptr) return dos::kInvalidHandle;
  const char* p = static_cast<const char*>(data);
  switch (h->kind) {
    case Kind::kNul:
      written = n;
      return 0;
    case Kind::kPrn:
      TimeMayHavePassed();
      return PrnWrite(p, n, written);
    case Kind::kPort:  // the device file of a port is never written through
    case Kind::kFile:
      break;
    case Kind::kFree:
      return dos::kInvalidHandle;
  }
  if (h->pending.size() + n > kWriteBufferSize) {
    int err = Deliver(*h);
    // The host would not take the earlier bytes: nothing of this text is taken.
    if (!h->pending.empty()) return err != 0 ? err : dos::kWriteFault;
  }
  if (n >= kWriteBufferSize) {
    TimeMayHavePassed();
    while (written < n) {
      ssize_t w = ::write(h->fd, p + written, n - written);
      if (w < 0) {
        if (errno == EINTR) continue;
        return written > 0 ? 0 : DosError(errno, true);
      }
      if (w == 0) break;
      written += static_cast<std::size_t>(w);
    }
    return 0;
  }
  h->pending.append(p, n);
  written = n;
  return 0;
}

// What WriteFile does with a text that fits behind the buffered bytes,
// without the copy in between.
char* LinuxPlatform::AppendSpace(dos::Handle handle, std::size_t n) {
  HostHandle* h = Lookup(handle);
  if (h == nullptr || h->kind != Kind::kFile || h->pending.size() + n > kWriteBufferSize)
    return nullptr;
  return h->pending.extend(n);
}

int LinuxPlatform::CommitFile(dos::Handle handle) {
  HostHandle* h = Lookup(handle);
  if (h == nullptr) return dos::kInvalidHandle;
  if (h->kind != Kind::kFile || h->pending.empty()) return 0;
  return Deliver(*h);
}

int LinuxPlatform::SeekFile(dos::Handle handle, std::int64_t position) {
  HostHandle* h = Lookup(handle);
  if (h == nullptr) return dos::kInvalidHandle;
  if (h->kind != Kind::kFile) return 0;
  int err = Deliver(*h);
  if (err != 0) return err;
  if (::lseek(h->fd, static_cast<off_t>(position), SEEK_SET) < 0) return DosError(errno, false);
  return 0;
}

int LinuxPlatform::FileSize(dos::Handle handle, std::int64_t& size) {
  size = 0;
  HostHandle* h = Lookup(handle);
  if (h == nullptr) return dos::kInvalidHandle;
  if (h->kind != Kind::kFile) return 0;
  int err = Deliver(*h);
  if (err != 0) return err;
  struct stat st;
  if (::fstat(h->fd, &st) != 0) return DosError(errno, false);
  size = st.st_size;
  return 0;
}

int LinuxPlatform::CloseFile(dos::Handle handle) {
  HostHandle* h = Lookup(handle);
  if (h == nullptr) return dos::kInvalidHandle;
  if (handle == dos::kPrinterHandle) return 0;  // the standard printer stays open
  int err = 0;
  if (h->kind == Kind::kFile) err = Deliver(*h);
  if (h->fd >= 0 && ::close(h->fd) != 0 && err == 0) err = DosError(errno, true);
  h->fd = -1;
  if (!h->target.empty()) {
    int commit = err == 0 ? CommitPrivateCopy(*h) : (::unlink(h->copyPath.c_str()), err);
    if (err == 0) err = commit;
  }
  *h = HostHandle{};
  return err;
}

int LinuxPlatform::DeleteFile(std::string_view name) {
  HostName hn;
  int err = ResolveName(name, false, hn);
  if (err != 0) return err;
  if (hn.kind != NameKind::kFile) return dos::kAccessDenied;
  if (::unlink(hn.path.c_str()) != 0) return DosError(errno, true);
  return 0;
}

int LinuxPlatform::GetAttributes(std::string_view name, std::uint16_t& attributes) {
  attributes = 0;
  if (HasWildcard(name)) return dos::kPathNotFound;
  HostName hn;
  int err = ResolveName(name, false, hn);
  if (err != 0) return err;
  if (hn.kind != NameKind::kFile) return 0;
  struct stat st;
  if (::stat(hn.path.c_str(), &st) != 0)
    return errno == EACCES ? dos::kAccessDenied : dos::kFileNotFound;
  if (S_ISDIR(st.st_mode)) {
    attributes = dos::kAttrDirectory;
    return 0;
  }
  attributes = dos::kAttrArchive;
  if (::access(hn.path.c_str(), W_OK) != 0 || (st.st_mode & 0222) == 0)
    attributes |= dos::kAttrReadOnly;
  std::size_t slash = hn.path.rfind('/');
  std::string_view base =
      std::string_view(hn.path).substr(slash == std::string::npos ? 0 : slash + 1);
  if (!base.empty() && base[0] == '.' && base != "." && base != "..")
    attributes |= dos::kAttrHidden;
  return 0;
}

int LinuxPlatform::GetFileStamp(dos::Handle handle, std::uint32_t& stamp) {
  HostHandle* h = Lookup(handle);
  if (h == nullptr) return dos::kInvalidHandle;
  if (h->fd < 0) {
    stamp = PackHostTime(std::time(nullptr));
    return 0;
  }
  struct stat st;
  if (::fstat(h->fd, &st) != 0) return DosError(errno, false);
  stamp = PackHostTime(st.st_mtime);
  return 0;
}

int LinuxPlatform::SetFileStamp(dos::Handle handle, std::uint32_t stamp) {
  HostHandle* h = Lookup(handle);
  if (h == nullptr) return dos::kInvalidHandle;
  if (h->kind != Kind::kFile) return 0;
  int err = Deliver(*h);  // a later write would move the stamp again
  if (err != 0) return err;
  dos::Stamp s = dos::UnpackStamp(stamp);
  struct tm tm {};
  tm.tm_year = s.year - 1900;
  tm.tm_mon = s.month - 1;
  tm.tm_mday = s.day;
  tm.tm_hour = s.hour;
  tm.tm_min = s.minute;
  tm.tm_sec = s.second;
  tm.tm_isdst = -1;
  std::time_t t = ::mktime(&tm);
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = t;
  times[1].tv_nsec = 0;
  if (::futimens(h->fd, times) != 0) return DosError(errno, true);
  return 0;
}

// --- Directory search ---

int LinuxPlatform::FindFirst(std::string_view mask, std::uint8_t /*attributes*/,
                             dos::FindRecord& rec) {
  std::size_t cut = mask.find_last_of("\\/");
  if (cut == std::string_view::npos && mask.size() >= 2 && mask[1] == ':') cut = 1;
  std::string_view dirPart =
      cut == std::string_view::npos ? std::string_view() : mask.substr(0, cut + 1);
  std::string_view pattern = cut == std::string_view::npos ? mask : mask.substr(cut + 1);

  std::string dir = ".";
  if (!dirPart.empty()) {
    HostName hn;
    int err = ResolveName(dirPart, false, hn);
    if (err != 0) return err == dos::kFileNotFound ? dos::kPathNotFound : err;
    if (hn.kind != NameKind::kFile) return kNoMoreFiles;
    dir = hn.path;
  }
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return dos::kPathNotFound;

  std::size_t id = 0;
  while (id < searches_.size() && searches_[id].active) ++id;
  if (id == searches_.size()) searches_.emplace_back();
  Search& search = searches_[id];
  search = Search{};
  search.directory = dir;
  search.active = true;
  if (!pattern.empty()) {
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) {
      search.active = false;
      return errno == EACCES ? dos::kAccessDenied : dos::kPathNotFound;
    }
    while (dirent* e = ::readdir(d)) {
      std::string_view entry(e->d_name);
      if (entry == "." || entry == ".." || !WildMatch(pattern, entry)) continue;
      struct stat es;  // follows links: a link to a regular file counts
      if (::stat(Join(dir, entry).c_str(), &es) == 0 && S_ISREG(es.st_mode))
        search.names.emplace_back(entry);
    }
    ::closedir(d);
  }
  std::sort(search.names.begin(), search.names.end());
  rec.searchId = static_cast<int>(id);
  return FillRecord(search, rec);
}

int LinuxPlatform::FindNext(dos::FindRecord& rec) {
  if (rec.searchId < 0 || static_cast<std::size_t>(rec.searchId) >= searches_.size() ||
      !searches_[static_cast<std::size_t>(rec.searchId)].active)
    return kNoMoreFiles;
  return FillRecord(searches_[static_cast<std::size_t>(rec.searchId)], rec);
}

int LinuxPlatform::FillRecord(Search& search, dos::FindRecord& rec) {
  while (search.next < search.names.size()) {
    const std::string& name = search.names[search.next++];
    struct stat st;
    if (::stat(Join(search.directory, name).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
      continue;  // gone since the search began
    rec.name = name;
    rec.size = static_cast<std::uint64_t>(st.st_size);
    rec.stamp = PackHostTime(st.st_mtime);
    rec.attr = dos::kAttrArchive;
    if ((st.st_mode & 0222) == 0) rec.attr |= dos::kAttrReadOnly;
    if (!name.empty() && name[0] == '.') rec.attr |= dos::kAttrHidden;
    return 0;
  }
  search = Search{};
  return kNoMoreFiles;
}

int LinuxPlatform::CurrentDrive() {
  return 2;
}

int LinuxPlatform::CurrentDirectory(int drive, std::string& path) {
  path.clear();
  if (drive != 0 && drive != 3) return dos::kInvalidDrive;
  char buf[4096];
  if (::getcwd(buf, sizeof buf) == nullptr) return DosError(errno, false);
  for (const char* p = buf + 1; *p != '\0'; ++p) path += (*p == '/') ? '\\' : *p;
  return 0;
}

void LinuxPlatform::DosVersion(std::uint8_t& major, std::uint8_t& minor) {
  major = 5;
  minor = 0;
}

// --- Heap ---

void* LinuxPlatform::Allocate(std::size_t size) {
  return std::malloc(size);
}
void LinuxPlatform::Release(void* block) {
  std::free(block);
}
