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
Str80 ReadAnswerLine(Console& console) {
  std::string line;
  int ioError = 0;
  console.io().ConsoleReadLine(line, ioError);
  if (ioError != 0) RuntimeError(ioError);
  return Str80(line);
}

void ShowQuoted(Console& console, std::string_view label, std::string_view value) {
  console.WriteLine(Concat(label, "\"", value, "\""));
}

[[noreturn]] void TroubleFinding(Console& console) {
  console.WriteLine("Trouble finding Clone Area of Vellumix.exe.");
  console.WriteLine("The exe file has possibly been corrupted by another program");
  console.WriteLine("Customization Terminated");
  EndRun(9);
}

void TroubleUpdating(Console& console) {
  console.WriteLine("Trouble Updating Clone Area of Vellumix.exe.");
  console.WriteLine("The exe file has possibly been corrupted");
  console.WriteLine("Customization Terminated");
}

}  // namespace

void RunCustomization(const CustomizationServices& services, CloneArea& stored) {
  Console& console = services.console;
  if (!FileExistsHere(services.files, kProgramFile)) {
    console.WriteLine("Vellumix.exe Directory must be the Default Directory");
    console.WriteLine("Customization Terminated");
    EndRun(9);
  }

  const char useCustom = UseCustomStrings(stored);
  console.WriteLine("Current Customization Options are:");
  ShowQuoted(console, " Start Parms: ", CloneString(stored, kStartParamsOffset));
  console.WriteLine(Concat("Use Custom Init/Reset Strings: ", std::string_view(&useCustom, 1)));
  ShowQuoted(console, " Init String: ", CloneString(stored, kCustomInitOffset));
  ShowQuoted(console, "Reset String: ", CloneString(stored, kCustomResetOffset));
  console.WriteLine(" ");

  Str80 initString = CloneString(stored, kCustomInitOffset);
  Str80 resetString = CloneString(stored, kCustomResetOffset);
  Str80 startParams = CloneString(stored, kStartParamsOffset);

  console.WriteLine(" *** Enter New Strings, terminate with Return Key");
  console.WriteText(" Start Parms : ");
  startParams = ReadAnswerLine(console);
  if (console.AskYesNo("Use Custom Init/Reset String? [Y/N] : ")) {
    console.WriteText(" Init String : ");
    initString = ReadAnswerLine(console);
    console.WriteText("Reset String : ");
    resetString = ReadAnswerLine(console);
    stored.bytes[kUseCustomStringsOffset] = 'Y';
    console.WriteLine(" ");
  } else {
    stored.bytes[kUseCustomStringsOffset] = 'N';
  }

  if (!console.AskYesNo("Install Parameters? [Y/N]: ")) EndRun(0);

  // The start-parameter scan applies an option only when a separator follows
  // it; a value of 80 characters has no room left and stays as it is.
  startParams += ';';
  SetCloneString(stored, kCustomInitOffset, initString);
  SetCloneString(stored, kCustomResetOffset, resetString);
  SetCloneString(stored, kStartParamsOffset, startParams);

  std::unique_ptr<CloneFile> file = CloneFile::Open({services.files, services.clock, services.heap},
                                                    kProgramFile, CloneFile::kTodayKeepTime);
  if (!file) TroubleFinding(console);
  // Not found: the object goes without Close, so nothing is written and the
  // program file keeps its content and stamp.
  if (!file->FindMarker(stored.bytes, kClonePatternLength, 0)) TroubleFinding(console);
  file->StoreBlock(file->MarkerPosition(), stored.bytes, sizeof stored.bytes);
  bool reported = file->TakeError() != 0;
  if (reported) TroubleUpdating(console);
  file->Close();
  // The program file is replaced only when it is closed, so a failure there
  // means the new values were not installed either.
  if (file->TakeError() != 0 && !reported) TroubleUpdating(console);
  EndRun(0);
}
