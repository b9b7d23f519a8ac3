// A compiled script queues print commands and prints them as one job on the
// recording printer.
#include "scriptlib/builtins/system/print_spool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/draw/bitmap.h"
#include "platform/system/clock.h"
#include "platform/controls/forms.h"
#include "platform/draw/printer.h"
#include "platform/tests/support/cups_scheduler.h"
#include "platform/tests/support/ipp_printer.h"
#include "platform/tests/support/pdf_tools.h"
#include "platform/tests/support/file_size_limit.h"
#include "platform/tests/support/temp_dir.h"
#include "runtime/loader/screenevents.h"
#include "scriptlib/core/library_vars.h"
#include "scriptlib/core/loader.h"
#include "scriptlib/tests/support/compiled_script.h"

namespace {

class ScriptPrint : public ::testing::Test {
 protected:
  void SetUp() override {
    // Printer() is shared by every test in the process, so its recording mode and availability are
    // saved here and restored in TearDown.
    wasRecording_ = Printer().Records();
    wasAvailable_ = Printer().Available();
    // Record mode makes each canvas call of a job land in Printer().Log(), which Calls() filters;
    // the availability is forced on so that the page-size built-ins and FPRINT can succeed.
    Printer().SetMode("record");
    Printer().SetAvailable(true);
  }
  void TearDown() override {
    // The script print queue is global and outlives a run (a failed FPRINT keeps it), so it is
    // cleared here so that the next test starts empty; the spool printer is reset because some
    // tests point it at a TPrinter local to the test body.
    loader_.reset();
    ScriptPrintQueue.reset();
    SetSpoolPrinter(nullptr);
    // Only two modes are restored, so a printer that was not recording before the test is put back
    // into "pdf" mode.
    Printer().SetMode(wasRecording_ ? "record" : "pdf");
    Printer().SetAvailable(wasAvailable_);
  }
  // Compiles the source under the program name "S" and runs it on a fresh loader; replacing
  // loader_ destroys the previous run's loader. It returns false with error filled when either the
  // compile or the run fails.
  bool Run(const std::string& source, std::string& error) {
    if (!script_.Compile(source, error, "S")) return false;
    loader_ = std::make_unique<ScriptLoader>();
    return script_.Run(*loader_, error, "S");
  }
  // Runs the script with a form of that size current.
  bool RunOnForm(TSize size, const std::string& source, std::string& error) {
    // The form is current only while the script runs, and CurrentForm is cleared before the delete
    // so that it never points at a freed form; the form is deleted whether or not the run
    // succeeded.
    auto* form = new TScreenForm(Application);
    form->SetBounds(0, 0, size.cx, size.cy);
    CurrentForm = form;
    const bool ran = Run(source, error);
    CurrentForm = nullptr;
    delete form;
    return ran;
  }
  // The pointers point into the recorder's log and keep its order, so they stay valid only until a
  // later job changes that log.
  std::vector<const TCanvasCall*> Calls(TCanvasOp op) const {
    std::vector<const TCanvasCall*> out;
    for (const TCanvasCall& c : Printer().Log().Calls)
      if (c.Op == op) out.push_back(&c);
    return out;
  }

  FakeClock clock_;
  // Members are built in declaration order, so clock_ exists before useClock_ installs it, and the
  // scope ends before the clock is destroyed.
  ScopedClock useClock_{clock_};
  CompiledScript script_;
  std::unique_ptr<ScriptLoader> loader_;
  bool wasRecording_ = false, wasAvailable_ = false;
};

TEST_F(ScriptPrint, QueuedCommandsPrintAsOneJobWithTheMarginKept) {
  std::string error;
  ASSERT_TRUE(Run("VAR N1, N2 : INTEGER;\n"
                  "BEGIN\n"
                  "  PRINTLN('first job'); SETMARGE(500);\n"
                  "  FPRINT;\n"
                  "  N1 := XPRINTPAGE;\n"
                  "  PRINTLN('second job');\n"
                  "  FPRINT; FPRINT;\n"
                  "  N2 := GETMAXLINES('Arial', 10);\n"
                  "END.\n",
                  error))
      << error;
  EXPECT_GT(script_.Int("N1"), 0);
  EXPECT_GT(script_.Int("N2"), 0);
  // A successful FPRINT empties and drops the queue, leaving a null pointer.
  EXPECT_EQ(ScriptPrintQueue, nullptr);
  // The margin is global state kept after the job, so SETMARGE(500) from the first job still
  // places the second job's text at 500.
  EXPECT_EQ(ScriptPrintMargin, 500);
  // The recording holds the last job only: the second FPRINT had nothing to print.
  const auto begin = Calls(coBeginDoc);
  ASSERT_EQ(begin.size(), 1u);
  EXPECT_EQ(begin[0]->Text, "ZK-Scen Project");
  const auto texts = Calls(coText);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0]->Rect.Left, 500);
  EXPECT_EQ(texts[0]->Font.Name, "Arial");
}

TEST_F(ScriptPrint, OneJobLaysOutPiecesLinesStylesAndPages) {
  std::string error;
  ASSERT_TRUE(Run("VAR W, W2 : INTEGER;\n"
                  "BEGIN\n"
                  "  W := LPRINTTEXT('ab', 'Arial', 10); W2 := LPRINTTEXT('cd', 'Arial', 10);\n"
                  "  PRINT('ab'); PRINT('cd'); PRINTLN('ef'); PRINTLN('gh');\n"
                  "  PRINTATTR(0); PRINTATTR(7); PRINTATTR(3); PRINTATTR(4); PRINTLN('bi');\n"
                  "  PRINTATTR(1); PRINTLN('plain');\n"
                  "  PRINTSIZE(12); PRINTLN('a'); PRINTSIZE(-12); PRINTLN('b');\n"
                  "  PRINTLINE(1, 2, 3, 4, 0);\n"
                  "  SETMARGE(500); PRINT('m'); FORMFEED; PRINTLN('f');\n"
                  "  PRINTBITMAP(100, 'no such picture');\n"
                  "  FPRINT;\n"
                  "END.\n",
                  error))
      << error;
  // Ten texts: ab, cd, ef, gh, bi, plain, a, b, m and f; PRINT adds to the current line and
  // PRINTLN ends it.
  const auto t = Calls(coText);
  ASSERT_EQ(t.size(), 10u);
  const int w = script_.Int("W");
  // The line height is taken from the first text and is used to check where the next line starts.
  const int h = t[0]->Rect.Height();
  // Before SETMARGE the left margin is 200.
  EXPECT_EQ(t[0]->Rect.Left, 200);
  EXPECT_EQ(t[1]->Rect.Left, 200 + w);
  EXPECT_EQ(t[1]->Rect.Top, 0);
  // The widths returned by LPRINTTEXT are the ones the layout advances by, so 'ef' starts at 200 +
  // W + W2 on the same line.
  EXPECT_EQ(t[2]->Rect.Left, 200 + w + script_.Int("W2"));
  EXPECT_EQ(t[2]->Rect.Top, 0);
  EXPECT_EQ(t[3]->Rect.Left, 200);  // the line ended: X back to the margin
  EXPECT_EQ(t[3]->Rect.Top, h);
  // After the attribute calls 0, 7, 3 and 4 the text is bold and italic; PRINTATTR(1) then gives
  // the plain style of t[5].
  EXPECT_EQ(static_cast<unsigned>(t[4]->Font.Style), unsigned{fsBold | fsItalic});
  EXPECT_EQ(static_cast<unsigned>(t[5]->Font.Style), 0u);
  EXPECT_EQ(t[6]->Font.Height(), t[7]->Font.Height());  // PRINTSIZE(12) and (-12) alike
  // 'm' is the first text after SETMARGE(500).
  EXPECT_EQ(t[8]->Rect.Left, 500);
  EXPECT_EQ(t[9]->Page, 2);
  EXPECT_EQ(t[9]->Rect.Top, 0);
  // 'm' came from PRINT and not PRINTLN, so X had moved past it before FORMFEED, and 'f' starts
  // right of 500 at the top of page 2.
  EXPECT_GT(t[9]->Rect.Left, 500);  // the page break keeps X
  const auto lines = Calls(coLine);
  ASSERT_EQ(lines.size(), 1u);
  // PRINTLINE with a width of 0 still draws with a pen width of 1.
  EXPECT_EQ(lines[0]->Pen.Width, 1);
  EXPECT_TRUE(Calls(coBitmap).empty());  // a missing picture is skipped
}

TEST_F(ScriptPrint, WithoutAPrinterFprintAbortsAndKeepsTheQueue) {
  Printer().SetAvailable(false);
  std::string error;
  ASSERT_TRUE(Run("VAR X, Y : INTEGER; BEGIN X := XPRINTPAGE; Y := YPRINTPAGE; END.\n", error)) << error;
  // With no printer the page-size built-ins answer 0 instead of failing the run.
  EXPECT_EQ(script_.Int("X"), 0);
  EXPECT_EQ(script_.Int("Y"), 0);
  // Run compiles a new script, but the queue is global: FPRINT fails the run and leaves the
  // PRINTLN queued.
  EXPECT_FALSE(Run("BEGIN PRINTLN('kept'); FPRINT; END.\n", error));
  EXPECT_NE(error.find(kNoPrinterMessage), std::string::npos) << error;
  ASSERT_NE(ScriptPrintQueue, nullptr);
  EXPECT_EQ(ScriptPrintQueue->size(), 1u);
  // GETMAXLINES and LPRINTTEXT need printer metrics, so without a printer they fail the run.
  EXPECT_FALSE(Run("VAR N : INTEGER; BEGIN N := GETMAXLINES('Arial', 10); END.\n", error));
  EXPECT_FALSE(Run("VAR N : INTEGER; BEGIN N := LPRINTTEXT('a', 'Arial', 10); END.\n", error));
  EXPECT_NE(error.find(kNoPrinterMessage), std::string::npos) << error;
}

TEST_F(ScriptPrint, FontsColoursPenPositionLinesAndCircles) {
  std::string error;
  // INITPRINTER discards the queued 'dropped', so 'red' is the only text printed.
  ASSERT_TRUE(Run("VAR H : INTEGER;\n"
                  "BEGIN\n"
                  "  PRINTLN('dropped'); INITPRINTER;\n"
                  "  H := HPRINTTEXT('A', 'Courier New', 12);\n"
                  "  PRINTFONT('Courier New'); PRINTCOLOR(255); SETPEN(300); PRINTLN('red');\n"
                  "  PRINTCIRCLE(1000, 1200, 50, -2);\n"
                  "  PRINTLINE(10, 20, 30, 40, 3);\n"
                  "  FPRINT;\n"
                  "END.\n",
                  error))
      << error;
  EXPECT_GT(script_.Int("H"), 0);
  const auto t = Calls(coText);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0]->Text, "red");
  EXPECT_EQ(t[0]->Font.Name, "Courier New");
  EXPECT_EQ(t[0]->Font.Color, TColor{255});
  // SETPEN(300) sets the vertical pen position, so the next line's top is 300.
  EXPECT_EQ(t[0]->Rect.Top, 300);
  const auto circles = Calls(coEllipse);
  ASSERT_EQ(circles.size(), 1u);
  // A circle at centre (1000, 1200) with radius 50 gives the box 950..1050 by 1150..1250.
  EXPECT_EQ(circles[0]->Rect, TRect(950, 1150, 1050, 1250));
  // A negative width such as -2 draws with width 1, and the pen takes the colour set by
  // PRINTCOLOR.
  EXPECT_EQ(circles[0]->Pen.Width, 1);
  EXPECT_EQ(circles[0]->Pen.Color, TColor{255});
  const auto lines = Calls(coLine);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]->Pen.Width, 3);
}

TEST_F(ScriptPrint, PrintBitmapFillsThePageBetweenEqualMarginsInItsProportions) {
  TempDir dir;
  TBitmap logo;
  logo.SetSize(200, 50);
  // A 200 by 50 bitmap is saved in the temporary folder, and PRINTBITMAP finds it by name relative
  // to the working directory set below.
  logo.SaveToFile(dir / "logo.Bmp");
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  std::string error;
  const bool ran = Run("BEGIN SETPEN(40); PRINTBITMAP(100, 'logo'); PRINTBITMAP(100, 'nologo'); FPRINT; END.\n",
                       error);
  // The working directory is restored before any ASSERT, because a failed ASSERT returns from the
  // test and would otherwise leave it changed for later tests.
  std::filesystem::current_path(cwd);
  ASSERT_TRUE(ran) << error;
  const auto pictures = Calls(coBitmap);
  ASSERT_EQ(pictures.size(), 1u);  // the missing one is skipped
  // The width is the page width less two margins of 100; for example a page 2000 wide gives w =
  // 1800 and a height of lround(50 * 1800 / 200) = 450, placed from the pen position 40.
  const int w = Printer().PageWidth() - 200;
  EXPECT_EQ(pictures[0]->Rect, TRect(100, 40, 100 + w, 40 + static_cast<int>(std::lround(50.0 * w / 200))));
}

TEST_F(ScriptPrint, HardcopyPrintsTheFormPageWideInItsProportions) {
  // A form taller than what the page leaves keeps its proportions too.
  for (const TSize size : {TSize{400, 300}, TSize{300, 1200}}) {
    std::string error;
    ASSERT_TRUE(RunOnForm(size, "BEGIN PRINTLN('dropped'); HARDCOPY; END.\n", error)) << error;
    // HARDCOPY empties the queue before it prints, so 'dropped' never appears.
    EXPECT_TRUE(Calls(coText).empty());  // the queue was emptied first
    const auto pictures = Calls(coBitmap);
    ASSERT_EQ(pictures.size(), 1u);
    const TRect r = pictures[0]->Rect;
    // The form image sits between margins of 250 on each side, page-wide, and its height follows
    // the form's ratio, for example 300/400 = 0.75.
    EXPECT_EQ(r.Left, 250);
    EXPECT_EQ(r.Width(), Printer().PageWidth() - 500);
    EXPECT_NEAR(static_cast<double>(r.Height()) / r.Width(), static_cast<double>(size.cy) / size.cx, 0.01);
    EXPECT_EQ(ScriptPrintQueue, nullptr);
  }
}

TEST_F(ScriptPrint, HardcopyIsAOnePagePdfOfTheFormInItsProportions) {
  if (!HaveTool("pdfinfo") || !HaveTool("pdfimages")) GTEST_SKIP() << "poppler-utils not installed";
  TempDir dir;
  // A PDF printer writing into the temporary folder replaces the recorder as spool printer;
  // TearDown resets that pointer before pdf goes out of scope.
  TPrinter pdf(dir.path(), "pdf");
  SetSpoolPrinter(&pdf);
  std::string error;
  ASSERT_TRUE(RunOnForm({400, 250}, "BEGIN HARDCOPY; END.\n", error)) << error;
  const std::string file = pdf.LastFile();
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(PdfInfoField(file, "Title"), "ZK-Scen Project");
  EXPECT_EQ(PdfInfoField(file, "Pages"), "1");
  const auto images = PdfImages(file);
  ASSERT_EQ(images.size(), 1u);
  const PdfImage& i = images[0];
  ASSERT_GT(i.xPpi, 0);
  ASSERT_GT(i.yPpi, 0);
  // Placed page-wide between margins of 250, as high as the form's ratio gives.
  const double wide = static_cast<double>(i.width) / i.xPpi, high = static_cast<double>(i.height) / i.yPpi;
  EXPECT_NEAR(wide, (pdf.PageWidth() - 500.0) / pdf.Resolution(), 0.15);
  EXPECT_NEAR(high / wide, 250.0 / 400.0, 0.02);
}

// PRINTSIZE(20000) asks for a font the font machinery cannot make, and so
// does every larger size up to the largest Integer, either sign; a text at
// 1000 points is taller than an A4 page, which cannot show it (at 10000 the
// drawing library drops it whole): FPRINT fails with the reason, leaves no
// file and drops that queue, and the next job prints its text.
TEST_F(ScriptPrint, AnUnprintableSizeFailsItsJobAndTheNextOnePrints) {
  if (!HaveTool("pdftotext")) GTEST_SKIP() << "poppler-utils not installed";
  TempDir dir;
  TPrinter pdf(dir.path(), "pdf");
  SetSpoolPrinter(&pdf);
  std::string error;
  // Each pair holds the size expression passed to PRINTSIZE and the point count expected in the
  // error; a negative size is reported by its magnitude, so the lowest Integer gives 2147483648.
  const std::pair<const char*, const char*> sizes[] = {{"1000", "1000"},
                                                       {"2000", "2000"},
                                                       {"10000", "10000"},
                                                       {"20000", "20000"},
                                                       {"1000000", "1000000"},
                                                       {"2147483647", "2147483647"},
                                                       {"-2147483647", "2147483647"},
                                                       {"-2147483647 - 1", "2147483648"}};
  for (const auto& [size, points] : sizes) {
    SCOPED_TRACE(size);
    EXPECT_FALSE(Run(std::string("BEGIN PRINTLN('first'); PRINTSIZE(") + size + "); PRINTLN('huge'); FPRINT; END.\n",
                     error));
    EXPECT_NE(error.find(std::string(points) + " points"), std::string::npos) << error;
    // Unlike the no-printer case, a job that fails here drops its queue, so the next loop turn
    // starts with a new one.
    EXPECT_EQ(ScriptPrintQueue, nullptr);
    EXPECT_TRUE(pdf.LastFile().empty());
    // No file and no part of one is left in the print folder.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  }
  ASSERT_TRUE(Run("BEGIN PRINTLN('the next job'); FPRINT; END.\n", error)) << error;
  const std::string text = PdfText(pdf.LastFile());
  EXPECT_NE(text.find("the next job"), std::string::npos) << text;
  // Only the next job's text is present; the failed job's 'huge' did not carry over.
  EXPECT_EQ(text.find("huge"), std::string::npos) << text;
  // As high as the page holds, a line prints, cut at the page's right edge.
  ASSERT_TRUE(Run("BEGIN PRINTSIZE(700); PRINTLN('Hello'); FPRINT; END.\n", error)) << error;
  EXPECT_FALSE(pdf.LastFile().empty());
}

// A disk too full for a job in the print folder (here the file-size limit)
// fails the job with the reason, and leaves no file, no part of one.
TEST_F(ScriptPrint, AJobTheDiskCannotHoldFailsAndLeavesNoFile) {
  TempDir dir;
  TPrinter pdf(dir.path(), "pdf");
  SetSpoolPrinter(&pdf);
  std::string error;
  bool ran;
  {
    // The limit lives in its own block so it is lifted before the later run that must succeed; a
    // system where it cannot be set skips the test.
    FileSizeLimit limit(4096);
    std::string why;
    if (!limit.Set(why)) GTEST_SKIP() << why;
    // Sixty long lines produce a file larger than the 4096-byte limit.
    ran = Run("VAR I : INTEGER; BEGIN FOR I := 1 TO 60 DO PRINTLN('A line of the job, long enough to fill the page');"
              " FPRINT; END.\n",
              error);
  }
  EXPECT_FALSE(ran);
  EXPECT_NE(error.find("the file-size limit was reached"), std::string::npos) << error;
  EXPECT_NE(error.find("nothing was printed"), std::string::npos) << error;
  EXPECT_TRUE(pdf.LastFile().empty());
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  // With the limit lifted, the same printer takes a job again.
  ASSERT_TRUE(Run("BEGIN PRINTLN('with room'); FPRINT; END.\n", error)) << error;
  EXPECT_FALSE(pdf.LastFile().empty());
}

// A script run by qrun prints on the printer the setting names, as one PDF
// job that keeps its pages and its text.
TEST(ScriptPrintJob, ReachesThePrinterTheSettingNames) {
  if (!HaveTool("pdfinfo") || !HaveTool("pdftotext")) GTEST_SKIP() << "poppler-utils not installed";
  // IppPrinter is a test printer that receives jobs over IPP; without it the test is skipped.
  IppPrinter printer;
  if (!printer.Ready()) GTEST_SKIP() << printer.Why();
  TempDir dir;
  std::ofstream(dir.path() + "/P.pas") << "PROGRAM P;\nBEGIN\n  PRINTLN('Pump station report');\n  FORMFEED;\n"
                                          "  PRINTLN('Valves on the second page');\n  FPRINT;\nEND.\n";
  const std::string bin = std::string(KOV_BINARY_DIR) + "/bin/";
  // qpc compiles P.pas into P.QPU next to it, and qrun runs that file.
  ASSERT_EQ(std::system((bin + "qpc '" + dir.path() + "/P.pas' >/dev/null").c_str()), 0);
  // KOV_PRINTER gives the printer URI and KOV_PRINT_DIR the folder the job is spooled through;
  // stderr is kept so that the job's report can be checked.
  const std::string run = "KOV_PRINTER='" + printer.Uri() + "' KOV_PRINT_DIR='" + dir.path() + "/print' " + bin +
                          "qrun '" + dir.path() + "/P.QPU' 2>'" + dir.path() + "/err.txt'";
  EXPECT_EQ(std::system(run.c_str()), 0) << ReadWholeFile(dir.path() + "/err.txt");
  EXPECT_NE(ReadWholeFile(dir.path() + "/err.txt").find("sent to the printer"), std::string::npos);
  const auto docs = printer.Documents(1);
  ASSERT_EQ(docs.size(), 1u);
  // FORMFEED splits the job into two pages of one PDF document.
  EXPECT_EQ(PdfInfoField(docs[0], "Pages"), "2");
  const std::string text = PdfText(docs[0]);
  EXPECT_NE(text.find("Pump station report"), std::string::npos) << text;
  EXPECT_NE(text.find("Valves on the second page"), std::string::npos) << text;
  // The spool folder is gone once the job has been sent.
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/print"));
}

// With two queues of the scheduler, a script sees both: it selects the
// second by its number, and its job goes there.
TEST(ScriptPrintJob, GoesToThePrinterTheScriptSelects) {
  if (!HaveTool("pdftotext")) GTEST_SKIP() << "poppler-utils not installed";
  // Two IPP printers sit behind two scheduler queues, and "Atelier", the first one, is the
  // default.
  IppPrinter first, second;
  if (!first.Ready() || !second.Ready()) GTEST_SKIP() << first.Why() << second.Why();
  CupsScheduler cups;
  if (!cups.Ready()) GTEST_SKIP() << cups.Why();
  ASSERT_TRUE(cups.AddQueue("Atelier", first.Uri()) && cups.AddQueue("Bureau", second.Uri()) &&
              cups.SetDefault("Atelier"))
      << cups.Why();
  TempDir dir;
  std::ofstream(dir.path() + "/P.pas") << "PROGRAM P;\nVAR BEFORE, AFTER, DEFAULTAGAIN : INTEGER;\nBEGIN\n"
                                          "  BEFORE := GETPRINTERINDEX;\n  SETPRINTERINDEX(1);\n"
                                          "  AFTER := GETPRINTERINDEX;\n"
                                          "  PRINTLN('For the office printer');\n  FPRINT;\n"
                                          "  SETPRINTERINDEX(-1);\n  DEFAULTAGAIN := GETPRINTERINDEX;\nEND.\n";
  const std::string bin = std::string(KOV_BINARY_DIR) + "/bin/";
  ASSERT_EQ(std::system((bin + "qpc '" + dir.path() + "/P.pas' >/dev/null").c_str()), 0);
  // The default printer: no setting, the scheduler the test started.
  const std::string run = "KOV_PRINTER= KOV_PRINT_DIR='" + dir.path() + "/print' " + bin + "qrun '" + dir.path() +
                          "/P.QPU' >'" + dir.path() + "/out.txt' 2>'" + dir.path() + "/err.txt'";
  EXPECT_EQ(std::system(run.c_str()), 0) << ReadWholeFile(dir.path() + "/err.txt");
  const std::string out = ReadWholeFile(dir.path() + "/out.txt");
  // The checks look for NAME=value lines in qrun's standard output: index 0 is the default,
  // SETPRINTERINDEX(1) selects "Bureau", and -1 goes back to the default.
  EXPECT_NE(out.find("BEFORE=0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("AFTER=1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("DEFAULTAGAIN=0\n"), std::string::npos) << out;
  const auto docs = second.Documents(1);
  ASSERT_EQ(docs.size(), 1u);
  EXPECT_NE(PdfText(docs[0]).find("For the office printer"), std::string::npos);
  // The FPRINT came after SETPRINTERINDEX(1), so only the second printer received a document.
  EXPECT_TRUE(first.Documents().empty());
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/print"));
}

}  // namespace
