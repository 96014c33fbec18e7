// Rows of end-to-end cases and the texts they are built from: the console
// lines, the page header, the printer sequences and the column cells, each
// written out from the program's documented formats.
#pragma once

#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/e2e/Harness.h"

namespace e2e {

using Files = std::vector<std::pair<std::string, std::string>>;

// Every input file is stamped 7 March 1991, 09:05:00 local time.
inline const std::string kStamp = "3/7/1991 - 09:05:00";

inline void SetStamp(const std::string& path, int year = 1991, int month = 3, int day = 7,
                     int hour = 9, int minute = 5, int second = 0) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  utimbuf times{};
  times.actime = times.modtime = std::mktime(&tm);
  ::utime(path.c_str(), &times);
}

// A host name of 252 characters: behind the directory prefix "SUB\\" it no
// longer fits in a name of 255, so the run cannot open it.
inline const std::string kTooLong = std::string(248, 'n') + ".txt";

inline void WriteFiles(const E2eDir& dir, const Files& files) {
  for (const auto& [name, bytes] : files) {
    dir.Write(name, bytes);
    SetStamp(dir.path() + "/" + name);
  }
}

// No print system is reachable from a test run, whatever the machine has.
inline std::vector<std::string> QuietEnv(const E2eDir& dir) {
  return {"CUPS_SERVER=" + dir.path() + "/no-print-system.sock", "HOME=" + dir.path(), "PRINTER",
          "LPDEST"};
}

inline RunResult RunIn(const E2eDir& dir, const std::vector<std::string>& args,
                       const std::string& stdinBytes = "") {
  return dir.Run(args, stdinBytes, QuietEnv(dir));
}

// Two runs started at once in one directory, each as RunIn would run it (or
// in the environment given).
inline std::pair<RunResult, RunResult> RunTogether(const E2eDir& dir,
                                                   const std::vector<std::string>& first,
                                                   const std::vector<std::string>& second,
                                                   const std::vector<std::string>& env = {}) {
  const std::vector<std::string> runEnv = env.empty() ? QuietEnv(dir) : env;
  RunResult a;
  std::thread other([&] { a = dir.Run(first, "", runEnv); });
  RunResult b = dir.Run(second, "", runEnv);
  other.join();
  return {a, b};
}

// ---- Console texts ----

inline const std::string kBanner = "Vellum Writer V2.4\r\n";
inline std::string Line(const std::string& s) {
  return s + "\r\n";
}
// A console text is a short string: a longer one is cut to 255 characters,
// and a line of 254 gets only its CR, one of 255 neither CR nor LF.
inline std::string ShortText(const std::string& s) {
  return s.substr(0, 255);
}
inline std::string ShortLine(const std::string& s) {
  return (s + "\r\n").substr(0, 255);
}
inline std::string Backspaces(std::size_t n) {
  return std::string(n % 256, '\b');
}
inline std::string Summary(const std::string& codes) {
  return Line("Options In Effect: " + codes);
}

// The progress of one file: its name, the page counter updated in place,
// then the whole text backed over and the completion line written over it.
inline std::string Progress(const std::string& name, long pages, long lines) {
  std::string s = ShortText("Printing File: " + name + " ");
  std::size_t shown = 0;
  for (long p = 1; p <= pages; ++p) {
    std::string counter = "Page " + std::to_string(p);
    s += Backspaces(shown) + counter;
    shown = counter.size();
  }
  s += Backspaces(name.size() + shown + 16);
  s += ShortLine("File " + name + " complete.  " + std::to_string(pages) + " Page(s), " +
                 std::to_string(lines) + " Lines Printed.");
  return s;
}

inline std::string Totals(long files, long pages, long lines) {
  return Line("Print Total: " + std::to_string(files) + " Files, " + std::to_string(pages) +
              " Pages, " + std::to_string(lines) + " Lines Printed.");
}

inline std::string InvalidOverride(const std::string& option) {
  return Line("Invalid OverRide String - [" + option + "] - Parameter Ignored");
}

// ---- Printer sequences ----

inline const std::string kReset =
    "\x1b"
    "E";
inline const std::string kEject = "\r\f";
inline const std::string kNpSetup = kReset + "\x1b&l0o6d66P\x1b(10U\x1b(s10H";
inline const std::string kCpSetup = kReset + "\x1b(10U\x1b(s16.6H\x1b&l0o8d88P";
inline const std::string kClSetup = kReset + "\x1b(10U\x1b(s16.6H\x1b&l1o8d68P";
inline const std::string kNlSetup = kReset + "\x1b&l1o6d51P\x1b(10U\x1b(s10H";
inline const std::string kMultiLandscapeSetup =
    kReset + "\x1b(10U\x1b&l1O\x1b(s17H\x1b&l5.14C\x1b&l6E\x1b&l71F\x1b(s-3B\x1b&a0R";
inline const std::string kTwoPortraitSetup =
    kReset + "\x1b(10U\x1b&l0O\x1b(s17H\x1b&l5.14C\x1b&l6E\x1b&l92F\x1b(s-3B\x1b&a0R";
inline const std::string kCompressedOn = "\x0f";
inline const std::string kCompressedOff = "\x12";
inline const std::string kDuplex = "\x1b&l1S";

// ---- Page texts ----

inline std::string Repeat(const std::string& s, std::size_t n) {
  std::string r;
  for (std::size_t i = 0; i < n; ++i) r += s;
  return r;
}
inline std::string Rule(std::size_t n) {
  return std::string(n, '\xC4');
}

// Text T written over line L at 1-based position p: L before p, then T, then
// L from p + length(T) on; p below 1 counts as 1 for the front part only.
inline std::string Overlay(const std::string& line, long p, const std::string& text) {
  long front = std::max(1L, p) - 1;
  if (front > static_cast<long>(line.size())) front = static_cast<long>(line.size());
  long back = p + static_cast<long>(text.size()) - 1;  // 0-based start of the tail
  if (back < 0) back = 0;
  std::string r = line.substr(0, static_cast<std::size_t>(front)) + text;
  if (back < static_cast<long>(line.size())) r += line.substr(static_cast<std::size_t>(back));
  return r.substr(0, 255);
}

// One printed line: margin blanks, the text, CR LF.
inline std::string Printed(std::size_t margin, const std::string& text) {
  return std::string(margin, ' ') + text + "\r\n";
}

struct HeaderStyle {
  std::size_t margin = 5;
  std::size_t lineWidth = 80;
  bool brackets = true;
  bool tag = true;
  std::string text{};  // user header text; empty: name and stamp
};

// The header text of a file, cut to the line width.
inline std::string HeaderText(const std::string& name, const HeaderStyle& h,
                              const std::string& stamp = kStamp) {
  std::string x = h.text.empty() ? name + " - " + stamp : h.text;
  if (h.brackets) x = "[" + x + "]";
  return x.substr(0, h.lineWidth);
}

// The two header lines of a single-column page, as printed.
inline std::string PageHead(const std::string& name, long page, const HeaderStyle& h = {},
                            const std::string& stamp = kStamp) {
  long textWidth = static_cast<long>(h.lineWidth) - static_cast<long>(h.margin);
  std::string line =
      Overlay(Rule(static_cast<std::size_t>(textWidth)), 3, HeaderText(name, h, stamp));
  if (h.tag) line = Overlay(line, textWidth - 16, "[Page " + std::to_string(page) + "]");
  return Printed(h.margin, line) + Printed(h.margin, " ");
}

// Numbered text lines "<prefix><n>" for n in [from, to].
inline std::vector<std::string> Numbered(const std::string& prefix, int from, int to) {
  std::vector<std::string> v;
  for (int n = from; n <= to; ++n) v.push_back(prefix + std::to_string(n));
  return v;
}
inline std::string AsFile(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}
inline std::string AsPrinted(std::size_t margin, const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += Printed(margin, l);
  return s;
}

// ---- Column sheets ----

struct ColumnStyle {
  std::size_t lineWidth;       // text width of one column
  std::size_t linesPerColumn;  // lines of a column, borders included
  bool borders = true;
  bool tag = true;
};

// One cell: the text padded to the column width inside its border characters.
inline std::string Cell(const ColumnStyle& s, char kind, std::string text) {
  if (text.size() < s.lineWidth) text.resize(s.lineWidth, ' ');
  std::string cell;
  if (!s.borders)
    cell = "   " + text + "   ";
  else if (kind == 'H')
    cell = "\xDA\xC4\xC4" + text + "\xC4\xC4\xBF";
  else
    cell = "\xB3  " + text + "  \xB3";
  return cell.substr(0, 122);
}

// The cells of one column: top border with the header line, the blank line,
// the text lines, filler lines, and the bottom border with the page tag.
inline std::vector<std::string> Column(const ColumnStyle& s, const std::string& headerLine,
                                       const std::vector<std::string>& lines, long page) {
  std::vector<std::string> cells{Cell(s, 'H', Overlay(Rule(s.lineWidth), 1, headerLine)),
                                 Cell(s, 'F', " ")};
  for (const auto& l : lines) cells.push_back(Cell(s, 'P', l));
  const std::string filler = s.borders ? "\xB3" + std::string(s.lineWidth + 4, ' ') + "\xB3"
                                       : std::string(s.lineWidth + 6, ' ');
  while (cells.size() + 1 < s.linesPerColumn) cells.push_back(filler);
  std::string bottom =
      s.borders ? "\xC0" + Rule(s.lineWidth + 4) + "\xD9" : std::string(s.lineWidth + 6, ' ');
  if (s.tag) bottom = Overlay(bottom, 6, "[Page " + std::to_string(page) + "]").substr(0, 122);
  cells.push_back(bottom);
  return cells;
}

// A printed sheet: line by line the cells of all columns side by side (an
// unused column is one blank; layout C2 puts a blank after column 1), then
// the eject.
inline std::string Sheet(std::size_t columnCount, bool gapAfterFirst,
                         const std::vector<std::vector<std::string>>& columns) {
  std::string out;
  const std::size_t lines = columns.front().size();
  for (std::size_t i = 0; i < lines; ++i) {
    std::string line;
    for (std::size_t c = 0; c < columnCount; ++c) {
      line += c < columns.size() ? columns[c][i] : " ";
      if (c == 0 && gapAfterFirst) line += " ";
    }
    out += line.substr(0, 255) + "\r\n";
  }
  return out + kEject;
}

// ---- One case: files, parameters, console, printed bytes, exit code ----

struct Case {
  const char* what;
  Files files;
  std::vector<std::string> args;
  std::string console;
  std::optional<std::string> printed;  // out.prn; nullopt: not looked at
  int exitCode = 0;
};

inline void RunCase(const Case& c) {
  SCOPED_TRACE(c.what);
  E2eDir dir;
  WriteFiles(dir, c.files);
  RunResult r = RunIn(dir, c.args);
  EXPECT_BYTES(c.console, r.out);
  EXPECT_EQ(c.exitCode, r.exitCode);
  if (c.printed) {
    EXPECT_BYTES(*c.printed, dir.Read("out.prn"));
  }
}

}  // namespace e2e
