// The line loop of one file: read, condition, fit to the text width.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "format/LineInput.h"
#include "format/LinuxText.h"
#include "format/PageComposer.h"
#include "printer/PrinterChannel.h"
#include "settings/PrintSettings.h"
#include "text/ShortString.h"

class LineFitter {
 public:
  // operatorAbort: the run's Esc flag, set when the user stops the run.
  // channel: where a line that needs no page composing goes straight.
  // keyboard: where Esc is looked for between lines.
  LineFitter(const PrintSettings& settings, PageComposer& composer, InputTextFile& input,
             bool& operatorAbort, PrinterChannel& channel, KeyboardService& keyboard);

  // A new file: no lines read, nothing carried.
  void StartFile();
  // Reads, conditions and fits every line of the input file, until its end
  // or Esc.
  void PrintFileLines();
  // Fits one line to the composer's text width by splitting, truncating or
  // word wrap; mayHoldFormFeed false when it is known to hold none.
  void FitLine(std::string_view line, bool mayHoldFormFeed = true);

  // Every line takes the usual road (read, expanded, fitted), none the
  // straight or the counting one: the fuzz target holds those to it.
  bool usualRoadOnly = false;

  std::uint32_t linesRead = 0;
  // By the Linux rules: the lines of the file that truncation cut.
  std::uint32_t linesTruncated = 0;
  // Word wrap: the tail of a broken line (ending with a blank) that starts
  // the next line.
  Str255 wrapCarry;
  std::uint16_t wrapCarryLength = 0;

 private:
  void SendStraight(std::string_view part);
  void PrintStraight(std::string_view text, bool hasTabs);
  void CountStraight(std::string_view text, bool hasTabs);
  void EmptyCarry();
  void SplitOrTruncate(std::string_view line, bool formFeeds);
  std::string_view SkipLeadingBlanks(std::string_view line);
  void WordWrap(std::string_view line, bool formFeeds);
  void PrintLinuxLines();
  void FitLinuxLine(std::string_view raw, bool formFeeds, bool lineEnded = true);

  const PrintSettings& settings_;
  PageComposer& composer_;
  InputTextFile& input_;
  bool& operatorAbort_;
  PrinterChannel& channel_;
  KeyboardService& keyboard_;
  Str255 inputLine_;
  Str255 workLine_;
  // False while the carried text is known to hold no form feed, so that the
  // page composer need not look for one.
  bool carryMayHoldFormFeed_ = true;
  // A run that only counts: the page lines a line of each length takes.
  std::uint8_t pageLinesOfLength_[Str255::kCapacity + 1] = {};
  // By the Linux rules: a line read in pieces, put together, and a line as
  // it prints.
  std::string longLine_;
  std::size_t longLineColumn_ = 0;  // where longLine_ starts in its line
  bool longLineCut_ = false;        // truncation has printed all it will of it
  LinuxLine linuxLine_;
  std::string wideLine_;
};
