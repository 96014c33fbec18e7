// The print job: first file, printer setup, each file's pages, the end of
// the run and its totals, for whichever front end hands in the files.
#include "run/PrintJob.h"

#include "printer/PrinterChannel.h"
#include "printer/SetupSequences.h"
#include "support/RunExit.h"
#include "text/PageText.h"
#include "text/TextHelpers.h"
#include "text/Utf8.h"

PrintJob::PrintJob(PrintSettings& settings, JobReport& report, PrinterChannel& channel,
                   const JobServices& services, HeaderStyle headerStyle)
    : settings_(settings),
      report_(report),
      channel_(channel),
      services_(services),
      headerStyle_(headerStyle),
      input_(services_.files),
      columns_(settings_, operatorAbort_, channel_, services_.keyboard, services_.heap),
      composer_(settings_, &columns_, operatorAbort_, report_, channel_),
      fitter_(settings_, composer_, input_, operatorAbort_, channel_, services_.keyboard) {}

bool PrintJob::NextFile(FileSource& files) {
  if (!files.Next(input_, file_)) return false;
  ++files_;
  return true;
}

void PrintJob::PrepareOutput(JobOutput& output) {
  if (settings_.multiColumn && settings_.printEnabled && !columns_.SetUpColumnPage()) {
    report_.Stopped(StopReason::kColumnMemory);
    AbortRun();
  }
  if (settings_.printEnabled) {
    if (settings_.useDosHandle) {
      channel_.SelectHandleOutput();
    } else {
      output.BeforePortOpen();
      if (!channel_.OpenPrinterPort(settings_.portIndex)) {
        report_.Stopped(StopReason::kPrinterPort);
        AbortRun();
      }
    }
    // The user's strings drive the page: single-column output ejects each page.
    if (settings_.printerMode == PrinterMode::kCustom && settings_.columnLayout == 0) {
      settings_.multiColumn = false;
      settings_.ejectAtPageEnd = true;
    }
    if (!SendSetupSequence(channel_, settings_)) {
      report_.Stopped(StopReason::kCustomInit);
      AbortRun();
    }
  }
  composer_.textWidth = static_cast<std::uint8_t>(settings_.lineWidth - settings_.leftMargin);
  report_.RunStarted(settings_);
  composer_.headerRule.clear();
  composer_.headerRule.append(composer_.textWidth, '\xC4');
}

// The report keeps the name as the host spells it; the page shows it as
// the printer does.
void PrintJob::ComposeHeaderLine() {
  if (headerStyle_ == HeaderStyle::kLinux && settings_.linuxText) {
    // The Linux rules lay out the name and title as they are spelt, by columns.
    const std::string name = file_.headerDateOnly ? "" : PrintedName(file_.name);
    composer_.headerLine = FittedHeaderLine(name, PrintedName(settings_.headerText.view()),
                                            PrintedName(LocaleDateText(file_.stamp).view()),
                                            settings_, composer_.textWidth);
    return;
  }
  if (headerStyle_ == HeaderStyle::kLinux) {
    composer_.headerLine =
        FittedHeaderLine(file_.headerDateOnly ? "" : PrintedText(file_.name).view(),
                         PrintedText(settings_.headerText),
                         PrintedText(LocaleDateText(file_.stamp)), settings_, composer_.textWidth);
    return;
  }
  Str255 x = PrintedText(settings_.headerText);
  if (x.empty()) {
    x = file_.headerDateOnly ? FileDateText(file_.stamp)
                             : Concat(PrintedText(file_.name), " - ", FileDateText(file_.stamp));
  }
  composer_.headerLine = settings_.columnBorders ? Concat("[", x, "]") : x;
  composer_.headerLine.truncate(settings_.lineWidth);
}

void PrintJob::PrintOneFile() {
  ComposeHeaderLine();
  report_.FileStarted(file_.shown);
  composer_.lineOnPage = 0;
  composer_.pageNumber = 0;
  fitter_.StartFile();
  composer_.StartPage();
  bool readFailed = false;
  try {
    fitter_.PrintFileLines();
  } catch (const ReadFailure& failure) {
    // Where the report goes on, the file's page ends and the next follows.
    if (!report_.ReadFailed(file_.shown, failure.dosError())) {
      CloseInputQuietly();
      throw RunExit{failure.code};
    }
    failed_ = true;
    readFailed = true;
  }
  composer_.EndFile();
  CloseTextFile(input_);
  report_.FileDone(file_.shown,
                   JobReport::FileCounts{composer_.pageNumber, composer_.pageNumberText,
                                         fitter_.linesRead, fitter_.linesTruncated, readFailed});
}

void PrintJob::EndOfRun(JobOutput& output) {
  if (settings_.printEnabled) {
    // Every input file is closed by now.
    if (!SendEndSequence(channel_, settings_)) {
      report_.Stopped(StopReason::kCustomReset);
      AbortRun();
    }
    // What the output handle still holds is delivered now, with the same
    // retries: a full disk or a gone printer must not pass as printed.
    if (settings_.useDosHandle && !channel_.FlushPrinterChannel()) {
      channel_.AbortOnPrinterProblems();
    }
    if (!settings_.useDosHandle) channel_.ClosePrinterChannel();
  }
  channel_.CloseOutputFile();
  if (!output.Close()) failed_ = true;
  report_.RunDone(JobTotals{files_, composer_.totalPages, composer_.totalLines});
  output.Finish();
  if (operatorAbort_) {
    report_.Stopped(StopReason::kOperator);
    failed_ = true;
  }
}

void PrintJob::CloseInputQuietly() {
  if (!input_.isOpen) return;
  input_.isOpen = false;
  services_.files.CloseFile(input_.handle);
}

JobOutcome PrintJob::Run(FileSource& files, JobOutput& output) {
  // The reader is set up here alone, for every file of every source.
  input_.stripJunk = settings_.stripJunk;
  input_.forcedEncoding = settings_.textEncoding;
  try {
    if (!NextFile(files)) return JobOutcome{false, failed_};
    output.Open();
    if (!files.Recheck(input_, file_)) return JobOutcome{false, failed_};
    PrepareOutput(output);
    for (bool more = true; more;) {
      PrintOneFile();
      files.Done();
      more = !operatorAbort_ && NextFile(files);
    }
    EndOfRun(output);
  } catch (const ReadFailure& failure) {
    CloseInputQuietly();
    report_.ReadFailed(file_.shown, failure.dosError());
    throw RunExit{failure.code};
  } catch (const IoFailure& failure) {
    CloseInputQuietly();
    report_.OutputFailed(failure.dosError());
    throw RunExit{failure.code};
  } catch (...) {
    CloseInputQuietly();
    throw;
  }
  return JobOutcome{true, failed_};
}
