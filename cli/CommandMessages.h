// What the vellumix command says on standard error: errors always, notes
// (each file's counts, the totals) unless --quiet, and the live page
// counter only on a terminal; the counts of --count on standard output. The counter is one line
// rewritten in place, taken away before anything else is said.
#pragma once

#include <string>
#include <string_view>

#include "platform/Platform.h"

namespace cli {

class CommandMessages {
 public:
  // host: where standard error is written. live: standard error is a
  // terminal that shows the counter.
  CommandMessages(ConsoleService& console, bool live, bool quiet)
      : console_(console), live_(live && !quiet), quiet_(quiet) {}

  // "vellumix: TEXT" on a line of its own.
  void Error(std::string_view text);
  void Note(std::string_view text);
  // A line of the run's result on standard output (--count), also with -q.
  void Result(std::string_view text);
  // A question on the line, the answer typed behind it.
  void Ask(std::string_view text);
  void Answer(char key);
  // Text of the live line: written as it comes (backspaces included), only
  // where the counter is shown.
  void Live(std::string_view text);
  // Takes the live line away.
  void EndLive();

 private:
  void Write(std::string_view text) { console_.ErrorWrite(text.data(), text.size()); }

  ConsoleService& console_;
  bool live_;
  bool quiet_;
  bool liveShown_ = false;
};

// A file or destination as every message names it: as it is, unless it
// holds a control character or bytes that are not UTF-8, which would drive
// the terminal or forge a line; then quoted for the shell the way coreutils
// quotes names ('a'$'\n''b'), so that the name can be typed back.
std::string QuotedName(std::string_view name);

// The host's text for an error number, as strerror gives it.
std::string HostErrorText(int error);

}  // namespace cli
