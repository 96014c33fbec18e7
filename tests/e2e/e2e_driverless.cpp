// Both programs on the printers Linux machines have, each checked on what the
// printer itself received: a driverless queue on an IPP Everywhere printer
// that takes PDF and raster (letter, and one set to A4), a queue that passes
// PCL on to a printer that takes it, and a queue whose printer takes nothing
// the programs send.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "tests/cups-rig/CupsRig.h"
#include "tests/e2e/e2e_rows.h"

#ifdef VELLUMIX_PREVIEW_PROGRAM

using namespace e2e;

namespace {

const char kPdfOnly[] = "application/pdf,image/pwg-raster";
const char kWithPcl[] = "application/vnd.hp-pcl,application/pdf,image/pwg-raster";

// A driver for a printer language nothing converts to: the queue lists
// neither PCL nor PDF.
const char kRasterOnlyPpd[] =
    "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
    "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n*PCFileName: \"raster.ppd\"\n"
    "*Manufacturer: \"Example\"\n*ModelName: \"Raster Printer\"\n"
    "*ShortNickName: \"Raster Printer\"\n*NickName: \"Raster Printer, raster only\"\n"
    "*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n*ColorDevice: False\n"
    "*cupsVersion: 2.4\n"
    "*cupsFilter2: \"application/vnd.example-raster application/vnd.example-raster 0 -\"\n"
    "*OpenUI *PageSize/Page Size: PickOne\n*DefaultPageSize: A4\n*PageSize A4/A4: \"\"\n"
    "*CloseUI: *PageSize\n*DefaultImageableArea: A4\n*ImageableArea A4/A4: \"0 0 595 842\"\n"
    "*DefaultPaperDimension: A4\n*PaperDimension A4/A4: \"595 842\"\n";

// 80 columns on the DOS program's portrait page (margin 5): the last one is Z.
const std::string kWideLine = std::string(74, '-') + "Z";

// The pages of a PDF as pdftotext lays them out, in page order, each run of
// blanks as one: a print system that scales the page to its paper moves a
// word by a column here and there.
std::vector<std::string> PdfPages(const E2eDir& dir, const std::string& pdf) {
  RunResult r = dir.RunShell("pdftotext -layout '" + pdf + "' -");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::string> pages;
  std::size_t start = 0;
  for (std::size_t ff; (ff = r.out.find('\f', start)) != std::string::npos; start = ff + 1) {
    std::string page;
    for (char c : r.out.substr(start, ff - start)) {
      if (c != ' ' || page.empty() || page.back() != ' ') page += c;
    }
    pages.push_back(page);
  }
  return pages;
}

// "612 x 792" for letter, "595.276 x 841.89" for A4.
std::string PageSize(const E2eDir& dir, const std::string& pdf) {
  RunResult r =
      dir.RunShell("pdfinfo '" + pdf + "' | sed -n 's/^Page size: *\\([0-9. x]*\\) pts.*/\\1/p'");
  std::string size = r.out;
  while (!size.empty() && (size.back() == '\n' || size.back() == ' ')) size.pop_back();
  return size;
}

class DriverlessE2e : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    rig_ = new CupsRig();
    if (!rig_->error().empty()) return;
    setUp_ = rig_->AddIppQueue("eve", kPdfOnly, CupsRig::Queue::kDriverless);
    if (setUp_.empty()) setUp_ = rig_->AddIppQueue("eve4", kPdfOnly, CupsRig::Queue::kDriverless);
    if (setUp_.empty() && rig_->Client("lpadmin -p eve4 -o media-default=iso_a4_210x297mm") != 0)
      setUp_ = "lpadmin -p eve4 -o media-default failed";
    if (setUp_.empty()) setUp_ = rig_->AddIppQueue("pcl", kWithPcl, CupsRig::Queue::kPassLanguages);
    if (setUp_.empty())
      setUp_ = rig_->AddIppQueue("ras", "image/pwg-raster", CupsRig::Queue::kDriverless);
    // A queue that passes PCL on to a printer that does not take it.
    if (setUp_.empty())
      setUp_ = rig_->AddIppQueue("liar", kPdfOnly, CupsRig::Queue::kPassLanguages);
    if (setUp_.empty()) {
      const std::string ppd = rig_->dir() + "/raster.ppd";
      std::ofstream(ppd) << kRasterOnlyPpd;
      if (rig_->Client("lpadmin -p ras -P " + ppd) != 0) setUp_ = "lpadmin -p ras -P failed";
    }
  }
  static void TearDownTestSuite() {
    delete rig_;
    rig_ = nullptr;
  }
  void SetUp() override {
    ASSERT_EQ(rig_->error(), "") << "a private cupsd is needed";
    ASSERT_EQ(setUp_, "");
    WriteFiles(dir_, {{"a.txt", AsFile(Numbered("a line of text ", 1, 100))},
                      {"wide.txt", AsFile({kWideLine, "the next line"})}});
  }

  std::vector<std::string> Env(const std::string& printer = "") const {
    std::vector<std::string> env = {"CUPS_SERVER=" + rig_->socket(), "HOME=" + dir_.path(),
                                    "LPDEST", "PAPERSIZE"};
    env.push_back(printer.empty() ? "PRINTER" : "PRINTER=" + printer);
    return env;
  }
  // The documents a queue's printer got since the last call.
  std::vector<std::pair<std::string, std::string>> NewDocuments(const std::string& queue) {
    std::vector<std::pair<std::string, std::string>> fresh;
    for (const auto& [name, bytes] : rig_->PrinterDocuments(queue)) {
      if (seen_.insert(queue + "/" + name).second) fresh.emplace_back(name, bytes);
    }
    return fresh;
  }
  // The one document the printer got since the last call, kept as a file.
  std::string OneNewDocument(const std::string& queue, const std::string& extension) {
    auto docs = NewDocuments(queue);
    EXPECT_EQ(docs.size(), 1u) << queue;
    if (docs.size() != 1) return "";
    const std::string& name = docs.front().first;
    EXPECT_EQ(name.substr(name.size() - extension.size()), extension) << name;
    return rig_->dir() + "/" + queue + "/docs/" + name;
  }

  static CupsRig* rig_;
  static std::string setUp_;
  static std::set<std::string> seen_;
  E2eDir dir_;
};
CupsRig* DriverlessE2e::rig_ = nullptr;
std::string DriverlessE2e::setUp_;
std::set<std::string> DriverlessE2e::seen_;

// The PDF-only printer gets the sheets drawn as PDF: the pages of the stream
// the program writes into a file, drawn by the preview, on the queue's paper.
// The print system may reverse the pages for a face-up tray: they are
// compared as a set.
TEST_F(DriverlessE2e, PdfOnlyPrinterGetsThePagesOfTheStreamAsPdf) {
  struct Row {
    const char* name;
    bool dos;
    std::vector<std::string> print;  // the destination's arguments come first
    std::string queue, paper;
  };
  // The print system turns the landscape sheets of -4 onto its paper.
  const Row rows[] = {
      {"vellumix -d", false, {"-d", "eve", "a.txt"}, "eve", "letter"},
      {"vellumix, four up", false, {"-d", "eve", "-4", "a.txt"}, "eve", "letter"},
      {"vellumix -d, A4 queue", false, {"-d", "eve4", "a.txt"}, "eve4", "a4"},
      {"Vellumix.exe /D", true, {"/D", "a.txt"}, "eve", "letter"},
      {"Vellumix.exe /Q", true, {"/Q", "a.txt"}, "eve4", "a4"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> print = row.print, file = row.print;
    if (row.dos) {
      std::swap(print[0], print[1]);  // the file comes first
      file = {"a.txt", "/Oout.prn"};
    } else {
      file.erase(file.begin(), file.begin() + 2);
      file.insert(file.begin(), {"-o", "out.prn"});
    }
    RunResult printed =
        row.dos ? dir_.Run(print, "", Env(row.queue)) : dir_.RunCommand(print, "", Env());
    ASSERT_EQ(printed.exitCode, 0) << printed.err;
    RunResult filed = row.dos ? dir_.Run(file, "", Env()) : dir_.RunCommand(file, "", Env());
    ASSERT_EQ(filed.exitCode, 0) << filed.err;
    if (!row.dos) {
      EXPECT_NE(printed.err.find("request id is " + row.queue + "-"), std::string::npos)
          << printed.err;
    }
    const std::string pdf = OneNewDocument(row.queue, ".pdf");
    ASSERT_NE(pdf, "");
    RunResult drawn = dir_.RunShell(std::string(VELLUMIX_PREVIEW_PROGRAM) + " --paper " +
                                    row.paper + " -q -o expected.pdf out.prn");
    ASSERT_EQ(drawn.exitCode, 0) << drawn.err;
    std::vector<std::string> got = PdfPages(dir_, pdf);
    std::vector<std::string> expected = PdfPages(dir_, dir_.path() + "/expected.pdf");
    ASSERT_FALSE(expected.empty());
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
    EXPECT_EQ(PageSize(dir_, pdf), row.paper == "a4" ? "595.276 x 841.89" : "612 x 792");
  }
  EXPECT_EQ(rig_->PrinterOpenJobs("eve"), "");
  // A run that prints no page makes no document.
  WriteFiles(dir_, {{"empty.txt", ""}});
  RunResult r = dir_.RunCommand({"-d", "eve", "empty.txt"}, "", Env());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(NewDocuments("eve").empty());
}

// A queue that gets PDF gets the text's own characters, as --pdf draws them;
// the stream for a file keeps code page 437.
TEST_F(DriverlessE2e, PdfQueueShowsEveryScript) {
  const std::string text =
      "Stra\xc3\x9f\x65 \xc5\x81\xc3\xb3\x64\xc5\xba \xe2\x82\xac"
      "5 "
      "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82";
  WriteFiles(dir_, {{"scripts.txt", text + "\n"}});
  RunResult r = dir_.RunCommand({"-q", "-d", "eve", "scripts.txt"}, "", Env());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string pdf = OneNewDocument("eve", ".pdf");
  ASSERT_NE(pdf, "");
  const std::vector<std::string> pages = PdfPages(dir_, pdf);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_NE(pages[0].find(text), std::string::npos) << pages[0];
}

// The DOS program's 80 columns print whole on both papers, and so do the
// command's compressed portrait 133.
TEST_F(DriverlessE2e, EightyColumnsFitA4AndLetter) {
  WriteFiles(dir_, {{"wide133.txt", AsFile({std::string(124, '-') + "Y"})}});
  struct Row {
    bool dos;
    std::vector<std::string> args;
    std::string queue, last;
  };
  for (const Row& row : {Row{true, {"wide.txt", "/D"}, "eve4", kWideLine},
                         Row{true, {"wide.txt", "/D"}, "eve", kWideLine},
                         Row{false,
                             {"-d", "eve4", "--preset=CP", "wide133.txt"},
                             "",
                             std::string(124, '-') + "Y"}}) {
    SCOPED_TRACE(row.queue + " " + row.args.front());
    RunResult r =
        row.dos ? dir_.Run(row.args, "", Env(row.queue)) : dir_.RunCommand(row.args, "", Env());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string pdf = OneNewDocument(row.dos ? row.queue : "eve4", ".pdf");
    ASSERT_NE(pdf, "");
    std::vector<std::string> pages = PdfPages(dir_, pdf);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_NE(pages[0].find(row.last + "\n"), std::string::npos) << pages[0];
  }
}

// Where the printer takes PCL and the queue passes it on, the stream goes
// byte for byte under its type; --format overrides the choice either way,
// and -v says what was chosen and why.
TEST_F(DriverlessE2e, PclPrinterGetsTheStreamUnchangedAndFormatOverrides) {
  ASSERT_EQ(dir_.RunCommand({"-o", "out.prn", "a.txt"}, "", Env()).exitCode, 0);
  const std::string stream = dir_.Read("out.prn");
  ASSERT_EQ(dir_.Run({"a.txt", "/Odos.prn"}, "", Env()).exitCode, 0);
  const std::string dosStream = dir_.Read("dos.prn");

  RunResult r = dir_.RunCommand({"-v", "-d", "pcl", "a.txt"}, "", Env());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("vellumix: pcl: the PCL stream as application/vnd.hp-pcl: the destination "
                       "takes PCL (application/vnd.hp-pcl)\n"),
            std::string::npos)
      << r.err;
  std::string doc = OneNewDocument("pcl", ".pcl");
  ASSERT_NE(doc, "");
  EXPECT_BYTES(dir_.Read(doc), stream);

  r = dir_.Run({"a.txt", "/D"}, "", Env("pcl"));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  doc = OneNewDocument("pcl", ".pcl");
  ASSERT_NE(doc, "");
  EXPECT_BYTES(dir_.Read(doc), dosStream);

  r = dir_.RunCommand({"-v", "--format=pdf", "-d", "pcl", "a.txt"}, "", Env());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("vellumix: pcl: PDF on Letter paper (the destination's media-default "
                       "na_letter_8.5x11in): --format pdf\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(OneNewDocument("pcl", ".pdf"), "");

  r = dir_.RunCommand({"-v", "-d", "eve", "a.txt"}, "", Env());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("vellumix: eve: PDF on Letter paper (the destination's media-default "
                       "na_letter_8.5x11in): the destination takes PDF and not PCL\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(OneNewDocument("eve", ".pdf"), "");
}

// The stream forced onto the PDF-only printer is refused there: the run
// fails with the server's reason, nothing is left holding the printer, and
// the next job prints. A destination that takes nothing the programs send
// is refused before any job is made.
TEST_F(DriverlessE2e, RefusedDocumentFailsAndHoldsNothingUp) {
  RunResult r = dir_.RunCommand({"--format=stream", "-d", "eve", "a.txt"}, "", Env());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("vellumix: the printer did not take the print job eve-"), std::string::npos)
      << r.err;
  EXPECT_EQ(rig_->PrinterOpenJobs("eve"), "");
  EXPECT_TRUE(NewDocuments("eve").empty());

  r = dir_.RunCommand({"-d", "eve", "a.txt"}, "", Env());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(OneNewDocument("eve", ".pdf"), "");

  // A queue that says it passes the stream on to a printer that refuses it:
  // found out once the job is whole, a failure all the same.
  r = dir_.RunCommand({"-d", "liar", "a.txt"}, "", Env());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("vellumix: the printer did not take the print job liar-"), std::string::npos)
      << r.err;
  r = dir_.Run({"a.txt", "/D"}, "", Env("liar"));
  EXPECT_EQ(r.exitCode, 9);
  EXPECT_NE(r.out.find("Printer Problems - Program Aborted"), std::string::npos)
      << ShowBytes(r.out);
  EXPECT_NE(r.err.find("Vellumix: the printer did not take the PRN job liar-"), std::string::npos)
      << r.err;
  EXPECT_EQ(rig_->PrinterOpenJobs("liar"), "");
  EXPECT_TRUE(NewDocuments("liar").empty());

  r = dir_.RunCommand({"-d", "ras", "a.txt"}, "", Env());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err,
            "vellumix: ras: the printer takes none of PCL, PDF (it takes: image/pwg-raster)\n");
  // The DOS program asks its printer question; without a terminal to answer
  // it, it gives up as for any printer problem.
  r = dir_.Run({"a.txt", "/D"}, "", Env("ras"));
  EXPECT_EQ(r.exitCode, 9);
  EXPECT_NE(r.out.find("Printer not Ready, Try Again?"), std::string::npos) << ShowBytes(r.out);
  EXPECT_EQ(r.err,
            "Vellumix: ras: the printer takes none of PCL, PDF (it takes: image/pwg-raster)\n");
  EXPECT_TRUE(NewDocuments("ras").empty());
  EXPECT_EQ(rig_->Client("lpstat -W all -o ras | grep -q ras"), 1) << "a job was made";
}

// --wait returns once the job has ended; -q keeps the request id unsaid.
TEST_F(DriverlessE2e, WaitFollowsTheJobToItsEnd) {
  RunResult r = dir_.RunCommand({"--wait", "-d", "eve", "a.txt"}, "", Env());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string said = "request id is eve-";
  const std::size_t at = r.err.find(said);
  ASSERT_NE(at, std::string::npos) << r.err;
  const int id = std::atoi(r.err.c_str() + at + said.size());
  EXPECT_EQ(r.err.substr(at), said + std::to_string(id) + " (1 file)\n");
  EXPECT_EQ(rig_->JobState(id), "completed");
  EXPECT_NE(OneNewDocument("eve", ".pdf"), "");

  r = dir_.RunCommand({"-q", "--wait", "-d", "eve", "a.txt"}, "", Env());
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_NE(OneNewDocument("eve", ".pdf"), "");
}

// --pdf draws on the system's paper, unless --paper names one.
TEST_F(DriverlessE2e, PdfFileHasTheSystemsPaper) {
  struct Row {
    std::vector<std::string> env;
    std::vector<std::string> args;
    std::string size;
  };
  for (const Row& row :
       {Row{{"PAPERSIZE=a4"}, {}, "595.276 x 841.89"}, Row{{"PAPERSIZE=letter"}, {}, "612 x 792"},
        Row{{"PAPERSIZE=a4"}, {"--paper=letter"}, "612 x 792"}}) {
    SCOPED_TRACE(row.env.front());
    std::vector<std::string> args = row.args;
    args.insert(args.end(), {"--pdf", "out.pdf", "a.txt"});
    RunResult r = dir_.RunCommand(args, "", row.env);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(PageSize(dir_, dir_.path() + "/out.pdf"), row.size);
  }
}

}  // namespace

#endif
