// Console output and one-key questions through the platform's DOS
// character services.
#include "support/Console.h"

#include "platform/Platform.h"
#include "text/ShortString.h"

void WriteText(std::string_view text) {
  if (text.size() > 255) text = text.substr(0, 255);
  if (!text.empty()) Host().ConsoleWrite(text.data(), text.size());
}

void WriteLine(std::string_view text) {
  // The line end shares the 255 characters: a text of 254 keeps only the CR.
  Str255 line(text);
  line += "\r\n";
  WriteText(line);
}

std::uint8_t ReadKeyChar() {
  std::uint8_t key = Host().ConsoleReadKeyEcho();
  if (key == 0) key = Host().ConsoleReadKeyEcho();  // extended key: its scan code
  return key;
}

bool AskYesNo(std::string_view prompt) {
  WriteLine(" ");
  WriteText(prompt);
  std::uint8_t key = ReadKeyChar();
  WriteLine(" ");
  return key == 'Y' || key == 'y';
}
