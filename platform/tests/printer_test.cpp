/*
 * Exercises TPrinter through its modes. "pdf" writes each job as one PDF named from its title in
 * the print folder. "record" keeps every canvas call in a log in printer pixels and writes no
 * file. "none" refuses every job. Any other mode names a printer reached through CUPS, and an
 * empty mode means the default destination. A job runs BeginDoc, draws on Canvas, calls NewPage
 * between pages, and ends with EndDoc or Abort; some settings are refused while a job runs. Tests
 * skip when poppler's tools, a test IPP printer or a private CUPS scheduler cannot be had.
 */
#include "platform/draw/printer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include <cups/cups.h>

#include "platform/draw/bitmap.h"
#include "support/cups_scheduler.h"
#include "support/ipp_printer.h"
#include "support/pdf_tools.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Counts the folder's direct entries only, to prove a job left exactly the files it should.
size_t FileCount(const std::string& dir) {
  size_t n = 0;
  for (auto& e : fs::directory_iterator(dir)) (void)e, ++n;
  return n;
}

TEST(PrinterJobs, TwoPageJobBecomesOnePdfWithTitleAndText) {
  if (!HaveTool("pdfinfo") || !HaveTool("pdftotext")) GTEST_SKIP() << "poppler-utils not installed";
  TempDir dir;
  TPrinter p(dir.path() + "/print", "pdf");
  p.Title = "Station report";
  // A4 is 8.27 × 11.69 inches; at 300 dpi that gives 2480 × 3508 pixels.
  EXPECT_EQ(p.PageWidth(), 2480);  // A4 at 300 dpi
  EXPECT_EQ(p.PageHeight(), 3508);
  p.BeginDoc();
  EXPECT_TRUE(p.Printing());
  EXPECT_EQ(p.PageNumber(), 1);
  TCanvas& c = p.Canvas();
  EXPECT_EQ(c.GetDeviceCaps(LOGPIXELSY), 300);
  EXPECT_EQ(c.GetDeviceCaps(HORZRES), 2480);
  EXPECT_EQ(c.GetDeviceCaps(TECHNOLOGY), DT_RASPRINTER);
  // 10 × 300 / 72 = 41.67, rounded to 42. The negative sign gives the character height without
  // internal leading.
  EXPECT_EQ(c.Font.Height(), -42);  // 10 points at 300 dpi
  c.Font.Name = "Arial";
  c.Font.SetSize(12);
  c.TextOut(200, 200, "First page of the report");
  c.Rectangle(100, 100, 2380, 3400);
  c.Brush.Color = clRed;
  c.Ellipse(300, 400, 900, 800);
  c.MoveTo(100, 1000);
  c.LineTo(2000, 1000);
  TBitmap bmp(4, 4);
  bmp.Canvas().Brush.Color = clBlue;
  bmp.Canvas().FillRect({0, 0, 2, 2});
  c.StretchDraw({300, 1200, 700, 1600}, bmp);
  p.NewPage();
  EXPECT_EQ(p.PageNumber(), 2);
  // The single byte \xE9 written here must come out of pdftotext as the UTF-8 pair \xC3\xA9. Text
  // in this single-byte form is therefore converted on its way into the PDF.
  c.TextOut(200, 200, std::string("Second page, temp\xE9rature"));
  TRect r{200, 400, 1200, 900};
  c.DrawText("Wrapped words on the second page", r, DT_WORDBREAK | DT_CENTER);
  p.EndDoc();
  EXPECT_FALSE(p.Printing());
  const std::string pdf = p.LastFile();
  // The print folder did not exist before; the PDF job creates it and names the file after the
  // title.
  ASSERT_EQ(pdf, dir.path() + "/print/Station report.pdf");
  ASSERT_TRUE(fs::exists(pdf));
  EXPECT_EQ(FileCount(dir.path() + "/print"), 1u);  // no temporary file left

  EXPECT_EQ(PdfInfoField(pdf, "Pages"), "2");
  EXPECT_EQ(PdfInfoField(pdf, "Title"), "Station report");
  EXPECT_NE(PdfInfoField(pdf, "Page size").find("(A4)"), std::string::npos);
  const std::string text = PdfText(pdf);
  EXPECT_NE(text.find("First page of the report"), std::string::npos) << text;
  EXPECT_NE(text.find("Second page, temp\xC3\xA9rature"), std::string::npos) << text;
  EXPECT_NE(text.find("Wrapped"), std::string::npos) << text;
  // pdftotext ends each page with a form feed, so text found before the first \f is on page one.
  EXPECT_LT(text.find("First page"), text.find("\f")) << "first text on page one";
}

TEST(PrinterJobs, LandscapeNamesAndAbort) {
  if (!HaveTool("pdfinfo")) GTEST_SKIP() << "poppler-utils not installed";
  TempDir dir;
  TPrinter p(dir.path(), "pdf");
  p.SetOrientation(poLandscape);
  p.SetResolution(600);
  ASSERT_EQ(p.Printers().size(), 1u);
  // -1 selects the default, which is index 0 of the single "PDF" entry. Index 1 and resolution 0
  // are refused with EPrinter.
  p.SetPrinterIndex(-1);
  EXPECT_EQ(p.PrinterIndex(), 0);
  EXPECT_THROW(p.SetPrinterIndex(1), EPrinter);
  EXPECT_THROW(p.SetResolution(0), EPrinter);
  // At 600 dpi, landscape A4 is 11.69 × 600 = 7016 pixels wide and 8.27 × 600 = 4961 pixels high.
  EXPECT_EQ(p.PageWidth(), 7016);
  EXPECT_EQ(p.PageHeight(), 4961);
  p.Title = "../../etc/passwd";  // a title never leaves the folder
  p.BeginDoc();
  // While a job runs, the orientation cannot change and a second BeginDoc is refused.
  EXPECT_THROW(p.SetOrientation(poPortrait), EPrinter);
  EXPECT_THROW(p.BeginDoc(), EPrinter);
  p.EndDoc();
  // The file lies directly in the given folder, whatever separators the title holds.
  EXPECT_EQ(fs::path(p.LastFile()).parent_path(), fs::path(dir.path()));
  // 841.89 × 595.27 points is A4 landscape at 72 points per inch. rfind with position 0 tests that
  // the field starts with this text.
  EXPECT_EQ(PdfInfoField(p.LastFile(), "Page size").rfind("841.89 x 595.27", 0), 0u);
  EXPECT_EQ(PdfInfoField(p.LastFile(), "Pages"), "1");
  // The same title again gets a new name; an aborted job leaves nothing.
  p.BeginDoc();
  p.EndDoc();
  // A second job with the same title gets a "(2)" suffix rather than replacing the first file.
  EXPECT_NE(p.LastFile().find("(2).pdf"), std::string::npos) << p.LastFile();
  p.Title = "Dropped";
  p.BeginDoc();
  p.Canvas().TextOut(0, 0, "never printed");
  p.Abort();
  EXPECT_TRUE(p.Aborted());
  // Only the two finished jobs left files. After Abort no job runs, so EndDoc and NewPage both
  // throw.
  EXPECT_EQ(FileCount(dir.path()), 2u);
  EXPECT_THROW(p.EndDoc(), EPrinter);
  EXPECT_THROW(p.NewPage(), EPrinter);
}

TEST(PrinterJobs, NoPrinterModeRefusesEveryJobWithOneError) {
  TempDir dir;
  TPrinter p(dir.path() + "/out", "none");
  EXPECT_FALSE(p.Available());
  EXPECT_TRUE(p.Printers().empty());
  EXPECT_EQ(p.PrinterIndex(), -1);
  EXPECT_THROW(p.SetPrinterIndex(-1), EPrinter);
  try {
    p.BeginDoc();
    FAIL() << "BeginDoc without a printer";
  } catch (const EPrinter& e) {
    EXPECT_STREQ(e.what(), kNoPrinterMessage);
  }
  EXPECT_THROW(p.PageWidth(), EPrinter);
  EXPECT_THROW(p.Canvas(), EPrinter);
  EXPECT_FALSE(p.Printing());
  EXPECT_FALSE(fs::exists(dir.path() + "/out"));
}

TEST(PrinterJobs, RecordingModeKeepsEveryCallInPrinterPixelsAndWritesNoFile) {
  TempDir dir;
  TPrinter p(dir.path() + "/print", "record");
  EXPECT_TRUE(p.Records());
  EXPECT_EQ(p.Printers(), std::vector<std::string>{"Recorder"});
  EXPECT_EQ(p.PageWidth(), 2480);
  p.Title = "Liste d'E/S";
  p.BeginDoc();
  // The mode cannot change during a job; between jobs it can, as shown at the end.
  EXPECT_THROW(p.SetMode("pdf"), EPrinter);
  TCanvas& c = p.Canvas();
  EXPECT_EQ(c.GetDeviceCaps(LOGPIXELSX), 300);
  c.Font.Name = "Arial";
  c.Font.SetSize(12);
  c.Font.Style = fsBold;
  c.TextOut(200, 300, "Station 3");
  const int textHeight = c.TextHeight("Station 3");
  c.Pen.Width = 3;
  c.MoveTo(10, 20);
  c.LineTo(500, 20);
  // The line above was drawn before the origin moved and stays at (10, 20). Later shapes shift by
  // (100, 50): the rectangle (0, 0, 40, 30) logs as (100, 50, 140, 80), and the ellipse (10, 10,
  // 20, 30) as (110, 60, 120, 80).
  c.SetOrigin(100, 50);  // geometry is logged where it lands on the page
  c.Rectangle(0, 0, 40, 30);
  c.Ellipse(10, 10, 20, 30);
  TRect clip{0, 100, 80, 140};
  // With the origin applied, the clip (0, 100, 80, 140) becomes (100, 150, 180, 190) and the
  // text's x of 10 becomes 110.
  c.TextRect(clip, 10, 110, "clipped");
  TBitmap bmp(4, 2);
  // The target (0, 200, 400, 400) logs as (100, 250, 500, 450), with the bitmap's own 4 × 2 size
  // kept as Source.
  c.StretchDraw({0, 200, 400, 400}, bmp);
  p.NewPage();
  c.TextOut(5, 5, "page two");
  p.EndDoc();
  EXPECT_FALSE(fs::exists(dir.path() + "/print"));
  EXPECT_EQ(p.LastFile(), "");

  const std::vector<TCanvasCall>& log = p.Log().Calls;
  // Eleven entries: begin, text, line, rectangle, ellipse, the fill and text of TextRect, bitmap,
  // new page, page two's text, and end.
  ASSERT_EQ(log.size(), 11u);
  EXPECT_EQ(log[0].Op, coBeginDoc);
  EXPECT_EQ(log[0].Text, "Liste d'E/S");
  EXPECT_EQ(log[1].Op, coText);
  EXPECT_EQ(log[1].Text, "Station 3");
  EXPECT_EQ(log[1].Rect.Left, 200);
  EXPECT_EQ(log[1].Rect.Top, 300);
  EXPECT_EQ(log[1].Rect.Height(), textHeight);
  EXPECT_EQ(log[1].Font.Name, "Arial");
  EXPECT_EQ(log[1].Font.Size(), 12);
  EXPECT_EQ(log[1].Font.Style, fsBold);
  EXPECT_EQ(log[2].Op, coLine);
  EXPECT_EQ(log[2].Points, (std::vector<TPoint>{{10, 20}, {500, 20}}));
  EXPECT_EQ(log[2].Pen.Width, 3);
  EXPECT_EQ(log[3].Op, coRectangle);
  EXPECT_EQ(log[3].Rect, (TRect{100, 50, 140, 80}));
  EXPECT_EQ(log[4].Op, coEllipse);
  EXPECT_EQ(log[4].Rect, (TRect{110, 60, 120, 80}));
  // An opaque brush fills the text rectangle first.
  EXPECT_EQ(log[5].Op, coFill);
  EXPECT_EQ(log[5].Rect, (TRect{100, 150, 180, 190}));
  EXPECT_EQ(log[6].Op, coText);
  EXPECT_EQ(log[6].Rect.Left, 110);
  EXPECT_EQ(log[6].Clip, (TRect{100, 150, 180, 190}));
  EXPECT_EQ(log[7].Op, coBitmap);
  EXPECT_EQ(log[7].Rect, (TRect{100, 250, 500, 450}));
  EXPECT_EQ(log[7].Source, (TSize{4, 2}));
  EXPECT_EQ(log[8].Op, coNewPage);
  // Each call records the page it was drawn on; page two's text is tagged 2.
  EXPECT_EQ(log[9].Page, 2);
  EXPECT_EQ(log[9].Text, "page two");
  EXPECT_EQ(log[10].Op, coEndDoc);

  // A dropped job keeps its calls without an end; switching modes between jobs works.
  p.BeginDoc();
  p.Canvas().TextOut(0, 0, "dropped");
  p.Abort();
  // The aborted job's calls stay in the log with no end entry after them.
  EXPECT_EQ(p.Log().Calls.back().Text, "dropped");
  p.SetMode("none");
  EXPECT_THROW(p.BeginDoc(), EPrinter);
}

TEST(PrinterJobs, TheCanvasMeasuresOutsideAJobAndKeepsItsFontBetweenJobs) {
  TempDir dir;
  TPrinter p(dir.path(), "record");
  TCanvas& c = p.Canvas();
  c.Font.Name = "Arial";
  c.Font.SetSize(12);
  c.Font.Style = fsItalic;
  // Measuring needs no job: the extent's height is the font's height in printer pixels.
  const TSize outside = c.TextExtent("Measured");
  EXPECT_EQ(outside.cy, c.GetTextMetrics().height);
  EXPECT_GT(outside.cx, 0);
  c.TextOut(0, 0, "never printed");
  p.BeginDoc();
  EXPECT_EQ(p.Canvas().TextExtent("Measured"), outside);
  p.Canvas().Font.Style = fsBold;
  p.EndDoc();
  // Only begin and end were logged; the TextOut made before BeginDoc recorded nothing.
  ASSERT_EQ(p.Log().Calls.size(), 2u) << "nothing drawn outside the job";
  p.SetResolution(600);
  p.BeginDoc();
  EXPECT_EQ(p.Canvas().Font.Style, fsBold);
  EXPECT_EQ(p.Canvas().Font.Size(), 12);
  // The font's style and point size carry over to the next job, while its pixel height follows the
  // new resolution: 12 × 600 / 72 = 100.
  EXPECT_EQ(p.Canvas().Font.Height(), -100);  // 12 points at 600 dpi
  p.EndDoc();
}

// Two pages with a line of text each.
void PrintTwoPages(TPrinter& p, const std::string& title) {
  p.Title = title;
  p.BeginDoc();
  p.Canvas().TextOut(200, 200, "Stations of the bus");
  p.NewPage();
  p.Canvas().TextOut(200, 200, "Second page of the list");
  p.EndDoc();
}

// libcups keeps its scheduler's address once read; localhost on a port
// where nothing answers stands for a machine without CUPS, so no test prints
// on a real printer or lists the machine's.
struct NoScheduler {
  NoScheduler() { cupsSetServer("localhost:1"); }
  // A null server makes libcups look up its scheduler in the usual way again for later tests.
  ~NoScheduler() { cupsSetServer(nullptr); }
};

TEST(PrinterCups, AJobArrivesAtTheNamedPrinterAsOnePdfWithItsPagesAndText) {
  if (!HaveTool("pdfinfo") || !HaveTool("pdftotext")) GTEST_SKIP() << "poppler-utils not installed";
  IppPrinter printer;
  // Skips with the support printer's own reason when it cannot start.
  if (!printer.Ready()) GTEST_SKIP() << printer.Why();
  NoScheduler none;
  TempDir dir;
  // With a printer URI as the mode, the printer list holds just that URI, at index 0.
  TPrinter p(dir.path() + "/print", printer.Uri());
  EXPECT_EQ(p.Printers(), std::vector<std::string>{printer.Uri()});
  EXPECT_EQ(p.PrinterIndex(), 0);
  // The job's outcome is told on standard error, captured here to check that the message names the
  // title and the printer.
  testing::internal::CaptureStderr();
  PrintTwoPages(p, "Bus list");
  const std::string told = testing::internal::GetCapturedStderr();
  EXPECT_NE(told.find("Print job \"Bus list\" sent to the printer \"" + printer.Uri() + "\", job "), std::string::npos)
      << told;
  EXPECT_EQ(p.LastFile(), "");
  EXPECT_FALSE(fs::exists(dir.path() + "/print")) << "nothing left in the print folder";
  const auto docs = printer.Documents(1);
  ASSERT_EQ(docs.size(), 1u);
  EXPECT_EQ(PdfInfoField(docs[0], "Pages"), "2");
  const std::string text = PdfText(docs[0]);
  EXPECT_NE(text.find("Stations of the bus"), std::string::npos) << text;
  EXPECT_NE(text.find("Second page of the list"), std::string::npos) << text;

  // A dropped job never reaches the printer.
  p.BeginDoc();
  p.Canvas().TextOut(0, 0, "dropped");
  p.Abort();
  // The aborted job added nothing: the printer still holds a single document.
  EXPECT_EQ(printer.Documents().size(), 1u);
}

TEST(PrinterCups, WithoutADestinationOrWithPdfTheJobGoesToTheFolderAndSaysWhere) {
  NoScheduler none;
  TempDir dir;
  for (const char* mode : {"", "pdf"}) {
    SCOPED_TRACE(mode);
    TPrinter p(dir.path() + "/print", "pdf");
    p.SetMode(mode);  // "" here is the default destination, not the setting
    EXPECT_EQ(p.Printers(), std::vector<std::string>{"PDF"});
    testing::internal::CaptureStderr();
    PrintTwoPages(p, "Report");
    const std::string told = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(fs::exists(p.LastFile()));
    // For a job saved to the folder, LastJob is the saved file's path.
    EXPECT_EQ(p.LastJob(), p.LastFile());
    EXPECT_NE(told.find("Print job \"Report\" saved as " + p.LastFile()), std::string::npos) << told;
  }
}

TEST(PrinterCups, AnUnknownPrinterNameIsRefusedByName) {
  NoScheduler none;
  TempDir dir;
  // The name is refused when the job begins, so no job starts and no print folder is made.
  TPrinter p(dir.path() + "/print", "Atelier-3");
  try {
    p.BeginDoc();
    ADD_FAILURE() << "no error";
  } catch (const EPrinter& e) {
    EXPECT_NE(std::string(e.what()).find("The printer \"Atelier-3\" is not known"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(p.Printing());
  EXPECT_FALSE(fs::exists(dir.path() + "/print"));
}

TEST(PrinterCups, AJobThePrinterDoesNotTakeStaysInThePrintFolder) {
  if (!HaveTool("pdfinfo")) GTEST_SKIP() << "poppler-utils not installed";
  TempDir dir;
  int port = 0;
  {
    // The block ends with this printer destroyed, so its port no longer answers. std::stoi reads
    // the digits after the URI's last colon and stops at the path.
    IppPrinter gone;  // a port where a printer was, and no longer answers
    if (!gone.Ready()) GTEST_SKIP() << gone.Why();
    port = std::stoi(gone.Uri().substr(gone.Uri().rfind(':') + 1));
  }
  const std::string uri = "ipp://localhost:" + std::to_string(port) + "/ipp/print";
  TPrinter p(dir.path() + "/print", uri);
  try {
    // EndDoc throws, but the PDF is kept under the title's name and the error says where it was
    // saved.
    PrintTwoPages(p, "Kept");
    ADD_FAILURE() << "no error";
  } catch (const EPrinter& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find("The printer \"" + uri + "\" did not take the job"), std::string::npos) << what;
    EXPECT_NE(what.find("it was saved as " + dir.path() + "/print/Kept.pdf"), std::string::npos) << what;
  }
  EXPECT_FALSE(p.Printing());
  EXPECT_EQ(PdfInfoField(dir.path() + "/print/Kept.pdf", "Pages"), "2");
}

// What a job printed on p told: the standard error's line.
std::string PrintTold(TPrinter& p, const std::string& title) {
  testing::internal::CaptureStderr();
  try {
    PrintTwoPages(p, title);
  } catch (...) {
    testing::internal::GetCapturedStderr();
    throw;
  }
  return testing::internal::GetCapturedStderr();
}

// The machine's scheduler reached through its local socket only, as CUPS is
// set up by default: the job goes to it, not to the port its queues advertise.
TEST(PrinterScheduler, AJobForAQueueGoesThroughTheSchedulersSocket) {
  if (!HaveTool("pdfinfo") || !HaveTool("pdftotext")) GTEST_SKIP() << "poppler-utils not installed";
  IppPrinter printer;
  if (!printer.Ready()) GTEST_SKIP() << printer.Why();
  // A scheduler run by the test, with no real queues.
  CupsScheduler cups;
  if (!cups.Ready()) GTEST_SKIP() << cups.Why();
  ASSERT_TRUE(cups.AddQueue("Atelier", printer.Uri())) << cups.Why();
  TempDir dir;
  TPrinter p(dir.path() + "/print", "Atelier");
  const std::string told = PrintTold(p, "Through the queue");
  EXPECT_NE(told.find("Print job \"Through the queue\" sent to the printer \"Atelier\", job "), std::string::npos)
      << told;
  const auto docs = printer.Documents(1);
  ASSERT_EQ(docs.size(), 1u);
  EXPECT_EQ(PdfInfoField(docs[0], "Pages"), "2");
  EXPECT_NE(PdfText(docs[0]).find("Second page of the list"), std::string::npos);
  // A job handed to a queue leaves no print folder behind.
  EXPECT_FALSE(fs::exists(dir.path() + "/print"));
}

TEST(PrinterScheduler, TheListHoldsEveryQueueAndTheIndexChoosesWhereJobsGo) {
  IppPrinter first, second;
  if (!first.Ready() || !second.Ready()) GTEST_SKIP() << first.Why() << second.Why();
  CupsScheduler cups;
  if (!cups.Ready()) GTEST_SKIP() << cups.Why();
  ASSERT_TRUE(cups.AddQueue("Bureau", second.Uri()) && cups.AddQueue("Atelier", first.Uri()) &&
              cups.SetDefault("Atelier"))
      << cups.Why();
  TempDir dir;
  TPrinter p(dir.path() + "/print", "pdf");
  p.SetMode("");  // the default destination, not the setting
  // Atelier, the default, is at index 0 even though it was added second.
  EXPECT_EQ(p.Printers(), (std::vector<std::string>{"Atelier", "Bureau"}));
  EXPECT_EQ(p.PrinterIndex(), 0) << "the default";
  p.SetPrinterIndex(1);
  EXPECT_EQ(p.PrinterIndex(), 1);
  EXPECT_NE(PrintTold(p, "Second").find("sent to the printer \"Bureau\""), std::string::npos);
  EXPECT_EQ(second.Documents(1).size(), 1u);
  EXPECT_THROW(p.SetPrinterIndex(2), EPrinter);
  EXPECT_EQ(p.PrinterIndex(), 1) << "a refused index keeps the selection";
  // -1 returns the selection to the default, at index 0.
  p.SetPrinterIndex(-1);
  EXPECT_EQ(p.PrinterIndex(), 0);
  EXPECT_NE(PrintTold(p, "First").find("sent to the printer \"Atelier\""), std::string::npos);
  EXPECT_EQ(first.Documents(1).size(), 1u);
  // The second printer still holds only the earlier job.
  EXPECT_EQ(second.Documents().size(), 1u);
}

// A default printer is set, and the scheduler has stopped: the job is kept
// in the print folder and the error says why, as for a job refused.
TEST(PrinterScheduler, WithTheSchedulerStoppedAJobForTheDefaultIsKeptAndToldSo) {
  if (!HaveTool("pdfinfo")) GTEST_SKIP() << "poppler-utils not installed";
  IppPrinter printer;
  if (!printer.Ready()) GTEST_SKIP() << printer.Why();
  CupsScheduler cups;
  if (!cups.Ready()) GTEST_SKIP() << cups.Why();
  ASSERT_TRUE(cups.AddQueue("Atelier", printer.Uri()) && cups.SetDefault("Atelier")) << cups.Why();
  cups.Stop();
  struct Case {
    const char* lpdest;
    std::string said;
  };
  // Without LPDEST, the default comes from the stopped scheduler, and the error names its socket.
  // With LPDEST naming the queue, the error names the printer. In both cases the PDF is kept.
  for (const Case& c : {Case{nullptr, "The print scheduler " + cups.Socket() + " does not answer ("},
                        Case{"Atelier", "The printer \"Atelier\" cannot be reached: the print scheduler does not answer"}}) {
    SCOPED_TRACE(c.said);
    c.lpdest ? setenv("LPDEST", c.lpdest, 1) : unsetenv("LPDEST");
    TempDir dir;
    TPrinter p(dir.path() + "/print", "pdf");
    p.SetMode("");
    try {
      PrintTold(p, "Kept");
      ADD_FAILURE() << "no error";
    } catch (const EPrinter& e) {
      const std::string what = e.what();
      EXPECT_EQ(what.rfind(c.said, 0), 0u) << what;
      EXPECT_NE(what.find("; it was saved as " + dir.path() + "/print/Kept.pdf"), std::string::npos) << what;
    }
    EXPECT_EQ(PdfInfoField(dir.path() + "/print/Kept.pdf", "Pages"), "2");
  }
  // LPDEST is removed so later tests run without it.
  unsetenv("LPDEST");
}

}  // namespace
