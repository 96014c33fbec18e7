// Console output and one-key questions through the platform's DOS
// character services.
#include "support/Console.h"

#include "text/ShortString.h"

void Console::WriteText(std::string_view text) {
  if (text.size() > 255) text = text.substr(0, 255);
  if (!text.empty()) io_.ConsoleWrite(text.data(), text.size());
}

void Console::WriteLine(std::string_view text) {
  // The line end shares the 255 characters: a text of 254 keeps only the CR.
  Str255 line(text);
  line += "\r\n";
  WriteText(line);
}

std::uint8_t Console::ReadKeyChar() {
  std::uint8_t key = io_.ConsoleReadKeyEcho();
  if (key == 0) key = io_.ConsoleReadKeyEcho();  // extended key: its scan code
  return key;
}

bool Console::AskYesNo(std::string_view prompt) {
  WriteLine(" ");
  WriteText(prompt);
  std::uint8_t key = ReadKeyChar();
  WriteLine(" ");
  return key == 'Y' || key == 'y';
}
