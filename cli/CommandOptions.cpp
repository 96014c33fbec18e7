// Reading the vellumix command line and its defaults file into one
// CommandOptions value: getopt_long finds the options, and each is applied
// to the settings the way its DOS option applies it (presets and layouts set
// their whole group, /L and /W follow the layout in force), with every value
// checked first, so that a bad one stops the call instead of being ignored.
#include "cli/CommandOptions.h"

#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "cli/CommandMessages.h"
#include "settings/OptionRules.h"
#include "settings/Presets.h"
#include "text/Encoding.h"

#ifndef VELLUMIX_VERSION
#define VELLUMIX_VERSION "unknown"
#endif

namespace cli {
namespace {

// A value as a message shows it: in quotes, or quoted as the shell would
// where it holds a control character or bytes of no encoding, so that a
// file name taken for an option cannot drive the terminal.
std::string Quoted(std::string_view text) {
  const std::string quoted = QuotedName(text);
  return quoted == text ? "'" + quoted + "'" : quoted;
}

constexpr char kProgram[] = "vellumix";
// The defaults file holds a few options; anything larger is not one.
constexpr std::size_t kDefaultsFileLimit = 64 * 1024;

// What getopt_long returns for each option: its short letter where it has
// one, else a number beyond every character.
enum OptionId : int {
  kDestinationId = 'd',
  kPrinterId = 'P',  // -P DEST, as lpr spells -d
  kOutputId = 'o',
  kQuietId = 'q',
  kVerboseId = 'v',
  kLinesId = 'l',
  kWidthId = 'w',
  kTabSizeId = 'T',
  kHeaderId = 'h',
  kTitleId = 't',     // -t TITLE, as lp and enscript have it
  kNoHeaderId = 'B',  // -B as enscript has it
  kCopiesId = 'n',    // -n N as lp and enscript, -# N as lpr
  kCopiesHashId = '#',
  kLineNumbersId = 'N',
  kPagesId = 'a',  // -a PAGES as enscript has it
  kVersionId = 'V',
  kLandscapeId = 'r',  // -r and -R as enscript has them
  kPortraitId = 'R',
  kTwoUpId = '2',  // -2 -3 -4: pages per sheet, as enscript and a2ps have them
  kThreeUpId = '3',
  kFourUpId = '4',
  kTruncateId = 'c',
  kDeviceId = 256,
  kPdfId,
  kPngId,
  kCountId,
  kPresetId,
  kLayoutId,
  kMarginId,
  kSplitId,
  kWrapId,
  kNoPageNumbersId,
  kNoBordersId,
  kCarriageControlId,
  kKeepControlsId,
  kDuplexId,
  kTestPageId,
  kInitId,
  kResetId,
  kEncodingId,
  kFormatId,
  kHelpId,
  kPaperId,
  kWaitId,
};

constexpr char kShortOptions[] = ":d:P:o:qvl:w:T:h:t:Bn:#:Na:VrR234c";

// The long options (getopt_long's table, ended by a row of zeros).
const option kLongOptions[] = {
    {"destination", required_argument, nullptr, kDestinationId},
    {"output", required_argument, nullptr, kOutputId},
    {"device", required_argument, nullptr, kDeviceId},
    {"pdf", required_argument, nullptr, kPdfId},
    {"png", required_argument, nullptr, kPngId},
    {"count", no_argument, nullptr, kCountId},
    {"preset", required_argument, nullptr, kPresetId},
    {"layout", required_argument, nullptr, kLayoutId},
    {"lines", required_argument, nullptr, kLinesId},
    {"width", required_argument, nullptr, kWidthId},
    {"margin", required_argument, nullptr, kMarginId},
    {"tab-size", required_argument, nullptr, kTabSizeId},
    {"split", no_argument, nullptr, kSplitId},
    {"truncate", no_argument, nullptr, kTruncateId},
    {"wrap", no_argument, nullptr, kWrapId},
    {"header", required_argument, nullptr, kHeaderId},
    {"no-header", no_argument, nullptr, kNoHeaderId},
    {"title", required_argument, nullptr, kTitleId},
    {"copies", required_argument, nullptr, kCopiesId},
    {"line-numbers", no_argument, nullptr, kLineNumbersId},
    {"pages", required_argument, nullptr, kPagesId},
    {"landscape", no_argument, nullptr, kLandscapeId},
    {"portrait", no_argument, nullptr, kPortraitId},
    {"format", required_argument, nullptr, kFormatId},
    {"no-page-numbers", no_argument, nullptr, kNoPageNumbersId},
    {"no-borders", no_argument, nullptr, kNoBordersId},
    {"carriage-control", required_argument, nullptr, kCarriageControlId},
    {"keep-controls", no_argument, nullptr, kKeepControlsId},
    {"duplex", no_argument, nullptr, kDuplexId},
    {"test-page", no_argument, nullptr, kTestPageId},
    {"init", required_argument, nullptr, kInitId},
    {"reset", required_argument, nullptr, kResetId},
    {"encoding", required_argument, nullptr, kEncodingId},
    {"quiet", no_argument, nullptr, kQuietId},
    {"verbose", no_argument, nullptr, kVerboseId},
    {"paper", required_argument, nullptr, kPaperId},
    {"wait", no_argument, nullptr, kWaitId},
    {"help", no_argument, nullptr, kHelpId},
    {"version", no_argument, nullptr, kVersionId},
    {nullptr, 0, nullptr, 0},
};

constexpr char kHelp[] =
    "Usage: vellumix [OPTION]... [FILE]...\n"
    "Print text FILEs in pages with a header line. No FILE, or -, is standard input.\n"
    "Where (default: the print system's default destination; one of these):\n"
    "  -d, -P DEST  print system destination   -o FILE     into FILE (- stdout)\n"
    "  --device PATH  printer device           --count     lines and pages, on stdout\n"
    "  --pdf FILE   pages drawn as PDF (- stdout)  --png PAT  one PNG per page (%d)\n"
    "  --format auto|stream|pdf|text   what is sent; text: UTF-8 pages, as pr writes\n"
    "  -n, -#, --copies N  copies, collated     -t, --title TITLE  the job's title\n"
    "Layout (in the order given; a preset or a layout sets margin, width, lines):\n"
    "  --preset NAME  portrait NP (-R, --portrait), landscape NL (-r, --landscape),\n"
    "    compressed CP, compressed-landscape CL, dot-matrix IC, plain IN,\n"
    "    mainframe FB, dot-matrix-mainframe FI\n"
    "  --layout NAME  2 C2 (-2), 3 C3 (-3), 4 C4 (-4), portrait-2 CN, dot-matrix-2 I2\n"
    "  -l, --lines N  text lines a page   -w, --width N  width   --margin N  margin\n"
    "  -T, --tab-size N  tab stops, 1..10   -a, --pages 3-5,8  these pages only\n"
    "  --split, -c, --truncate, --wrap    long lines split, cut or word-wrapped\n"
    "  -h, --header TEXT  header text   -B, --no-header   -N, --line-numbers\n"
    "  --no-page-numbers  --no-borders  --duplex  --keep-controls  --test-page\n"
    "  --carriage-control all|pages|single   the first column is ASA carriage control\n"
    "  --init STR, --reset STR  own printer setup and reset (\\027 is ESC)  --help\n"
    "  --encoding auto|utf-8|cp437|latin1|...  how files are read (help: the list)\n"
    "  -q, --quiet  -v, --verbose  --wait  --paper a4|letter  -V, --version\n"
    "Defaults: long options, one a line, in $XDG_CONFIG_HOME/vellumix/options\n"
    "(else ~/.config/vellumix/options). Exit: 0 done, 1 trouble, 2 bad options.\n";

// The printer presets by name, each the preset of its DOS option.
struct Preset {
  const char* name;
  const char* code;
  const PrinterPreset& settings;
  bool carriageControl;  // the listing presets also read carriage control, without headers
};

constexpr Preset kPresets[] = {
    {"portrait", "NP", kPresetNP, false},   {"landscape", "NL", kPresetNL, false},
    {"compressed", "CP", kPresetCP, false}, {"compressed-landscape", "CL", kPresetCL, false},
    {"dot-matrix", "IC", kPresetIC, false}, {"plain", "IN", kPresetIN, false},
    {"mainframe", "FB", kPresetFB, true},   {"dot-matrix-mainframe", "FI", kPresetFI, true},
};

// The column layouts by name: the number of /CN (1), /C2, /C3, /C4, /I2 (5).
struct Layout {
  const char* name;
  const char* code;
  std::uint8_t number;
};

constexpr Layout kLayouts[] = {
    {"2", "C2", 2},
    {"3", "C3", 3},
    {"4", "C4", 4},
    {"portrait-2", "CN", 1},
    {"dot-matrix-2", "I2", 5},
};

struct CarriageControlKind {
  const char* name;
  const char* code;
  std::uint8_t kind;
};

constexpr CarriageControlKind kCarriageControlKinds[] = {
    {"all", "A", 0},     // page ejects and blank lines
    {"pages", "P", 1},   // page ejects only
    {"single", "S", 2},  // every line single spaced
};

bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) {
      return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string LongName(int id) {
  for (const option* o = kLongOptions; o->name != nullptr; ++o) {
    if (o->val == id) return std::string("--") + o->name;
  }
  if (id == kPrinterId) return "--destination";
  if (id == kCopiesHashId) return "--copies";
  return std::string("-") + static_cast<char>(id);
}

const Layout* LayoutInForce(const CommandOptions& o) {
  for (const Layout& l : kLayouts) {
    if (l.number == o.settings.columnLayout) return &l;
  }
  return nullptr;
}

// A whole decimal number; `value` saturates, so a long one is out of range.
bool ReadNumber(std::string_view text, int& value) {
  if (text.empty()) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value > 100000 ? value : value * 10 + (c - '0');
  }
  return true;
}

// The option's number within [low, high], or the message that says why not.
std::optional<std::string> NumberIn(int id, std::string_view text, ValueRange range, int& value,
                                    std::string_view where = "") {
  if (!ReadNumber(text, value)) {
    return LongName(id) + ": " + Quoted(text) + " is not a number";
  }
  if (!range.Holds(value)) {
    return LongName(id) + ": " + std::string(text) + " is out of range " +
           std::to_string(range.low) + ".." + std::to_string(range.high) + std::string(where);
  }
  return std::nullopt;
}

// Any byte's value.
constexpr ValueRange kByteValues{0, 255};
constexpr ValueRange kPositiveByteValues{1, 255};
constexpr char kInDotMatrixLayout[] = " with --layout dot-matrix-2";

void ApplyPreset(CommandOptions& o, const Preset& p) {
  PrintSettings& s = o.settings;
  ::ApplyPreset(s, p.settings);
  if (p.carriageControl) {
    s.carriageControl = true;
    s.headersEnabled = false;
  }
}

void ApplyLayout(CommandOptions& o, const Layout& l) {
  ApplyColumnLayout(o.settings, l.number);
}

template <typename Row, std::size_t N>
const Row* FindByName(const Row (&rows)[N], std::string_view text) {
  for (const Row& row : rows) {
    if (SameNoCase(text, row.name) || SameNoCase(text, row.code)) return &row;
  }
  return nullptr;
}

template <typename Row, std::size_t N>
std::string UnknownName(int id, std::string_view what, std::string_view text,
                        const Row (&rows)[N]) {
  std::string names;
  std::string codes;
  for (std::size_t i = 0; i < N; ++i) {
    const char* sep = i == 0 ? "" : (i + 1 == N ? " or " : ", ");
    names += sep + std::string(rows[i].name);
    codes += sep + std::string(rows[i].code);
  }
  return LongName(id) + ": unknown " + std::string(what) + " " + Quoted(text) + " (" + names +
         "; or " + codes + ")";
}

// The page length, as /L sets it.
std::optional<std::string> ApplyLines(CommandOptions& o, const char* text) {
  PrintSettings& s = o.settings;
  if (InLaserLayout(s)) {
    return LongName(kLinesId) + ": the page length of --layout " + LayoutInForce(o)->name +
           " is fixed";
  }
  // The dot-matrix layout's lines per column, also after a later
  // single-column preset, as /L does.
  const bool dotMatrix = InDotMatrixLayout(s);
  int value = 0;
  if (auto e = NumberIn(kLinesId, text, dotMatrix ? kDotMatrixLines : kPositiveByteValues, value,
                        dotMatrix ? kInDotMatrixLayout : "")) {
    return e;
  }
  SetPageLines(s, value);  // within the range, it applies
  if (s.linuxText && !dotMatrix)
    s.textLines = static_cast<std::uint8_t>(value);  // fitted by Finish
  return std::nullopt;
}

// The line width, as /W sets it.
std::optional<std::string> ApplyWidth(CommandOptions& o, const char* text) {
  PrintSettings& s = o.settings;
  if (InLaserLayout(s)) {
    return LongName(kWidthId) + ": the column width of --layout " + LayoutInForce(o)->name +
           " is fixed";
  }
  const bool dotMatrix = InDotMatrixLayout(s);
  int value = 0;
  if (auto e = NumberIn(kWidthId, text, dotMatrix ? kDotMatrixLineWidths : kPositiveByteValues,
                        value, dotMatrix ? kInDotMatrixLayout : "")) {
    return e;
  }
  SetLineWidth(s, value);  // within the range, it applies
  return std::nullopt;
}

// The custom strings: the stored notation, where a cut-short escape would
// make the whole string send nothing and an escape that is no number would
// send a byte 0 in its place.
std::optional<std::string> CheckControlString(int id, std::string_view text) {
  if (text.size() > Str80::kCapacity) {
    return LongName(id) + ": the string is longer than 80 characters";
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' && text[i] != '/') continue;
    if (i + 3 >= text.size()) {
      return LongName(id) + ": " + Quoted(text.substr(i)) +
             " is cut short: a byte is written as \\ or / and three digits, such as \\027";
    }
    std::string_view code = text.substr(i + 1, 3);
    std::size_t j = 0;
    while (j < code.size() && code[j] == ' ') ++j;
    if (j < code.size() && (code[j] == '+' || code[j] == '-')) ++j;
    bool hex = j < code.size() && code[j] == '$';
    if (hex) ++j;
    bool digits = j < code.size();
    for (; j < code.size(); ++j) {
      const char c = code[j];
      const bool digit =
          (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
      digits = digits && digit;
    }
    if (!digits) {
      return LongName(id) + ": " + Quoted(text.substr(i, 4)) +
             " is not a byte: a byte is written as \\ or / and three digits, such as \\027";
    }
    i += 3;
  }
  return std::nullopt;
}

// The copies a print system takes at most.
constexpr ValueRange kCopies{1, 9999};

// "3-5,8", "4-", "-2": logical pages, each range in order.
std::optional<std::string> ReadPages(std::string_view text, std::vector<PageRange>& pages) {
  const auto bad = [&] {
    return LongName(kPagesId) + ": " + Quoted(text) +
           " is not a list of pages (such as 3-5,8 or 10-)";
  };
  std::vector<PageRange> read;
  std::string_view rest = text;
  do {
    const std::size_t comma = rest.find(',');
    const std::string_view item = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    if (comma != std::string_view::npos && rest.empty()) return bad();
    const std::size_t dash = item.find('-');
    int first = 1;
    int last = 0;
    if (dash == std::string_view::npos) {
      if (!ReadNumber(item, first)) return bad();
      last = first;
    } else {
      const std::string_view from = item.substr(0, dash);
      const std::string_view to = item.substr(dash + 1);
      if (from.empty() && to.empty()) return bad();
      if (!from.empty() && !ReadNumber(from, first)) return bad();
      if (!to.empty() && !ReadNumber(to, last)) return bad();
      if (!to.empty() && last < first) return bad();
    }
    if (first < 1 || (dash == std::string_view::npos && last < 1)) return bad();
    read.push_back({static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last)});
  } while (!rest.empty());
  pages = std::move(read);
  return std::nullopt;
}

std::optional<std::string> SetDestination(CommandOptions& o, int id, Destination d,
                                          const char* text) {
  if (text != nullptr && *text == '\0') return LongName(id) + ": the name is empty";
  o.destination = d;
  o.target = text != nullptr ? text : "";
  return std::nullopt;
}

// Applies one option (its id and its argument, when it takes one); returns
// what is wrong with it, without the program name.
std::optional<std::string> ApplyOption(CommandOptions& o, int id, const char* arg) {
  PrintSettings& s = o.settings;
  int value = 0;
  switch (id) {
    case kDestinationId:
    case kPrinterId:
      return SetDestination(o, kDestinationId, Destination::kNamedQueue, arg);
    case kOutputId:
      if (std::strcmp(arg, "-") == 0) {
        return SetDestination(o, id, Destination::kStandardOutput, nullptr);
      }
      return SetDestination(o, id, Destination::kFile, arg);
    case kDeviceId:
      return SetDestination(o, id, Destination::kDevice, arg);
    case kPdfId:
      return SetDestination(o, id, Destination::kPdf, arg);
    case kPngId:
      return SetDestination(o, id, Destination::kPng, arg);
    case kCountId:
      return SetDestination(o, id, Destination::kCount, nullptr);
    case kPresetId: {
      const Preset* p = FindByName(kPresets, arg);
      if (p == nullptr) return UnknownName(id, "preset", arg, kPresets);
      ApplyPreset(o, *p);
      return std::nullopt;
    }
    case kLandscapeId:
      ApplyPreset(o, *FindByName(kPresets, "NL"));
      return std::nullopt;
    case kPortraitId:
      ApplyPreset(o, *FindByName(kPresets, "NP"));
      return std::nullopt;
    case kLayoutId: {
      const Layout* l = FindByName(kLayouts, arg);
      if (l == nullptr) return UnknownName(id, "layout", arg, kLayouts);
      ApplyLayout(o, *l);
      return std::nullopt;
    }
    case kTwoUpId:
    case kThreeUpId:
    case kFourUpId:
      ApplyLayout(o, *FindByName(kLayouts, std::string(1, static_cast<char>(id))));
      return std::nullopt;
    case kLinesId:
      return ApplyLines(o, arg);
    case kWidthId:
      return ApplyWidth(o, arg);
    case kMarginId:
      if (MarginFixedByLayout(s)) return LongName(id) + ": a column layout has no margin";
      if (auto e = NumberIn(id, arg, kByteValues, value)) return e;
      SetLeftMargin(s, value);
      return std::nullopt;
    case kTabSizeId:
      if (auto e = NumberIn(id, arg, kTabSizes, value)) return e;
      SetTabSize(s, value);
      return std::nullopt;
    case kSplitId:
      s.eolMode = LineEndMode::kSplit;
      return std::nullopt;
    case kTruncateId:
      s.eolMode = LineEndMode::kTruncate;
      return std::nullopt;
    case kWrapId:
      s.eolMode = LineEndMode::kWordWrap;
      return std::nullopt;
    case kHeaderId:
      // An empty text brings back the header of file name, date and time.
      if (std::strlen(arg) > Str255::kCapacity) {
        return LongName(id) + ": the text is longer than 255 characters";
      }
      s.headerText = std::string_view(arg);
      return std::nullopt;
    case kTitleId:
      o.title = arg;
      return std::nullopt;
    case kCopiesId:
    case kCopiesHashId:
      if (auto e = NumberIn(kCopiesId, arg, kCopies, value)) return e;
      o.copies = static_cast<std::uint32_t>(value);
      return std::nullopt;
    case kLineNumbersId:
      o.lineNumbers = true;
      return std::nullopt;
    case kPagesId:
      return ReadPages(arg, o.pages);
    case kFormatId:
      if (SameNoCase(arg, "auto")) {
        o.format = PageFormat::kAuto;
      } else if (SameNoCase(arg, "stream")) {
        o.format = PageFormat::kStream;
      } else if (SameNoCase(arg, "pdf")) {
        o.format = PageFormat::kPdf;
      } else if (SameNoCase(arg, "text")) {
        o.format = PageFormat::kText;
      } else {
        return LongName(id) + ": unknown format " + Quoted(arg) + " (auto, stream, pdf or text)";
      }
      return std::nullopt;
    case kNoHeaderId:
      // The header line opens each column of a column page.
      if (s.multiColumn) return LongName(id) + ": a column layout keeps its headers";
      s.headersEnabled = false;
      return std::nullopt;
    case kNoPageNumbersId:
      s.headerPageNumber = false;
      return std::nullopt;
    case kNoBordersId:
      s.columnBorders = false;
      return std::nullopt;
    case kCarriageControlId: {
      const CarriageControlKind* k = FindByName(kCarriageControlKinds, arg);
      if (k == nullptr) return UnknownName(id, "kind", arg, kCarriageControlKinds);
      s.carriageControl = true;
      s.carriageControlKind = k->kind;
      return std::nullopt;
    }
    case kKeepControlsId:
      s.stripJunk = false;
      return std::nullopt;
    case kDuplexId:
      s.duplex = true;
      return std::nullopt;
    case kTestPageId:
      s.testMode = true;
      if (!s.multiColumn) {
        s.headersEnabled = false;
        s.leftMargin = 0;
      }
      return std::nullopt;
    case kInitId:
    case kResetId:
      if (auto e = CheckControlString(id, arg)) return e;
      (id == kInitId ? o.customInit : o.customReset) = std::string_view(arg);
      s.printerMode = PrinterMode::kCustom;
      return std::nullopt;
    case kEncodingId:
      if (SameNoCase(arg, "auto")) {
        o.settings.textEncoding = TextEncoding::kByFile;
      } else if (SameNoCase(arg, "utf-8") || SameNoCase(arg, "utf8")) {
        o.settings.textEncoding = TextEncoding::kUtf8;
      } else if (SameNoCase(arg, "cp437")) {
        o.settings.textEncoding = TextEncoding::kCp437;
      } else if (SameNoCase(arg, "help")) {
        o.action = Action::kEncodings;
      } else {
        std::string error;
        if (std::string_view(arg).size() > Str80::kCapacity ||
            TextDecoder::Open(arg, error) == nullptr) {
          return LongName(id) + ": unknown encoding " + Quoted(arg) +
                 " (--encoding help lists them)";
        }
        o.settings.textEncoding = TextEncoding::kNamed;
        o.settings.encodingName = std::string_view(arg);
      }
      return std::nullopt;
    case kQuietId:
      o.quiet = true;
      return std::nullopt;
    case kVerboseId:
      o.verbose = true;
      return std::nullopt;
    case kPaperId:
      if (SameNoCase(arg, "a4")) {
        o.paper = PaperOption::kA4;
      } else if (SameNoCase(arg, "letter")) {
        o.paper = PaperOption::kLetter;
      } else {
        return LongName(id) + ": unknown paper " + Quoted(arg) + " (a4 or letter)";
      }
      return std::nullopt;
    case kWaitId:
      o.wait = true;
      return std::nullopt;
    case kHelpId:
      o.action = Action::kHelp;
      return std::nullopt;
    case kVersionId:
      o.action = Action::kVersion;
      return std::nullopt;
    default:
      return "option " + LongName(id) + " is not handled";
  }
}

bool KnownId(int id) {
  if (id == kPrinterId || id == kCopiesHashId) return true;
  for (const option* o = kLongOptions; o->name != nullptr; ++o) {
    if (o->val == id) return true;
  }
  return id < 256 && std::strchr(kShortOptions + 1, id) != nullptr && id != ':';
}

// What getopt_long found wrong with a long option it did not take.
std::string BadLongOption(std::string_view element) {
  std::string_view name = element.substr(2);
  name = name.substr(0, name.find('='));
  std::string matches;
  int count = 0;
  for (const option* o = kLongOptions; o->name != nullptr; ++o) {
    if (std::string_view(o->name).substr(0, name.size()) == name) {
      matches += std::string(" '--") + o->name + "'";
      ++count;
    }
  }
  if (count > 1) {
    return "option '--" + std::string(name) + "' is ambiguous; possibilities:" + matches;
  }
  return "unrecognized option " + Quoted(element);
}

struct ReadOutcome {
  std::optional<std::string> error;  // without the program name
  bool usage = false;                // a grammar error: the --help hint follows
};

// The option that chose the destination; 0 for none. -P is -d.
int DestinationOption(int id) {
  switch (id) {
    case kDestinationId:
    case kPrinterId:
      return kDestinationId;
    case kOutputId:
    case kDeviceId:
    case kPdfId:
    case kPngId:
    case kCountId:
      return id;
    default:
      return 0;
  }
}

// Runs getopt_long over `args` (args[0] the program name), applies each
// option and appends the operands to `operands`. Stops at --help and
// --version: what follows them is not read. With `oneDestination`, two
// options that name different destinations are an error (the same one
// given twice: the last one wins).
ReadOutcome ReadOptions(std::vector<std::string> args, CommandOptions& o,
                        std::vector<std::string>& operands, bool oneDestination = false) {
  int destinationBy = 0;
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(args.size());
  optind = 0;  // 0, not 1: glibc starts its scan afresh
  opterr = 0;  // the messages are made here
  int c = 0;
  while ((c = getopt_long(argc, argv.data(), kShortOptions, kLongOptions, nullptr)) != -1) {
    if (c == ':') {
      const bool isLong = optind >= 1 && std::strncmp(argv[optind - 1], "--", 2) == 0;
      return {isLong ? "option '" + LongName(optopt) + "' requires an argument"
                     : std::string("option requires an argument -- '") + static_cast<char>(optopt) +
                           "'",
              true};
    }
    if (c == '?') {
      if (optopt == 0) return {BadLongOption(argv[optind - 1]), true};
      if (KnownId(optopt))
        return {"option '" + LongName(optopt) + "' doesn't allow an argument", true};
      return {std::string("invalid option -- '") + static_cast<char>(optopt) + "'", true};
    }
    if (const int by = DestinationOption(c); by != 0 && oneDestination) {
      if (destinationBy != 0 && destinationBy != by) {
        return {LongName(destinationBy) + " and " + LongName(by) +
                    ": the pages go to one destination; give one of them",
                false};
      }
      destinationBy = by;
    }
    if (auto e = ApplyOption(o, c, optarg)) return {e, false};
    if (o.action != Action::kPrint) return {};
  }
  for (int i = optind; i < argc; ++i) operands.push_back(argv[i]);
  return {};
}

std::string Trim(std::string_view text) {
  const char* blanks = " \t\r\f\v";
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return "";
  const std::size_t last = text.find_last_not_of(blanks);
  return std::string(text.substr(first, last - first + 1));
}

// One line of the defaults file as an argument: "--name=value" or "--name".
std::optional<std::string> DefaultsLineArgument(std::string_view line, std::string& argument) {
  if (line.substr(0, 2) == "--") {
    line.remove_prefix(2);
  } else if (line.substr(0, 1) == "-") {
    return Quoted(line) + " is not a long option";
  }
  const std::size_t end = line.find_first_of("= \t");
  const std::string name(line.substr(0, end));
  if (name.empty()) return Quoted(line) + " is not a long option";
  argument = "--" + name;
  if (end == std::string_view::npos) return std::nullopt;
  std::string_view rest = line.substr(end);
  std::size_t i = rest.find_first_not_of(" \t");
  const bool equals = i != std::string_view::npos && rest[i] == '=';
  if (equals) i = rest.find_first_not_of(" \t", i + 1);
  const std::string value = i == std::string_view::npos ? "" : Trim(rest.substr(i));
  if (equals || !value.empty()) argument += "=" + value;
  return std::nullopt;
}

std::optional<CommandError> ApplyDefaults(const DefaultsFile& defaults, CommandOptions& o) {
  // Split by hand: a string stream would bring the C++ locales into the
  // program, and their start-up costs every run.
  std::string_view rest = defaults.text;
  for (int number = 1; !rest.empty(); ++number) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    const std::string text = Trim(line);
    if (text.empty() || text[0] == '#') continue;
    std::string argument;
    std::optional<std::string> error = DefaultsLineArgument(text, argument);
    if (!error) {
      std::vector<std::string> operands;
      error = ReadOptions({kProgram, argument}, o, operands).error;
      if (!error && o.action != Action::kPrint) {
        error = argument + " has no place in the defaults file";
      }
    }
    if (error) {
      return CommandError{std::string(kProgram) + ": " + defaults.name + ":" +
                          std::to_string(number) + ": " + *error + "\n"};
    }
  }
  return std::nullopt;
}

// The checks that need every option: the last ones given decide.
std::optional<std::string> Finish(CommandOptions& o) {
  PrintSettings& s = o.settings;
  s.printEnabled = o.destination != Destination::kCount;
  if (s.testMode && !o.files.empty()) {
    return "--test-page prints the test page, not " + Quoted(o.files.front());
  }
  if (!s.testMode && o.files.empty()) o.files.push_back("-");
  if (o.format == PageFormat::kText && o.destination != Destination::kFile &&
      o.destination != Destination::kStandardOutput && o.destination != Destination::kCount) {
    return "--format text writes into a file: give -o FILE, or -o - for standard output";
  }
  if (o.lineNumbers && s.carriageControl) {
    return "--line-numbers: the first column of a line is its carriage control "
           "(--carriage-control)";
  }
  if (o.copies > 1 && o.destination == Destination::kDevice) {
    return "--copies: a printer device gets one copy; print the file again, or through a queue";
  }
  if (unsigned limit = 0; !FitTextLines(s, limit)) {
    return LongName(kLinesId) + ": " + std::to_string(s.textLines) +
           " lines of text do not fit the page; at most " + std::to_string(limit);
  }
  if (!MarginLeavesRoom(s)) {
    return "a margin of " + std::to_string(s.leftMargin) + " leaves no room in a line of width " +
           std::to_string(s.lineWidth) + " (--margin, --width)";
  }
  return std::nullopt;
}

}  // namespace

std::variant<CommandOptions, CommandError> ParseCommandLine(
    const std::vector<std::string>& arguments, const DefaultsFile& defaults) {
  std::vector<std::string> args{kProgram};
  args.insert(args.end(), arguments.begin(), arguments.end());
  CommandOptions o;
  ApplyLinuxRules(o.settings);  // the Linux text and page rules
  if (auto e = ApplyDefaults(defaults, o)) {
    // A bad defaults file must not keep --help and --version from working.
    CommandOptions fresh;
    std::vector<std::string> operands;
    ReadOptions(args, fresh, operands);
    if (fresh.action != Action::kPrint) return fresh;
    return *e;
  }
  const ReadOutcome read = ReadOptions(std::move(args), o, o.files, true);
  std::optional<std::string> error = read.error;
  if (!error && o.action != Action::kPrint) return o;
  if (!error) error = Finish(o);
  if (!error) return o;
  std::string message = std::string(kProgram) + ": " + *error + "\n";
  if (read.usage) message += "Try 'vellumix --help' for more information.\n";
  return CommandError{message};
}

std::string DefaultsFilePath(const char* xdgConfigHome, const char* home) {
  if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/') {
    return std::string(xdgConfigHome) + "/vellumix/options";
  }
  if (home != nullptr && home[0] != '\0') return std::string(home) + "/.config/vellumix/options";
  return "";
}

// Only a regular file of a defaults file's size is read: a FIFO put in its
// place would hold every run, a device could give bytes without end. The
// open does not wait (a FIFO) nor take a terminal, and the kind is asked of
// what was opened. A folder on the way that cannot be entered (sudo keeping
// HOME) is said, and the run goes on without defaults.
std::variant<DefaultsFile, CommandError> ReadDefaultsFile(const std::string& path) {
  DefaultsFile defaults{path, "", ""};
  if (path.empty()) return defaults;
  const auto failure = [&](const std::string& what) {
    return CommandError{std::string(kProgram) + ": " + path + ": " + what + "\n"};
  };
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) return defaults;
    struct stat st;
    if (error == EACCES && ::stat(path.c_str(), &st) != 0 && errno == EACCES) {
      // A folder on the way, not the file itself, keeps it from being read.
      defaults.warning = std::string(kProgram) + ": warning: " + path + ": " +
                         std::strerror(error) + "; going on without defaults\n";
      return defaults;
    }
    return failure(std::strerror(error));
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    return failure(std::strerror(error));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return failure("not a regular file");
  }
  if (st.st_size > static_cast<off_t>(kDefaultsFileLimit)) {
    ::close(fd);
    return failure("larger than 64 KB");
  }
  char buffer[4096];
  ssize_t n = 0;
  while ((n = ::read(fd, buffer, sizeof buffer)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    defaults.text.append(buffer, static_cast<std::size_t>(n));
    // It may have grown since it was asked.
    if (defaults.text.size() > kDefaultsFileLimit) break;
  }
  const int error = errno;
  ::close(fd);
  if (n < 0) return failure(std::strerror(error));
  if (defaults.text.size() > kDefaultsFileLimit) return failure("larger than 64 KB");
  return defaults;
}

std::string EncodingsText() {
  constexpr std::size_t kColumn = 12;
  std::string text = "auto        UTF-8 where the file is, else CP1252, or cp437 for a DOS file\n";
  for (const EncodingName& e : KnownEncodings()) {
    std::string name = e.name;
    name.append(name.size() < kColumn ? kColumn - name.size() : 1, ' ');
    text += name + e.description + "\n";
  }
  text += "Any other name iconv knows (iconv --list) is taken too.\n";
  return text;
}

bool PageSelected(const std::vector<PageRange>& pages, std::uint32_t number) {
  if (pages.empty()) return true;
  for (const PageRange& r : pages) {
    if (number >= r.first && (r.last == 0 || number <= r.last)) return true;
  }
  return false;
}

std::string_view HelpText() {
  return kHelp;
}

std::string VersionText() {
  return std::string(kProgram) + " " + VELLUMIX_VERSION + "\n";
}

}  // namespace cli
