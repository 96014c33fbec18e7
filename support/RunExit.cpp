// Ending a run: typed exceptions that the front end turns into its exit code.
#include "support/RunExit.h"

void EndRun(int code) {
  throw RunExit{code};
}

void AbortRun() {
  throw GaveUp();
}

void RuntimeError(int dosError) {
  throw IoFailure(dosError);
}

void ReadError(int dosError) {
  throw ReadFailure(dosError);
}
