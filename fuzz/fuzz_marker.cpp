// CloneFile::FindMarker over arbitrary files, buffer sizes, patterns and
// amounts left out at the end. A position it reports must hold the
// pattern; with nothing left out, it finds the pattern whenever the file
// holds it, in the chunk nearest the end; buffer sizes only change which
// copy is found, never whether one is.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "clone/CloneFile.h"

namespace {

struct Search {
  bool opened = false;
  bool found = false;
  std::int32_t position = 0;
  std::uint16_t error = 0;
};

Search Find(SimPlatform& sim, const std::string& pattern, std::uint16_t bufferSize,
            std::int32_t fromEnd) {
  Search s;
  std::unique_ptr<CloneFile> file =
      CloneFile::Open({sim, sim, sim}, "f.bin", CloneFile::kLeaveStamp, bufferSize);
  if (!file) return s;
  s.opened = true;
  s.found = file->FindMarker(pattern.data(), static_cast<std::uint16_t>(pattern.size()), fromEnd);
  s.position = file->MarkerPosition();
  s.error = file->TakeError();
  return s;  // destroyed without Close: the file stays as it was
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzBytes in(data, size);
  const std::uint16_t bufferSize = static_cast<std::uint16_t>(512 + (in.Byte() * 16) % 3600);
  const std::size_t patternLength = 1 + in.Byte();
  std::int32_t fromEnd = 0;
  if (in.Below(4) == 0) fromEnd = in.Byte() * 37;
  std::string pattern;
  for (std::size_t i = 0; i < patternLength; ++i) pattern += static_cast<char>(in.Byte());
  const unsigned copies = in.Below(3);
  std::vector<std::size_t> at;
  for (unsigned i = 0; i < copies; ++i) at.push_back(in.Byte() * 256u + in.Byte());
  std::string content(in.Rest());
  for (std::size_t p : at) content.insert(std::min(p, content.size()), pattern);

  FuzzRun run;
  run.WriteFile("f.bin", content);
  const Search s = Find(run.sim, pattern, bufferSize, fromEnd);
  FUZZ_CHECK(s.opened, "the file did not open");
  FUZZ_CHECK(s.error == 0, "error %u", s.error);
  if (s.found) {
    FUZZ_CHECK(s.position >= 0 && content.compare(static_cast<std::size_t>(s.position),
                                                  pattern.size(), pattern) == 0,
               "no pattern at the reported position %d", s.position);
  }
  if (fromEnd != 0) return 0;
  const std::size_t last = content.rfind(pattern);
  FUZZ_CHECK(s.found == (last != std::string::npos), "found %d, file holds it %d", s.found,
             last != std::string::npos);
  if (!s.found) return 0;
  FUZZ_CHECK(last - static_cast<std::size_t>(s.position) < bufferSize,
             "found at %d, a later copy at %zu lies in a nearer chunk", s.position, last);
  const Search other = Find(run.sim, pattern, bufferSize == 4096 ? 512 : 4096, 0);
  FUZZ_CHECK(other.found, "another buffer size misses it");
  return 0;
}
