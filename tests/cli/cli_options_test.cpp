// The vellumix options: each layout and text option leaves the settings as
// its DOS option does (the DOS option parser run in-process on the same
// start values), the destinations and files, the messages and exit code of
// bad values, and the defaults file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CommandOptions.h"
#include "run/OptionParser.h"
#include "settings/Presets.h"
#include "settings/PrintSettings.h"
#include "tests/support/SimRun.h"

namespace {

using cli::CommandError;
using cli::CommandOptions;
using cli::Destination;

// Every setting a run reads, one "name=value" each, so that a mismatch
// names the field.
std::string Describe(const PrintSettings& s) {
  // The unary plus promotes fields of character size to int, so a tab size of 8 prints as "8" and
  // not as a control character. Enums are cast for the same purpose. A new setting has to be added
  // here, or the comparisons built on this text pass whatever its value is; encodingName is not in
  // it and has its own check in the Encodings test.
  std::ostringstream o;
  o << "leftMargin=" << +s.leftMargin << " portIndex=" << +s.portIndex << " tabSize=" << +s.tabSize
    << " lineWidth=" << +s.lineWidth << " pageLength=" << +s.pageLength
    << " printEnabled=" << s.printEnabled << " ejectAtPageEnd=" << s.ejectAtPageEnd
    << " multiColumn=" << s.multiColumn << " useDosHandle=" << s.useDosHandle
    << " eolMode=" << static_cast<int>(s.eolMode) << " carriageControl=" << s.carriageControl
    << " carriageControlKind=" << +s.carriageControlKind << " columnLayout=" << +s.columnLayout
    << " printerMode=" << static_cast<int>(s.printerMode) << " testMode=" << s.testMode
    << " headersEnabled=" << s.headersEnabled << " columnBorders=" << s.columnBorders
    << " headerPageNumber=" << s.headerPageNumber << " headerText=[" << s.headerText.str() << "]"
    << " duplex=" << s.duplex << " stripJunk=" << s.stripJunk
    << " submitToSpooler=" << s.submitToSpooler << " columnCount=" << +s.columnCount
    << " linesPerColumn=" << +s.linesPerColumn
    << " textEncoding=" << static_cast<int>(s.textEncoding);
  return o.str();
}

// Covers the settings alone. Destination, files, title, copies and the custom strings lie outside
// them, so tests that care about those compare them separately.
std::string Describe(const CommandOptions& o) {
  return Describe(o.settings);
}

// The settings after the DOS option texts, applied one after the other by
// the DOS program's own parser from the start values. With customStrings the
// stored custom strings are switched on, so that /Z is allowed.
std::string DosSettings(const std::vector<std::string>& optionTexts, bool customStrings = false) {
  // Supplies the option parser and the console on which a refusal would appear. Both are new for
  // each call, so one row's options cannot influence another's.
  SimRun run;
  // vellumix starts from the Linux rules (a 12 cpi portrait page among
  // them); its options then set what the DOS options set.
  PrintSettings settings;
  // Has to be set before the options are parsed, because the parser looks at the stored flag when
  // it meets /Z.
  if (customStrings) settings.stored.bytes[kUseCustomStringsOffset] = 'Y';
  ApplyLinuxRules(settings);
  // The order counts: a later option works on what the earlier ones left, so /C4 followed by /NL
  // gives another result than /NL followed by /C4.
  for (const std::string& text : optionTexts) ParseOption(run.options, text, settings);
  // The parser reports a refused option on the console and the text returned would then describe
  // settings without it. The check keeps a mistyped DOS option in a table from passing as an
  // expected value.
  EXPECT_EQ("", run.sim.console.out) << "the DOS parser refused one of the options";
  return Describe(settings);
}

// The defaults text plays the part of a file named "options". Left empty it adds no option, so
// most tests see the command line alone.
std::variant<CommandOptions, CommandError> Parse(const std::vector<std::string>& args,
                                                 const std::string& defaults = "") {
  return cli::ParseCommandLine(args, cli::DefaultsFile{"options", defaults});
}

// The options of a call that must succeed.
CommandOptions Options(const std::vector<std::string>& args, const std::string& defaults = "") {
  // On a refusal the failure is recorded with the message and default options are returned, so the
  // remaining rows of a table still run and report.
  auto result = Parse(args, defaults);
  if (auto* error = std::get_if<CommandError>(&result)) {
    ADD_FAILURE() << "refused: " << error->message;
    return {};
  }
  // The error alternative has returned above, so this get cannot throw.
  return std::get<CommandOptions>(result);
}

// The error of a call that must fail.
CommandError Error(const std::vector<std::string>& args, const std::string& defaults = "") {
  // The mirror of Options: if the arguments are accepted, the failure shows the settings they led
  // to and an empty error goes back to the caller.
  auto result = Parse(args, defaults);
  if (auto* error = std::get_if<CommandError>(&result)) return *error;
  ADD_FAILURE() << "accepted: " << Describe(std::get<CommandOptions>(result));
  return {};
}

// Without a newline find gives npos and substr then takes the whole text, so a message of one
// unfinished line comes back unchanged.
std::string FirstLine(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

// Puts one blank between words, so {"-o", "f"} becomes "-o f". It serves failure messages and does
// not quote, so an argument holding blanks looks like several.
std::string Join(const std::vector<std::string>& words) {
  std::string joined;
  for (const std::string& w : words) joined += (joined.empty() ? "" : " ") + w;
  return joined;
}

// Two spellings of the same request. The lists need not be equally long: two command-line options
// can correspond to one DOS option, as a preset and its carriage control kind do.
struct SameAsDos {
  std::vector<std::string> args;
  std::vector<std::string> dosOptions;
};

// The DOS parser's result is the expected side and the command line's the actual one, both
// compared as full settings, so an option that also changes an unrelated field is caught.
void ExpectSameAsDos(const std::vector<SameAsDos>& rows, bool customStrings = false) {
  for (const SameAsDos& row : rows) {
    EXPECT_EQ(DosSettings(row.dosOptions, customStrings), Describe(Options(row.args)))
        << "vellumix " << Join(row.args) << "  against  " << Join(row.dosOptions);
  }
}

// The row with no options on either side comes first: it shows that both sides begin with equal
// settings, on which the other rows depend. Names and codes are taken in either case, as "nl" and
// "Landscape" show, and the last of two presets decides.
TEST(CliOptions, PresetsByNameAndCodeSetWhatTheDosPresetSets) {
  ExpectSameAsDos({
      {{}, {}},
      {{"--preset=portrait"}, {"/NP"}},
      {{"--preset", "NP"}, {"/NP"}},
      {{"-R"}, {"/NP"}},
      {{"--preset=landscape"}, {"/NL"}},
      {{"-r"}, {"/NL"}},
      {{"--preset=nl"}, {"/NL"}},
      {{"--preset=compressed"}, {"/CP"}},
      {{"--preset=CP"}, {"/CP"}},
      {{"--preset=compressed-landscape"}, {"/CL"}},
      {{"--preset=cl"}, {"/CL"}},
      {{"--preset=dot-matrix"}, {"/IC"}},
      {{"--preset=IC"}, {"/IC"}},
      {{"--preset=plain"}, {"/IN"}},
      {{"--preset=IN"}, {"/IN"}},
      {{"--preset=mainframe"}, {"/FB"}},
      {{"--preset=FB"}, {"/FB"}},
      {{"--preset=dot-matrix-mainframe"}, {"/FI"}},
      {{"--preset=FI"}, {"/FI"}},
      {{"--preset=Landscape", "--preset=portrait"}, {"/NL", "/NP"}},
  });
}

// The DOS option joins preset and kind in one word, while here they are separate and may come in
// either order: --carriage-control=S before --preset=FI must still end as /FIS.
TEST(CliOptions, CarriageControlKindsAsTheThirdLetterOfF) {
  ExpectSameAsDos({
      {{"--preset=mainframe", "--carriage-control=all"}, {"/FBA"}},
      {{"--preset=mainframe", "--carriage-control=pages"}, {"/FBP"}},
      {{"--preset=FB", "--carriage-control=single"}, {"/FBS"}},
      {{"--carriage-control=S", "--preset=FI"}, {"/FIS"}},
      // A later listing preset keeps the kind chosen before.
      {{"--preset=FB", "--carriage-control=p", "--preset=FI"}, {"/FBP", "/FI"}},
  });
}

// Each layout is reached by its number, its name or its DOS code. The rows that mix layout and
// preset pin the order: -4 and then landscape leaves the same settings as /C4 and then /NL, not
// those of a landscape page alone.
TEST(CliOptions, LayoutsSetWhatTheDosLayoutSets) {
  ExpectSameAsDos({
      {{"--layout=2"}, {"/C2"}},
      {{"-2"}, {"/C2"}},
      {{"--layout", "c2"}, {"/C2"}},
      {{"-3"}, {"/C3"}},
      {{"--layout=C3"}, {"/C3"}},
      {{"-4"}, {"/C4"}},
      {{"--layout=4"}, {"/C4"}},
      {{"--layout=portrait-2"}, {"/CN"}},
      {{"--layout=CN"}, {"/CN"}},
      {{"--layout=dot-matrix-2"}, {"/I2"}},
      {{"--layout=i2"}, {"/I2"}},
      // A preset after a layout ends the columns but keeps the layout's number.
      {{"-4", "--preset=landscape"}, {"/C4", "/NL"}},
      {{"--layout=I2", "--preset=CL"}, {"/I2", "/CL"}},
      {{"--preset=CL", "-3"}, {"/CL", "/C3"}},
  });
}

// The --lines rows here use the dot-matrix layout, where the number is the page length itself, as
// with /L. Without that layout --lines counts text lines and 50 becomes a length of 52, which
// LinesAreTextLinesThatFitThePage covers. Lines of 90 and a width of 14 are the outermost values
// that layout takes; 91 and 13 are refused in BadValuesNameTheOptionAndExitWith2.
TEST(CliOptions, NumbersFollowTheDosRules) {
  ExpectSameAsDos({
      {{"-w", "100"}, {"/W100"}},
      {{"--width=255"}, {"/W255"}},
      {{"--margin=10"}, {"/M10"}},
      {{"--margin=0"}, {"/M0"}},
      {{"--margin=10", "-3"}, {"/M10", "/C3"}},
      {{"-T", "4"}, {"/T4"}},
      {{"--tab-size=10"}, {"/T10"}},
      // The dot-matrix layout: the whole width is halved into a column,
      // lines are per column; also after a single-column preset.
      {{"--layout=I2", "-w", "132"}, {"/I2", "/W132"}},
      {{"--layout=I2", "-w100"}, {"/I2", "/W100"}},
      {{"--layout=I2", "--lines=70"}, {"/I2", "/L70"}},
      {{"--layout=I2", "--lines=90", "-w14"}, {"/I2", "/L90", "/W14"}},
      {{"--layout=I2", "--preset=CL", "--lines=70", "--width=100"},
       {"/I2", "/CL", "/L70", "/W100"}},
  });
}

// The order of -B and a layout matters: -B before -2 is accepted and the layout brings the headers
// back, whereas -2 before -B is refused as a bad value. Page numbers and borders are independent
// switches, so giving both must equal /HNN and survive the layout that follows.
TEST(CliOptions, LineAndHeaderOptionsSetWhatTheDosOptionsSet) {
  ExpectSameAsDos({
      {{"--truncate"}, {"/ET"}},
      {{"-c"}, {"/ET"}},
      {{"--wrap"}, {"/EW"}},
      {{"--wrap", "--split"}, {"/EW", "/ES"}},
      {{"-2", "--split"}, {"/C2", "/ES"}},
      {{"-4", "--split"}, {"/C4", "/ES"}},
      {{"-h", "Report"}, {"/HYYUReport"}},
      {{"--header=Report", "--header="}, {}},  // an empty text brings the file name back
      {{"-B"}, {"/HYYB"}},
      {{"--no-header", "--preset=CL"}, {"/HYYB", "/CL"}},
      {{"-B", "-2"}, {"/HYYB", "/C2"}},  // a layout switches the headers on again
      {{"--no-page-numbers"}, {"/HN"}},
      {{"--no-borders"}, {"/HYN"}},
      {{"--no-borders", "--no-page-numbers", "-2"}, {"/HNN", "/C2"}},
      {{"--keep-controls"}, {"/J"}},
      {{"--duplex"}, {"/B"}},
      {{"--test-page"}, {"/X"}},
      {{"-2", "--test-page"}, {"/C2", "/X"}},
      {{"--test-page", "-2"}, {"/X", "/C2"}},
      {{"--count"}, {"/#"}},
  });
}

// The true passed at the end switches the stored custom strings on for the DOS side, which /Z
// requires. Only the selected mode is compared in these rows, since the strings themselves are not
// part of the settings text; the checks after them look at those.
TEST(CliOptions, OwnStringsSelectTheCustomModeAsZDoes) {
  ExpectSameAsDos(
      {
          {{"--init=\\027E"}, {"/Z"}},
          {{"--reset=/027E"}, {"/Z"}},
          {{"--init=x", "--preset=NL"}, {"/Z", "/NL"}},
          {{"--preset=NL", "--init=x"}, {"/NL", "/Z"}},
          {{"-2", "--reset=x"}, {"/C2", "/Z"}},
      },
      true);
  // The strings are kept as typed, not turned into bytes at this point: a backslash and the digits
  // 027 stay four characters. A blank in place of the first digit is accepted too.
  const CommandOptions o = Options({"--init=\\027E\\$1B&l1O", "--reset", "\\ 27E"});
  EXPECT_EQ("\\027E\\$1B&l1O", o.customInit.str());
  EXPECT_EQ("\\ 27E", o.customReset.str());
  // Giving one of the two strings leaves the other empty.
  EXPECT_EQ("", Options({"--init=ab"}).customReset.str());
}

// The byte C4 hex must come through unchanged, with no conversion from the encoding of the command
// line.
TEST(CliOptions, HeaderTextMayHoldBlanksAndAnyByte) {
  EXPECT_EQ("Monthly report \xC4 March",
            Options({"--header", "Monthly report \xC4 March"}).settings.headerText.str());
  // 255 characters is the longest header taken; one of 256 is refused in
  // BadValuesNameTheOptionAndExitWith2.
  EXPECT_EQ(std::string(255, 'x'),
            Options({"-h", std::string(255, 'x')}).settings.headerText.str());
}

// A name of "-" turns --output into standard output and leaves the target empty. Counting is the
// one destination that switches printing off. Repeating one option, or mixing -d and -P, is
// allowed and the last one holds.
TEST(CliOptions, DestinationsAndTheLastOneWins) {
  struct Row {
    std::vector<std::string> args;
    Destination destination;
    std::string target;
    bool printEnabled;
  };
  const std::vector<Row> rows = {
      {{"notes.txt"}, Destination::kDefaultQueue, "", true},
      {{"-d", "office"}, Destination::kNamedQueue, "office", true},
      {{"--destination=office"}, Destination::kNamedQueue, "office", true},
      {{"-Plab"}, Destination::kNamedQueue, "lab", true},
      {{"-o", "out.prn"}, Destination::kFile, "out.prn", true},
      {{"--output=sub/out.prn"}, Destination::kFile, "sub/out.prn", true},
      {{"-o", "-"}, Destination::kStandardOutput, "", true},
      {{"-o-"}, Destination::kStandardOutput, "", true},
      {{"--device=/dev/usb/lp0"}, Destination::kDevice, "/dev/usb/lp0", true},
      {{"--pdf", "notes.pdf"}, Destination::kPdf, "notes.pdf", true},
      {{"--png=page-%d.png"}, Destination::kPng, "page-%d.png", true},
      {{"--count"}, Destination::kCount, "", false},
      {{"-o", "a.prn", "-o", "-"}, Destination::kStandardOutput, "", true},
      {{"-d", "a", "-P", "b"}, Destination::kNamedQueue, "b", true},
  };
  for (const Row& row : rows) {
    const CommandOptions o = Options(row.args);
    // Compared as integers so that a failed check prints plain numbers for the two destinations.
    EXPECT_EQ(static_cast<int>(row.destination), static_cast<int>(o.destination)) << Join(row.args);
    EXPECT_EQ(row.target, o.target) << Join(row.args);
    EXPECT_EQ(row.printEnabled, o.settings.printEnabled) << Join(row.args);
  }
  // The defaults file's destination gives way to the command line's.
  EXPECT_EQ(static_cast<int>(Destination::kCount),
            static_cast<int>(Options({"--count"}, "destination office\n").destination));
  // The defaults name a file and the command line a PDF. Given together on the command line these
  // two would be an error, so the conflict check must not count a destination that comes from the
  // defaults file.
  EXPECT_EQ(static_cast<int>(Destination::kPdf),
            static_cast<int>(Options({"--pdf=a.pdf"}, "output=x.prn\n").destination));
}

// Different kinds of destination on one command line are refused. The message gives long names in
// the order of the arguments, so -P is reported as --destination, and "-o -" still counts as
// --output.
TEST(CliOptions, TwoDestinationsAreAnError) {
  struct Row {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Row> rows = {
      {{"-o", "f", "--pdf", "g"}, "--output and --pdf"},
      {{"-d", "q", "-o", "f"}, "--destination and --output"},
      {{"-P", "q", "-o", "-"}, "--destination and --output"},
      {{"--count", "-o", "f"}, "--count and --output"},
      {{"-o", "x.prn", "--count"}, "--output and --count"},
      {{"--png=p.png", "--device=/dev/lp0"}, "--png and --device"},
  };
  for (const Row& row : rows) {
    const CommandError e = Error(row.args);
    EXPECT_EQ("vellumix: " + row.message + ": the pages go to one destination; give one of them\n",
              e.message)
        << Join(row.args);
    // A command line that cannot be used ends with 2, which sets it apart from the 1 of a run that
    // started and failed.
    EXPECT_EQ(2, e.exitCode);
  }
}

// The options named after lp, lpr, enscript and a2ps.
TEST(CliOptions, OptionsOfThePeers) {
  using cli::PageFormat;
  // The values in force when no option touches them: one copy, no title, no line numbers, no page
  // list and the automatic format.
  const CommandOptions none = Options({"a.txt"});
  EXPECT_EQ(1u, none.copies);
  EXPECT_EQ("", none.title);
  EXPECT_FALSE(none.lineNumbers);
  EXPECT_TRUE(none.pages.empty());
  EXPECT_EQ(static_cast<int>(PageFormat::kAuto), static_cast<int>(none.format));
  // Covers the separate, attached and long spellings. In the last entry --copies 2 is followed by
  // -n3, and the later value wins.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"-n", "3"}, {"-#", "3"}, {"-#3"}, {"--copies=3"}, {"--copies", "2", "-n3"}}) {
    EXPECT_EQ(3u, Options(args).copies) << Join(args);
  }
  EXPECT_EQ("Report", Options({"-t", "Report", "f"}).title);
  // Shows that -t took "Report" as its value: otherwise the word would appear among the files.
  EXPECT_EQ(std::vector<std::string>{"f"}, Options({"-t", "Report", "f"}).files);
  EXPECT_EQ("Q1 figures", Options({"--title=Q1 figures"}).title);
  // pr's -t is -B and --no-header now; the header stays on with -t.
  EXPECT_TRUE(Options({"-t", "x"}).settings.headersEnabled);
  EXPECT_FALSE(Options({"-B"}).settings.headersEnabled);
  EXPECT_FALSE(Options({"--no-header"}).settings.headersEnabled);
  EXPECT_TRUE(Options({"-N"}).lineNumbers);
  EXPECT_TRUE(Options({"--line-numbers"}).lineNumbers);
  // The short and long spellings are compared with each other here; that -r and -R match the DOS
  // presets is tested with the presets.
  EXPECT_EQ(Describe(Options({"-r"})), Describe(Options({"--landscape"})));
  EXPECT_EQ(Describe(Options({"-r", "-R"})), Describe(Options({"--landscape", "--portrait"})));
  // Gives the equalities above their meaning: they would also hold if none of these options did
  // anything.
  EXPECT_NE(Describe(Options({"-R"})), Describe(Options({"--landscape"})));
  EXPECT_EQ(cli::Action::kVersion, Options({"-V"}).action);
  struct FormatRow {
    std::string arg;
    PageFormat format;
  };
  // The first entry names its type, from which the type of the whole braced list is deduced; the
  // others can then be plain braces. The format's name is taken in either case, as "PDF" shows.
  for (const FormatRow& row : {FormatRow{"auto", PageFormat::kAuto},
                               {"stream", PageFormat::kStream},
                               {"PDF", PageFormat::kPdf},
                               {"text", PageFormat::kText}}) {
    // The output is named because --format text is refused without a file or standard output to
    // write to.
    EXPECT_EQ(static_cast<int>(row.format),
              static_cast<int>(Options({"-o", "-", "--format", row.arg}).format))
        << row.arg;
  }
}

// A range holds its first and last page, both included, and a last page of 0 means that it has no
// end. So "10-" is {10, 0}, a single "7" is {7, 7}, and "-2" starts at page 1. The list stays in
// the order given, neither sorted nor merged.
TEST(CliOptions, PageRanges) {
  using cli::PageRange;
  struct Row {
    std::string arg;
    std::vector<PageRange> pages;
  };
  const std::vector<Row> rows = {
      {"3-5,8", {{3, 5}, {8, 8}}},
      {"7", {{7, 7}}},
      {"10-", {{10, 0}}},
      {"-2", {{1, 2}}},
      {"1-1,4-,2", {{1, 1}, {4, 0}, {2, 2}}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.pages, Options({"--pages=" + row.arg}).pages) << row.arg;
    // As a separate word, "-2" must be read as the value of -a and not as the two-column option.
    EXPECT_EQ(row.pages, Options({"-a", row.arg}).pages) << row.arg;
  }
  // Tried on pages 1 to 12: the first range selects 3, 4 and 5, the second 8 alone, and the open
  // one 10 and every page after it.
  const std::vector<PageRange> some = {{3, 5}, {8, 8}, {10, 0}};
  std::string selected;
  for (std::uint32_t page = 1; page <= 12; ++page) {
    if (cli::PageSelected(some, page)) selected += std::to_string(page) + " ";
  }
  EXPECT_EQ("3 4 5 8 10 11 12 ", selected);
  // An empty list is no restriction, so any page is selected.
  EXPECT_TRUE(cli::PageSelected({}, 1000));
}

// With no file named the list becomes "-", standard input, except for the test page, which leaves
// it empty. The value of an option, such as the 66 after -l, is not a file, and what follows "--"
// is a file even if it looks like an option.
TEST(CliOptions, FilesInOrderAmongTheOptions) {
  struct Row {
    std::vector<std::string> args;
    std::vector<std::string> files;
  };
  const std::vector<Row> rows = {
      {{}, {"-"}},
      {{"-q"}, {"-"}},
      {{"a.txt"}, {"a.txt"}},
      {{"a.txt", "-", "sub/b.txt"}, {"a.txt", "-", "sub/b.txt"}},
      {{"a.txt", "-l", "66", "b.txt", "-q"}, {"a.txt", "b.txt"}},
      {{"/tmp/notes.txt", "*.txt"}, {"/tmp/notes.txt", "*.txt"}},  // names as they are
      {{"--", "-d", "--count"}, {"-d", "--count"}},
      {{"--test-page"}, {}},
  };
  for (const Row& row : rows) EXPECT_EQ(row.files, Options(row.args).files) << Join(row.args);
  // An option after a file name still counts.
  EXPECT_TRUE(Options({"a", "-q"}).quiet);
  EXPECT_TRUE(Options({"--quiet"}).quiet);
  EXPECT_FALSE(Options({"a"}).quiet);
}

// Names with a value of their own are recognized in any case and with or without the hyphen in
// UTF-8; other known ones are kept by name exactly as typed. The last --encoding decides, so auto
// after latin9 returns to choosing by file.
TEST(CliOptions, Encodings) {
  struct Row {
    std::string arg;
    TextEncoding encoding;
    std::string name = "";  // with kNamed
  };
  const std::vector<Row> rows = {
      {"", TextEncoding::kByFile},
      {"--encoding=auto", TextEncoding::kByFile},
      {"--encoding=utf-8", TextEncoding::kUtf8},
      {"--encoding=UTF8", TextEncoding::kUtf8},
      {"--encoding=cp437", TextEncoding::kCp437},
      {"--encoding=utf-8 --encoding=cp437", TextEncoding::kCp437},
      {"--encoding=latin1", TextEncoding::kNamed, "latin1"},
      {"--encoding=CP1252", TextEncoding::kNamed, "CP1252"},
      {"--encoding=KOI8-U", TextEncoding::kNamed, "KOI8-U"},  // one iconv knows, not listed
      {"--encoding=latin9 --encoding=auto", TextEncoding::kByFile},
  };
  for (const Row& row : rows) {
    std::vector<std::string> args;
    // Splits the row's text at blanks into arguments: the row with two encodings gives two, and
    // the empty one gives none.
    std::istringstream words(row.arg);
    for (std::string w; words >> w;) args.push_back(w);
    const PrintSettings s = Options(args).settings;
    EXPECT_EQ(static_cast<int>(row.encoding), static_cast<int>(s.textEncoding)) << row.arg;
    // The name has a meaning only together with kNamed, so for the other encodings whatever it
    // holds is not looked at.
    if (row.encoding == TextEncoding::kNamed) {
      EXPECT_EQ(row.name, s.encodingName.str()) << row.arg;
    }
  }
}

// -l N is N lines of text whatever the length in force, the header lines on
// top, on any page that can hold them; the last preset or -l decides.
TEST(CliOptions, LinesAreTextLinesThatFitThePage) {
  // A row either gives the page length that must result or, with a length of 0, the first line of
  // the refusal.
  struct Row {
    std::vector<std::string> args;
    int pageLength;  // 0: refused with the message
    std::string message;
  };
  // With headers on, two lines are added: 50 lines of text need a length of 52, and 78 reach the
  // 80 that fit a portrait page, so 79 is refused. Without headers 80 fits. "-l 40 --no-header"
  // gives 40 and not 42, so the header lines are settled after the later options are known. A
  // preset following -l replaces the length, as the 45 of landscape shows.
  const std::vector<Row> rows = {
      {{"-l", "50"}, 52, ""},
      {{"--lines=57"}, 59, ""},
      {{"--lines=58"}, 60, ""},
      {{"--lines=66"}, 68, ""},
      {{"--wid=70", "--lines=66"}, 68, ""},  // a long option may be shortened while it stays unique
      {{"-l", "78"}, 80, ""},                // 10 cpi portrait at 8 lines an inch
      {{"-l", "40", "--no-header"}, 40, ""},
      {{"--no-header", "-l", "80"}, 80, ""},
      {{"-l", "66", "-r"}, 45, ""},  // the preset after it sets its own page
      {{"--preset=compressed", "-l", "104"}, 106, ""},
      {{"--preset=plain", "-l", "200"}, 202, ""},  // the printer keeps its own page
      {{"-l", "79"}, 0, "vellumix: --lines: 79 lines of text do not fit the page; at most 78"},
      {{"-r", "-l", "66"},
       0,
       "vellumix: --lines: 66 lines of text do not fit the page; at most 58"},
      {{"--preset=compressed-landscape", "-l", "79"},
       0,
       "vellumix: --lines: 79 lines of text do not fit the page; at most 78"},
  };
  for (const Row& row : rows) {
    std::string shown;
    for (const std::string& a : row.args) shown += " " + a;
    SCOPED_TRACE("vellumix" + shown);
    const auto parsed = cli::ParseCommandLine(row.args);
    if (row.pageLength == 0) {
      // An assertion, because reading the error out of a successful result would throw. It ends
      // the test at this row.
      ASSERT_TRUE(std::holds_alternative<CommandError>(parsed));
      EXPECT_EQ(2, std::get<CommandError>(parsed).exitCode);
      EXPECT_EQ(row.message, FirstLine(std::get<CommandError>(parsed).message));
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<CommandOptions>(parsed));
    const PrintSettings& s = std::get<CommandOptions>(parsed).settings;
    EXPECT_EQ(row.pageLength, s.pageLength);
  }
}

// These are well-formed options with values that do not make sense, alone or together. The message
// always begins with one line naming the cause, and no hint about --help follows it.
TEST(CliOptions, BadValuesNameTheOptionAndExitWith2) {
  struct Row {
    std::vector<std::string> args;
    std::string message;  // the first line
  };
  // One character more than the 80 a custom string may have.
  const std::string initLong = "--init=" + std::string(81, 'x');
  // Several rows sit just outside a limit: 0 and 256 for the width, 11 for the tab size, 91 lines
  // for the dot-matrix layout. The 14-digit number must be reported as out of range with its
  // digits intact, not wrapped to a small value. A margin has to be smaller than the line width,
  // so 10 with a width of 10 fails, and so does 85 with the starting width of 85.
  const std::vector<Row> rows = {
      {{"--lines=300"}, "vellumix: --lines: 300 is out of range 1..255"},
      {{"-l", "0"}, "vellumix: --lines: 0 is out of range 1..255"},
      {{"-l", "99999999999999"}, "vellumix: --lines: 99999999999999 is out of range 1..255"},
      {{"-l", "abc"}, "vellumix: --lines: 'abc' is not a number"},
      {{"-l", "-5"}, "vellumix: --lines: '-5' is not a number"},
      {{"--lines="}, "vellumix: --lines: '' is not a number"},
      {{"--layout=2", "--lines=66"}, "vellumix: --lines: the page length of --layout 2 is fixed"},
      {{"--layout=I2", "--lines=91"},
       "vellumix: --lines: 91 is out of range 4..90 with --layout dot-matrix-2"},
      {{"--layout=I2", "-r", "--lines=3"},
       "vellumix: --lines: 3 is out of range 4..90 with --layout dot-matrix-2"},
      {{"-w", "0"}, "vellumix: --width: 0 is out of range 1..255"},
      {{"-w", "256"}, "vellumix: --width: 256 is out of range 1..255"},
      {{"-3", "-w", "50"}, "vellumix: --width: the column width of --layout 3 is fixed"},
      {{"--layout=CN", "-w", "50"},
       "vellumix: --width: the column width of --layout portrait-2 is fixed"},
      {{"--layout=I2", "-w", "13"},
       "vellumix: --width: 13 is out of range 14..245 with --layout dot-matrix-2"},
      {{"--layout=I2", "-w", "246"},
       "vellumix: --width: 246 is out of range 14..245 with --layout dot-matrix-2"},
      {{"--margin=256"}, "vellumix: --margin: 256 is out of range 0..255"},
      {{"-2", "--margin=1"}, "vellumix: --margin: a column layout has no margin"},
      {{"--margin=85"},
       "vellumix: a margin of 85 leaves no room in a line of width 85 (--margin, --width)"},
      {{"--margin=10", "-w", "10"},
       "vellumix: a margin of 10 leaves no room in a line of width 10 (--margin, --width)"},
      {{"-T", "0"}, "vellumix: --tab-size: 0 is out of range 1..10"},
      {{"-T", "11"}, "vellumix: --tab-size: 11 is out of range 1..10"},
      {{"--preset=huge"},
       "vellumix: --preset: unknown preset 'huge' (portrait, landscape, compressed, "
       "compressed-landscape, dot-matrix, plain, mainframe or dot-matrix-mainframe; or NP, NL, CP, "
       "CL, IC, IN, FB or FI)"},
      {{"--layout=5"},
       "vellumix: --layout: unknown layout '5' (2, 3, 4, portrait-2 or dot-matrix-2; or C2, C3, "
       "C4, CN or I2)"},
      {{"--carriage-control=x"},
       "vellumix: --carriage-control: unknown kind 'x' (all, pages or single; or A, P or S)"},
      {{"--encoding=latin-klingon"},
       "vellumix: --encoding: unknown encoding 'latin-klingon' (--encoding help lists them)"},
      {{"-2", "-B"}, "vellumix: --no-header: a column layout keeps its headers"},
      {{"-n", "0"}, "vellumix: --copies: 0 is out of range 1..9999"},
      {{"-#", "10000"}, "vellumix: --copies: 10000 is out of range 1..9999"},
      {{"--copies=two"}, "vellumix: --copies: 'two' is not a number"},
      {{"--pages=5-3"}, "vellumix: --pages: '5-3' is not a list of pages (such as 3-5,8 or 10-)"},
      {{"-a", "0"}, "vellumix: --pages: '0' is not a list of pages (such as 3-5,8 or 10-)"},
      {{"-a", "3,"}, "vellumix: --pages: '3,' is not a list of pages (such as 3-5,8 or 10-)"},
      {{"-a", "-"}, "vellumix: --pages: '-' is not a list of pages (such as 3-5,8 or 10-)"},
      {{"-a", "odd"}, "vellumix: --pages: 'odd' is not a list of pages (such as 3-5,8 or 10-)"},
      {{"--pages="}, "vellumix: --pages: '' is not a list of pages (such as 3-5,8 or 10-)"},
      {{"--format=ps"}, "vellumix: --format: unknown format 'ps' (auto, stream, pdf or text)"},
      {{"-N", "--preset=mainframe"},
       "vellumix: --line-numbers: the first column of a line is its carriage control "
       "(--carriage-control)"},
      {{"-n", "2", "--device=/dev/usb/lp0"},
       "vellumix: --copies: a printer device gets one copy; print the file again, or through a "
       "queue"},
      {{"--format=text", "a.txt"},
       "vellumix: --format text writes into a file: give -o FILE, or -o - for standard output"},
      {{"--format=text", "--pdf=a.pdf"},
       "vellumix: --format text writes into a file: give -o FILE, or -o - for standard output"},
      {{"--init=\\27"},
       "vellumix: --init: '\\27' is cut short: a byte is written as \\ or / and three digits, "
       "such as \\027"},
      {{"--reset=X/01"},
       "vellumix: --reset: '/01' is cut short: a byte is written as \\ or / and three digits, "
       "such as \\027"},
      {{"--init=\\ab1"},
       "vellumix: --init: '\\ab1' is not a byte: a byte is written as \\ or / and three digits, "
       "such as \\027"},
      {{"--init=a/b/c"},
       "vellumix: --init: '/b/c' is not a byte: a byte is written as \\ or / and three digits, "
       "such as \\027"},
      {{initLong}, "vellumix: --init: the string is longer than 80 characters"},
      {{"-h", std::string(256, 'x')}, "vellumix: --header: the text is longer than 255 characters"},
      {{"-o", ""}, "vellumix: --output: the name is empty"},
      {{"-d", ""}, "vellumix: --destination: the name is empty"},
      {{"--pdf="}, "vellumix: --pdf: the name is empty"},
      {{"--test-page", "a.txt"}, "vellumix: --test-page prints the test page, not 'a.txt'"},
  };
  for (const Row& row : rows) {
    const CommandError e = Error(row.args);
    // Compared whole, so nothing may come after the first line.
    EXPECT_EQ(row.message + "\n", e.message) << Join(row.args);
    EXPECT_EQ(2, e.exitCode) << Join(row.args);
  }
}

// Here the option itself is wrong, not its value, and the wording is that of getopt_long. A
// shortened name is reported in full, so --wid becomes '--width', and one that fits several
// options lists them all. Short options are quoted by their letter without the dash.
TEST(CliOptions, GrammarErrorsAsGetoptLongProgramsGiveThem) {
  struct Row {
    std::vector<std::string> args;
    std::string message;  // followed by the --help hint
  };
  const std::vector<Row> rows = {
      {{"--colour"}, "vellumix: unrecognized option '--colour'"},
      {{"--colour=red", "a.txt"}, "vellumix: unrecognized option '--colour=red'"},
      {{"-x"}, "vellumix: invalid option -- 'x'"},
      {{"-qx"}, "vellumix: invalid option -- 'x'"},
      {{"--lines"}, "vellumix: option '--lines' requires an argument"},
      {{"--wid"}, "vellumix: option '--width' requires an argument"},
      {{"-t"}, "vellumix: option requires an argument -- 't'"},
      {{"a.txt", "-l"}, "vellumix: option requires an argument -- 'l'"},
      {{"--quiet=yes"}, "vellumix: option '--quiet' doesn't allow an argument"},
      {{"--count=3"}, "vellumix: option '--count' doesn't allow an argument"},
      {{"--no"},
       "vellumix: option '--no' is ambiguous; possibilities: '--no-header' '--no-page-numbers' "
       "'--no-borders'"},
  };
  for (const Row& row : rows) {
    const CommandError e = Error(row.args);
    // Unlike a bad value, a grammar error is followed by the pointer to --help.
    EXPECT_EQ(row.message + "\nTry 'vellumix --help' for more information.\n", e.message)
        << Join(row.args);
    EXPECT_EQ(2, e.exitCode);
  }
}

TEST(CliOptions, EachCallStartsAfresh) {
  // An error in the middle of a group of short options leaves getopt_long
  // inside it; the next call must not go on from there.
  Error({"-xq", "a.txt"});
  // 50 lines and the two header lines make the 52 expected below, which shows that this call was
  // parsed from its own first argument.
  const CommandOptions o = Options({"-l", "50", "b.txt"});
  EXPECT_EQ(52, o.settings.pageLength);
  // The q left over from the group "-xq" of the failed call must not be read by this one.
  EXPECT_FALSE(o.quiet);
  EXPECT_EQ(std::vector<std::string>{"b.txt"}, o.files);
  // Parsed for its effect on the next call: a two-column layout must leave nothing behind in the
  // settings of a call without options.
  Options({"-2"});
  EXPECT_FALSE(Options({}).settings.multiColumn);
}

// Arguments are handled from left to right and the first decisive one settles the result: --help
// before a bad --lines gives the help, while after it the error stands.
TEST(CliOptions, HelpAndVersion) {
  EXPECT_EQ(cli::Action::kHelp, Options({"--help"}).action);
  EXPECT_EQ(cli::Action::kHelp, Options({"a.txt", "--help", "--lines=300"}).action);
  EXPECT_EQ(cli::Action::kVersion, Options({"--version"}).action);
  EXPECT_EQ(cli::Action::kPrint, Options({"a.txt"}).action);
  EXPECT_EQ("vellumix: --lines: 300 is out of range 1..255",
            FirstLine(Error({"--lines=300", "--help"}).message));
  // Help still works when the defaults file has a bad line.
  EXPECT_EQ(cli::Action::kHelp, Options({"--help"}, "lines=300\n").action);
  // A reverse search from position 0 can match at the start alone, so this asks for the prefix and
  // leaves the version number free to change.
  EXPECT_EQ(0u, cli::VersionText().rfind("vellumix ", 0));
}

// The help must fit a terminal of 24 lines by 80 columns. A new option needs an entry in the list
// below as well as room within that limit.
TEST(CliOptions, HelpListsEveryOptionInOneScreen) {
  const std::string help(cli::HelpText());
  std::istringstream lines(help);
  int count = 0;
  // Counts empty lines too, as they take up the screen just the same. A newline at the end of the
  // text does not count as another line.
  for (std::string line; std::getline(lines, line); ++count) {
    EXPECT_LE(line.size(), 80u) << line;
  }
  EXPECT_LE(count, 24);
  for (const char* name : {"-d, -P",
                           "-o FILE",
                           "--device",
                           "--pdf",
                           "--png",
                           "--count",
                           "--preset",
                           "(-R, --portrait)",
                           "(-r, --landscape)",
                           "--layout",
                           "(-2)",
                           "(-3)",
                           "(-4)",
                           "-l, --lines",
                           "-w, --width",
                           "--margin",
                           "-T, --tab-size",
                           "--split",
                           "-c, --truncate",
                           "--wrap",
                           "-h, --header",
                           "-B, --no-header",
                           "-t, --title",
                           "-n, -#, --copies",
                           "-N, --line-numbers",
                           "-a, --pages",
                           "--format auto|stream|pdf|text",
                           "-V, --version",
                           "--no-page-numbers",
                           "--no-borders",
                           "--carriage-control",
                           "--keep-controls",
                           "--duplex",
                           "--test-page",
                           "--init",
                           "--reset",
                           "--encoding",
                           "-q, --quiet",
                           "--help",
                           "--version"}) {
    EXPECT_NE(std::string::npos, help.find(name)) << name;
  }
  // The values that --preset and --layout accept, first the names and then the DOS codes, have to
  // be found in the help as well.
  for (const char* name : {"portrait",   "landscape",    "compressed", "compressed-landscape",
                           "dot-matrix", "plain",        "mainframe",  "dot-matrix-mainframe",
                           "portrait-2", "dot-matrix-2", "NP",         "NL",
                           "CP",         "CL",           "IC",         "IN",
                           "FB",         "FI",           "C2",         "C3",
                           "C4",         "CN",           "I2"}) {
    EXPECT_NE(std::string::npos, help.find(name)) << name;
  }
}

TEST(CliDefaults, LongOptionsOneALineBeforeTheCommandLine) {
  // Shows the forms a line may take: name and value parted by a blank or an equals sign, with or
  // without the leading dashes, and blanks or a CR around them. The blank inside "Monthly report"
  // belongs to the value; those after it do not.
  const std::string defaults =
      "# vellumix defaults\n"
      "\n"
      "preset landscape\n"
      "--lines=40\n"
      "  header = Monthly report  \r\n"
      "quiet\n"
      "destination=office\n";
  CommandOptions o = Options({}, defaults);
  // The same options given on the command line are the measure, so the file must lead to the
  // settings the arguments would.
  CommandOptions expected = Options({"-r", "--lines=40", "--header=Monthly report"});
  EXPECT_EQ(Describe(expected), Describe(o));
  EXPECT_TRUE(o.quiet);
  EXPECT_EQ(Destination::kNamedQueue, o.destination);
  EXPECT_EQ("office", o.target);
  // The command line comes after: a second /L of the same length, another destination.
  o = Options({"--lines=50", "-o", "x.prn", "a.txt"}, defaults);
  expected = Options({"-r", "--lines=40", "--header=Monthly report", "--lines=50"});
  EXPECT_EQ(Describe(expected), Describe(o));
  EXPECT_EQ(Destination::kFile, o.destination);
  EXPECT_EQ(std::vector<std::string>{"a.txt"}, o.files);
  // A preset on the command line sets its whole group over the defaults.
  EXPECT_EQ(DosSettings({"/NP"}), Describe(Options({"-R", "--header="}, "lines=50\nwidth=100\n")));
}

// The place is given as file name and line number instead of an option's position in the
// arguments. Grammar errors also lack the --help hint here.
TEST(CliDefaults, BadLineNamesTheFileAndLine) {
  struct Row {
    std::string text;
    std::string message;
  };
  const std::string file = "/home/ann/.config/vellumix/options";
  const std::vector<Row> rows = {
      {"lines=66\n\n# comment\nlines=300\n", file + ":4: --lines: 300 is out of range 1..255"},
      {"quiet\nlines=300", file + ":2: --lines: 300 is out of range 1..255"},  // no last newline
      {"-l 66\n", file + ":1: '-l 66' is not a long option"},
      {"--\n", file + ":1: '' is not a long option"},
      {"colour=red\n", file + ":1: unrecognized option '--colour=red'"},
      {"notes.txt\n", file + ":1: unrecognized option '--notes.txt'"},
      {"quiet=yes\n", file + ":1: option '--quiet' doesn't allow an argument"},
      {"quiet\nlines\n", file + ":2: option '--lines' requires an argument"},
      {"help\n", file + ":1: --help has no place in the defaults file"},
      {"layout 2\nmargin 3\n", file + ":2: --margin: a column layout has no margin"},
  };
  for (const Row& row : rows) {
    // Calls the parser directly, since the Parse helper gives its defaults the fixed name
    // "options" and this test needs the path in the message.
    auto result = cli::ParseCommandLine({"a.txt"}, cli::DefaultsFile{file, row.text});
    ASSERT_TRUE(std::holds_alternative<CommandError>(result)) << row.text;
    const CommandError& e = std::get<CommandError>(result);
    EXPECT_EQ("vellumix: " + row.message + "\n", e.message) << row.text;
    EXPECT_EQ(2, e.exitCode);
  }
}

// A null stands for a variable that is not set, and an empty one counts the same. XDG_CONFIG_HOME
// is used only if it is an absolute path; otherwise the file lies in .config below the home
// directory. With neither there is no path, and the result is empty.
TEST(CliDefaults, WhereTheFileIs) {
  struct Row {
    const char* xdg;
    const char* home;
    std::string path;
  };
  const std::vector<Row> rows = {
      {"/srv/cfg", "/home/ann", "/srv/cfg/vellumix/options"},
      {"", "/home/ann", "/home/ann/.config/vellumix/options"},
      {nullptr, "/home/ann", "/home/ann/.config/vellumix/options"},
      {"relative/cfg", "/home/ann", "/home/ann/.config/vellumix/options"},
      {"/srv/cfg", nullptr, "/srv/cfg/vellumix/options"},
      {nullptr, nullptr, ""},
      {nullptr, "", ""},
  };
  for (const Row& row : rows) {
    // The failure text replaces null pointers by "(unset)", as a null must not be written to a
    // stream as a string.
    EXPECT_EQ(row.path, cli::DefaultsFilePath(row.xdg, row.home))
        << (row.xdg ? row.xdg : "(unset)") << " " << (row.home ? row.home : "(unset)");
  }
}

TEST(CliDefaults, ReadingTheFile) {
  // The process number in the name keeps test programs running at the same time out of each
  // other's directory.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("vellumix-cli-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "options").string();
  { std::ofstream(path, std::ios::binary) << "lines=66\nquiet\n"; }
  // The text comes back unparsed; bad lines in it are found when the command line is parsed.
  auto read = cli::ReadDefaultsFile(path);
  ASSERT_TRUE(std::holds_alternative<cli::DefaultsFile>(read));
  EXPECT_EQ("lines=66\nquiet\n", std::get<cli::DefaultsFile>(read).text);
  // The path is kept as the name, which is what error messages about a line of the file start
  // with.
  EXPECT_EQ(path, std::get<cli::DefaultsFile>(read).name);

  // No file is no defaults; a directory in its place is an error.
  read = cli::ReadDefaultsFile((dir / "missing").string());
  ASSERT_TRUE(std::holds_alternative<cli::DefaultsFile>(read));
  EXPECT_EQ("", std::get<cli::DefaultsFile>(read).text);
  // An empty path is what DefaultsFilePath gives when there is no place to look, so it must count
  // as having no defaults and not as an error.
  read = cli::ReadDefaultsFile("");
  ASSERT_TRUE(std::holds_alternative<cli::DefaultsFile>(read));
  read = cli::ReadDefaultsFile(dir.string());
  ASSERT_TRUE(std::holds_alternative<CommandError>(read));
  EXPECT_EQ("vellumix: " + dir.string() + ": not a regular file\n",
            std::get<CommandError>(read).message);
  std::filesystem::remove_all(dir);
}

}  // namespace
