// The usage screen, and the one-line summary of the settings in effect.
#include "run/Usage.h"

#include "settings/PrintSettings.h"
#include "support/Console.h"
#include "support/RunExit.h"
#include "text/ShortString.h"

namespace {

// WriteLine adds the CR LF to each entry, so the strings carry none of their own.
constexpr const char* kUsageLines[] = {
    "Syntax: Vellumix filename.ext <Options>",
    "  /B   - Duplex Print (on HPJL III and IIIsi)",
    "  /S   - Customize Vellumix /X - Vellumix Test Mode",
    "  /Z   - Force use of Custom Init String",
    "  /T## - Expand Tabs        /M## - Left Margin",
    "  /W## - Line Width         /L## - Page Length",
    "  /P#  - Send to Port #     /E[S,W,T] - Set EOL treatment",
    "  /N[P,L]  - LJ II  - use default installed font",
    "     P  - Portrait Mode  :  L  - Landscape Mode",
    "  /C[P,L,N,2,3,4] - LJ II - use LinePrinter font",
    "     P  - Portrait Mode  :  L  - Landscape Mode",
    "     N  - 2 column Portrait mode with /EW /L88 /W60",
    "     2,3,4  - Multi-column Landscape Mode with /L66",
    "  /I[C,2]- IBM/Epson (DOT Matrix) printer in Compressed Mode",
    "     C  -  Normal Portrait Mode",
    "     2  -  2 column mode",
    "  /IN  - No Init/Reset Strings",
    "  /F[B,I][A,P,S] - Mainframe FBA/VBA Print File Conversion and Print",
    "  /H - Header Overrides  /# - Line and Page counts only (No Print)",
    "  /D - Send to PRN:  /Oprint.out - Send output to file print.out",
    "  /J - Do not Strip ASCII Junk  /Q - Submit print job to print.com",
};

// Indexed by the value of LineEndMode, so the order must follow that enum: split, truncate, word
// wrap.
constexpr const char* kEolCodes[3] = {", ES", ", ET", ", EW"};

}  // namespace

// EndRun throws RunExit with code 0, so the summary has to be written before it; the exception
// then unwinds to the front end and control never comes back to the caller.
void ShowUsage(Console& console, const PrintSettings& settings) {
  for (const char* line : kUsageLines) console.WriteLine(line);
  ShowSettingsSummary(console, settings);
  EndRun(0);
}

void ShowSettingsSummary(Console& console, const PrintSettings& s) {
  Str255 line("Options In Effect: ");
  // Both tests are needed: ApplyPreset clears multiColumn but leaves columnLayout as it was. After
  // layout 5 and then the NP preset, columnLayout is still 5, yet the line must show NP and not
  // I2.
  if (s.columnLayout != 0 && s.multiColumn) {
    line += LayoutCode(s.columnLayout);
  } else {
    line += ModeCode(s.printerMode);
  }
  line += Concat(", T", DecimalText(s.tabSize));
  if (s.useDosHandle) {
    line += ", D";
  } else {
    // portIndex counts from 0, so index 0 is shown as P1.
    line += Concat(", P", DecimalText(s.portIndex + 1u));
  }
  // These are the stored values, not always the numbers typed: in the dot-matrix layout a width of
  // 132 shows as W60, and 62 lines show as L60.
  line += Concat(", M", DecimalText(s.leftMargin), ", W", DecimalText(s.lineWidth), ", L",
                 DecimalText(s.pageLength));
  const auto eol = static_cast<std::size_t>(s.eolMode);
  // The bound keeps a value outside the table from reading past its end; such a mode adds no code.
  if (eol < 3) line += kEolCodes[eol];
  if (s.carriageControl) line += ", FBA";
  if (!s.printEnabled) line += ", #";
  if (!s.headersEnabled) line += ", H";
  console.WriteLine(line);
}
