// The vellumix command's lines on standard error.
#include "cli/CommandMessages.h"

#include <cstring>

namespace cli {
namespace {

constexpr std::string_view kPrefix = "vellumix: ";
// Back to the start of the line and clear it: the counter leaves nothing.
constexpr std::string_view kClearLine = "\r\x1b[K";

}  // namespace

void CommandMessages::Error(std::string_view text) {
  EndLive();
  Write(std::string(kPrefix).append(text).append("\n"));
}

void CommandMessages::Note(std::string_view text) {
  if (quiet_) return;
  Error(text);
}

void CommandMessages::Result(std::string_view text) {
  EndLive();
  const std::string line = std::string(text) + "\n";
  host_.ConsoleWrite(line.data(), line.size());
  host_.ConsoleFlush();
}

void CommandMessages::Ask(std::string_view text) {
  EndLive();
  Write(std::string(kPrefix).append(text));
}

void CommandMessages::Answer(char key) {
  const bool shown = key > ' ' && key < 0x7F;
  Write(shown ? std::string(1, key) + "\n" : std::string("\n"));
}

void CommandMessages::Live(std::string_view text) {
  if (!live_ || text.empty()) return;
  liveShown_ = true;
  Write(text);
}

void CommandMessages::EndLive() {
  if (!liveShown_) return;
  liveShown_ = false;
  Write(kClearLine);
}

std::string HostErrorText(int error) {
  return std::strerror(error);
}

}  // namespace cli
