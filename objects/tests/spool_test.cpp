// The print spool on the recording printer (exact geometry) and on the PDF
// printer (the job as a file), and without a printer.
#include "objects/spool/zkprint.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/draw/bitmap.h"
#include "platform/draw/printer.h"
#include "platform/controls/showmessage.h"
#include "platform/tests/support/pdf_tools.h"
#include "platform/tests/support/temp_dir.h"
#include "support/spool_fixture.h"

namespace {

// Measures text in Arial 10, the font the jobs start with, on the printer's own canvas, to check
// where a piece of text leaves X.
class Spool : public SpoolPrinterTest {
 protected:
  int TextWidth(const std::string& text) {
    TCanvas& c = printer->Canvas();
    c.Font.Name = "Arial";
    c.Font.SetSize(10);
    return c.TextWidth(text);
  }
};

// Printing with no queue, and printing right after SpoolInit, both leave the printer with no
// calls.
TEST_F(Spool, AnEmptyQueueStartsNoJob) {
  SpoolPrint();
  SpoolInit();
  SpoolPrint();
  EXPECT_TRUE(Calls().empty());
}

// A font size of 12 and one of -12 both queue -12. A line of width 0 queues pen width 1, and a
// 300-character line is cut to 255. SpoolInit leaves an empty queue in place.
TEST_F(Spool, AppendersQueueTheirRecords) {
  SpoolSetFontSize(12);
  SpoolSetFontSize(-12);
  SpoolDrawLine(1, 2, 3, 4, 0);
  SpoolPrintLn(std::string(300, 'x'));
  ASSERT_EQ(SpoolQueue->size(), 4u);
  EXPECT_EQ(+(*SpoolQueue)[0].Value, -12);
  EXPECT_EQ(+(*SpoolQueue)[1].Value, -12);
  EXPECT_EQ((*SpoolQueue)[2].PenWidth, 1);
  EXPECT_EQ((*SpoolQueue)[3].Text.Len, 255);
  SpoolInit();
  EXPECT_TRUE(SpoolQueue->empty());
}

// The margin starts at 200. Each text is drawn from the current margin, and each PrintLn moves
// down one line height. A command with code scNone draws nothing, since the line is still the last
// call before EndDoc. SpoolPrint releases the queue afterwards.
TEST_F(Spool, AJobPrintsLinesAndPiecesFromTheMarginAndFreesTheQueue) {
  EXPECT_EQ(SpoolMargin, 200);
  SpoolSetMargin(300);
  SpoolPrintLn("first");
  SpoolPrintText("ab");
  SpoolNewPage();
  SpoolPrintLn("after the break");
  SpoolDrawLine(10, 20, 30, 40, 0);
  SpoolCommand nothing;
  nothing.Code = scNone;
  SpoolQueue->push_back(nothing);
  SpoolPrint();
  EXPECT_EQ(SpoolQueue, nullptr);

  ASSERT_FALSE(Calls().empty());
  EXPECT_EQ(Calls().front().Op, coBeginDoc);
  EXPECT_EQ(Calls().front().Text, "Quorix I/O Project");
  const auto texts = Texts();
  ASSERT_EQ(texts.size(), 3u);
  const int h = texts[0]->Rect.Height();
  EXPECT_EQ(texts[0]->Rect.Left, 300);
  EXPECT_EQ(texts[0]->Rect.Top, 0);
  EXPECT_EQ(texts[0]->Font.Name, "Arial");
  EXPECT_EQ(texts[0]->Font.Size(), 10);
  EXPECT_EQ(texts[0]->Font.Color, clBlack);
  EXPECT_EQ(texts[1]->Rect.Left, 300);
  EXPECT_EQ(texts[1]->Rect.Top, h);
  // The break resets Y but not X.
  EXPECT_EQ(texts[2]->Page, 2);
  EXPECT_EQ(texts[2]->Rect.Top, 0);
  // PrintText leaves X after its text, so the next line starts at the margin plus the width of
  // "ab" in Arial 10.
  EXPECT_EQ(texts[2]->Rect.Left, 300 + TextWidth("ab"));
  // A width of 0 given to SpoolDrawLine is drawn with a pen of 1.
  const TCanvasCall& line = Calls()[Calls().size() - 2];
  ASSERT_EQ(line.Op, coLine);
  EXPECT_EQ(line.Points, (std::vector<TPoint>{{10, 20}, {30, 40}}));
  EXPECT_EQ(line.Pen.Width, 1);
  EXPECT_EQ(Calls().back().Op, coEndDoc);

  // The margin and the font style stay for the next job.
  SpoolSetFontStyle(3);
  SpoolPrintLn("bold");
  SpoolPrint();
  SpoolPrintLn("still bold");
  SpoolPrint();
  ASSERT_EQ(Texts().size(), 1u);
  EXPECT_EQ(Texts()[0]->Rect.Left, 300);
  EXPECT_EQ(Texts()[0]->Font.Style, fsBold);
}

TEST_F(Spool, PicturesSpanThePageBetweenTheirMargins) {
  // 4800 x 6600 pixels: 8 x 11 inches at 600 dpi.
  printer->SetResolution(600);
  printer->SetPaperSize(2032, 2794);
  // The handle is stored in the command as an int32 and must stay alive until SpoolPrint draws it,
  // so it is deleted only afterwards.
  const HBITMAP square = CreateBitmapHandle(std::make_shared<TBitmap>(1000, 1000));
  SpoolCommand at;
  at.Code = scSetY;
  at.Value = 6000;
  SpoolCommand picture;
  picture.Code = scBitmap;
  picture.Bitmap = static_cast<int32_t>(square);
  picture.X1 = 200;
  TBitmap wide(400, 100);
  wide.SaveToFile(dir / "wide.bmp");
  SpoolCommand file;
  file.Code = scBitmapFile;
  // The missing file is placed before the real one: it draws nothing, and the job goes on to the
  // next command, so only two pictures are drawn.
  file.Text.Assign(dir / "WIDE");  // the name is found whatever its letter case
  file.X1 = 400;
  SpoolCommand missing = file;
  missing.Text.Assign(dir / "missing");
  SpoolQueue = std::make_unique<SpoolList>(SpoolList{at, picture, missing, file});
  SpoolPrint();
  DeleteObject(square);

  std::vector<TRect> drawn;
  for (const TCanvasCall& c : Calls())
    if (c.Op == coBitmap) drawn.push_back(c.Rect);
  ASSERT_EQ(drawn.size(), 2u);
  // 4400 wide; the height follows the room left: 1000 x 590 / 1000.
  EXPECT_EQ(drawn[0], (TRect{200, 6000, 4600, 6590}));
  // A file keeps its own ratio: 4000 x 100 / 400.
  EXPECT_EQ(drawn[1], (TRect{400, 6000, 4400, 7000}));
}

// The colour command sets both the pen of the circle and the text colour. A circle at (500,600)
// with value 50 is drawn in the box 450..550 by 550..650. SetY puts the first text at 1000. Style
// 4 gives italic, 9 changes nothing, and 1 leaves no style flags.
TEST_F(Spool, ColourCirclesAndFontCommands) {
  SpoolCommand colour;
  colour.Code = scColour;
  colour.Value = clRed;
  SpoolCommand circle;
  circle.Code = scCircle;
  circle.X1 = 500;
  circle.Y1 = 600;
  circle.Value = 50;
  circle.PenWidth = 3;
  SpoolCommand y;
  y.Code = scSetY;
  y.Value = 1000;
  SpoolQueue = std::make_unique<SpoolList>(SpoolList{colour, circle, y});
  SpoolSetFontName("Courier New");
  SpoolSetFontSize(14);
  SpoolSetFontStyle(4);
  SpoolSetFontStyle(9);  // unknown: unchanged
  SpoolPrintLn("one");
  SpoolSetFontStyle(1);
  SpoolPrintLn("two");
  SpoolPrint();
  const TCanvasCall* ellipse = nullptr;
  for (const TCanvasCall& c : Calls())
    if (c.Op == coEllipse) ellipse = &c;
  ASSERT_NE(ellipse, nullptr);
  EXPECT_EQ(ellipse->Rect, (TRect{450, 550, 550, 650}));
  EXPECT_EQ(ellipse->Pen.Width, 3);
  EXPECT_EQ(ellipse->Pen.Color, clRed);
  const auto texts = Texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0]->Rect.Top, 1000);
  EXPECT_EQ(texts[0]->Font.Name, "Courier New");
  EXPECT_EQ(texts[0]->Font.Size(), 14);
  EXPECT_EQ(texts[0]->Font.Style, fsItalic);
  EXPECT_EQ(texts[0]->Font.Color, clRed);
  EXPECT_EQ(texts[1]->Rect.Top, 1000 + texts[0]->Rect.Height()) << "the line height follows the font";
  EXPECT_EQ(texts[1]->Font.Style, 0u);
}

// SpoolMaxLines with -12 matches a canvas font of size 12: it is the page height, 3508 on the
// recording printer, divided by the height of "A". The spool's text measures equal the canvas's
// own.
TEST_F(Spool, MeasuresComeFromAPrinterLikeTheSpools) {
  TCanvas& c = printer->Canvas();
  c.Font.Name = "Courier New";
  c.Font.SetSize(12);
  c.Font.Style = 0;
  const int h = c.TextHeight("A");
  EXPECT_EQ(SpoolMaxLines("Courier New", -12), SpoolPageHeight / h);
  EXPECT_EQ(SpoolPageHeight, 3508);
  EXPECT_EQ(SpoolTextHeight("A", "Courier New", 12), h);
  EXPECT_EQ(SpoolTextWidth("Abc", "Courier New", 12), c.TextWidth("Abc"));
}

// With no printer, the page sizes and every measure are 0. SpoolPrint shows kNoPrinterMessage once
// and drops the queue.
TEST_F(Spool, WithoutAPrinterTheJobIsReportedAndDropped) {
  Use("none");
  EXPECT_EQ(SpoolPageWidth, 0);
  EXPECT_EQ(SpoolPageHeight, 0);
  EXPECT_EQ(SpoolMaxLines("Arial", 10), 0);
  EXPECT_EQ(SpoolTextWidth("A", "Arial", 10), 0);
  SpoolPrintLn("lost");
  SpoolPrint();  // returns normally
  EXPECT_EQ(SpoolQueue, nullptr);
  EXPECT_EQ(TakeShownMessages(), std::vector<std::string>{kNoPrinterMessage});
}

// Skipped without the poppler tools. The PDF carries the job title and two pages. The first two
// lines come before the form feed that pdftotext writes at a page end, and the third comes after
// it.
TEST_F(Spool, APdfJobOfTwoPages) {
  if (!HaveTool("pdfinfo") || !HaveTool("pdftotext")) GTEST_SKIP() << "poppler-utils not installed";
  Use("pdf");
  SpoolPrintLn("Station 3: DP slave");
  SpoolPrintLn("Modules: 4");
  SpoolNewPage();
  SpoolPrintLn("End of the report");
  SpoolPrint();
  const std::string pdf = printer->LastFile();
  EXPECT_EQ(PdfInfoField(pdf, "Title"), "Quorix I/O Project");
  EXPECT_EQ(PdfInfoField(pdf, "Pages"), "2");
  const std::string text = PdfText(pdf);
  const size_t a = text.find("Station 3: DP slave"), b = text.find("Modules: 4"), c = text.find("End of the report");
  ASSERT_NE(a, std::string::npos) << text;
  ASSERT_NE(b, std::string::npos) << text;
  ASSERT_NE(c, std::string::npos) << text;
  EXPECT_LT(a, b);
  EXPECT_LT(b, text.find('\f'));
  EXPECT_GT(c, text.find('\f'));
}

}  // namespace
