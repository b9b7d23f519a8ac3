// The trend control on pixels: geometry, the point store and its direct
// drawing, resampling, scrolling, labels, and what a level change repaints.
#include "objects/trends/customtrend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "objects/common/reportlinks.h"
#include "objects/trends/tctrend.h"
#include "platform/draw/printer.h"
#include "platform/tests/support/temp_dir.h"
#include "support/trend_fixture.h"

namespace {

// An opaque red, distinct from the black axes and the white background, so the pixels a pen draws
// can be told apart.
constexpr TColor kRed = RGB(255, 0, 0);

class Trend : public TrendFixture {
 protected:
  // 300 pixels wide with labels "0.00" to "100.00": a 40-pixel margin and
  // 250 columns; 200 high with 5 pixels above and one 20-pixel label row.
  TCustomTrend* Standard() {
    // The 40-pixel margin is 10 plus 5 per character of the six-character label "100.00". 300 - 40
    // - 10 leaves 250 columns, and 200 - 5 - 20 puts the base at row 180 with 175 rows above it.
    TCustomTrend* t = MakeTrend("TREND1", 300, 200);
    t->Decimals = 2;
    t->ComputeLeftMargin();
    return t;
  }
  static int RowsOf(const TBitmap& b, int x, TColor c) {
    int n = 0;
    // RowsOf counts the pixels in column x whose colour equals c.
    for (int y = 0; y < b.Height(); ++y) n += PixelToColor(b.Pixels().At(x, y)) == c;
    return n;
  }
  static TColor At(const TBitmap& b, int x, int y) { return PixelToColor(b.Pixels().At(x, y)); }
};

TEST_F(Trend, CreationTakesThePlaceholdersPlaceAndRegistersAsPrintable) {
  SystemVars.START_SCEN = 0;
  // With START_SCEN at 0 the trend is not created.
  EXPECT_EQ(MakeTrend("LATE", 300, 200), nullptr) << "only in the screen's first cycle";
  SystemVars.START_SCEN = 1;
  TCustomTrend* t = MakeTrend("TREND1", 300, 200, 0, -3, 100, 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Name(), "TREND1");
  EXPECT_EQ(t->BoundsRect(), (TRect{10, 10, 310, 210}));
  EXPECT_EQ(t->Parent(), form);
  EXPECT_EQ(TrendList, std::vector<TCustomTrend*>{t});
  EXPECT_EQ(TrendDrawingEnabled, 1);
  // Division counts of 0 and -3 are raised to 1, while a reversed range of 100 to 0 is kept as
  // given.
  EXPECT_EQ(t->DivX, 1) << "divisions kept at least 1";
  EXPECT_EQ(t->DivY, 1);
  EXPECT_EQ(t->YMin, 100) << "the range is taken as given";
  EXPECT_EQ(t->YMax, 0);
  // The printable entry is looked up by the trend's address cast to a 32-bit integer. Deleting the
  // trend removes it from both TrendList and that registry.
  const PrintableTrend* printable = FindPrintableTrend(static_cast<int32_t>(reinterpret_cast<uintptr_t>(t)));
  ASSERT_NE(printable, nullptr);
  EXPECT_EQ(printable->ClassName, "TCustomTrend");
  delete t;
  EXPECT_TRUE(TrendList.empty());
  EXPECT_EQ(FindPrintableTrend(static_cast<int32_t>(reinterpret_cast<uintptr_t>(t))), nullptr);
}

TEST_F(Trend, GeometryAndTheColumnsAPenAccepts) {
  TCustomTrend* t = Standard();
  EXPECT_EQ(t->LeftMargin, 40);
  EXPECT_EQ(t->NPtX, 250);
  EXPECT_EQ(t->TopMargin, 5);
  EXPECT_EQ(t->Base(), 180);
  EXPECT_EQ(t->NPtY, 175);
  // A pen gets its cells only when a colour is set, so a point written earlier is dropped.
  t->SetPoint(1, 5, 1);  // no colour yet: the pen has no points
  EXPECT_FALSE(t->Pens[0].HasPoints());
  t->SetPenColor(1, kRed);
  ASSERT_EQ(t->Pens[0].Points.size(), 250u);
  // Columns 1..NPtX and pens 1..10 are accepted. Column 0, 251, -1 and pens 0 and 11 are ignored.
  for (int column : {0, 251, -1}) t->SetPoint(1, column, 50);
  for (int pen : {0, 11}) t->SetPoint(pen, 5, 50);
  for (const TrendPoint& p : t->Pens[0].Points) ASSERT_EQ(p.Set, 0);
  t->SetPoint(1, 1, 10);
  t->SetPoint(1, 250, 20);
  EXPECT_EQ(t->Pens[0].Points[0].Set, 1);
  EXPECT_EQ(t->Pens[0].Points[249].Value, 20);
  EXPECT_EQ(t->Pens[0].Points[249].Color, kRed);
}

TEST_F(Trend, AGapIsDrawnAsAStepAtThePreviousLevel) {
  TCustomTrend* t = Standard();
  TBitmap& w = Window(t);
  t->SetPenColor(1, kRed);
  t->SetPoint(1, 10, 40);
  const int y1 = t->ValueToY(40), y2 = t->ValueToY(80);
  // 40 on a 0..100 scale over 175 rows is 70 rows above the base at 180.
  ASSERT_EQ(y1, 180 - 70);
  t->SetPoint(1, 14, 80);
  // Column 10 is x 49, column 14 is x 53.
  for (int x = 49; x <= 52; ++x) EXPECT_EQ(At(w, x, y1), kRed) << x;
  EXPECT_NE(At(w, 53, y1), kRed);
  EXPECT_GT(RowsOf(w, 53, kRed), 0) << "the rise to the second point";
  EXPECT_NE(At(w, 53, y2), kRed) << "a line ends before its last pixel";
  // LastX and LastY keep the end of the last segment so that the next direct point continues from
  // there. PointsDrawnDirect records that the window was drawn on outside a full paint.
  EXPECT_EQ(t->Pens[0].LastX, 53);
  EXPECT_EQ(t->Pens[0].LastY, y2);
  EXPECT_EQ(t->PointsDrawnDirect, 1);
}

TEST_F(Trend, ValuesOutsideTheRangeStayOnThePlot) {
  TCustomTrend* t = Standard();
  const struct {
    long double value;
    int row;
  } cases[] = {{100, 5}, {1e9L, 5}, {0, 180}, {-5, 180}, {50, 180 - 88}};  // 87.5 rounds to even
  for (const auto& c : cases) EXPECT_EQ(t->ValueToY(c.value), c.row) << static_cast<double>(c.value);
  TBitmap& w = Window(t);
  t->SetPenColor(1, kRed);
  t->SetPoint(1, 100, 500);
  t->SetPoint(1, 120, 500);
  // This point is written before pen 2 has a colour, so it is dropped.
  t->SetPoint(2, 1, 0);
  t->SetPenColor(2, kRed);
  t->SetPoint(2, 100, -500);
  t->SetPoint(2, 120, -500);
  t->FullPaint();
  // x 150 is column 111, between the points at columns 100 and 120, so both clamped levels are
  // drawn there.
  EXPECT_EQ(At(w, 40 + 110, 5), kRed) << "top row";
  EXPECT_EQ(At(w, 40 + 110, 180), kRed) << "the X axis row";
}

TEST_F(Trend, ShrinkingResamplesWithTheLaterColumnWinning) {
  // Labels "0" to "100": a 25-pixel margin; 335 pixels give 300 columns.
  TCustomTrend* t = MakeTrend("TREND1", 335, 200);
  ASSERT_EQ(t->NPtX, 300);
  t->SetPenColor(3, kRed);
  // Column c holds c - 1, so each cell's value shows which old index survived the shrink.
  for (int column = 1; column <= 300; ++column) t->SetPoint(3, column, column - 1);
  t->SetBounds(t->Left(), t->Top(), 135, 200);
  ASSERT_EQ(t->NPtX, 100);
  const std::vector<TrendPoint>& cells = t->Pens[2].Points;
  ASSERT_EQ(cells.size(), 100u);
  for (int k = 0; k < 100; ++k) {
    // The last old column j with j / 3 rounding to k.
    int expected = -1;
    // nearbyint rounds halves to even under the default rounding mode, and the later j overwrites
    // the earlier one. For example, j 298 gives 99.33, which is cell 99.
    for (int j = 0; j < 300; ++j)
      if (static_cast<int>(std::nearbyint(j / 3.0)) == k) expected = j;
    ASSERT_EQ(cells[static_cast<size_t>(k)].Set, 1) << k;
    EXPECT_EQ(cells[static_cast<size_t>(k)].Value, expected) << k;
  }
  EXPECT_EQ(cells[99].Value, 298) << "column 299 would land on cell 100";
}

TEST_F(Trend, ShiftLeftMovesOneDivisionAndItsLabels) {
  TCustomTrend* t = Standard();
  Window(t);
  t->FullPaint();
  ASSERT_FLOAT_EQ(t->XInterval, 50.0f);
  t->SetPenColor(1, kRed);
  for (int column = 1; column <= 250; ++column) t->SetPoint(1, column, column);
  for (int p = 1; p <= 6; ++p) t->SetXLabel(p, "L" + std::to_string(p - 1));
  t->ShiftLeft();
  const std::vector<TrendPoint>& cells = t->Pens[0].Points;
  // The shift is one division of 50 cells, so the old cell 50 (value 51) becomes cell 0, and the
  // last 50 cells are emptied. LastX moves left by 50 as well.
  EXPECT_EQ(cells[0].Value, 51);
  EXPECT_EQ(cells[199].Value, 250);
  for (int j = 200; j < 250; ++j) ASSERT_EQ(cells[static_cast<size_t>(j)].Set, 0) << j;
  EXPECT_EQ(t->Pens[0].LastX, 40 + 249 - 50);
  EXPECT_EQ(t->XLabel(0), "L1");
  EXPECT_EQ(t->XLabel(4), "L5");
  EXPECT_EQ(t->XLabel(5), "") << "the rightmost label is emptied";
  t->ShiftRight();
  // ShiftRight moves the cells back by 50 and empties the first 50, and the labels move one place
  // to the right.
  EXPECT_EQ(cells[50].Value, 51);
  EXPECT_EQ(cells[0].Set, 0);
  EXPECT_EQ(t->XLabel(0), "");
  EXPECT_EQ(t->XLabel(1), "L1");
}

// 250 plot columns and 175 plot rows: a thousand divisions would put a line
// on every one of them.
TEST_F(Trend, DivisionsAndTicksCloserThanAPixelAreNotDrawnAndTheCountsStay) {
  struct Case {
    int32_t divX, divY, subX;
    uint8_t grid;
  };
  // Each case makes the X or Y divisions, or the sub-ticks, far denser than the 250 columns or 175
  // rows. The first three cases leave the grid on, off or on.
  for (const Case& c : {Case{1000, 5, 0, 1}, Case{5, 1000, 0, 1}, Case{5, 5, 1000, 0}, Case{2000, 2000, 50, 1}}) {
    SCOPED_TRACE(testing::Message() << c.divX << " " << c.divY << " " << c.subX);
    TCustomTrend* t = Standard();
    TBitmap& screen = Window(t);
    t->DivX = c.divX, t->DivY = c.divY, t->SubX = c.subX, t->GridOn = c.grid;
    t->FullPaint();
    // Across the plot's middle, across the sub-tick band, and down the plot.
    int across = 0, band = 0, down = 0;
    for (int x = t->LeftMargin + 1; x < t->LeftMargin + 249; ++x) {
      across += At(screen, x, t->Base() - 60) == clBlack;
      band += At(screen, x, t->Base() + 3) == clBlack;
    }
    for (int y = t->Base() - 150; y < t->Base() - 5; ++y) down += At(screen, t->LeftMargin + 125, y) == clBlack;
    EXPECT_LT(across, 10);
    EXPECT_LT(band, 10);
    EXPECT_LT(down, 10);
    EXPECT_EQ(t->DivX, c.divX);
    EXPECT_EQ(t->DivY, c.divY);
    EXPECT_EQ(t->SubX, c.subX);
    // Standard creates a new TREND1 on each pass, so the previous one is deleted first.
    delete t;
  }
}

TEST_F(Trend, ATwoLineLabelRaisesTheRowsAndTheAxis) {
  TCustomTrend* t = Standard();
  Window(t);
  t->SetXLabel(1, "  14/12/2026\r\n10:00:00  ");
  // Label text is trimmed. A label of two lines makes LabelRows 2, which raises the base by 20 to
  // 160 and leaves 155 rows.
  EXPECT_EQ(t->XLabel(0), "14/12/2026\r\n10:00:00");
  EXPECT_EQ(t->LabelRows, 2);
  EXPECT_EQ(t->Base(), 160);
  EXPECT_EQ(t->NPtY, 155);
  // Positions beyond DivX + 1 are refused; texts are cut to 40 characters.
  t->SetXLabel(7, "x");
  EXPECT_EQ(t->XLabel(6), "");
  t->SetXLabel(6, std::string(50, 'a'));
  EXPECT_EQ(t->XLabel(5), std::string(40, 'a'));
  EXPECT_EQ(t->XLabel(200), "");
}

TEST_F(Trend, PointsStoredWhileDrawingIsOffShowAtTheNextPaint) {
  TCustomTrend* t = Standard();
  TBitmap& w = Window(t);
  t->SetPenColor(1, kRed);
  // While drawing is off, points are stored but not drawn, LastX stays put, and a full paint draws
  // nothing. Turning drawing back on paints what was stored.
  EnableTrendDisplay(false);
  const int32_t lastX = t->Pens[0].LastX;
  t->SetPoint(1, 100, 60);
  t->SetPoint(1, 101, 60);
  EXPECT_EQ(RowsOf(w, 139, kRed), 0);
  EXPECT_EQ(t->Pens[0].LastX, lastX) << "nothing drawn, nothing moved";
  t->FullPaint();
  EXPECT_EQ(RowsOf(w, 139, kRed), 0) << "no trend paints while drawing is off";
  EnableTrendDisplay(true);
  EXPECT_EQ(At(w, 139, t->ValueToY(60)), kRed);
}

TEST_F(Trend, ALevelChangeRepaintsInFullOnlyAfterDirectPoints) {
  TCustomTrend* t = Standard();
  TBitmap& w = Window(t);
  t->FullPaint();
  t->SetPenColor(1, kRed);
  t->SetPoint(1, 100, 60);
  t->SetPoint(1, 101, 60);
  const int y = t->ValueToY(60);
  // A direct point goes to the window only and not to the cached bitmap.
  ASSERT_NE(At(*t->CachedBitmap(), 139, y), kRed) << "a direct point misses the cache";
  t->HighLevelColor = kRed;
  // Because direct points are pending, the level change repaints the cache in full and clears
  // PointsDrawnDirect. The level line itself is drawn on the window and not into the cache.
  t->SetHighLevel(90);
  EXPECT_EQ(t->PointsDrawnDirect, 0);
  EXPECT_EQ(At(*t->CachedBitmap(), 139, y), kRed) << "drawn anew";
  EXPECT_NE(At(*t->CachedBitmap(), 60, t->ValueToY(90)), kRed) << "the cache holds no level";
  EXPECT_EQ(At(w, 60, t->ValueToY(90)), kRed);

  // Without direct points only the overlay goes over the cache: a mark
  // made in the cache survives.
  t->CachedBitmap()->Canvas().SetPixel(250, 50, clLime);
  t->LowLevelColor = clBlue;
  t->SetLowLevel(20);
  EXPECT_EQ(At(w, 250, 50), clLime);
  EXPECT_EQ(At(w, 60, t->ValueToY(20)), clBlue);
  EXPECT_EQ(At(w, 60, t->ValueToY(90)), kRed);
  t->LeftBarColor = kRed;
  t->SetLeftBar(30);
  EXPECT_EQ(At(w, 70, 100), kRed);
  EXPECT_EQ(At(w, 250, 50), clLime);
}

TEST_F(Trend, TheRangeSwapsWhenItsEndsCross) {
  TCustomTrend* t = Standard();
  t->SetYMin(150);
  // A minimum above the maximum swaps the ends, and so does a maximum below the minimum. The
  // margin is recomputed from the new labels.
  EXPECT_EQ(t->YMin, 100);
  EXPECT_EQ(t->YMax, 150);
  t->SetYMax(-10);
  EXPECT_EQ(t->YMin, -10);
  EXPECT_EQ(t->YMax, 100);
  EXPECT_EQ(t->LeftMargin, 10 + 5 * 6) << "labels -10.00 .. 100.00";
}

TEST_F(Trend, DragSelectsAnOrderedRectangle) {
  TCustomTrend* t = Standard();
  Window(t);
  // A drag from (200, 20) to (60, 150) gives columns 160 and 20. Row 150 is 30 rows above the
  // base, worth 30 x 100 / 175.
  t->Perform(WM_LBUTTONDOWN, 0, MAKELPARAM(200, 20));
  t->Perform(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(60, 150));
  EXPECT_EQ(t->MouseMoved, 1);
  EXPECT_EQ(t->MouseColumn, 20);
  EXPECT_NEAR(static_cast<double>(t->MouseValue), 30 * 100.0 / 175, 1e-9);
  t->Perform(WM_LBUTTONUP, 0, MAKELPARAM(60, 150));
  EXPECT_EQ(t->Selecting, 0);
  // The selection is stored ordered, with the smaller column first and the higher value first,
  // whichever way the drag went.
  EXPECT_EQ(t->Selection.XStart, 20);
  EXPECT_EQ(t->Selection.XEnd, 160);
  EXPECT_EQ(t->Selection.YStart, 91);  // 160 x 100 / 175 = 91.4
  EXPECT_EQ(t->Selection.YEnd, 17);    // 17.1
}

}  // namespace

TEST_F(Trend, TheMoveOutlineInvertsAndCommitsOnlyWhenAsked) {
  TCustomTrend* t = Standard();
  TBitmap screen(400, 300);
  const HDC dc = screen.Canvas().Handle();
  // The outline is XOR-drawn, so the first call turns white to black at x 15, 5 right of the left
  // edge at 10.
  t->DrawMoveOutline(5, 5, dc);
  EXPECT_EQ(PixelToColor(screen.Pixels().At(15, 100)), clBlack) << "white inverted";
  // Each call first erases the previous outline by drawing it again and then adds its own offset,
  // so the second 5 puts the edge at x 20.
  t->DrawMoveOutline(5, 5, dc);
  EXPECT_EQ(PixelToColor(screen.Pixels().At(15, 100)), clWhite) << "the previous outline taken away";
  EXPECT_EQ(PixelToColor(screen.Pixels().At(20, 100)), clBlack);
  // Ending without commit leaves the bounds unchanged and drops the offset, so the next -3 counts
  // from 10 and the commit moves the trend to left 7.
  t->EndMoveOutline(false);
  EXPECT_EQ(t->BoundsRect(), (TRect{10, 10, 310, 210}));
  t->DrawMoveOutline(-3, 0, dc);
  t->EndMoveOutline(true);
  EXPECT_EQ(t->BoundsRect(), (TRect{7, 10, 307, 210}));
}

// ---- printing ------------------------------------------------------------------

class TrendPrint : public Trend {
 protected:
  // The report figure's font of 15 points is 20 pixels on a printer of
  // 96 dpi and gives r 10, q 5, a label width of 6 x 10 + 20 = 80, bands of
  // 25 and 15: the plot is 1000 columns and 560 rows, base 575, all in
  // printer pixels.
  TCustomTrend* Printable() {
    // At 96 dpi the 300 x 200 trend is printed into a 1100 x 600 area at (100, 100). The recording
    // printer becomes TrendPrinter, and a font figure is made current for the texts.
    printer.SetResolution(96);
    TCustomTrend* t = Standard();
    t->PrintLeft = 100;
    t->PrintTop = 100;
    t->PrintWidth = 1080 + 10 * 2;
    t->PrintHeight = 600;
    t->PrintScale = 2;
    figure = new TWinControl(form);
    figure->Font.Name = kTestBoxFontName;
    figure->Font.SetHeight(-20);
    figure->LineColor = clBlack;
    CurrentFigure = figure;
    TrendPrinter = &printer;
    return t;
  }
  void TearDown() override {
    // TrendPrinter is cleared before the fixture and its printer go, so no later code finds the
    // pointer.
    TrendPrinter = nullptr;
    Trend::TearDown();
  }
  // One job holding the trend alone.
  const std::vector<TCanvasCall>& Print(TCustomTrend* t, bool grid) {
    // Print returns the log of one whole job, from BeginDoc to EndDoc, holding this trend alone.
    t->GridOn = grid ? 1 : 0;
    printer.BeginDoc();
    t->PrintTrend();
    printer.EndDoc();
    return printer.Log().Calls;
  }
  static std::vector<TCanvasCall> Lines(const std::vector<TCanvasCall>& calls, int width) {
    std::vector<TCanvasCall> out;
    for (const TCanvasCall& c : calls)
      if (c.Op == coLine && c.Pen.Width == width) out.push_back(c);
    return out;
  }
  static bool HasLine(const std::vector<TCanvasCall>& lines, TPoint a, TPoint b) {
    return std::any_of(lines.begin(), lines.end(), [&](const TCanvasCall& c) { return c.Points == std::vector<TPoint>{a, b}; });
  }

  TWinControl* figure = nullptr;
  TempDir dir;
  TPrinter printer{dir.path(), "record"};
};

TEST_F(TrendPrint, TicksWithoutTheGridAndLinesWithIt) {
  TCustomTrend* t = Printable();
  t->PrintPenWidth = 3;
  // The base is at 100 + 575 and the Y axis at 100 + 80. The plot is 1000 columns wide and 560
  // rows high, so 5 divisions put a tick every 200.
  const int base = 100 + 575, axisX = 100 + 80, right = axisX + 1000, topRow = base - 560;
  std::vector<TCanvasCall> ticks = Lines(Print(t, false), 3);
  std::vector<TCanvasCall> thin = Lines(printer.Log().Calls, 1);
  for (int i = 0; i <= 5; ++i) {
    const int x = axisX + 200 * i;
    EXPECT_TRUE(HasLine(ticks, {x, base}, {x, base + 10})) << "a tick at " << x;
  }
  EXPECT_TRUE(HasLine(ticks, {axisX, base}, {right, base})) << "the X axis";
  // Without the grid, the only line of width 1 is the Y axis. The ticks and the X axis use
  // PrintPenWidth 3 and stay black.
  ASSERT_EQ(thin.size(), 1u) << "no grid line, the Y axis alone";
  EXPECT_EQ(thin[0].Points, (std::vector<TPoint>{{axisX, base}, {axisX, topRow}}));
  for (const TCanvasCall& c : ticks) EXPECT_EQ(c.Pen.Color, clBlack);

  thin = Lines(Print(t, true), 1);
  const size_t divs = static_cast<size_t>(t->DivX + 1 + t->DivY + 1);
  // With the grid, each of the DivX + 1 and DivY + 1 division lines is drawn, plus the Y axis.
  // Horizontal lines are 560 / 5 = 112 rows apart.
  ASSERT_EQ(thin.size(), divs + 1) << "a grid line per division and the Y axis";
  EXPECT_TRUE(HasLine(thin, {axisX + 200, base + 10}, {axisX + 200, topRow})) << "a vertical grid line";
  EXPECT_TRUE(HasLine(thin, {axisX - 10, base - 112}, {right, base - 112})) << "a horizontal grid line";
  EXPECT_EQ(Lines(printer.Log().Calls, 3).size(), ticks.size()) << "the ticks stay";
}

TEST_F(TrendPrint, EachPointIsPrintedOnceWithSteps) {
  TCustomTrend* t = Printable();
  t->SetPenColor(1, kRed);
  t->SetPenColor(2, kRed);  // a pen whose cells are all empty prints nothing
  EnableTrendDisplay(false);
  // Odd columns hold 20 and even columns 80. Drawing is off while they are stored, so nothing
  // reaches the screen.
  for (int column = 1; column <= 250; ++column) t->SetPoint(1, column, column % 2 ? 20 : 80);
  EnableTrendDisplay(true);
  std::vector<TCanvasCall> red;
  for (const TCanvasCall& c : Print(t, false))
    if (c.Op == coLine && c.Pen.Color == kRed) red.push_back(c);
  // Cell 1 (80) is current from printer column 5 to 8, cell 2 (20) from 9:
  // each new cell holds the last level, then steps to its own.
  const int x0 = 100 + 80, y80 = 100 + 575 - 448, y20 = 100 + 575 - 112;
  ASSERT_GE(red.size(), 5u);
  EXPECT_EQ(red[0].Points, (std::vector<TPoint>{{x0, y20}, {x0, y20}})) << "the first point, at the left edge";
  const std::vector<std::vector<TPoint>> held{{{x0, y20}, {x0 + 4, y20}},
                                              {{x0 + 4, y20}, {x0 + 5, y80}},
                                              {{x0 + 5, y80}, {x0 + 8, y80}},
                                              {{x0 + 8, y80}, {x0 + 9, y20}}};
  for (size_t k = 0; k < held.size(); ++k) EXPECT_EQ(red[k + 1].Points, held[k]) << k;
  int steps = 0;
  for (const TCanvasCall& c : red) {
    steps += c.Points[0].y != c.Points[1].y;
    for (const TPoint& p : c.Points) ASSERT_GE(p.x, x0) << "nothing left of the Y axis";
  }
  // Neighbouring cells always differ, so the 250 cells give 249 level changes.
  EXPECT_EQ(steps, 249) << "each of the 250 cells printed once";

  static std::vector<int32_t> calls;
  calls.clear();
  // With PaintCallback set, the caller is called once per cell instead of a pen line being drawn.
  // PAINTSTRUCT.X holds the cell's printer x: x0 for the first cell and x0 + 4k + 1 for cell k.
  TrendCallbackCaller = [](int32_t) { calls.push_back(+SystemVars.PAINTSTRUCT.X); };
  t->PaintCallback = 1;
  Print(t, false);
  t->PaintCallback = 0;
  TrendCallbackCaller = nullptr;
  ASSERT_EQ(calls.size(), 250u);
  EXPECT_EQ(calls[0], x0);
  for (size_t k = 1; k < calls.size(); ++k) ASSERT_EQ(calls[k], x0 + 4 * static_cast<int>(k) + 1) << k;
  // The origin is given relative to the print area (80, 575), and the canvas is passed as its
  // address cast to 32 bits.
  EXPECT_EQ(+SystemVars.PAINTSTRUCT.OriginX, 80);
  EXPECT_EQ(+SystemVars.PAINTSTRUCT.OriginY, 575);
  EXPECT_EQ(+SystemVars.PAINTSTRUCT.Canvas, static_cast<int32_t>(reinterpret_cast<uintptr_t>(&printer.Canvas())));
  for (const TCanvasCall& c : printer.Log().Calls) EXPECT_NE(c.Pen.Color, kRed) << "the callback draws instead";
}

TEST_F(TrendPrint, TextsPrintAtTheFiguresPointSize) {
  // At 192 dpi the figure's 15 points are 40 printer pixels: r 20, q 10, the
  // labels 6 x 20 + 40 = 160 wide and the X axis 15 + 20 above the bottom.
  TCustomTrend* t = Printable();
  printer.SetResolution(192);
  t->SetXLabel(2, "12:00");
  const std::vector<TCanvasCall>& calls = Print(t, false);
  int texts = 0;
  for (const TCanvasCall& c : calls) {
    if (c.Op != coText) continue;
    ++texts;
    EXPECT_EQ(c.Font.Height(), -40) << c.Text;
  }
  // Texts are the DivY + 1 scale labels plus the one X label that was set. Each is printed at -40,
  // the figure's height scaled to 192 dpi.
  EXPECT_EQ(texts, t->DivY + 1 + 1) << "the Y labels and the X label";
  const int base = 100 + 600 - 35, axisX = 100 + 160;
  EXPECT_TRUE(HasLine(Lines(calls, 1), {axisX, base}, {axisX, base - (600 - 35 - 15)})) << "the Y axis";
}

// Scale labels round as every text of a real does: a half of the last
// decimal goes away from zero (2.5 gives "3", as FORMATFLOAT writes it).
TEST_F(TrendPrint, ScaleLabelsRoundAsTheScriptsFormatsDo) {
  struct Case {
    long double low, high;
    int decimals;
    std::vector<std::string> labels;
  };
  // Labels sit at quarters of the range. -2.5 and 2.5 go away from zero to -3 and 3, 0.125 becomes
  // 0.13, and very large values are written in exponent form.
  const Case cases[] = {
      {-5, 5, 0, {"-5", "-3", "0", "3", "5"}},
      {0, 0.5L, 2, {"0.00", "0.13", "0.25", "0.38", "0.50"}},
      {0, 4e300L, 0, {"0", "1E300", "2E300", "3E300", "4E300"}},
  };
  TCustomTrend* t = Printable();
  t->DivY = 4;
  for (const Case& c : cases) {
    t->Decimals = c.decimals;
    t->SetYMin(c.low);
    t->SetYMax(c.high);
    std::vector<std::string> labels;
    for (const TCanvasCall& call : Print(t, false))
      if (call.Op == coText) labels.push_back(call.Text);
    EXPECT_EQ(labels, c.labels);
    // ScaleLabelText is the formatter the screen uses, so it must give the same second label as
    // the print.
    EXPECT_EQ(ScaleLabelText(c.low + (c.high - c.low) / 4, c.decimals), c.labels[1]) << "on the screen too";
  }
}

TEST_F(TrendPrint, NothingWithoutRoomOrWithoutAControl) {
  TCustomTrend* t = Printable();
  // A print width of 80 is taken up by the labels alone, so the job holds only its start and end.
  t->PrintWidth = 80;  // no column left for the plot
  t->SetPenColor(1, kRed);
  for (const TCanvasCall& c : Print(t, true)) EXPECT_TRUE(c.Op == coBeginDoc || c.Op == coEndDoc) << c.Op;

  TCTrend object;
  printer.BeginDoc();
  // A TCTrend that has not built its control prints nothing and does not throw.
  EXPECT_NO_THROW(object.PrintTrend()) << "an object without its control";
  printer.EndDoc();
  EXPECT_EQ(printer.Log().Calls.size(), 2u) << "prints nothing";

  // A printer opened with an empty path makes PrintTrend throw EPrinter.
  TPrinter none("", "none");
  TrendPrinter = &none;
  EXPECT_THROW(t->PrintTrend(), EPrinter) << "a trend reaches for the printer";
}

// The margin is made for the labels a paint draws: with divisions closer than
// a pixel none is drawn, so none is measured, whatever count a screen stored.
TEST_F(Trend, TheMarginMeasuresOnlyTheLabelsThatAreDrawn) {
  TCustomTrend* t = Standard();
  // Rows is 175 here. 175 divisions still fit, so the labels are measured and the margin is 40.
  // From 176 on, including the largest int32, no label is drawn and the margin falls to its base
  // of 10.
  const int rows = t->Height() - t->BottomMargin - t->TopMargin;
  struct Case {
    int32_t divY;
    int32_t margin;
  };
  for (Case c : {Case{rows, 40}, Case{rows + 1, 10}, Case{1000000, 10}, Case{2147483647, 10}}) {
    t->DivY = c.divY;
    t->ComputeLeftMargin();
    EXPECT_EQ(t->LeftMargin, c.margin) << c.divY;
  }
}
