// Vellumix: prints plain-text files, formatted into pages, on a printer, the
// print queue, a file or the spooler.
#include <string>
#include <vector>

#include "platform/linux/LinuxPlatform.h"
#include "run/RunSequence.h"

int main(int argc, char** argv) {
  LinuxPlatform platform;
  platform.Start();
  std::vector<std::string> parameters(argv + 1, argv + argc);
  int code = RunProgram(parameters, platform);
  platform.Shutdown();
  return code;
}
