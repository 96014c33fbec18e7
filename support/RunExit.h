// One way to end a run: every stop (exit code 0, 9, or a runtime error number)
// unwinds to main, so files are closed and the terminal is restored on the way.
#pragma once

struct RunExit {
  int code;
};

// Ends the run with the exit code.
[[noreturn]] void EndRun(int code);

// An I/O failure the program does not test itself: "Runtime error N", exit code N.
[[noreturn]] void RuntimeError(int dosError);

// Ends the run with a runtime error when dosError is not 0.
inline void CheckIo(int dosError) {
  if (dosError != 0) RuntimeError(dosError);
}
