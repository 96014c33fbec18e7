// The vellumix-preview command: its arguments, the reading of the stream, its messages.
#include "preview/PreviewCommand.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "preview/PageRenderer.h"
#include "preview/StreamParser.h"

namespace {

constexpr const char* kProgram = "vellumix-preview";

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
    "      --font-dir DIR  folder of DejaVuSansMono.ttf and DejaVuSansMono-Bold.ttf\n"
    "  -q, --quiet         no warnings about the stream\n"
    "  -h, --help          this text\n";

struct Options {
  std::string input;
  std::string output;
  std::string fontDir;
  StreamOptions parse;
  double dpi = 150;
  int firstPage = 1;
  int lastPage = 0;  // 0: to the end
  bool quiet = false;
  bool help = false;
};

enum class Format { kPdf, kPng };

struct UsageError {
  std::string text;
};

bool EndsWithNoCase(const std::string& text, const std::string& tail) {
  if (text.size() < tail.size()) return false;
  return std::equal(
      tail.begin(), tail.end(), text.end() - static_cast<std::ptrdiff_t>(tail.size()),
      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

bool ReadInt(const std::string& text, int& value) {
  if (text.empty() || text.size() > 6) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

void ReadPageRange(const std::string& text, Options& options) {
  const std::size_t dash = text.find('-');
  const std::string first = text.substr(0, dash);
  const std::string last = dash == std::string::npos ? first : text.substr(dash + 1);
  int a = 0;
  int b = 0;
  if (!ReadInt(first, a) || a < 1 || (!last.empty() && (!ReadInt(last, b) || b < a))) {
    throw UsageError{"invalid page range '" + text + "' (use A, A-B or A-)"};
  }
  options.firstPage = a;
  options.lastPage = last.empty() ? 0 : b;
}

Options ReadArguments(const std::vector<std::string>& args) {
  Options options;
  bool inputSeen = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    std::string value;
    bool hasValue = false;
    if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
      value = arg.substr(arg.find('=') + 1);
      arg = arg.substr(0, arg.find('='));
      hasValue = true;
    } else if (arg.size() > 2 && arg[0] == '-' && arg[1] == 'o') {
      value = arg.substr(2);
      arg = "-o";
      hasValue = true;
    }
    auto take = [&]() -> std::string {
      if (hasValue) return value;
      if (i + 1 >= args.size()) throw UsageError{"option " + arg + " needs a value"};
      return args[++i];
    };
    if (arg == "-h" || arg == "--help") {
      options.help = true;
    } else if (arg == "-q" || arg == "--quiet") {
      options.quiet = true;
    } else if (arg == "-o" || arg == "--output") {
      options.output = take();
      if (options.output.empty()) throw UsageError{"the output name is empty"};
    } else if (arg == "--paper") {
      const std::string paper = take();
      if (paper == "letter") {
        options.parse.paper = Paper::kLetter;
      } else if (paper == "a4" || paper == "A4") {
        options.parse.paper = Paper::kA4;
      } else {
        throw UsageError{"unknown paper '" + paper + "' (letter or a4)"};
      }
    } else if (arg == "--kind") {
      const std::string kind = take();
      if (kind == "auto") {
        options.parse.kind = StreamKind::kAuto;
      } else if (kind == "pcl") {
        options.parse.kind = StreamKind::kPcl;
      } else if (kind == "dot") {
        options.parse.kind = StreamKind::kDotMatrix;
      } else {
        throw UsageError{"unknown stream kind '" + kind + "' (auto, pcl or dot)"};
      }
    } else if (arg == "--dpi") {
      const std::string dpi = take();
      int value = 0;
      if (!ReadInt(dpi, value) || value < 20 || value > 600) {
        throw UsageError{"invalid resolution '" + dpi + "' (20 to 600)"};
      }
      options.dpi = value;
    } else if (arg == "--pages") {
      ReadPageRange(take(), options);
    } else if (arg == "--font-dir") {
      options.fontDir = take();
    } else if (arg.size() > 1 && arg[0] == '-') {
      throw UsageError{"unknown option " + arg};
    } else if (inputSeen) {
      throw UsageError{"more than one input file (" + options.input + ", " + arg + ")"};
    } else {
      options.input = arg;
      inputSeen = true;
    }
  }
  if (options.help) return options;
  if (!inputSeen) throw UsageError{"no input file"};
  if (options.output.empty()) throw UsageError{"no output file (-o NAME.pdf or -o NAME-%d.png)"};
  return options;
}

Format OutputFormat(const std::string& output) {
  if (EndsWithNoCase(output, ".pdf")) return Format::kPdf;
  if (EndsWithNoCase(output, ".png")) return Format::kPng;
  throw UsageError{"cannot tell the format of " + output + ": name a .pdf or a .png file"};
}

bool ReadInput(const std::string& name, std::vector<std::uint8_t>& bytes, std::ostream& err) {
  std::ifstream file;
  std::istream* in = &std::cin;
  if (name != "-") {
    file.open(name, std::ios::binary);
    if (!file) {
      err << kProgram << ": cannot open " << name << "\n";
      return false;
    }
    in = &file;
  }
  bytes.assign(std::istreambuf_iterator<char>(*in), std::istreambuf_iterator<char>());
  if (in->bad()) {
    err << kProgram << ": cannot read " << name << "\n";
    return false;
  }
  return true;
}

bool Selected(const Options& options, int page) {
  return page >= options.firstPage && (options.lastPage == 0 || page <= options.lastPage);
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

int Run(const Options& options, std::ostream& err) {
  const Format format = OutputFormat(options.output);
  if (format == Format::kPng && !PageFileName(options.output, 1, 1)) {
    throw UsageError{"invalid page pattern in " + options.output +
                     " (one %d for the page number, %% for a percent sign)"};
  }
  std::vector<std::uint8_t> bytes;
  if (!ReadInput(options.input, bytes, err)) return kExitFailure;

  // A first reading counts the pages, so that no file is made for a stream without a page
  // and the image names know whether a page number is needed.
  ParseResult counted = ParsePrintStream(bytes, options.parse, nullptr);
  int selected = 0;
  for (int page = 1; page <= counted.pages; ++page) selected += Selected(options, page) ? 1 : 0;
  if (counted.pages == 0) {
    ReportWarnings(options, counted, err);
    err << kProgram << ": " << options.input << " prints no page; nothing written\n";
    return kExitFailure;
  }
  if (selected == 0) {
    err << kProgram << ": " << options.input << " has " << counted.pages
        << (counted.pages == 1 ? " page" : " pages") << ", none of them in the range asked for\n";
    return kExitFailure;
  }

  std::string error;
  const std::unique_ptr<FontSet> fonts = FontSet::Load(options.fontDir, error);
  if (!fonts) {
    err << kProgram << ": " << error << "\n";
    return kExitFailure;
  }

  std::unique_ptr<PdfOutput> pdf;
  if (format == Format::kPdf) {
    pdf = std::make_unique<PdfOutput>(options.output, options.input);
    if (!pdf->Ready(error)) {
      err << kProgram << ": " << error << "\n";
      return kExitFailure;
    }
  }
  bool failed = false;
  const ParseResult result = ParsePrintStream(bytes, options.parse, [&](const Page& page) {
    if (failed || !Selected(options, page.number)) return;
    if (pdf) {
      pdf->AddPage(page, *fonts);
    } else if (!WritePagePng(page, *fonts, options.dpi,
                             *PageFileName(options.output, page.number, selected), error)) {
      failed = true;
    }
  });
  ReportWarnings(options, result, err);
  if (pdf && !pdf->Finish(error)) failed = true;
  if (failed) {
    err << kProgram << ": " << error << "\n";
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace

std::optional<std::string> PageFileName(const std::string& pattern, int page, int pageCount) {
  std::string name;
  int numbers = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') {
      name += pattern[i];
      continue;
    }
    if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
      name += '%';
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    const bool zeros = j < pattern.size() && pattern[j] == '0';
    std::size_t width = 0;
    while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9' && width < 100) {
      width = width * 10 + static_cast<std::size_t>(pattern[j] - '0');
      ++j;
    }
    if (j >= pattern.size() || pattern[j] != 'd' || width > 9 || ++numbers > 1) {
      return std::nullopt;
    }
    std::string digits = std::to_string(page);
    if (digits.size() < width) digits.insert(0, width - digits.size(), zeros ? '0' : ' ');
    name += digits;
    i = j;
  }
  if (numbers == 0 && pageCount > 1) {
    const std::size_t slash = name.rfind('/');
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
        dot == (slash == std::string::npos ? 0 : slash + 1)) {
      dot = name.size();
    }
    name.insert(dot, "-" + std::to_string(page));
  }
  return name;
}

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
  }
}
