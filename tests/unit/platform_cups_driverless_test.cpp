// Destinations as Linux machines have them: a raw queue, a driverless queue
// on an IPP Everywhere printer that takes only PDF and raster, and a queue on
// one that also takes PCL. What each is found to print, what it is sent, and
// that no job prints in part or holds up the ones after it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/linux/CupsPrint.h"
#include "tests/cups-rig/CupsRig.h"

namespace {

const char kPdfOnly[] = "application/pdf,image/pwg-raster";
const char kWithPcl[] = "application/vnd.hp-pcl,application/pdf,image/pwg-raster";

DestinationCaps Caps(bool raw, std::vector<std::string> queue, std::vector<std::string> printer,
                     int driver = -1) {
  DestinationCaps c;
  c.found = true;
  c.queue = "eve";
  c.raw = raw;
  c.hasDriverLanguage = driver >= 0;
  c.driverLanguage = driver == 1 ? StreamLanguage::kEscp : StreamLanguage::kPcl;
  c.queueFormats = std::move(queue);
  c.printerFormats = std::move(printer);
  return c;
}

TEST(ChooseSendTest, StreamWhereItPrintsAsItIsPdfOtherwise) {
  const std::vector<std::string> cupsPdf = {"application/octet-stream", "application/pdf",
                                            "application/vnd.cups-raw", "text/plain"};
  struct Row {
    const char* name;
    DestinationCaps caps;
    StreamLanguage language;
    SendAs as;
    std::string format;
  };
  const Row rows[] = {
      {"raw queue", Caps(true, cupsPdf, {}), StreamLanguage::kPcl, SendAs::kStreamRaw, ""},
      {"PCL driver", Caps(false, cupsPdf, {}, 0), StreamLanguage::kPcl, SendAs::kStreamRaw, ""},
      {"ESC/P driver, ESC/P stream", Caps(false, {}, {}, 1), StreamLanguage::kEscp,
       SendAs::kStreamRaw, ""},
      {"ESC/P driver, PCL stream", Caps(false, cupsPdf, {}, 1), StreamLanguage::kPcl, SendAs::kPdf,
       "application/pdf"},
      {"queue passes PCL on",
       Caps(false, {"application/pdf", "application/vnd.hp-pcl"}, {"application/vnd.hp-pcl"}),
       StreamLanguage::kPcl, SendAs::kStreamLabelled, "application/vnd.hp-pcl"},
      {"printer takes PCL, its queue does not", Caps(false, cupsPdf, {"application/vnd.hp-pcl"}),
       StreamLanguage::kPcl, SendAs::kPdf, "application/pdf"},
      {"the printer itself, no queue", Caps(false, {}, {"application/vnd.hp-pcl"}),
       StreamLanguage::kPcl, SendAs::kStreamLabelled, "application/vnd.hp-pcl"},
      {"ESC/P listed", Caps(false, {"application/vnd.epson.escp", "application/pdf"}, {}),
       StreamLanguage::kEscp, SendAs::kStreamLabelled, "application/vnd.epson.escp"},
      {"raster only", Caps(false, {"image/pwg-raster"}, {}), StreamLanguage::kPcl, SendAs::kNone,
       ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    SendChoice c = ChooseSend(r.caps, r.language);
    EXPECT_EQ(c.as, r.as);
    EXPECT_EQ(c.format, r.format);
    EXPECT_FALSE(c.why.empty());
  }
  // The printer's own list names what it takes, without the untyped ones.
  EXPECT_EQ(ChooseSend(Caps(false, {"application/octet-stream", "text/plain"},
                            {"application/octet-stream", "image/pwg-raster"}),
                       StreamLanguage::kPcl)
                .why,
            "the printer takes none of PCL, PDF (it takes: image/pwg-raster)");
  EXPECT_EQ(ChooseSend(Caps(false, {"image/urf"}, {}), StreamLanguage::kEscp).why,
            "the printer takes none of ESC/P, PDF (it takes: image/urf)");
}

class DriverlessTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ::signal(SIGPIPE, SIG_IGN);
    ::unsetenv("PRINTER");
    ::unsetenv("LPDEST");
  }
  void SetUp() override {
    ASSERT_EQ(rig_.error(), "");
    ASSERT_EQ(rig_.AddIppQueue("eve", kPdfOnly, CupsRig::Queue::kDriverless), "");
    ASSERT_EQ(rig_.AddIppQueue("pcl", kWithPcl, CupsRig::Queue::kPassLanguages), "");
  }
  CupsRig rig_;
};

const std::string kPcl =
    "\x1b"
    "E\x1b&l0O     a line of text\r\n\f\x1b"
    "E";

TEST_F(DriverlessTest, ProbeTellsEachQueueAndWhatItGets) {
  struct Row {
    const char* queue;
    bool raw;
    bool queueTakesPcl, printerTakesPcl, printerAsked;
    const char* media;
    SendAs as;
  };
  // The rig's raw queue passes every type on, the printer languages too.
  for (const Row& r :
       {Row{"testq", true, true, false, false, "iso_a4_210x297mm", SendAs::kStreamRaw},
        Row{"eve", false, false, false, true, "na_letter_8.5x11in", SendAs::kPdf},
        Row{"pcl", false, true, true, true, "na_letter_8.5x11in", SendAs::kStreamLabelled}}) {
    SCOPED_TRACE(r.queue);
    CupsPrint cups(rig_.socket());
    DestinationCaps caps = cups.Probe(r.queue);
    ASSERT_TRUE(caps.found);
    EXPECT_EQ(caps.queue, r.queue);
    EXPECT_EQ(caps.raw, r.raw);
    EXPECT_FALSE(caps.hasDriverLanguage);
    auto has = [](const std::vector<std::string>& v, const char* f) {
      return std::find(v.begin(), v.end(), f) != v.end();
    };
    EXPECT_EQ(has(caps.queueFormats, kPclFormat), r.queueTakesPcl);
    EXPECT_TRUE(has(caps.queueFormats, kPdfFormat));
    EXPECT_EQ(has(caps.printerFormats, kPclFormat), r.printerTakesPcl);
    EXPECT_EQ(has(caps.printerFormats, "image/pwg-raster"), r.printerAsked);
    EXPECT_EQ(caps.mediaDefault, r.media);
    EXPECT_EQ(ChooseSend(caps, StreamLanguage::kPcl).as, r.as);
  }
  CupsPrint cups(rig_.socket());
  EXPECT_EQ(cups.Probe("").queue, "testq");  // the default destination
  EXPECT_FALSE(cups.Probe("missing").found);
}

// The stream arrives at the printer byte for byte under its language's type,
// and --wait follows it to its end.
TEST_F(DriverlessTest, PclGoesToThePclPrinterUnchangedAndIsFollowedToItsEnd) {
  CupsPrint cups(rig_.socket());
  cups.SetDestination("pcl", "notes", "vellumix");
  ASSERT_TRUE(cups.HasJobDestination());
  cups.SetDocumentFormat(kPclFormat);
  std::vector<JobProgress> seen;
  cups.SetFollow(CupsPrint::kDefaultFollowMs, true,
                 [&seen](const JobProgress& p) { seen.push_back(p); });
  ASSERT_TRUE(cups.Write(kPcl.data(), kPcl.size()));
  ASSERT_TRUE(cups.Finish());
  EXPECT_EQ(cups.requestId(), "pcl-1");
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().state, 9);  // completed
  EXPECT_EQ(seen.back().requestId, "pcl-1");
  auto docs = rig_.PrinterDocuments("pcl");
  ASSERT_EQ(docs.size(), 1u);
  EXPECT_EQ(docs.begin()->first, "1-notes.pcl");
  EXPECT_EQ(docs.begin()->second, kPcl);
}

// PCL sent untyped to the printer that takes only PDF: the print system
// takes the job and the printer refuses it. The run fails with the reason,
// nothing is left holding the printer, and the next job prints.
TEST_F(DriverlessTest, RefusedJobFailsWithTheReasonAndHoldsNothingUp) {
  CupsPrint cups(rig_.socket());
  cups.SetDestination("eve", "notes", "vellumix");  // not probed: found out after the release
  testing::internal::CaptureStderr();
  ASSERT_TRUE(cups.Write(kPcl.data(), kPcl.size()));
  EXPECT_FALSE(cups.Finish());
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(cups.requestId(), "eve-1");
  EXPECT_NE(cups.jobFailure(), "");
  EXPECT_EQ(said,
            "vellumix: the printer did not take the print job eve-1: " + cups.jobFailure() + "\n");
  EXPECT_EQ(rig_.PrinterOpenJobs("eve"), "");
  EXPECT_TRUE(rig_.PrinterDocuments("eve").empty());

  std::ofstream(rig_.dir() + "/later.txt") << "a later job\n";
  ASSERT_EQ(rig_.Client("lp -d eve " + rig_.dir() + "/later.txt"), 0);
  EXPECT_EQ(rig_.WaitJob(2), "completed");
  auto docs = rig_.PrinterDocuments("eve");
  ASSERT_EQ(docs.size(), 1u);
  EXPECT_EQ(docs.begin()->second.substr(0, 5), "%PDF-");
}

}  // namespace
