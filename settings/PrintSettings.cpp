// The code tables and the clone area as delivered.
#include "settings/PrintSettings.h"

const char* const kModeAndLayoutCodes[14] = {
    "IN", "CP", "NP", "IC", "CL", "NL", "##", "##",  // printer modes 0..7
    "CU", "CN", "C2", "C3", "C4", "I2",              // column layouts 0..5
};

namespace {

consteval CloneArea DeliveredCloneArea() {
  CloneArea area{};
  const char marker[] = "VMX24Init";
  area.bytes[0] = 9;
  for (int i = 0; i < 9; ++i) area.bytes[1 + i] = static_cast<std::uint8_t>(marker[i]);
  area.bytes[10] = 0x00;
  area.bytes[kCustomInitOffset] = 1;
  area.bytes[kCustomInitOffset + 1] = ' ';
  area.bytes[kCustomResetOffset] = 1;
  area.bytes[kCustomResetOffset + 1] = ' ';
  area.bytes[kStartParamsOffset] = 3;
  area.bytes[kStartParamsOffset + 1] = '/';
  area.bytes[kStartParamsOffset + 2] = 'N';
  area.bytes[kStartParamsOffset + 3] = 'P';
  area.bytes[kUseCustomStringsOffset] = 'N';
  return area;
}

}  // namespace

namespace {

// Initialised data, kept whole by the linker: a customization rewrites these
// 255 bytes inside the program file. Read as volatile, so that the compiler
// never puts the delivered values in place of what the file holds.
[[gnu::used]] constinit const volatile CloneArea programCloneArea = DeliveredCloneArea();

}  // namespace

CloneArea ProgramCloneArea() {
  CloneArea area;
  for (std::size_t i = 0; i < sizeof area.bytes; ++i) area.bytes[i] = programCloneArea.bytes[i];
  return area;
}

Str80 CloneString(const CloneArea& area, std::size_t offset) {
  std::size_t n = area.bytes[offset];
  if (n > 80) n = 80;
  return Str80(std::string_view(reinterpret_cast<const char*>(area.bytes + offset + 1), n));
}

void SetCloneString(CloneArea& area, std::size_t offset, std::string_view value) {
  Str80 v(value);
  area.bytes[offset] = static_cast<std::uint8_t>(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) area.bytes[offset + 1 + i] = v[i];
}
