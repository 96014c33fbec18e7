// The /S dialog: shows the settings stored in the program file, asks for new
// ones and, when the user wants them installed, writes the whole clone area
// back into "Vellumix.exe" in the current directory. Every way through it
// ends the run; the new values take effect on the next start.
#include "clone/Customization.h"

#include <string>

#include "clone/CloneFile.h"
#include "platform/Platform.h"
#include "settings/PrintSettings.h"
#include "support/Console.h"
#include "support/FileSpec.h"
#include "support/RunExit.h"
#include "text/ShortString.h"

namespace {

constexpr char kProgramFile[] = "Vellumix.exe";

// One typed line; only its first 80 characters are kept. The end of input
// gives an empty line.
Str80 ReadAnswerLine() {
  std::string line;
  int ioError = 0;
  Host().ConsoleReadLine(line, ioError);
  if (ioError != 0) RuntimeError(ioError);
  return Str80(line);
}

void ShowQuoted(std::string_view label, std::string_view value) {
  WriteLine(Concat(label, "\"", value, "\""));
}

[[noreturn]] void TroubleFinding() {
  WriteLine("Trouble finding Clone Area of Vellumix.exe.");
  WriteLine("The exe file has possibly been corrupted by another program");
  WriteLine("Customization Terminated");
  EndRun(9);
}

void TroubleUpdating() {
  WriteLine("Trouble Updating Clone Area of Vellumix.exe.");
  WriteLine("The exe file has possibly been corrupted");
  WriteLine("Customization Terminated");
}

}  // namespace

void RunCustomization() {
  if (!FileExistsHere(kProgramFile)) {
    WriteLine("Vellumix.exe Directory must be the Default Directory");
    WriteLine("Customization Terminated");
    EndRun(9);
  }

  const char useCustom = UseCustomStrings();
  WriteLine("Current Customization Options are:");
  ShowQuoted(" Start Parms: ", CloneString(kStartParamsOffset));
  WriteLine(Concat("Use Custom Init/Reset Strings: ", std::string_view(&useCustom, 1)));
  ShowQuoted(" Init String: ", CloneString(kCustomInitOffset));
  ShowQuoted("Reset String: ", CloneString(kCustomResetOffset));
  WriteLine(" ");

  Str80 initString = CloneString(kCustomInitOffset);
  Str80 resetString = CloneString(kCustomResetOffset);
  Str80 startParams = CloneString(kStartParamsOffset);

  WriteLine(" *** Enter New Strings, terminate with Return Key");
  WriteText(" Start Parms : ");
  startParams = ReadAnswerLine();
  if (AskYesNo("Use Custom Init/Reset String? [Y/N] : ")) {
    WriteText(" Init String : ");
    initString = ReadAnswerLine();
    WriteText("Reset String : ");
    resetString = ReadAnswerLine();
    cloneArea.bytes[kUseCustomStringsOffset] = 'Y';
    WriteLine(" ");
  } else {
    cloneArea.bytes[kUseCustomStringsOffset] = 'N';
  }

  if (!AskYesNo("Install Parameters? [Y/N]: ")) EndRun(0);

  // The start-parameter scan applies an option only when a separator follows
  // it; a value of 80 characters has no room left and stays as it is.
  startParams += ';';
  SetCloneString(kCustomInitOffset, initString);
  SetCloneString(kCustomResetOffset, resetString);
  SetCloneString(kStartParamsOffset, startParams);

  std::unique_ptr<CloneFile> file = CloneFile::Open(kProgramFile, CloneFile::kTodayKeepTime);
  if (!file) TroubleFinding();
  // Not found: the object goes without Close, so nothing is written and the
  // program file keeps its content and stamp.
  if (!file->FindMarker(cloneArea.bytes, kClonePatternLength, 0)) TroubleFinding();
  file->StoreBlock(file->MarkerPosition(), cloneArea.bytes, sizeof cloneArea.bytes);
  bool reported = file->TakeError() != 0;
  if (reported) TroubleUpdating();
  file->Close();
  // The program file is replaced only when it is closed, so a failure there
  // means the new values were not installed either.
  if (file->TakeError() != 0 && !reported) TroubleUpdating();
  EndRun(0);
}
