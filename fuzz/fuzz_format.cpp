// The whole formatting chain over arbitrary input bytes and arbitrary
// settings of every layout. Besides not crashing, the printed bytes must
// keep the page geometry (line widths, page and sheet line counts, column
// cells and borders), every visible input character must come out once and
// in order (split and word wrap; truncate keeps a subsequence), and the
// counts of the completion line must match the input and a count-only run.
// The input may be a DOS file, an LF file or UTF-8: characters are counted
// as the printer shows them.
#include <algorithm>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "format/ColumnPage.h"
#include "format/LineFitting.h"
#include "format/LineInput.h"
#include "format/PageComposer.h"
#include "printer/OutputRedirect.h"
#include "printer/PrinterChannel.h"
#include "printer/SetupSequences.h"
#include "text/TextHelpers.h"
#include "text/Utf8.h"

namespace {

std::string Number(FuzzBytes& in) {
  // Mostly useful values, sometimes anything the parser takes.
  switch (in.Below(4)) {
    case 0:
      return std::to_string(in.Byte());
    case 1:
      return std::to_string(in.Below(20));
    case 2:
      return std::to_string(static_cast<int>(in.Byte()) * 4 - 300);
    default:
      return std::to_string(40 + in.Below(100));
  }
}

std::string EolOption(FuzzBytes& in) {
  static const char* const kModes[] = {"/ES", "/ET", "/EW", ""};
  return kModes[in.Below(4)];
}

// Builds the options of one run from the front of the input.
std::vector<std::string> Options(FuzzBytes& in) {
  std::vector<std::string> o;
  const unsigned layout = in.Below(10);
  static const char* const kLayouts[] = {"/CN", "/C2", "/C3", "/C4", "/I2"};
  static const char* const kPresets[] = {"/CL", "/CP", "/IC", "/IN", "/NL", "/NP"};
  if (layout < 4) {
    if (in.Flag()) o.push_back(kPresets[in.Below(6)]);
    if (in.Flag()) o.push_back("/M" + Number(in));
    if (in.Flag()) o.push_back("/W" + Number(in));
    if (in.Flag()) o.push_back("/L" + Number(in));
  } else if (layout < 9) {
    o.push_back(kLayouts[layout - 4]);
    if (layout == 8) {
      if (in.Flag()) o.push_back("/L" + Number(in));
      if (in.Flag()) o.push_back("/W" + Number(in));
    }
  } else {
    static const char* const kMainframe[] = {"/FBA", "/FBP", "/FBS", "/FIA", "/FIP", "/FIS"};
    o.push_back(kMainframe[in.Below(6)]);
    if (in.Flag()) o.push_back("/M" + Number(in));
    if (in.Flag()) o.push_back("/W" + Number(in));
    if (in.Flag()) o.push_back("/L" + Number(in));
    if (in.Below(4) == 0) o.push_back(kLayouts[in.Below(5)]);  // carriage control in columns
  }
  o.push_back(EolOption(in));
  if (in.Flag()) o.push_back("/T" + std::to_string(in.Below(12)));
  if (in.Flag()) o.push_back("/J");
  if (in.Flag()) {
    std::string h = "/H";
    static const char kLetters[] = {'Y', 'N', 'B', 'U'};
    for (int i = 0; i < 3; ++i) h += kLetters[in.Below(4)];
    if (h.back() == 'U') {
      // A DOS command line ends at a CR, so no parameter holds one.
      std::string text = in.Text(in.Below(120), 0);
      std::replace(text.begin(), text.end(), '\r', '.');
      h += text;
    }
    o.push_back(h);
  }
  o.erase(std::remove(o.begin(), o.end(), std::string()), o.end());
  return o;
}

// Whether the text is read as UTF-8: a byte order mark, or valid UTF-8 in
// the 4096 bytes from its first byte of 0x80 or above.
bool ReadsAsUtf8(std::string_view text) {
  if (StartsWithUtf8Bom(text.data(), text.size())) return true;
  const std::size_t first = static_cast<std::size_t>(
      std::find_if(text.begin(), text.end(), [](char c) { return (c & 0x80) != 0; }) -
      text.begin());
  if (first == text.size()) return false;
  const std::string_view sample = text.substr(first, kUtf8SampleSize);
  return IsUtf8Sample(sample.data(), sample.size(), first + sample.size() == text.size());
}

// The lines a run reads from the input, as the printer shows them, junk
// stripped when stripJunk is set. A line ends at CR (and an LF behind it),
// and at LF too when the text's first line end is an LF; the text ends at a
// Ctrl-Z but in such a file.
std::vector<std::string> InputLines(std::string_view bytes, bool stripJunk) {
  std::string_view text = bytes.substr(0, bytes.find('\x1A'));
  const std::size_t firstEnd = text.find_first_of("\r\n");
  const bool lfEnds = firstEnd != std::string_view::npos && text[firstEnd] == '\n';
  if (lfEnds) text = bytes;  // a Ctrl-Z in an LF file is a control character
  const bool utf8 = ReadsAsUtf8(text);
  std::vector<std::string> lines;
  std::size_t pos = 0;
  do {
    std::size_t cr = text.find_first_of(lfEnds ? "\r\n" : "\r", pos);
    std::size_t end = cr == std::string_view::npos ? text.size() : cr;
    const std::string_view raw = text.substr(pos, end - pos);
    std::string line;
    if (utf8) {
      char printed[255];
      line.assign(printed, Utf8ToCp437(raw.data(), raw.size(), printed, sizeof printed));
    } else {
      line = raw.substr(0, 255);
    }
    if (stripJunk) {
      std::string kept;
      for (char c : line) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u >= 0x20 || u == 0x0C || u == 0x09) kept += c;
      }
      line = kept;
    }
    lines.push_back(line);
    pos = end;
    if (cr != std::string_view::npos) {
      ++pos;
      if (text[cr] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
    }
  } while (pos < text.size());
  return lines;
}

std::string Visible(std::string_view s) {
  std::string v;
  for (char c : s)
    if (static_cast<unsigned char>(c) > 0x20) v += c;
  return v;
}

bool IsSubsequence(const std::string& part, const std::string& whole) {
  std::size_t j = 0;
  for (char c : whole)
    if (j < part.size() && part[j] == c) ++j;
  return j == part.size();
}

// The printed body as pages (or sheets): the lines between page ejects.
struct Printed {
  std::vector<std::vector<std::string>> chunks{{}};
};

Printed Tokenize(const std::string& body) {
  Printed p;
  std::size_t start = 0;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '\r') continue;
    FUZZ_CHECK(i + 1 < body.size() && (body[i + 1] == '\n' || body[i + 1] == '\f'),
               "a CR that is neither a line end nor an eject at %zu", i);
    if (body[i + 1] == '\n') {
      p.chunks.back().push_back(body.substr(start, i - start));
    } else {
      FUZZ_CHECK(i == start, "text before an eject at %zu", i);
      p.chunks.emplace_back();
    }
    start = i + 2;
    ++i;
  }
  FUZZ_CHECK(start == body.size(), "bytes after the last line end");
  return p;
}

// The setup and end sequences of the settings in force, as sent.
std::string Sequence(SimPlatform& sim, const PrintSettings& settings, bool setup) {
  sim.files.prnBytes.clear();
  Console console(sim.console);
  DosReport report(console);
  PrinterChannel channel(report, {sim.files, sim.files, sim.ports, sim.clock});
  channel.SelectHandleOutput();
  if (setup) {
    SendSetupSequence(channel, settings);
  } else {
    SendEndSequence(channel, settings);
  }
  channel.FlushPrinterChannel();
  return sim.files.prnBytes;
}

void CheckSingleColumn(const PrintSettings& settings, const Printed& p, const std::string& expected,
                       unsigned long pages, bool formFeedsInText) {
  const std::size_t margin = settings.leftMargin;
  const std::size_t width = static_cast<std::size_t>(settings.lineWidth - settings.leftMargin);
  const bool headers = settings.headersEnabled;
  const bool eject = settings.ejectAtPageEnd;
  const std::string blanks(margin, ' ');
  std::string visible;
  // Without ejects at the page end the header lines are known only while
  // no form feed breaks the fixed period of the pages.
  const bool knowTextLines = !headers || eject || !formFeedsInText;
  FUZZ_CHECK(p.chunks.back().empty(), "lines after the last eject");

  const std::size_t period = std::max<std::size_t>(settings.pageLength, headers ? 3 : 1);
  std::size_t n = 0;
  for (std::size_t k = 0; k < p.chunks.size(); ++k) {
    const auto& chunk = p.chunks[k];
    if (eject) FUZZ_CHECK(chunk.size() <= period, "a page of %zu lines", chunk.size());
    // Only a form feed or the end of the file ends a page early.
    if (eject && !formFeedsInText && k + 2 < p.chunks.size())
      FUZZ_CHECK(chunk.size() == period, "page %zu of %zu lines, page length %zu", k + 1,
                 chunk.size(), period);
    if (eject && headers && !chunk.empty())
      FUZZ_CHECK(chunk.size() >= 2 && chunk[1] == blanks + " ", "page without its header lines");
    for (std::size_t i = 0; i < chunk.size(); ++i, ++n) {
      const std::string& line = chunk[i];
      FUZZ_CHECK(line.compare(0, margin, blanks) == 0, "line without its margin");
      const std::size_t atPage = eject ? i : n % period;
      const bool isHeader = headers && (!knowTextLines || atPage < 2);
      const std::size_t limit = margin + (isHeader ? 255 : std::max<std::size_t>(width, 2));
      FUZZ_CHECK(line.size() <= limit, "line of %zu characters, limit %zu", line.size(), limit);
      if (!isHeader) visible += Visible(line);
    }
  }
  if (eject)
    FUZZ_CHECK(p.chunks.size() - 1 == pages, "%zu ejects for %lu pages", p.chunks.size() - 1,
               pages);
  if (!knowTextLines) return;
  if (settings.eolMode == LineEndMode::kTruncate) {
    FUZZ_CHECK(IsSubsequence(visible, expected), "truncated text is not from the input");
  } else {
    FUZZ_CHECK(visible == expected, "text lost or reordered: %zu of %zu characters", visible.size(),
               expected.size());
  }
}

void CheckColumns(const PrintSettings& settings, const Printed& p, const std::string& expected,
                  unsigned long pages) {
  const std::size_t count = settings.columnCount;
  const std::size_t lines = settings.linesPerColumn;
  const std::size_t w = settings.lineWidth + 6u;
  const std::size_t gap = settings.columnLayout == 2 ? 1 : 0;
  const bool borders = settings.columnBorders;
  FUZZ_CHECK(p.chunks.back().empty(), "column output after the last sheet");
  const std::size_t sheets = p.chunks.size() - 1;
  FUZZ_CHECK(sheets == (pages + count - 1) / count, "%zu sheets for %lu pages", sheets, pages);
  // A text longer than the column only comes from a two-blank carriage-control line.
  const bool exactCells = !(settings.carriageControl && settings.lineWidth < 2);
  // The page tag written at position 6 lengthens the bottom border of a
  // column too narrow for it.
  const std::size_t tag = 7 + std::to_string(pages).size();
  const bool tagFits = !settings.headerPageNumber || w >= 6 + tag;  // the corner stays
  const std::size_t bottomWidth = settings.headerPageNumber ? std::max(w, 5 + tag) : w;
  std::string visible;
  for (std::size_t s = 0; s < sheets; ++s) {
    const auto& sheet = p.chunks[s];
    FUZZ_CHECK(sheet.size() == lines, "a sheet of %zu lines, not %zu", sheet.size(), lines);
    for (std::size_t l = 0; l < lines; ++l)
      FUZZ_CHECK(sheet[l].size() <=
                     std::min<std::size_t>(255, count * (l + 1 == lines ? bottomWidth : w) + gap),
                 "sheet line of %zu characters", sheet[l].size());
    if (!exactCells) continue;
    // Used columns are full cells from the left; the rest print as one blank.
    const std::size_t len = sheet[0].size();
    FUZZ_CHECK(len >= count + gap && (len - count - gap) % (w - 1) == 0, "sheet line of %zu", len);
    const std::size_t used = (len - count - gap) / (w - 1);
    FUZZ_CHECK(used >= 1 && used <= count, "%zu columns used", used);
    if (s + 1 < sheets) FUZZ_CHECK(used == count, "a sheet before the last is not full");
    for (std::size_t c = 0; c < used; ++c) {
      const std::size_t at = c * w + (c >= 1 ? gap : 0);
      for (std::size_t l = 0; l < lines; ++l) {
        if (l + 1 == lines && !tagFits) continue;
        const std::string& line = sheet[l];
        FUZZ_CHECK(line.size() == len, "sheet lines of different lengths");
        const std::string cell = line.substr(at, w);
        const unsigned char first = static_cast<unsigned char>(cell.front());
        const unsigned char last = static_cast<unsigned char>(cell.back());
        if (borders) {
          const unsigned char f = l == 0 ? 0xDA : l + 1 == lines ? 0xC0 : 0xB3;
          const unsigned char b = l == 0 ? 0xBF : l + 1 == lines ? 0xD9 : 0xB3;
          FUZZ_CHECK(first == f && last == b, "border of column %zu line %zu", c + 1, l + 1);
        } else {
          // Without a border the page tag may run into the right edge.
          const std::size_t edge =
              l + 1 == lines && settings.headerPageNumber ? std::max(w - 3, 5 + tag) : w - 3;
          FUZZ_CHECK(
              cell.substr(0, 3) == "   " && cell.find_first_not_of(' ', edge) == std::string::npos,
              "cell edges of column %zu line %zu", c + 1, l + 1);
        }
        if (l >= 2 && l + 1 < lines) visible += Visible(cell.substr(3, w - 6));
      }
    }
  }
  if (!exactCells) return;
  if (settings.eolMode == LineEndMode::kTruncate) {
    FUZZ_CHECK(IsSubsequence(visible, expected), "truncated text is not from the input");
  } else {
    FUZZ_CHECK(visible == expected, "column text lost or reordered: %zu of %zu characters",
               visible.size(), expected.size());
  }
}

// What the line loop of one file gave, with fresh stages.
struct LoopResult {
  std::string printed;
  std::uint32_t lines, pages, linesRead;
  bool operator==(const LoopResult&) const = default;
};

// The line loop alone over the input file, as a run sets it up, printing
// to PRN or to a file; usualOnly: every line by the usual road.
LoopResult RunLineLoop(FuzzRun& run, const PrintSettings& base, bool usualOnly, bool toFile) {
  PrintSettings settings = base;
  settings.useDosHandle = true;
  bool operatorAbort = false;
  SimPlatform& sim = run.sim;
  Console console(sim.console);
  DosReport report(console);
  PrinterChannel channel(report, {sim.files, sim.files, sim.ports, sim.clock});
  InputTextFile input{sim.files};
  ColumnPage columns{settings, operatorAbort, channel, sim.keyboard, sim.heap};
  PageComposer composer{settings, &columns, operatorAbort, report, channel};
  LineFitter fitter{settings, composer, input, operatorAbort, channel, sim.keyboard};
  fitter.usualRoadOnly = usualOnly;
  run.sim.files.prnBytes.clear();
  if (settings.printEnabled) {
    if (settings.multiColumn) columns.SetUpColumnPage();
    channel.SelectHandleOutput();
    if (toFile) CreateOutputFile(sim.files, console, channel, "loop.prn");
  }
  composer.textWidth = static_cast<std::uint8_t>(settings.lineWidth - settings.leftMargin);
  composer.headerRule.append(composer.textWidth, '\xC4');
  composer.headerLine = std::string_view("header");
  input.stripJunk = settings.stripJunk;
  input.forcedEncoding = settings.textEncoding;
  FUZZ_CHECK(OpenTextFile(input, "in.txt") == 0, "the input cannot be opened");
  fitter.StartFile();
  composer.StartPage();
  fitter.PrintFileLines();
  composer.EndFile();
  CloseTextFile(input);
  FUZZ_CHECK(channel.FlushPrinterChannel(), "the line loop's output was not delivered");
  LoopResult r{toFile && settings.printEnabled ? run.ReadFile("loop.prn") : run.sim.files.prnBytes,
               composer.totalLines, composer.totalPages, fitter.linesRead};
  if (toFile && settings.printEnabled) channel.CloseOutputFile();
  return r;
}

// The straight road and the counting one give what the usual road gives.
void CheckRoads(FuzzRun& run, PrintSettings settings, bool toFile) {
  const LoopResult usual = RunLineLoop(run, settings, true, toFile);
  const LoopResult roads = RunLineLoop(run, settings, false, toFile);
  FUZZ_CHECK(roads.printed == usual.printed, "the line loop's roads print differently");
  FUZZ_CHECK(roads.lines == usual.lines && roads.pages == usual.pages &&
                 roads.linesRead == usual.linesRead,
             "the line loop's roads count %u lines %u pages %u read, the usual one %u %u %u",
             roads.lines, roads.pages, roads.linesRead, usual.lines, usual.pages, usual.linesRead);
  settings.printEnabled = false;
  const LoopResult counted = RunLineLoop(run, settings, false, false);
  FUZZ_CHECK(counted.printed.empty() && counted.lines == usual.lines &&
                 counted.pages == usual.pages && counted.linesRead == usual.linesRead,
             "counting only: %u lines %u pages, the usual road %u %u", counted.lines, counted.pages,
             usual.lines, usual.pages);
}

}  // namespace

// By the Linux rules (vellumix) too, counting gives what printing gives.
void CheckLinuxCounts(FuzzRun& run, PrintSettings settings, bool toFile) {
  settings.linuxText = true;
  const LoopResult printed = RunLineLoop(run, settings, false, toFile);
  settings.printEnabled = false;
  const LoopResult counted = RunLineLoop(run, settings, false, false);
  FUZZ_CHECK(counted.printed.empty() && counted.lines == printed.lines &&
                 counted.pages == printed.pages && counted.linesRead == printed.linesRead,
             "Linux rules: counting gives %u lines %u pages %u read, printing %u %u %u",
             counted.lines, counted.pages, counted.linesRead, printed.lines, printed.pages,
             printed.linesRead);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzBytes in(data, size);
  std::vector<std::string> params{"in.txt"};
  for (std::string& o : Options(in)) params.push_back(o);
  const std::string_view input = in.Rest();
  // The print queue, or a file, whose buffer takes lines straight in; chosen
  // by the length of the input, so that the seeds keep their bytes.
  const bool toFile = input.size() % 2 != 0;
  params.push_back(toFile ? "/Oout.prn" : "/D");

  if (std::getenv("FUZZ_DEBUG")) {
    for (const std::string& o : params) std::fprintf(stderr, "param [%s]\n", o.c_str());
    std::fprintf(stderr, "input %zu bytes\n", input.size());
  }
  FuzzRun run;
  run.WriteFile("in.txt", input);
  const int code = run.Run(params);
  const std::string console = run.sim.console.out;
  const std::string printed = toFile ? run.ReadFile("out.prn") : run.sim.files.prnBytes;
  if (std::getenv("FUZZ_DEBUG")) {
    std::fprintf(stderr, "console:\n%s\nprinted:\n", console.c_str());
    std::fwrite(printed.data(), 1, printed.size(), stderr);
  }
  if (code == 9 && console.find("must be less than Line Width") != std::string::npos) return 0;
  FUZZ_CHECK(code == 0, "exit code %d\n%s", code, console.c_str());

  const PrintSettings settings = run.result.settings;  // a copy: the count-only run follows
  unsigned long pages = 0, lines = 0;
  FUZZ_CHECK(CompletionCounts(console, pages, lines), "no completion line");
  const std::vector<std::string> read = InputLines(input, settings.stripJunk);
  FUZZ_CHECK(lines == read.size(), "%lu lines reported, %zu read", lines, read.size());

  std::string expected;
  for (const std::string& line : read) {
    if (settings.carriageControl) {
      expected += Visible(std::string_view(line).substr(std::min<std::size_t>(1, line.size())));
    } else {
      expected += Visible(ExpandTabs(line, settings.tabSize));
    }
  }

  // Settings after the run are those it printed with.
  const std::string setup = Sequence(run.sim, settings, true);
  const std::string end = Sequence(run.sim, settings, false);
  FUZZ_CHECK(printed.size() >= setup.size() + end.size() &&
                 printed.compare(0, setup.size(), setup) == 0 &&
                 printed.compare(printed.size() - end.size(), end.size(), end) == 0,
             "printed bytes do not start with the setup and end with the end sequence");
  const Printed p =
      Tokenize(printed.substr(setup.size(), printed.size() - setup.size() - end.size()));
  if (settings.multiColumn) {
    CheckColumns(settings, p, expected, pages);
  } else {
    bool formFeeds = settings.carriageControl;
    for (const std::string& line : read) formFeeds |= line.find('\f') != std::string::npos;
    CheckSingleColumn(settings, p, expected, pages, formFeeds);
  }

  CheckRoads(run, settings, toFile);
  CheckLinuxCounts(run, settings, toFile);

  // Counting only gives the same counts.
  params.push_back("/#");
  run.sim.console.out.clear();
  run.sim.files.prnBytes.clear();
  FUZZ_CHECK(run.Run(params) == 0, "count-only run failed");
  unsigned long pages2 = 0, lines2 = 0;
  FUZZ_CHECK(CompletionCounts(run.sim.console.out, pages2, lines2), "no completion line");
  FUZZ_CHECK(pages2 == pages && lines2 == lines, "count-only run: %lu pages %lu lines", pages2,
             lines2);
  FUZZ_CHECK(run.sim.files.prnBytes.empty() && (!toFile || run.ReadFile("out.prn").empty()),
             "count-only run printed");
  return 0;
}
