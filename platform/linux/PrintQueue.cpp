// PRN and the spooler on the print system.
#include "platform/linux/PrintQueue.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "platform/Platform.h"
#include "platform/linux/CupsPrint.h"
#include "render/RenderLibrary.h"

PrintQueue::~PrintQueue() {
  DropDrawing();
}

CupsPrint& PrintQueue::PrintSystem() {
  if (!printSystem_) printSystem_ = std::make_unique<CupsPrint>();
  return *printSystem_;
}

namespace {

const char* LanguageName(StreamLanguage language) {
  return language == StreamLanguage::kEscp ? "ESC/P" : "PCL";
}

// The dot-matrix streams start with condensed print on (SI); every other
// stream is PCL or plain text, which a PCL printer prints as it is.
StreamLanguage LanguageOf(const char* data, std::size_t n) {
  return n > 0 && data[0] == '\x0F' ? StreamLanguage::kEscp : StreamLanguage::kPcl;
}

std::string TempRoot() {
  const char* dir = std::getenv("TMPDIR");
  return dir != nullptr && *dir == '/' ? dir : "/tmp";
}

// The drawing library's PDF pages, loaded by the first run that needs them.
class RenderedPages final : public PageDrawer {
 public:
  explicit RenderedPages(std::unique_ptr<render::Sink> sink) : sink_(std::move(sink)) {}
  bool Write(const char* data, std::size_t n) override { return sink_->Write(data, n); }
  std::string Finish(int& pages) override {
    const render::Result result = sink_->Finish();
    pages = result.pages;
    return result.error;
  }

 private:
  std::unique_ptr<render::Sink> sink_;
};

std::unique_ptr<PageDrawer> DrawWithRenderLibrary(const std::string& path, HostPaper paper,
                                                  const std::string& title, std::string& error) {
  render::SinkOptions options;
  options.format = render::Format::kPdf;
  options.output = path;
  options.name = title;
  options.paper = paper == HostPaper::kA4 ? render::Paper::kA4 : render::Paper::kLetter;
  std::unique_ptr<render::Sink> sink = render::OpenSink(options, error);
  if (!sink) return nullptr;
  return std::make_unique<RenderedPages>(std::move(sink));
}

}  // namespace

PrintQueue::PrintQueue() : drawerMaker_(DrawWithRenderLibrary) {}

// The request id is said as soon as the job is released, before it is
// followed; --wait's progress shows on the same line over and over.
void PrintQueue::SetPlan(const PrintPlan& plan) {
  plan_ = plan;
  if (!plan_.waitToEnd && !plan_.showProgress && !plan_.sayRequestId) return;
  auto progress = [this](const JobProgress& p) {
    SayRequestId();
    if (!plan_.showProgress) return;
    static const char* const kStates[] = {"pending",  "held",    "processing", "stopped",
                                          "canceled", "aborted", "completed"};
    const char* state = p.state >= 3 && p.state <= 9 ? kStates[p.state - 3] : "unknown";
    std::string line = "\r" + PrintSystem().program() + ": " + p.requestId + ": " + state;
    if (p.sheets > 0) line += ", " + std::to_string(p.sheets) + " sheets";
    if (!p.message.empty()) line += ", " + p.message;
    line += "\x1B[K";
    if (p.state >= 7) line += "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
  };
  PrintSystem().SetFollow(plan_.waitToEnd ? -1 : CupsPrint::kDefaultFollowMs, plan_.waitToEnd,
                          progress);
}

SendDecision PrintQueue::Decide(const std::string& name, StreamLanguage language) {
  SendDecision d;
  destination_ = name;
  const DestinationCaps caps = PrintSystem().Probe(name);
  d.found = caps.found;
  d.queue = caps.queue.empty() ? name : caps.queue;
  if (!caps.found) return d;
  d.choice = ChooseSend(caps, language);
  const std::string lang = LanguageName(language);
  switch (plan_.format) {
    case PrintPlan::Format::kAuto:
      break;
    case PrintPlan::Format::kStream:
      if (d.choice.as == SendAs::kPdf || d.choice.as == SendAs::kNone) {
        d.choice = {SendAs::kStreamRaw, {}, "--format stream: the " + lang + " stream as it is"};
      } else {
        d.choice.why = "--format stream: " + d.choice.why;
      }
      break;
    case PrintPlan::Format::kPdf:
      d.choice = {SendAs::kPdf, kPdfFormat, "--format pdf"};
      break;
  }
  if (plan_.paper) {
    d.paper = *plan_.paper;
    d.paperWhy = "--paper";
  } else if (auto media = PaperOfMedia(caps.mediaDefault)) {
    d.paper = *media;
    d.paperWhy = "the destination's media-default " + caps.mediaDefault;
  } else {
    d.paper = SystemPaper();
    d.paperWhy = "the system's papersize";
  }
  decision_ = d;
  decided_ = d.choice.as != SendAs::kNone;
  if (decided_) PrintSystem().SetDocumentFormat(d.choice.as == SendAs::kPdf ? "" : d.choice.format);
  return d;
}

bool PrintQueue::DecideAt(const char* data, std::size_t n) {
  const SendDecision d = Decide(destination_, plan_.language.value_or(LanguageOf(data, n)));
  // A print system that does not answer is PRN's job to find out and say.
  if (!d.found) {
    decided_ = true;
    decision_ = {};
    return true;
  }
  if (d.choice.as != SendAs::kNone) return true;
  // Each try asks again, and says it again only when the answer changed.
  const std::string said = PrintSystem().program() + ": " + d.queue + ": " + d.choice.why + "\n";
  if (said != refusalSaid_) std::fputs(said.c_str(), stderr);
  refusalSaid_ = said;
  return false;
}

bool PrintQueue::StartDrawing(const std::string& file) {
  std::string error = "this program draws no pages";
  char pattern[4096];
  std::snprintf(pattern, sizeof pattern, "%s/vellumix-pdf.XXXXXX", TempRoot().c_str());
  if (::mkdtemp(pattern) == nullptr) {
    error = std::string("no folder for the PDF in ") + TempRoot();
  } else {
    drawingDir_ = pattern;
    drawingFile_ = drawingDir_ + "/" + file;
    if (drawerMaker_) drawer_ = drawerMaker_(drawingFile_, decision_.paper, title_, error);
  }
  if (drawer_) return true;
  std::fprintf(stderr, "%s: %s: the pages cannot be drawn as PDF: %s\n",
               PrintSystem().program().c_str(), decision_.queue.c_str(), error.c_str());
  DropDrawing();
  return false;
}

void PrintQueue::DropDrawing() {
  drawer_.reset();
  if (drawingDir_.empty()) return;
  ::unlink(drawingFile_.c_str());
  ::rmdir(drawingDir_.c_str());
  drawingDir_.clear();
}

// The drawn PDF goes into PRN's job as its document, in the job's writes.
bool PrintQueue::SendDrawing() {
  int pages = 0;
  const std::string error = drawer_->Finish(pages);
  drawer_.reset();
  CupsPrint& cups = PrintSystem();
  // A stream without a page (the setup of a run whose files were empty) is
  // no document: no job is made, as none would print anything.
  if (pages == 0) {
    DropDrawing();
    return true;
  }
  if (!error.empty()) {
    std::fprintf(stderr, "%s: %s: the pages cannot be drawn as PDF: %s\n", cups.program().c_str(),
                 decision_.queue.c_str(), error.c_str());
    DropDrawing();
    return false;
  }
  std::ifstream pdf(drawingFile_, std::ios::binary);
  cups.SetDocumentFormat(kPdfFormat);
  std::string buffer(CupsPrint::kSendBuffer, '\0');
  bool sent = pdf.good();
  while (sent && pdf) {
    pdf.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const std::size_t got = static_cast<std::size_t>(pdf.gcount());
    if (got > 0 && !cups.Write(buffer.data(), got)) sent = false;
  }
  if (pdf.bad()) sent = false;
  DropDrawing();
  if (!sent) {
    cups.Cancel();
    return false;
  }
  return true;
}

void PrintQueue::SayRequestId() {
  if (!plan_.sayRequestId || !printSystem_ || printSystem_->requestId().empty()) return;
  if (printSystem_->requestId() == idSaid_) return;
  idSaid_ = printSystem_->requestId();
  std::fprintf(stderr, "request id is %s (1 file)\n", idSaid_.c_str());
}

// A write the print system did not take is a failed write, so the user is
// asked whether to try again. The destination is asked first what it gets.
int PrintQueue::Write(const char* data, std::size_t n, std::size_t& written) {
  written = 0;
  if (!decided_ && !DecideAt(data, n)) return dos::kWriteFault;
  if (decision_.found && decision_.choice.as == SendAs::kPdf) {
    if (!drawer_ && !StartDrawing()) return dos::kWriteFault;
    if (!drawer_->Write(data, n)) {
      int pages = 0;
      const std::string error = drawer_->Finish(pages);
      std::fprintf(stderr, "%s: %s: the pages cannot be drawn as PDF: %s\n",
                   PrintSystem().program().c_str(), decision_.queue.c_str(), error.c_str());
      DropDrawing();
      return dos::kWriteFault;
    }
    written = n;
    return 0;
  }
  if (!PrintSystem().Write(data, n)) return dos::kWriteFault;
  written = n;
  return 0;
}

bool PrintQueue::Finish() {
  if (!printSystem_) return true;
  if (drawer_ && !SendDrawing()) return false;
  bool open = printSystem_->JobOpen();
  const bool finished = printSystem_->Finish();
  if (open) SayRequestId();
  if (finished || !open) return true;
  if (printSystem_->finishSaid()) return false;
  // Nothing is left to ask the user at this point; say it rather than lose it silently.
  std::fprintf(stderr, "%s: the print system did not accept the %s: %s\n",
               printSystem_->program().c_str(), printSystem_->jobName().c_str(),
               CupsPrint::LastError().c_str());
  return false;
}

void PrintQueue::Cancel() {
  DropDrawing();
  if (printSystem_) printSystem_->Cancel();
}

DestinationLookup PrintQueue::Select(const std::string& name, const std::string& title,
                                     const std::string& program, std::uint32_t copies) {
  if (name != destination_) decided_ = false;
  destination_ = name;
  title_ = title;
  PrintSystem().SetDestination(name, title, program);
  PrintSystem().SetCopies(copies);
  if (PrintSystem().HasJobDestination()) return DestinationLookup::kFound;
  return PrintSystem().serverAnswered() ? DestinationLookup::kNotFound
                                        : DestinationLookup::kNoServer;
}

bool PrintQueue::Installed() {
  return PrintSystem().HasDefaultDestination();
}

// The spooler's file goes as PRN's stream would: as it is, labelled, or
// drawn as PDF, as the default destination takes it.
std::uint8_t PrintQueue::Submit(const std::string& hostPath, const std::string& format) {
  if (!format.empty()) return PrintSystem().SubmitFile(hostPath, format);
  char first = 0;
  std::ifstream(hostPath, std::ios::binary).get(first);
  const SendDecision d = Decide("", plan_.language.value_or(LanguageOf(&first, 1)));
  decided_ = false;  // the decision was the spooled file's, not PRN's
  if (!d.found) return PrintSystem().SubmitFile(hostPath);
  switch (d.choice.as) {
    case SendAs::kNone:
      std::fprintf(stderr, "%s: %s: %s\n", PrintSystem().program().c_str(), d.queue.c_str(),
                   d.choice.why.c_str());
      return CupsPrint::kRefused;
    case SendAs::kStreamRaw:
    case SendAs::kStreamLabelled:
      return PrintSystem().SubmitFile(hostPath, d.choice.format);
    case SendAs::kPdf:
      break;
  }
  std::ifstream in(hostPath, std::ios::binary);
  if (!in) return CupsPrint::kFileNotFound;
  // The job is named as the file is.
  if (!StartDrawing(hostPath.substr(hostPath.rfind('/') + 1))) return CupsPrint::kRefused;
  std::string buffer(CupsPrint::kSendBuffer, '\0');
  bool drawn = true;
  while (drawn && in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const std::size_t got = static_cast<std::size_t>(in.gcount());
    if (got > 0 && !drawer_->Write(buffer.data(), got)) drawn = false;
  }
  int pages = 0;
  const std::string error = drawer_->Finish(pages);
  drawer_.reset();
  std::uint8_t result = CupsPrint::kRefused;
  if (pages == 0 && !in.bad()) {
    result = 0;  // nothing to print: no job, as for an empty file
  } else if (error.empty() && !in.bad()) {
    result = PrintSystem().SubmitFile(drawingFile_, kPdfFormat);
  } else {
    std::fprintf(stderr, "%s: %s: the pages cannot be drawn as PDF: %s\n",
                 PrintSystem().program().c_str(), d.queue.c_str(),
                 error.empty() ? "the file cannot be read" : error.c_str());
  }
  DropDrawing();
  return result;
}

DestinationCaps PrintQueue::Probe(const std::string& name) {
  return PrintSystem().Probe(name);
}

void PrintQueue::SetDocumentFormat(const std::string& format) {
  PrintSystem().SetDocumentFormat(format);
}

void PrintQueue::SetFollow(int timeoutMs, bool toEnd,
                           std::function<void(const JobProgress&)> progress) {
  PrintSystem().SetFollow(timeoutMs, toEnd, std::move(progress));
}

std::string PrintQueue::RequestId() const {
  return printSystem_ ? printSystem_->requestId() : std::string();
}

std::string PrintQueue::JobFailure() const {
  return printSystem_ ? printSystem_->jobFailure() : std::string();
}

void PrintQueue::CancelOnSignal() {
  CupsPrint::CancelOnSignal();
}
