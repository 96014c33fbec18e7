// Output into a file (/O) or the spool file (/Q) instead of a printer port,
// and handing the finished spool file to the background print spooler.
#include "printer/OutputRedirect.h"

#include "platform/Platform.h"
#include "printer/PrinterChannel.h"
#include "support/FileSpec.h"
#include "support/RunExit.h"
#include "text/TextHelpers.h"

namespace {

// The create call takes the name as an ASCIIZ string in an 80-byte buffer.
constexpr std::size_t kMaxCreateName = 79;

constexpr std::uint16_t kFirstSpoolerDos = 0x0300;  // DOS 3.0

}  // namespace

void CreateOutputFile(DosFileService& files, Console& console, PrinterChannel& channel,
                      std::string_view name, bool fixedName) {
  dos::Handle handle = -1;
  // The user's own name is opened as named (a device or a link of theirs);
  // the program's fixed name is never followed through a link.
  const std::string_view cut = name.substr(0, kMaxCreateName);
  int error = fixedName ? files.CreateFixedFile(cut, handle) : files.CreateFile(cut, handle);
  if (error != 0) OutputFileRefused(console, name);
  channel.SetOutputFile(handle);
}

void OutputFileRefused(Console& console, std::string_view name) {
  console.WriteLine(Concat("File: ", name, " can not be created. Vellumix Terminated"));
  EndRun(9);
}

bool SpoolerInstalled(DosFileService& files, SpoolerService& spooler) {
  std::uint8_t major = 0, minor = 0;
  files.DosVersion(major, minor);
  if (major * 256u + minor < kFirstSpoolerDos) return false;
  return spooler.SpoolerInstalled();
}

// The path is not cut to the DOS spooler's 64 characters: the host spooler
// takes any path, and a cut one would fail from every deeper directory.
std::uint8_t SubmitToSpooler(DosFileService& files, SpoolerService& spooler,
                             std::string_view name) {
  Str255 path = FullPathName(files, TrimBlanks(name));
  return spooler.SpoolerSubmit(path);
}
