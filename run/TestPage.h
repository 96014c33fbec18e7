// The /X test page for page length and width.
#pragma once

#include <cstdint>

#include "printer/JobReport.h"
#include "run/PrintJob.h"
#include "settings/PrintSettings.h"

// The test file the run prints instead of a file specification, and deletes.
constexpr char kTestFileName[] = "Vellumix.tst";

// Writes the test file; false when it cannot be created.
bool WriteTestFile(DosFileService& files, const PrintSettings& settings);

// The job's one file in a test run: the test file, written, printed and
// deleted. A file that cannot be made or read back is reported and ends the
// run.
class TestPageSource final : public FileSource {
 public:
  // fallbackStamp: the header's date where the file's own cannot be had.
  // deleteIfLeft: a run that ends early deletes the file too.
  TestPageSource(DosFileService& files, const PrintSettings& settings, JobReport& report,
                 std::uint32_t fallbackStamp, bool deleteIfLeft);
  ~TestPageSource();
  TestPageSource(const TestPageSource&) = delete;
  TestPageSource& operator=(const TestPageSource&) = delete;

  bool Next(InputTextFile& input, SourceFile& file) override;
  void Done() override;

 private:
  DosFileService& files_;
  const PrintSettings& settings_;
  JobReport& report_;
  std::uint32_t fallbackStamp_;
  bool deleteIfLeft_;
  bool given_ = false;
  bool made_ = false;
};
