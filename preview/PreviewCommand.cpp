// The vellumix-preview command: its arguments, the reading of the stream, its messages.
#include "preview/PreviewCommand.h"

#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <new>
#include <vector>

#include "preview/Preview.h"

namespace {

// Turns an argument list into one drawing run and an exit code. RunPreview lets ReadArguments
// check the arguments and fill an Options; Run then refuses to overwrite the input, opens it and
// has Draw pump it chunk by chunk into a PreviewSink. kOptionRows feeds getopt_long's tables, the
// help text and the option names in messages, so a new option needs an Id, a row and a case in
// ReadArguments. Usage mistakes travel as UsageError, failures of the run as a returned string
// that is empty on success.
constexpr const char* kProgram = "vellumix-preview";
constexpr std::size_t kChunk = 64 * 1024;  // read from the input at a time

constexpr const char* kUsageHead =
    "Usage: vellumix-preview FILE -o OUTPUT [options]\n"
    "Draws the pages of a printer stream written by Vellumix (with /O) as a PDF file or as\n"
    "PNG images. FILE may be - for standard input.\n"
    "\n";

// The value is both the code that getopt_long returns and, below 256, the option's letter.
// Long-only options start at 256, above any character, so that HasLetter can tell the two apart; a
// new one must stay in that range.
enum class Id : int {
  kOutput = 'o',
  kQuiet = 'q',
  kHelp = 'h',
  kPaper = 256,  // the long options without a short letter
  kKind,
  kDpi,
  kPages,
  kFontDir,
};

// One row per option: its letter (0 for none), its long name, the name of its value (null for
// none) and its lines in the help text.
struct OptionRow {
  Id id;
  const char* name;
  const char* value;
  const char* help;
};

constexpr OptionRow kOptionRows[] = {
    {Id::kOutput, "output", "NAME",
     "NAME.pdf: one PDF file with every page;\n"
     "NAME.png: one image per page, %d in NAME is the page number\n"
     "(page-%d.png, page-%03d.png); without it, several pages are\n"
     "numbered NAME-1.png, NAME-2.png and so on"},
    {Id::kPaper, "paper", "SIZE", "paper in the printer: letter (the default) or a4"},
    {Id::kKind, "kind", "KIND",
     "read the stream as pcl (laser printers), dot (dot-matrix printers)\n"
     "or auto (the default: told by the stream's first control codes)"},
    {Id::kDpi, "dpi", "N", "resolution of PNG images, 20 to 600 (default 150)"},
    {Id::kPages, "pages", "A[-B]", "only pages A to B (A- for A to the end)"},
    {Id::kFontDir, "font-dir", "DIR",
     "folder of DejaVuSansMono.ttf and DejaVuSansMono-Bold.ttf, used in\n"
     "place of the files that fontconfig finds"},
    {Id::kQuiet, "quiet", nullptr, "no warnings about the stream"},
    {Id::kHelp, "help", nullptr, "this text"},
};

bool HasLetter(const OptionRow& row) {
  return static_cast<int>(row.id) < 256;
}

// getopt_long's short string and long table, both made from the rows.
struct OptionTables {
  std::string shortOptions = ":";  // ':' first: a missing value is told apart
  std::vector<option> longOptions;
  OptionTables() {
    // With the present rows the short string becomes ":o:qh"; the colon after a letter means that
    // it needs a value.
    for (const OptionRow& row : kOptionRows) {
      if (HasLetter(row)) {
        shortOptions += static_cast<char>(row.id);
        if (row.value != nullptr) shortOptions += ':';
      }
      longOptions.push_back({row.name, row.value != nullptr ? required_argument : no_argument,
                             nullptr, static_cast<int>(row.id)});
    }
    longOptions.push_back({nullptr, 0, nullptr, 0});
  }
};

std::string Usage() {
  constexpr std::size_t kColumn = 22;  // where the help lines start
  std::string text = kUsageHead;
  for (const OptionRow& row : kOptionRows) {
    std::string line = "  ";
    line += HasLetter(row) ? std::string("-") + static_cast<char>(row.id) + ", " : "    ";
    line +=
        std::string("--") + row.name + (row.value != nullptr ? std::string(" ") + row.value : "");
    // Pads to the help column but keeps at least two spaces: the 19 characters of "  -o, --output
    // NAME" get three, while a head longer than 20 would push its first help line to the right.
    line.append(line.size() + 2 > kColumn ? 2 : kColumn - line.size(), ' ');
    const std::string help = row.help;
    std::size_t start = 0;
    for (std::size_t end; (end = help.find('\n', start)) != std::string::npos; start = end + 1) {
      text += line + help.substr(start, end - start) + "\n";
      line.assign(kColumn, ' ');
    }
    text += line + help.substr(start) + "\n";
  }
  return text;
}

const OptionRow* RowOf(int id) {
  for (const OptionRow& row : kOptionRows) {
    if (static_cast<int>(row.id) == id) return &row;
  }
  return nullptr;
}

// The option as it was written: "-o" or "--output".
std::string Spelled(const OptionRow& row, const char* arg) {
  if (HasLetter(row) && std::strncmp(arg, "--", 2) != 0) {
    return std::string("-") + static_cast<char>(row.id);
  }
  return std::string("--") + row.name;
}

struct Options {
  std::string input;
  PreviewOptions preview;  // what the arguments say of the drawing
  bool quiet = false;
  bool help = false;
};

struct UsageError {
  std::string text;
};

bool EndsWithNoCase(const std::string& text, const std::string& tail) {
  if (text.size() < tail.size()) return false;
  return std::equal(
      tail.begin(), tail.end(), text.end() - static_cast<std::ptrdiff_t>(tail.size()),
      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

// Takes decimal digits only: a sign, a blank or an empty text fails. At most six digits keep the
// value within 999999, so the sum cannot overflow an int. On failure `value` may hold part of the
// number and must not be used.
bool ReadInt(const std::string& text, int& value) {
  if (text.empty() || text.size() > 6) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

// Splits at the first dash: "3-7" gives 3 and 7, "3-" gives 3 and 0, and "3" gives 3 and 3. "-5"
// fails on its empty first part, "7-3" because it runs backwards, and "3-5-7" because ReadInt
// refuses the second dash. The options change only once the whole text is valid.
void ReadPageRange(const std::string& text, Options& options) {
  const std::size_t dash = text.find('-');
  const std::string first = text.substr(0, dash);
  const std::string last = dash == std::string::npos ? first : text.substr(dash + 1);
  int a = 0;
  int b = 0;
  if (!ReadInt(first, a) || a < 1 || (!last.empty() && (!ReadInt(last, b) || b < a))) {
    throw UsageError{"invalid page range '" + text + "' (use A, A-B or A-)"};
  }
  options.preview.firstPage = a;
  options.preview.lastPage = last.empty() ? 0 : b;
}

OutputFormat FormatOfName(const std::string& output) {
  if (EndsWithNoCase(output, ".pdf")) return OutputFormat::kPdf;
  if (EndsWithNoCase(output, ".png")) return OutputFormat::kPng;
  throw UsageError{"cannot tell the format of " + output + ": name a .pdf or a .png file"};
}

// Throws UsageError at the first mistake; of a repeated option the last one counts. With --help
// the result comes back early, without a format or name, so the caller must look at `help` first.
Options ReadArguments(const std::vector<std::string>& args) {
  static const OptionTables tables;
  Options options;
  std::vector<std::string> words = {kProgram};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // getopt_long may reorder these pointers, which is why they are not const. They point into
  // `words`, which must neither grow nor go away while argv is in use.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());
  optind = 0;  // 0, not 1: glibc starts its scan afresh
  opterr = 0;  // the messages are made here
  int c = 0;
  while ((c = getopt_long(argc, argv.data(), tables.shortOptions.c_str(), tables.longOptions.data(),
                          nullptr)) != -1) {
    const char* written = argv[optind - 1];
    if (c == ':') {
      throw UsageError{"option " + Spelled(*RowOf(optopt), written) + " needs a value"};
    }
    // optopt tells the causes apart: a known id means a long option written with an unwanted
    // value, as in --quiet=1; another non-zero value is an unknown letter; zero is an unknown or
    // ambiguous long name.
    if (c == '?') {
      if (const OptionRow* row = optopt != 0 ? RowOf(optopt) : nullptr) {
        throw UsageError{"option " + Spelled(*row, written) + " takes no value"};
      }
      if (optopt != 0)
        throw UsageError{std::string("unknown option -") + static_cast<char>(optopt)};
      const std::string arg = written;
      throw UsageError{"unknown option " + arg.substr(0, arg.find('='))};
    }
    const std::string value = optarg != nullptr ? optarg : "";
    switch (static_cast<Id>(c)) {
      case Id::kHelp:
        options.help = true;
        break;
      case Id::kQuiet:
        options.quiet = true;
        break;
      case Id::kOutput:
        options.preview.output = value;
        if (options.preview.output.empty()) throw UsageError{"the output name is empty"};
        break;
      case Id::kPaper:
        if (value == "letter") {
          options.preview.paper = Paper::kLetter;
        } else if (value == "a4" || value == "A4") {
          options.preview.paper = Paper::kA4;
        } else {
          throw UsageError{"unknown paper '" + value + "' (letter or a4)"};
        }
        break;
      case Id::kKind:
        if (value == "auto") {
          options.preview.kind = StreamKind::kAuto;
        } else if (value == "pcl") {
          options.preview.kind = StreamKind::kPcl;
        } else if (value == "dot") {
          options.preview.kind = StreamKind::kDotMatrix;
        } else {
          throw UsageError{"unknown stream kind '" + value + "' (auto, pcl or dot)"};
        }
        break;
      case Id::kDpi: {
        int dpi = 0;
        if (!ReadInt(value, dpi) || dpi < 20 || dpi > 600) {
          throw UsageError{"invalid resolution '" + value + "' (20 to 600)"};
        }
        options.preview.dpi = dpi;
        break;
      }
      case Id::kPages:
        ReadPageRange(value, options);
        break;
      case Id::kFontDir:
        options.preview.fontDir = value;
        break;
    }
  }
  // By default getopt_long moves the words that are not options to the end, so optind now points
  // to the first of them.
  const bool inputSeen = optind < argc;
  if (optind + 1 < argc) {
    throw UsageError{"more than one input file (" + std::string(argv[optind]) + ", " +
                     argv[optind + 1] + ")"};
  }
  if (inputSeen) options.input = argv[optind];
  // Before the checks below, so that --help works without an input or an output.
  if (options.help) return options;
  if (!inputSeen) throw UsageError{"no input file"};
  if (options.preview.output.empty()) {
    throw UsageError{"no output file (-o NAME.pdf or -o NAME-%d.png)"};
  }
  options.preview.format = FormatOfName(options.preview.output);
  // A trial call for page 1 of 1, which yields nothing for a bad pattern. OutputIsInput relies on
  // this check when it dereferences the names.
  if (options.preview.format == OutputFormat::kPng && !PageFileName(options.preview.output, 1, 1)) {
    throw UsageError{"invalid page pattern in " + options.preview.output +
                     " (one %d for the page number, %% for a percent sign)"};
  }
  options.preview.name = options.input;
  return options;
}

// The input file, or standard input for "-"; null and a message when it cannot be read.
std::istream* OpenInput(const std::string& name, std::ifstream& file, std::string& error) {
  if (name == "-") return &std::cin;
  std::error_code code;
  // On Linux a directory can be opened as a stream and fails only when read, so it is refused here
  // with a clear reason. The overload with an error code does not throw; a missing file yields
  // false and fails at the open below.
  if (std::filesystem::is_directory(name, code)) {
    error = "cannot read " + name + ": " + std::strerror(EISDIR);
    return nullptr;
  }
  // The stream need not set errno; clearing it first keeps the reason of an earlier failure out of
  // the message.
  errno = 0;
  file.open(name, std::ios::binary);
  if (!file) {
    error = "cannot open " + name + (errno != 0 ? std::string(": ") + std::strerror(errno) : "");
    return nullptr;
  }
  return &file;
}

void ReportWarnings(const Options& options, const ParseResult& result, std::ostream& err) {
  if (options.quiet) return;
  for (const StreamWarning& warning : result.warnings) {
    err << kProgram << ": " << options.input << ": byte " << warning.offset << ": " << warning.text
        << "\n";
  }
  if (result.warningsDropped > 0) {
    err << kProgram << ": " << options.input << ": " << result.warningsDropped
        << " more warnings\n";
  }
  if (result.duplex) {
    err << kProgram << ": note: the stream asks for printing on both sides (long-edge binding)\n";
  }
}

// True when the output would be written over the input file itself: the first page's file,
// whether it is numbered or not.
bool OutputIsInput(const Options& options) {
  if (options.input == "-") return false;
  std::vector<std::string> names = {options.preview.output};
  if (options.preview.format == OutputFormat::kPng) {
    names = {*PageFileName(options.preview.output, 1, 1),
             *PageFileName(options.preview.output, 1, 2)};
  }
  std::error_code code;
  // equivalent compares the files themselves, so a link or another spelling of the path is found
  // too. On an error, such as an output that does not exist yet, it yields false and the run goes
  // on.
  return std::any_of(names.begin(), names.end(), [&](const std::string& name) {
    return std::filesystem::equivalent(options.input, name, code);
  });
}

// Reads the stream chunk by chunk into the preview, which draws each page as it is ejected, so
// that a stream of any size takes the memory of a page. Returns what failed, or nothing.
std::string Draw(const Options& options, std::istream& in, std::ostream& err) {
  PreviewSink sink(options.preview);
  std::vector<char> chunk(kChunk);
  for (;;) {
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    // A short last read sets the stream's fail state but still delivers bytes, so Write comes
    // before the test of `in`: 150000 bytes of a file arrive as 65536, 65536 and 18928, and the
    // third read ends the loop.
    if (!sink.Write(chunk.data(), static_cast<std::size_t>(in.gcount())) || !in) break;
  }
  // bad() marks a real read error; the plain end of the input sets only eof and fail.
  const bool unreadable = in.bad();
  const PreviewResult result = sink.Finish();
  // A failure on the way ends the run at once, with that one line: the rest is not read.
  if (!result.streamEnded) return result.error;
  // The sink took the cut-off input for a whole stream, so the failed read has to be reported
  // here.
  if (unreadable) return "cannot read " + options.input;
  ReportWarnings(options, result.stream, err);
  return result.error;
}

int Run(const Options& options, std::ostream& err) {
  std::ifstream file;
  std::string error;
  // Tested before anything is opened, since drawing would overwrite the stream while it is being
  // read.
  if (OutputIsInput(options)) {
    error = "cannot write " + options.preview.output + " over its own input";
  } else if (std::istream* in = OpenInput(options.input, file, error)) {
    error = Draw(options, *in, err);
  }
  if (error.empty()) return kExitOk;
  err << kProgram << ": " << error << "\n";
  return kExitFailure;
}

}  // namespace

int RunPreview(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  try {
    const Options options = ReadArguments(args);
    if (options.help) {
      out << Usage();
      return kExitOk;
    }
    return Run(options, err);
  } catch (const UsageError& e) {
    err << kProgram << ": " << e.text << "\n"
        << "Try '" << kProgram << " --help' for more information.\n";
    return kExitUsage;
  } catch (const std::bad_alloc&) {
    err << kProgram << ": out of memory\n";
    return kExitFailure;
  } catch (const std::exception& e) {
    err << kProgram << ": " << e.what() << "\n";
    return kExitFailure;
  }
}
