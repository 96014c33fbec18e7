// The vellumix-preview command: its arguments, the reading of the stream, its messages.
#include "preview/PreviewCommand.h"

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

// Turns the argument list into Options, pumps the input stream through a PreviewSink and maps what
// happens to an exit code. RunPreview drives it: ReadArguments checks the arguments, then Run
// refuses to overwrite the input, opens it and hands it to Draw. Bad arguments travel as a thrown
// UsageError, while failures of input or drawing come back as a text that is empty on success. The
// later steps rely on ReadArguments having settled the output format and tried the PNG pattern.
constexpr const char* kProgram = "vellumix-preview";
constexpr std::size_t kChunk = 64 * 1024;  // read from the input at a time

constexpr const char* kUsage =
    "Usage: vellumix-preview FILE -o OUTPUT [options]\n"
    "Draws the pages of a printer stream written by Vellumix (with /O) as a PDF file or as\n"
    "PNG images. FILE may be - for standard input.\n"
    "\n"
    "  -o, --output NAME   NAME.pdf: one PDF file with every page;\n"
    "                      NAME.png: one image per page, %d in NAME is the page number\n"
    "                      (page-%d.png, page-%03d.png); without it, several pages are\n"
    "                      numbered NAME-1.png, NAME-2.png and so on\n"
    "      --paper SIZE    paper in the printer: letter (the default) or a4\n"
    "      --kind KIND     read the stream as pcl (laser printers), dot (dot-matrix printers)\n"
    "                      or auto (the default: told by the stream's first control codes)\n"
    "      --dpi N         resolution of PNG images, 20 to 600 (default 150)\n"
    "      --pages A[-B]   only pages A to B (A- for A to the end)\n"
    "      --font-dir DIR  folder of DejaVuSansMono.ttf and DejaVuSansMono-Bold.ttf, used in\n"
    "                      place of the files that fontconfig finds\n"
    "  -q, --quiet         no warnings about the stream\n"
    "  -h, --help          this text\n";

struct Options {
  std::string input;
  PreviewOptions preview;  // what the arguments say of the drawing
  bool quiet = false;
  bool help = false;
};

// Not derived from std::exception, so only its own handler in RunPreview catches it, which gives
// kExitUsage.
struct UsageError {
  std::string text;
};

// Only `text` is lowered, so `tail` must be given in lower case: "A.PDF" matches ".pdf".
bool EndsWithNoCase(const std::string& text, const std::string& tail) {
  if (text.size() < tail.size()) return false;
  return std::equal(
      tail.begin(), tail.end(), text.end() - static_cast<std::ptrdiff_t>(tail.size()),
      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

// Takes digits only, without sign or space. Six digits at most keep the value to 999999, so the
// sum cannot overflow a 32-bit int. On failure `value` may hold a part: "12x" leaves 12.
bool ReadInt(const std::string& text, int& value) {
  if (text.empty() || text.size() > 6) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

// "3-7" gives 3 and 7, "3-" gives 3 and 0 (to the end), and "3" alone gives 3 and 3.
void ReadPageRange(const std::string& text, Options& options) {
  const std::size_t dash = text.find('-');
  const std::string first = text.substr(0, dash);
  const std::string last = dash == std::string::npos ? first : text.substr(dash + 1);
  int a = 0;
  int b = 0;
  // A written end of 0 is below any valid start and is refused, so 0 is stored only for an end
  // left out. "-5" fails as well, its first part being empty.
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

Options ReadArguments(const std::vector<std::string>& args) {
  Options options;
  bool inputSeen = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    std::string value;
    bool hasValue = false;
    // Split at the first equals sign, so the value may contain more of them: "--output=a=b.pdf"
    // names a=b.pdf.
    if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
      value = arg.substr(arg.find('=') + 1);
      arg = arg.substr(0, arg.find('='));
      hasValue = true;
    } else if (arg.size() > 2 && arg[0] == '-' && arg[1] == 'o') {
      // The value joined to the short option: "-onotes.pdf" gives notes.pdf.
      value = arg.substr(2);
      arg = "-o";
      hasValue = true;
    }
    // Moves `i` past a separate value, so each option calls it once. The next argument is taken
    // even if it begins with a dash. hasValue, not an empty `value`, decides, so "--font-dir="
    // means an empty name and does not swallow the next argument.
    auto take = [&]() -> std::string {
      if (hasValue) return value;
      if (i + 1 >= args.size()) throw UsageError{"option " + arg + " needs a value"};
      return args[++i];
    };
    if (arg == "-h" || arg == "--help") {
      // Only noted here: the remaining arguments are still read, and a wrong one among them still
      // throws.
      options.help = true;
    } else if (arg == "-q" || arg == "--quiet") {
      options.quiet = true;
    } else if (arg == "-o" || arg == "--output") {
      options.preview.output = take();
      if (options.preview.output.empty()) throw UsageError{"the output name is empty"};
    } else if (arg == "--paper") {
      const std::string paper = take();
      if (paper == "letter") {
        options.preview.paper = Paper::kLetter;
      } else if (paper == "a4" || paper == "A4") {
        options.preview.paper = Paper::kA4;
      } else {
        throw UsageError{"unknown paper '" + paper + "' (letter or a4)"};
      }
    } else if (arg == "--kind") {
      const std::string kind = take();
      if (kind == "auto") {
        options.preview.kind = StreamKind::kAuto;
      } else if (kind == "pcl") {
        options.preview.kind = StreamKind::kPcl;
      } else if (kind == "dot") {
        options.preview.kind = StreamKind::kDotMatrix;
      } else {
        throw UsageError{"unknown stream kind '" + kind + "' (auto, pcl or dot)"};
      }
    } else if (arg == "--dpi") {
      const std::string dpi = take();
      int value = 0;
      if (!ReadInt(dpi, value) || value < 20 || value > 600) {
        throw UsageError{"invalid resolution '" + dpi + "' (20 to 600)"};
      }
      options.preview.dpi = value;
    } else if (arg == "--pages") {
      ReadPageRange(take(), options);
    } else if (arg == "--font-dir") {
      options.preview.fontDir = take();
    } else if (arg.size() > 1 && arg[0] == '-') {
      throw UsageError{"unknown option " + arg};
    } else if (inputSeen) {
      throw UsageError{"more than one input file (" + options.input + ", " + arg + ")"};
    } else {
      // A lone "-" also gets here, since the test for unknown options wants more than one
      // character.
      options.input = arg;
      inputSeen = true;
    }
  }
  // Before the checks below, so that help needs neither input nor output.
  if (options.help) return options;
  if (!inputSeen) throw UsageError{"no input file"};
  if (options.preview.output.empty()) {
    throw UsageError{"no output file (-o NAME.pdf or -o NAME-%d.png)"};
  }
  options.preview.format = FormatOfName(options.preview.output);
  if (options.preview.format == OutputFormat::kPng && !PageFileName(options.preview.output, 1, 1)) {
    throw UsageError{"invalid page pattern in " + options.preview.output +
                     " (one %d for the page number, %% for a percent sign)"};
  }
  options.preview.name = options.input;
  return options;
}

// The input file, or standard input for "-"; null and a message when it cannot be read.
std::istream* OpenInput(const std::string& name, std::ifstream& file, std::string& error) {
  // The caller owns neither more nor less than `file`: the pointer returned is to it or to
  // std::cin, and must not be deleted.
  if (name == "-") return &std::cin;
  std::error_code code;
  // Asked first because on Linux a directory can be opened for reading and fails only when read.
  // For a missing file this is false, and the open below reports it.
  if (std::filesystem::is_directory(name, code)) {
    error = "cannot read " + name + ": " + std::strerror(EISDIR);
    return nullptr;
  }
  // Cleared so that an older error is not reported if the open fails without setting errno.
  errno = 0;
  file.open(name, std::ios::binary);
  if (!file) {
    error = "cannot open " + name + (errno != 0 ? std::string(": ") + std::strerror(errno) : "");
    return nullptr;
  }
  return &file;
}

void ReportWarnings(const Options& options, const ParseResult& result, std::ostream& err) {
  // Leaves out the duplex note as well as the warnings.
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
    // Dereferenced without a test because ReadArguments has already refused a pattern that yields
    // no name.
    names = {*PageFileName(options.preview.output, 1, 1),
             *PageFileName(options.preview.output, 1, 2)};
  }
  std::error_code code;
  return std::any_of(names.begin(), names.end(), [&](const std::string& name) {
    // Compares the files and not the spelling, so "./a.pdf" and a link to a.pdf are both
    // recognised. With an error code it returns false instead of throwing when the output does not
    // exist yet.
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
    // The last read usually comes up short and sets the fail state, yet gcount still counts its
    // bytes, so they are written before `in` is tested. An input of 150000 bytes arrives as 65536,
    // 65536 and 18928.
    if (!sink.Write(chunk.data(), static_cast<std::size_t>(in.gcount())) || !in) break;
  }
  // Only bad() means a read error; a plain end of input sets the eof and fail bits.
  const bool unreadable = in.bad();
  const PreviewResult result = sink.Finish();
  // A failure on the way ends the run at once, with that one line: the rest is not read.
  if (!result.streamEnded) return result.error;
  // Takes precedence over the preview's own error, as a stream cut short could also seem to have
  // no pages.
  if (unreadable) return "cannot read " + options.input;
  ReportWarnings(options, result.stream, err);
  return result.error;
}

int Run(const Options& options, std::ostream& err) {
  std::ifstream file;
  std::string error;
  // Must come before Draw, which could otherwise overwrite the input while reading it.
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

// Exceptions derived from std::exception end here as one line on `err` and an exit code; only the
// help text goes to `out`.
int RunPreview(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  try {
    const Options options = ReadArguments(args);
    if (options.help) {
      out << kUsage;
      return kExitOk;
    }
    return Run(options, err);
  } catch (const UsageError& e) {
    err << kProgram << ": " << e.text << "\n"
        << "Try '" << kProgram << " --help' for more information.\n";
    return kExitUsage;
  } catch (const std::bad_alloc&) {
    // bad_alloc is a std::exception too, so its handler has to stand before the general one.
    err << kProgram << ": out of memory\n";
    return kExitFailure;
  } catch (const std::exception& e) {
    err << kProgram << ": " << e.what() << "\n";
    return kExitFailure;
  }
}
