// Runs a command and reports its wall time and peak resident memory:
//   measure [--repeat N] [--remove FILE]... OUTFILE -- command args...
// (stdout of the command goes to OUTFILE). Prints "seconds maxrss_kib exit_code".
// With --repeat the command runs N times back to back and the seconds are
// the mean of one run: a start-up of a millisecond or two is then measured
// far finer than the noise of one fork allows. Before each run OUTFILE and
// every FILE named by --remove are deleted, outside the timed part, so that
// each run writes new files as a single run does (rewriting a file makes
// the file system start writing the old one out at its close).
// The exit code is the first one that is not 0, else 0.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

double Now() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// One run of the command: its exit code; rss gets its peak if larger, and
// seconds the time from the fork to the reaping.
int RunOnce(const char* outFile, char** command, long& rss, double& seconds) {
  const double start = Now();
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(outFile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) _exit(126);
    dup2(fd, 1);
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    execvp(command[0], command);
    _exit(127);
  }
  int status = 0;
  struct rusage ru {};
  wait4(pid, &status, 0, &ru);
  seconds += Now() - start;
  if (ru.ru_maxrss > rss) rss = ru.ru_maxrss;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

}  // namespace

int main(int argc, char** argv) {
  int arg = 1;
  long repeat = 1;
  std::vector<const char*> removes;
  for (; arg + 1 < argc; arg += 2) {
    if (std::strcmp(argv[arg], "--repeat") == 0) {
      repeat = std::strtol(argv[arg + 1], nullptr, 10);
    } else if (std::strcmp(argv[arg], "--remove") == 0) {
      removes.push_back(argv[arg + 1]);
    } else {
      break;
    }
  }
  if (repeat < 1 || argc < arg + 3 || std::strcmp(argv[arg + 1], "--") != 0) {
    std::fprintf(stderr,
                 "usage: measure [--repeat N] [--remove FILE]... OUTFILE -- command args...\n");
    return 2;
  }
  removes.push_back(argv[arg]);
  long rss = 0;
  int code = 0;
  double seconds = 0;
  for (long i = 0; i < repeat; ++i) {
    // Only regular files go: an OUTFILE of /dev/null (or any device) stays
    // what it is.
    for (const char* file : removes) {
      struct stat st;
      if (lstat(file, &st) == 0 && S_ISREG(st.st_mode)) unlink(file);
    }
    const int c = RunOnce(argv[arg], argv + arg + 2, rss, seconds);
    if (code == 0) code = c;
  }
  std::printf("%.6f %ld %d\n", seconds / static_cast<double>(repeat), rss, code);
  return 0;
}
