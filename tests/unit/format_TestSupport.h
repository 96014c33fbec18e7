// Shared set-up for the page formatting tests: a simulated run whose printer
// output goes through the handle path into the sim's PRN capture.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/ColumnPage.h"
#include "format/LineInput.h"
#include "tests/support/SimRun.h"
#include "printer/PrinterChannel.h"
#include "settings/PrintSettings.h"
#include "support/RunExit.h"

class FormatTest : public ::testing::Test {
 protected:
  // As a run does: giving up closes the input file.
  static void CloseInput(void*) { CloseTextFile(runState.inputFile); }
  ScopedAbortCleanup closeInput_{{CloseInput, nullptr}};

  void SetUp() override {
    InitPrinterChannel();
    printSettings.useDosHandle = true;
    SelectHandleOutput();
  }
  void TearDown() override {
    ReleaseColumnPage();
    if (runState.inputFile.isOpen) Host().CloseFile(runState.inputFile.handle);
    runState.inputFile.isOpen = false;
  }

  // Opens a file holding bytes as the input file.
  void OpenInput(const std::string& bytes) {
    run.WriteFile("input.txt", bytes);
    ASSERT_EQ(0, OpenTextFile(runState.inputFile, "input.txt"));
  }

  // Reads lines the way the line loop does: always one, then until ended.
  // What the reader says of each line (tab, form feed) must be what it holds.
  std::vector<std::string> ReadAll(const std::string& bytes, bool stripJunk) {
    printSettings.stripJunk = stripJunk;
    OpenInput(bytes);
    std::vector<std::string> lines;
    Str255 line;
    do {
      const unsigned controls = ReadInputLine(runState.inputFile, line);
      lines.push_back(line.str());
      const std::string& kept = lines.back();
      EXPECT_EQ((controls & kLineHasTab) != 0, kept.find('\t') != std::string::npos) << kept;
      EXPECT_EQ((controls & kLineHasFormFeed) != 0, kept.find('\x0C') != std::string::npos) << kept;
    } while (!InputEnded(runState.inputFile) && lines.size() < 1000000);
    CloseTextFile(runState.inputFile);
    return lines;
  }

  std::string Printed() {
    FlushPrinterChannel();
    return run.sim.prnBytes;
  }

  // The printed bytes as lines: CR LF ends a line, and the page eject CR FF
  // stands as a line "<FF>" of its own.
  std::vector<std::string> PrintedLines() {
    const std::string bytes = Printed();
    std::vector<std::string> lines;
    std::string current;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
        lines.push_back(current);
        current.clear();
        ++i;
      } else if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\f') {
        if (!current.empty()) lines.push_back(current);
        current.clear();
        lines.push_back("<FF>");
        ++i;
      } else {
        current += bytes[i];
      }
    }
    if (!current.empty()) lines.push_back(current + "<unterminated>");
    return lines;
  }

  // Single-column pages without margin: the text width is the line width.
  void PlainPages(std::uint8_t width, std::uint8_t pageLength, bool headers) {
    printSettings.leftMargin = 0;
    printSettings.lineWidth = width;
    printSettings.pageLength = pageLength;
    printSettings.headersEnabled = headers;
    runState.textWidth = width;
    runState.headerRule = std::string(width, '\xC4');
  }

  SimRun run;
};

// The header rule's horizontal line shown as "-" for readable expectations.
inline std::string Dashes(std::string text) {
  for (char& c : text)
    if (c == '\xC4') c = '-';
  return text;
}
