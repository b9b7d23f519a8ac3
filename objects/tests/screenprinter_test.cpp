// PRINTREPORT on the recording printer: each drawn kind at its scaled place,
// the objects of report frames through their own print routines, and a PDF.
#include "objects/reports/screenprinter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "objects/grid/tcgrille.h"
#include "objects/common/reportlinks.h"
#include "objects/shifttrend/shifttrendcore.h"
#include "objects/shifttrend/tcshtrend.h"
#include "objects/spool/zkprint.h"
#include "objects/trends/customtrend.h"
#include "platform/draw/printer.h"
#include "platform/controls/showmessage.h"
#include "platform/tests/support/pdf_tools.h"
#include "platform/tests/support/temp_dir.h"
#include "runtime/figures/figures.h"
#include "runtime/loader/screenevents.h"
#include "runtime/screens/screenlist.h"
#include "runtime/tests/support/cycle_fixture.h"

namespace {

// At 192 printer pixels per inch a screen pixel is two printer pixels.
constexpr int kDpi = 192;

class ScreenPrinter : public CycleFixture {
 protected:
  void SetUp() override {
    CycleFixture::SetUp();
    ShiftTrendCurveFolder = curves.path() + "/";
    app.CreateForm(report);
    report->SetName("REPORT");
    report->SetBounds(0, 0, 800, 600);
    RegisterScreen("REPORT", figures_, [this] {
      ++cycles;
      cycleSawForced = ForcedCycle;
      cycleForm = CurrentForm;
    }, report);
    printer.SetResolution(kDpi);
  }
  void TearDown() override {
    TrendPrinter = nullptr;
    GridList().clear();
    CurrentFigure = nullptr;
    CurrentForm = nullptr;
    CycleFixture::TearDown();
    ShiftTrendCurveFolder.clear();
    TakeShownMessages();
  }
  // A drawn figure of that kind at (left, top), w x h screen pixels.
  FExtension* Figure(uint8_t kind, int left, int top, int w, int h) {
    auto* f = new FExtension(report);
    f->SetParent(report);
    f->SetObjKind(kind);
    f->SetBounds(left, top, w, h);
    f->PenWidth = 1;
    return f;
  }
  // A text figure; its bounds are set after the text, which sizes it.
  FExtension* TextFigure(uint8_t kind, const std::u16string& text, int left, int top, int w, int h) {
    FExtension* f = Figure(kind, left, top, w, h);
    f->SetText(text);
    f->SetBounds(left, top, w, h);
    return f;
  }
  // A window figure with an object, the object's first cycle run on it.
  TWinControl* Frame(const char* name, Component* object, int left, int top, int w, int h) {
    auto* frame = new TWinControl(report);
    frame->SetName(name);
    frame->SetParent(report);
    frame->SetBounds(left, top, w, h);
    frame->ObjKind = fkWindow;
    frame->RunObject = object;
    CurrentForm = report;
    CurrentFigure = frame;
    if (object) object->Cycle();
    CurrentFigure = nullptr;
    return frame;
  }
  std::vector<const TCanvasCall*> Calls(TCanvasOp op) const {
    std::vector<const TCanvasCall*> out;
    for (const TCanvasCall& c : printer.Log().Calls)
      if (c.Op == op) out.push_back(&c);
    return out;
  }
  std::vector<TRect> Rects(TCanvasOp op) const {
    std::vector<TRect> out;
    for (const TCanvasCall* c : Calls(op)) out.push_back(c->Rect);
    return out;
  }
  // Whether some drawing call lies inside r.
  bool DrawnIn(const TRect& r) const {
    for (const TCanvasCall& c : printer.Log().Calls)
      if (c.Op != coBeginDoc && c.Op != coEndDoc && c.Rect.Left >= r.Left && c.Rect.Top >= r.Top &&
          c.Rect.Right <= r.Right && c.Rect.Bottom <= r.Bottom && c.Rect.Width() > 0)
        return true;
    return false;
  }
  // The printer's height of "W" in a figure's font.
  int LineHeight(const TFont& font) {
    TFont f = font;
    f.PixelsPerInch = kDpi;
    f.SetSize(font.Size());
    printer.Canvas().Font = f;
    return printer.Canvas().TextHeight("W");
  }

  TempDir dir, curves;
  TPrinter printer{dir.path(), "record"};
  std::unique_ptr<FigureList> figures_;
  TScreenForm* report = nullptr;
  int cycles = 0;
  uint8_t cycleSawForced = 0;
  TCustomForm* cycleForm = nullptr;
};

TEST_F(ScreenPrinter, BarsPrintTheirFilledPartClampedToTheRange) {
  // 40 x 100 at (10, 20): (20, 40)-(100, 240) on paper; 200 high, 80 wide.
  FExtension* v = Figure(fkBarV, 10, 20, 40, 100);
  FExtension* h = Figure(fkBarH, 10, 20, 40, 100);
  const struct {
    FExtension* bar;
    long double value;
    uint8_t direction;
    std::vector<TRect> printed;
  } cases[] = {
      {v, 0, 0, {}},
      {v, 50, 0, {{20, 140, 100, 240}}},  // the lower half
      {v, 50, 1, {{20, 40, 100, 140}}},
      {v, 100, 0, {{20, 40, 100, 240}}},
      {v, 150, 0, {{20, 40, 100, 240}}},
      {v, -5, 1, {}},
      {h, 25, 1, {{20, 40, 40, 240}}},
      {h, 25, 0, {{80, 40, 100, 240}}},
  };
  for (const auto& c : cases) {
    v->SetVisible(c.bar == v);
    h->SetVisible(c.bar == h);
    c.bar->Value = c.value;
    c.bar->Direction = c.direction;
    PrintReportOn("REPORT", printer);
    EXPECT_EQ(Rects(coRectangle), c.printed) << double(c.value) << " " << int(c.direction);
    EXPECT_GE(c.bar->Value, 0);
    EXPECT_LE(c.bar->Value, 100);
  }
}

TEST_F(ScreenPrinter, TextsPrintByLinesValuesByTheirDecimalsAndTaggedTextsClipped) {
  FExtension* text = TextFigure(fkText, u"Line one\r\nLine two", 10, 20, 100, 50);
  FExtension* value = Figure(fkValue, 10, 100, 100, 20);
  value->SetDecimals(2);
  value->SetValue(3.14159L);
  TextFigure(fkText, u"as written", 200, 20, 50, 30)->Tag = 1;
  FExtension* turned = TextFigure(fkText, u"up", 300, 20, 40, 100);
  turned->Angle = 90;
  PrintReportOn("REPORT", printer);

  const int h = LineHeight(text->Font);
  const auto texts = Calls(coText);
  ASSERT_EQ(texts.size(), 5u);
  EXPECT_EQ(texts[0]->Text, "Line one");
  EXPECT_EQ(texts[1]->Text, "Line two");
  EXPECT_EQ(texts[0]->Rect.Left, 20);
  EXPECT_EQ(texts[0]->Rect.Top, 40);
  EXPECT_EQ(texts[1]->Rect.Left, 20);
  EXPECT_EQ(texts[1]->Rect.Top, 40 + h);
  EXPECT_EQ(texts[0]->Font.Color, text->LineColor);
  EXPECT_EQ(texts[2]->Text, "3.14");
  EXPECT_EQ(texts[2]->Rect.Left, 20);
  EXPECT_EQ(texts[2]->Rect.Top, 200);
  EXPECT_EQ(texts[3]->Text, "as written");
  EXPECT_EQ(texts[3]->Clip, (TRect{400, 40, 500, 100}));
  EXPECT_EQ(texts[4]->Rect.Left, 600);  // from 1 to 90 degrees: from the bottom edge less a line
  EXPECT_EQ(texts[4]->Rect.Top, 240 - LineHeight(turned->Font));
}

// A font size the font machinery cannot make spoils its own job only: that
// job is told as failed and leaves no file, and the jobs after it, spool and
// report alike, print their texts.
TEST_F(ScreenPrinter, AnUnprintableFontSizeFailsItsOwnJobOnly) {
  if (!HaveTool("pdftotext")) GTEST_SKIP() << "poppler-utils not installed";
  TPrinter pdf(dir.path(), "pdf");
  auto line = [](uint8_t code, const std::string& text, int32_t value) {
    SpoolCommand c;
    c.Code = code;
    c.Text.Assign(text);
    c.Value = value;
    return c;
  };
  auto pdfFiles = [&] {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) n += e.path().extension() == ".pdf";
    return n;
  };
  int32_t margin = 200;
  try {
    RunSpoolJob({line(scTextLine, "before", 0), line(scFontSize, "", -20000), line(scTextLine, "huge", 0)}, pdf,
                "Huge", margin);
    ADD_FAILURE() << "the job was told as printed: " << pdf.LastJob();
  } catch (const EPrinter& e) {
    EXPECT_NE(std::string(e.what()).find("Huge\" failed: the font Arial at 20000 points"), std::string::npos)
        << e.what();
  }
  EXPECT_EQ(pdfFiles(), 0);
  EXPECT_FALSE(pdf.Printing());

  RunSpoolJob({line(scTextLine, "the next job", 0)}, pdf, "Next", margin);
  EXPECT_NE(PdfText(pdf.LastFile()).find("the next job"), std::string::npos);
  TextFigure(fkText, u"Report text", 10, 20, 200, 30);
  Figure(fkRectangle, 10, 60, 100, 40);
  PrintReportOn("REPORT", pdf);
  EXPECT_NE(PdfText(pdf.LastFile()).find("Report text"), std::string::npos);
  EXPECT_EQ(pdfFiles(), 2);
}

TEST_F(ScreenPrinter, ShapesTakeTheFiguresPenAndBrushScaledAndOtherFiguresAreSkipped) {
  Figure(fkLine, 10, 20, 40, 30);
  FExtension* up = Figure(fkLine, 100, 20, 40, 30);
  up->Direction = 0;
  up->PenWidth = 3;
  FExtension* round = Figure(fkRoundRect, 10, 100, 40, 100);
  round->Filled = 1;
  round->FillColor = 0x123456;
  Figure(fkEllipse, 100, 100, 20, 10);
  Figure(fkFrame, 200, 100, 20, 10);
  Figure(fkRectangle, 300, 100, 20, 10)->SetVisible(false);
  Figure(fkGroup, 300, 300, 20, 10);
  Figure(fkTabSet, 300, 300, 20, 10);
  PrintReportOn("REPORT", printer);

  const auto lines = Calls(coLine);
  ASSERT_EQ(lines.size(), 4u);  // two lines, and the frame's white top and left edges
  EXPECT_EQ(lines[0]->Points, (std::vector<TPoint>{{20, 40}, {100, 100}}));
  EXPECT_EQ(lines[0]->Pen.Width, 1);
  EXPECT_EQ(lines[1]->Points, (std::vector<TPoint>{{280, 40}, {200, 100}}));
  EXPECT_EQ(lines[1]->Pen.Width, 6);
  EXPECT_EQ(lines[2]->Pen.Color, clWhite);
  const auto rounded = Calls(coRoundRect);
  ASSERT_EQ(rounded.size(), 1u);
  EXPECT_EQ(rounded[0]->Rect, (TRect{20, 200, 100, 400}));
  EXPECT_EQ(rounded[0]->Brush.Style, bsSolid);
  EXPECT_EQ(rounded[0]->Brush.Color, TColor{0x123456});
  EXPECT_EQ(Rects(coEllipse), (std::vector<TRect>{{200, 200, 240, 220}}));
  EXPECT_EQ(Calls(coEllipse)[0]->Brush.Style, bsClear);
  EXPECT_EQ(Rects(coRectangle), (std::vector<TRect>{{400, 200, 440, 220}}));  // the frame; the hidden one is not
}

TEST_F(ScreenPrinter, TheNamedScreenCyclesFirstAndTheJobCarriesTheNameAsGiven) {
  Figure(fkBitmap, 10, 20, 40, 30)->Picture = std::make_unique<TBitmap>(4, 4);
  Figure(fkBitmap, 100, 20, 40, 30);  // no picture
  TCustomForm* caller = CurrentForm;
  PrintReportOn("report", printer);
  EXPECT_EQ(cycles, 1);
  EXPECT_EQ(cycleSawForced, 1);
  EXPECT_EQ(cycleForm, report);
  EXPECT_EQ(ForcedCycle, 0);
  EXPECT_EQ(CurrentForm, caller);
  ASSERT_FALSE(printer.Log().Calls.empty());
  EXPECT_EQ(printer.Log().Calls.front().Op, coBeginDoc);
  EXPECT_EQ(printer.Log().Calls.front().Text, "Report - report");
  EXPECT_EQ(printer.Log().Calls.back().Op, coEndDoc);
  EXPECT_EQ(Rects(coBitmap), (std::vector<TRect>{{20, 40, 100, 100}}));

  // An unknown screen: no cycle, no job, no message.
  TPrinter other(dir.path(), "record");
  PrintReportOn("NOSUCH", other);
  EXPECT_EQ(cycles, 1);
  EXPECT_TRUE(other.Log().Calls.empty());
  EXPECT_TRUE(TakeShownMessages().empty());
}

// A screen whose own code asks for its print, until a flag it clears after
// the call (as a script does): the print runs no cycle of that screen
// within itself, so the code is not called again and again inside the last
// call. A print asked for while a job is drawn is refused with its error.
TEST_F(ScreenPrinter, APrintOfTheScreenWhoseCodeRunsCallsThatCodeNoFurther) {
  TScreenForm* self = nullptr;
  app.CreateForm(self);
  self->SetName("SELF");
  std::unique_ptr<FigureList> figures;
  int selfCycles = 0, depth = 0, deepest = 0;
  bool request = true;
  RegisterScreen("SELF", figures, [&] {
    ++selfCycles;
    deepest = std::max(deepest, ++depth);
    // Beyond a few calls inside each other the code would never end.
    if (request && depth < 20) {
      PrintReportOn("SELF", printer);
      request = false;
    }
    --depth;
  }, self);
  ScreenEntry* entry = FindScreen("SELF");
  ASSERT_NE(entry, nullptr);
  CurrentForm = self;
  entry->Cycle();
  EXPECT_EQ(deepest, 1) << "the screen's code ran within its own print";
  EXPECT_EQ(selfCycles, 1);
  EXPECT_FALSE(entry->CycleRunning());
  ASSERT_FALSE(printer.Log().Calls.empty());
  EXPECT_EQ(printer.Log().Calls.front().Text, "Report - SELF");
  EXPECT_EQ(printer.Log().Calls.back().Op, coEndDoc);

  // Another screen's print still runs that screen's cycle first.
  PrintReportOn("REPORT", printer);
  EXPECT_EQ(cycles, 1);

  printer.BeginDoc();
  EXPECT_THROW(PrintReportOn("REPORT", printer), EPrinter);
  EXPECT_EQ(cycles, 1) << "no screen code runs for a refused print";
  printer.EndDoc();
}

TEST_F(ScreenPrinter, WithoutAPrinterTheErrorIsShownAndTheCallReturns) {
  const bool wasRecording = Printer().Records(), wasAvailable = Printer().Available();
  Printer().SetAvailable(false);
  EXPECT_NO_THROW(PrintReport("REPORT"));
  Printer().SetMode(wasRecording ? "record" : "pdf");
  Printer().SetAvailable(wasAvailable);
  EXPECT_EQ(TakeShownMessages(), std::vector<std::string>{kNoPrinterMessage});
  EXPECT_FALSE(Printer().Printing());
}

class ReportScreen : public ScreenPrinter {
 protected:
  void SetUp() override {
    ScreenPrinter::SetUp();
    trend = new TCustomTrend(report);
    handle = RegisterPrintableTrend(trend, "TCustomTrend");
    Frame("CADRE1", nullptr, 10, 10, 300, 150);
    TrendToReport("report", "cadre1", handle);
    // Made by their classes, as the screen loader makes them, so that they
    // carry their class names.
    shiftObject = kTCShTrendClass.Construct();
    Frame("SHTREND1", shiftObject.get(), 10, 200, 300, 150);
    grilleObject = kCGrilleClass.Construct();
    Frame("GRILLE1", grilleObject.get(), 400, 10, 300, 150);
    shift = dynamic_cast<TCShTrend*>(shiftObject.get());
    auto* grille = dynamic_cast<TCGrille*>(grilleObject.get());
    ASSERT_NE(shift, nullptr);
    ASSERT_NE(grille, nullptr);
    ASSERT_NE(shift->Trend(), nullptr);
    ASSERT_NE(grille->Grid(), nullptr);
    grille->Grid()->SetCell(1, 1, u"G11");
  }
  void TearDown() override {
    UnregisterPrintableTrend(trend);
    ScreenPrinter::TearDown();
    shiftObject.reset();
    grilleObject.reset();
  }

  TCustomTrend* trend = nullptr;
  int32_t handle = 0;
  std::unique_ptr<Component> shiftObject, grilleObject;
  TCShTrend* shift = nullptr;
};

TEST_F(ReportScreen, EachObjectFramePrintsThroughItsOwnRoutine) {
  PrintReportOn("REPORT", printer);
  EXPECT_EQ(TrendPrinter, &printer);
  // The linked trend: its print rectangle is the frame's on paper.
  EXPECT_EQ(trend->PrintLeft, 20);
  EXPECT_EQ(trend->PrintTop, 20);
  EXPECT_EQ(trend->PrintWidth, 600);
  EXPECT_EQ(trend->PrintHeight, 300);
  EXPECT_EQ(trend->PrintScale, 2);
  EXPECT_TRUE(DrawnIn(TRect{20, 20, 620, 320}));
  // The time-scrolling trend: the origin and scales of its frame.
  TShiftTrend* t = shift->Trend();
  EXPECT_EQ(t->PrintOriginX, 20);
  EXPECT_EQ(t->PrintOriginY, 400);
  EXPECT_EQ(t->PrintScaleX, 2);
  EXPECT_EQ(t->PrintScaleY, 2);
  EXPECT_EQ(t->PrintScaleFont, 2);
  EXPECT_FALSE(t->Printing);
  EXPECT_TRUE(DrawnIn(TRect{20, 400, 620, 700}));
  // The grid, from the frame's corner.
  bool cell = false;
  for (const TCanvasCall* c : Calls(coText))
    cell = cell || (c->Text == "G11" && c->Rect.Left >= 800 && c->Rect.Top >= 20);
  EXPECT_TRUE(cell);
  EXPECT_EQ(CurrentFigure, nullptr);
}

TEST_F(ReportScreen, AsAPdfTheReportIsTitledWithItsName) {
  if (!HaveTool("pdfinfo")) GTEST_SKIP() << "poppler-utils not installed";
  TPrinter pdf(dir.path(), "pdf");
  PrintReportOn("Report", pdf);
  ASSERT_FALSE(pdf.LastFile().empty());
  EXPECT_EQ(PdfInfoField(pdf.LastFile(), "Title"), "Report - Report");
  EXPECT_EQ(PdfInfoField(pdf.LastFile(), "Pages"), "1");
}

}  // namespace
