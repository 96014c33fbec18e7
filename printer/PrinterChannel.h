// The one road to the printer: a BIOS port, or a DOS handle (PRN, a file).
// The front end owns the run's channel and hands it to the stages that
// print.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/Platform.h"
#include "printer/JobReport.h"

bool PrinterStatusReady(std::uint8_t status);

// The host's services the channel prints through.
struct ChannelServices {
  DosFileService& files;
  BufferedWrites& buffered;  // the output file's fast path
  PrinterPortService& ports;
  ClockService& clock;  // the pauses between tries
};

class PrinterChannel {
 public:
  // report: asked the printer's questions, told of giving up.
  PrinterChannel(JobReport& report, const ChannelServices& services)
      : report_(report), services_(services) {}
  // The port's device, if still open, is closed.
  ~PrinterChannel();
  PrinterChannel(const PrinterChannel&) = delete;
  PrinterChannel& operator=(const PrinterChannel&) = delete;

  bool WaitPrinterReady(std::uint8_t port);
  bool OpenPrinterPort(std::uint8_t port);
  // The handle path writes to PRN, or to the output file once one is made.
  void SetOutputFile(dos::Handle handle);
  void CloseOutputFile();
  // True when the handle leads to the very file the output file of /O or /Q
  // is, under whatever name it was opened.
  bool IsOutputFile(dos::Handle handle);
  void SelectHandleOutput();
  bool SendPrinterText(std::string_view text, std::uint8_t margin, bool addCrLf);
  // A line that goes straight into the output buffer: room for the margin
  // blanks (put in place), at most maxText characters, which the caller
  // writes at the pointer returned, and CR LF. Null where the line must go
  // through SendPrinterText instead (a port, a handle that does not buffer,
  // a full buffer, a channel that takes nothing more). Nothing may be sent
  // between the start of such a line and its end.
  char* StartPrinterLine(std::uint8_t margin, std::size_t maxText);
  // Ends the line after its first length characters (at most maxText) with
  // CR LF; the room behind them is given back.
  void EndPrinterLine(char* text, std::size_t length);
  // Gives back the whole line: nothing of it is sent.
  void DropPrinterLine();
  // The parts joined, cut at 255 characters, and CR LF: what SendPrinterText
  // does with the joined text, without margin.
  bool SendPrinterParts(const std::string_view* parts, std::size_t count);
  // Delivers output the handle still buffers, with the same retries and
  // question.
  bool FlushPrinterChannel();
  void ClosePrinterChannel();

  // A page line the printer would not take: reports it and gives up (exit
  // code 9).
  [[noreturn]] void AbortOnPrinterProblems();

 private:
  void CloseDeviceFile();
  bool AfterRefusal(unsigned& tries, JobQuestion question);
  template <typename WriteSome>
  bool SendWithRetries(const char* data, std::size_t n, JobQuestion question,
                       bool freshTriesOnProgress, WriteSome writeSome);
  bool SendToPort(const char* data, std::size_t n);
  bool SendToHandle(const char* data, std::size_t n);

  static constexpr dos::Handle kNoDevice = -1;

  JobReport& report_;
  ChannelServices services_;
  std::uint8_t activePort_ = 0;
  dos::Handle deviceFile_ = kNoDevice;  // the open port's DOS device, never written through
  bool channelOpen_ = false;
  bool channelUsable_ = false;
  bool useBiosPrint_ = true;
  dos::Handle outputHandle_ = dos::kPrinterHandle;  // PRN until an output file is made
  bool outputFileOpen_ = false;
  std::size_t lineRoom_ = 0;  // bytes set aside by StartPrinterLine behind the margin
  std::size_t lineMargin_ = 0;
};
