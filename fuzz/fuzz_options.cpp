// The start of a run over arbitrary stored start parameters, custom
// strings and command lines, on a small input file. Whatever the texts, the
// run ends with 0 or 9 after its banner, the settings stay within the
// ranges every later stage relies on, and a count-only run sends nothing.
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzBytes in(data, size);
  const std::uint8_t flags = in.Byte();
  FuzzRun run;
  run.WriteFile("in.txt", "first line\r\n\tsecond\x0c line\r\nthird\r\n");
  SetCloneString(run.stored, kStartParamsOffset, in.Text(80, 0xFF));
  if (flags & 2) {
    run.stored.bytes[kUseCustomStringsOffset] = 'Y';
    SetCloneString(run.stored, kCustomInitOffset, in.Text(80, 0xFF));
    SetCloneString(run.stored, kCustomResetOffset, in.Text(80, 0xFF));
  }
  std::vector<std::string> params;
  if (flags & 4) params.push_back("in.txt");
  while (in.Left() > 0 && params.size() < 10) params.push_back(in.Text(120, 0));
  if (flags & 8) params.push_back("/#");
  if (std::getenv("FUZZ_DEBUG"))
    for (const std::string& p : params) std::fprintf(stderr, "param [%s]\n", p.c_str());

  const int code = run.Run(params);
  const std::string& console = run.sim.console.out;
  FUZZ_CHECK(code == 0 || code == 9, "exit code %d\n%s", code, console.c_str());
  FUZZ_CHECK(console.rfind("Vellum Writer V2.4\r\n", 0) == 0, "no banner");

  const PrintSettings& s = run.result.settings;
  FUZZ_CHECK(s.tabSize >= 1 && s.tabSize <= 10, "tab size %u", s.tabSize);
  FUZZ_CHECK(s.portIndex <= 2 && s.eolMode <= LineEndMode::kWordWrap && s.carriageControlKind <= 2,
             "codes");
  FUZZ_CHECK(s.columnLayout <= 5 && s.printerMode <= PrinterMode::kCustom, "layout %u mode %u",
             s.columnLayout, static_cast<unsigned>(s.printerMode));
  if (run.result.filesOpened > 0) {  // a file was opened: the options passed every check
    FUZZ_CHECK(s.leftMargin < s.lineWidth, "margin %u width %u", s.leftMargin, s.lineWidth);
    if (s.multiColumn) {
      FUZZ_CHECK(s.lineWidth >= 1 && s.lineWidth <= 116, "column width %u", s.lineWidth);
      FUZZ_CHECK(s.columnCount >= 2 && s.columnCount <= 4, "%u columns", s.columnCount);
      FUZZ_CHECK(s.linesPerColumn >= 4 && s.linesPerColumn <= 90, "%u lines per column",
                 s.linesPerColumn);
      FUZZ_CHECK(s.pageLength + 2 == s.linesPerColumn, "page length %u, %u lines per column",
                 s.pageLength, s.linesPerColumn);
    }
    if (s.testMode && code == 0)
      FUZZ_CHECK(!std::filesystem::exists(run.dir + "/Vellumix.tst"), "test file left behind");
  }
  if (!s.printEnabled) {
    FUZZ_CHECK(run.sim.files.prnBytes.empty(), "count-only run sent to PRN");
    for (const std::string& port : run.sim.ports.bytes)
      FUZZ_CHECK(port.empty(), "count-only run sent to a port");
  }
  return 0;
}
