// One way to end a run: every stop (exit code 0, 9, or a runtime error number)
// unwinds to main, so files are closed and the terminal is restored on the way.
#pragma once

struct RunExit {
  int code;
};

// Ends the run with the exit code.
[[noreturn]] void EndRun(int code);

// What the run must undo when it gives up (closing its input file): the run
// registers it for as long as it holds the resource.
struct AbortCleanup {
  void (*undo)(void* context) = nullptr;
  void* context = nullptr;
};
// Registers the cleanup for the life of the guard; the one before it comes
// back when the guard ends.
class ScopedAbortCleanup {
 public:
  explicit ScopedAbortCleanup(AbortCleanup cleanup);
  ~ScopedAbortCleanup();
  ScopedAbortCleanup(const ScopedAbortCleanup&) = delete;
  ScopedAbortCleanup& operator=(const ScopedAbortCleanup&) = delete;

 private:
  AbortCleanup previous_;
};

// Gives up: runs the registered cleanup, then ends the run with exit code 9.
[[noreturn]] void AbortRun();

// An I/O failure the program does not test itself: "Runtime error N", exit code N.
[[noreturn]] void RuntimeError(int dosError);

// Ends the run with a runtime error when dosError is not 0.
inline void CheckIo(int dosError) {
  if (dosError != 0) RuntimeError(dosError);
}
