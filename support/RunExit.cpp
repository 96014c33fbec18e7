// Ending a run: an exception that main's caller turns into the exit code.
#include "support/RunExit.h"

#include "support/Console.h"
#include "text/ShortString.h"

void EndRun(int code) {
  throw RunExit{code};
}

namespace {
AbortCleanup registeredCleanup;
}

ScopedAbortCleanup::ScopedAbortCleanup(AbortCleanup cleanup) : previous_(registeredCleanup) {
  registeredCleanup = cleanup;
}

ScopedAbortCleanup::~ScopedAbortCleanup() {
  registeredCleanup = previous_;
}

void AbortRun() {
  // The cleanup runs once: a failure inside it ends the run on its own.
  const AbortCleanup cleanup = registeredCleanup;
  registeredCleanup = AbortCleanup{};
  if (cleanup.undo != nullptr) cleanup.undo(cleanup.context);
  EndRun(9);
}

void RuntimeError(int dosError) {
  WriteLine(Concat("Runtime error ", DecimalText(static_cast<unsigned>(dosError)).view()));
  throw RunExit{dosError};
}
