// Ending a run: an exception that main's caller turns into the exit code.
#include "support/RunExit.h"

#include "support/Console.h"
#include "support/ShortString.h"

void EndRun(int code) {
  throw RunExit{code};
}

void RuntimeError(int dosError) {
  WriteLine(Concat("Runtime error ", DecimalText(static_cast<unsigned>(dosError)).view()));
  throw RunExit{dosError};
}
