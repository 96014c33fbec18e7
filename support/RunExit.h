// The ways a run ends early, as typed exceptions that unwind to the front
// end: every owner closes what it holds on the way (RAII), and the front end
// turns what arrives into its exit code and, through its report, its words.
#pragma once

// A run ends with this exit code (0: done, as after the usage text). What
// there was to say has been said.
struct RunExit {
  int code;
};

// The run gives up (exit code 9): the printer, the setup strings, memory for
// the columns, the files. Its reason has been reported.
struct GaveUp : RunExit {
  GaveUp() : RunExit{kCode} {}
  static constexpr int kCode = 9;
};

// An I/O failure the program does not test itself, with its DOS error: a
// runtime error, exit code = the error. Nothing has been said yet: the
// catcher reports it.
struct IoFailure : RunExit {
  explicit IoFailure(int dosError) : RunExit{dosError} {}
  int dosError() const { return code; }
};

// The failure was in reading a file to print.
struct ReadFailure : IoFailure {
  using IoFailure::IoFailure;
};

// Ends the run with the exit code.
[[noreturn]] void EndRun(int code);

// Gives up: exit code 9.
[[noreturn]] void AbortRun();

// An I/O failure: a runtime error with the DOS error.
[[noreturn]] void RuntimeError(int dosError);
// The same while reading a file to print.
[[noreturn]] void ReadError(int dosError);

// Ends the run with a runtime error when dosError is not 0.
inline void CheckIo(int dosError) {
  if (dosError != 0) RuntimeError(dosError);
}
