// The options of the Linux command `vellumix [OPTION]... [FILE]...`: GNU-style
// options (and a defaults file of long options) read into one plain value.
// Every layout and text option sets the settings exactly as the DOS option it
// stands for; the rest says which files are printed and where the pages go.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "settings/PrintSettings.h"
#include "text/ShortString.h"

namespace cli {

enum class Action {
  kPrint,      // print the files
  kHelp,       // --help: write HelpText() to standard output, exit 0
  kVersion,    // --version, -V: write VersionText() to standard output, exit 0
  kEncodings,  // --encoding help: write EncodingsText() to standard output, exit 0
};

// Where the pages go: one destination option on the command line (given
// again, or after the defaults file's, the last one wins).
enum class Destination {
  kDefaultQueue,    // the print system's default destination (no option)
  kNamedQueue,      // -d DEST, -P DEST: target is the destination's name
  kFile,            // -o FILE: target is the file
  kStandardOutput,  // -o -
  kDevice,          // --device PATH: a printer device; target is its path
  kPdf,             // --pdf FILE: the pages drawn into one PDF file
  kPng,             // --png PATTERN: one image per page, named as vellumix-preview names them
  kCount,           // --count: lines and pages only counted (settings.printEnabled is false)
};

// The paper of drawn pages (--paper); kAuto: the destination's, or for
// --pdf and --png the system's.
enum class PaperOption { kAuto, kLetter, kA4 };

// What is sent: --format. kAuto leaves it to the destination; kStream is the
// printer stream; kPdf the pages drawn; kText the pages as plain text in
// UTF-8 with LF line ends and a form feed between pages (no printer setup).
enum class PageFormat { kAuto, kStream, kPdf, kText };

// Logical pages first..last of each file, counted from 1, before they are
// laid side by side; last 0 is the file's last page.
struct PageRange {
  std::uint32_t first = 1;
  std::uint32_t last = 0;
  bool operator==(const PageRange&) const = default;
};

struct CommandOptions {
  Action action = Action::kPrint;
  // The settings as the DOS options would leave them, printEnabled included.
  // In printer mode 8 the setup and reset strings are customInit and
  // customReset below, not the stored ones.
  PrintSettings settings;
  // --init and --reset, in the stored backslash notation (\027 or /027 is
  // ESC); each is checked to decode in full. Empty: nothing is sent.
  Str80 customInit;
  Str80 customReset;
  // The files in the order given; "-" is standard input. Without a file
  // (and without --test-page) this is {"-"}; with --test-page it is empty.
  std::vector<std::string> files;
  Destination destination = Destination::kDefaultQueue;
  std::string target;  // destination name, file, device path or image name pattern
  bool quiet = false;  // -q: no page counter and no notes, errors only
  PageFormat format = PageFormat::kAuto;
  // -n, -#, --copies: the whole run's sheets this many times, collated.
  std::uint32_t copies = 1;
  std::string title;         // -t, --title: the job's title; empty: the files' names
  bool lineNumbers = false;  // -N, --line-numbers: each line of a file numbered
  // --pages, -a: only these pages are printed; empty: every page.
  std::vector<PageRange> pages;
  PaperOption paper = PaperOption::kAuto;
  bool verbose = false;  // -v: says what a print destination gets, and why
  bool wait = false;     // --wait: the print job is followed to its end
};

// Whether page `number` (from 1) of a file is among `pages`.
bool PageSelected(const std::vector<PageRange>& pages, std::uint32_t number);

// A call that cannot be carried out: what to write to standard error (whole
// lines, each ending in "\n") and the exit code (2, as for a bad option).
struct CommandError {
  std::string message;
  int exitCode = 2;
};

// The defaults file as read: its name (for messages) and its text. Each line
// is one long option, with or without the leading "--", its value after "="
// or a blank (the rest of the line, so it may hold blanks); empty lines and
// lines starting with "#" are skipped.
struct DefaultsFile {
  std::string name;
  std::string text;
  std::string warning = {};  // said on standard error when not empty; the run goes on
};

// Reads the defaults file, then the arguments (argv without the program
// name), with getopt_long: options and files may come in any order, "--"
// ends the options. Options are applied in order, the defaults first, so a
// later option overrides an earlier one; a preset or a layout sets its whole
// group of fields, as the DOS option does. Two options that name different
// destinations on the command line are an error. Not reentrant (getopt_long keeps
// its position in globals), but each call starts afresh and keeps nothing.
std::variant<CommandOptions, CommandError> ParseCommandLine(
    const std::vector<std::string>& arguments, const DefaultsFile& defaults = {});

// The defaults file's path: $XDG_CONFIG_HOME/vellumix/options when that is an
// absolute path, else $HOME/.config/vellumix/options; empty when neither is
// set. The arguments are the two variables' values (nullptr when unset).
std::string DefaultsFilePath(const char* xdgConfigHome, const char* home);

// Reads the defaults file at `path`: a missing file (or an empty path) is no
// defaults, and so is one behind a folder that cannot be entered (with a
// warning); a file that exists but cannot be read, is not a regular file or
// is larger than 64 KB is an error.
std::variant<DefaultsFile, CommandError> ReadDefaultsFile(const std::string& path);

// The --help text (one screen) and the --version text.
std::string_view HelpText();
std::string VersionText();
// The list of the useful encodings, for --encoding help.
std::string EncodingsText();

}  // namespace cli
