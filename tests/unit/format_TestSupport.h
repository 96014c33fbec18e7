// Shared set-up for the page formatting tests: a simulated run whose printer
// output goes through the handle path into the sim's PRN capture.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/ColumnPage.h"
#include "format/LineFitting.h"
#include "format/LineInput.h"
#include "format/PageComposer.h"
#include "printer/PrinterChannel.h"
#include "settings/PrintSettings.h"
#include "support/RunExit.h"
#include "tests/support/SimRun.h"

class FormatTest : public ::testing::Test {
 protected:
  // The stages of one run, as the run sequence builds them.
  SimRun run;
  PrintSettings settings;
  bool operatorAbort = false;
  InputTextFile input{run.sim.files};
  ColumnPage columns{settings, operatorAbort, run.channel, run.sim.keyboard, run.sim.heap};
  PageComposer composer{settings, &columns, operatorAbort, run.report, run.channel};
  LineFitter fitter{settings, composer, input, operatorAbort, run.channel, run.sim.keyboard};

  void SetUp() override {
    settings.useDosHandle = true;
    run.channel.SelectHandleOutput();
  }
  void TearDown() override {
    if (input.isOpen) run.sim.files.CloseFile(input.handle);
    input.isOpen = false;
  }

  // Opens a file holding bytes as the input file.
  void OpenInput(const std::string& bytes) {
    run.WriteFile("input.txt", bytes);
    input.stripJunk = settings.stripJunk;
    ASSERT_EQ(0, OpenTextFile(input, "input.txt"));
  }

  // Reads lines the way the line loop does: always one, then until ended.
  // What the reader says of each line (tab, form feed) must be what it holds.
  std::vector<std::string> ReadAll(const std::string& bytes, bool stripJunk) {
    settings.stripJunk = stripJunk;
    OpenInput(bytes);
    std::vector<std::string> lines;
    Str255 line;
    do {
      const unsigned controls = ReadInputLine(input, line);
      lines.push_back(line.str());
      const std::string& kept = lines.back();
      EXPECT_EQ((controls & kLineHasTab) != 0, kept.find('\t') != std::string::npos) << kept;
      EXPECT_EQ((controls & kLineHasFormFeed) != 0, kept.find('\x0C') != std::string::npos) << kept;
    } while (!InputEnded(input) && lines.size() < 1000000);
    CloseTextFile(input);
    return lines;
  }

  std::string Printed() {
    run.channel.FlushPrinterChannel();
    return run.sim.files.prnBytes;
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
    settings.leftMargin = 0;
    settings.lineWidth = width;
    settings.pageLength = pageLength;
    settings.headersEnabled = headers;
    composer.textWidth = width;
    composer.headerRule = std::string(width, '\xC4');
  }
};

// The header rule's horizontal line shown as "-" for readable expectations.
inline std::string Dashes(std::string text) {
  for (char& c : text)
    if (c == '\xC4') c = '-';
  return text;
}
