// The /X test page: one page of numbered lines for the form length, then
// three rulers exactly as wide as the text area for the form width.
#include "run/TestPage.h"

#include <cstdint>

#include "platform/Platform.h"
#include "support/RunExit.h"
#include "text/ShortString.h"

namespace {

constexpr char kTopLeft = '\xDA';
constexpr char kTeeDown = '\xC2';
constexpr char kTopRight = '\xBF';
constexpr char kVertical = '\xB3';

// Positions are 1-based, as on the printed line.
void Put(Str255& line, std::size_t position, char c) {
  if (position >= 1 && position <= line.size()) line.data()[position - 1] = c;
}

// A write that reports success but takes fewer bytes than asked counts as a write fault, so a full
// disk cannot leave a shortened test page unnoticed.
void WriteTestLine(DosFileService& files, dos::Handle handle, std::string_view text) {
  Str255 line(text);
  for (std::string_view part : {line.view(), std::string_view("\r\n")}) {
    std::size_t written = 0;
    int error = files.WriteFile(handle, part.data(), part.size(), written);
    if (error == 0 && written != part.size()) error = dos::kWriteFault;
    CheckIo(error);
  }
}

}  // namespace

bool WriteTestFile(DosFileService& files, const PrintSettings& settings) {
  // The same 8-bit difference PrintJob takes as its text width, so the rulers fill a line exactly:
  // width 80 with margin 5 gives 75.
  const std::uint8_t w = static_cast<std::uint8_t>(settings.lineWidth - settings.leftMargin);

  dos::Handle handle = -1;
  // Only a failed creation returns false; later write and close errors go through CheckIo.
  if (files.CreateFixedFile(kTestFileName, handle) != 0) return false;

  Str255 ruler1, ruler2, ruler3;
  ruler1.append(w, static_cast<char>(kTeeDown));
  Put(ruler1, 1, kTopLeft);
  Put(ruler1, w, kTopRight);
  ruler2.append(w, ' ');
  ruler3.append(w, ' ');
  if (w >= 5) {
    Put(ruler2, 1, kVertical);
    for (std::size_t p = 5; p <= w; p += 5) Put(ruler2, p, kVertical);
    // Each tenth column gets its count of tens, starting in that column: "1" at 10, "2" at 20. At
    // 100 the "10" needs column 101 too, and Put drops the digit that falls past the ruler.
    for (std::size_t p = 10; p <= w; p += 10) {
      const auto digits = DecimalText(p / 10);
      for (std::size_t i = 0; i < digits.size(); ++i) Put(ruler3, p + i, digits.data()[i]);
    }
  } else if (w >= 1) {
    Put(ruler2, 1, kVertical);
  }

  WriteTestLine(files, handle, "Part 1. Form Length Test ");
  for (unsigned n = 2; n <= settings.pageLength; ++n) {
    WriteTestLine(files, handle, Concat("This is Line Number ", DecimalText(n)));
  }
  WriteTestLine(files, handle,
                Concat(settings.ejectAtPageEnd ? " " : kFormFeedText, "Part 2. Form Width Test"));
  WriteTestLine(files, handle, " ");
  WriteTestLine(files, handle, ruler1);
  WriteTestLine(files, handle, ruler2);
  WriteTestLine(files, handle, ruler3);
  CheckIo(files.CloseFile(handle));
  return true;
}

TestPageSource::TestPageSource(DosFileService& files, const PrintSettings& settings,
                               JobReport& report, std::uint32_t fallbackStamp, bool deleteIfLeft)
    : files_(files),
      settings_(settings),
      report_(report),
      fallbackStamp_(fallbackStamp),
      deleteIfLeft_(deleteIfLeft) {}

TestPageSource::~TestPageSource() {
  if (made_ && deleteIfLeft_) files_.DeleteFile(kTestFileName);
}

bool TestPageSource::Next(InputTextFile& input, SourceFile& file) {
  if (given_) return false;
  given_ = true;
  if (!WriteTestFile(files_, settings_)) {
    report_.Stopped(StopReason::kTestFileNotMade);
    AbortRun();
  }
  // Set before the open, so that a run ending there still lets the destructor delete the file when
  // deleteIfLeft_ is set.
  made_ = true;
  if (OpenTextFile(input, kTestFileName) != 0) {
    report_.Stopped(StopReason::kTestFileUnreadable);
    AbortRun();
  }
  file.name = file.shown = kTestFileName;
  // The test file is not found by a search: its stamp is its own.
  if (files_.GetFileStamp(input.handle, file.stamp) != 0) file.stamp = fallbackStamp_;
  file.headerDateOnly = false;
  return true;
}

void TestPageSource::Done() {
  // Cleared first: if the deletion fails and CheckIo ends the run, the destructor does not try it
  // again.
  made_ = false;
  CheckIo(files_.DeleteFile(kTestFileName));
}
