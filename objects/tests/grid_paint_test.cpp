// Painting on a picture: line colours by option bits, cell text placement
// and colours, the inverted selection, the one-cell repaint, and nothing
// drawn while a hosted control is shown.
#include <gtest/gtest.h>

#include "support/grid_fixture.h"
#include "platform/draw/bitmap.h"
#include "platform/draw/canvas.h"
#include "platform/controls/stdctrls.h"

namespace {

// Four 64-pixel columns and six 17-pixel rows with lines of 1 fit the
// 300 x 200 client area: no scroll bars, every column takes 65 pixels and
// every row 18.
class GridPaint : public GridTest {
 protected:
  void SetUp() override {
    GridTest::SetUp();
    g = MakeGrid({4, 6, 1, 1}, 300, 200);
    g->Color = clWhite;
    g->SetFixedColour(clSilver);
    g->Font.Name = kTestBoxFontName;
    g->Font.SetHeight(13);
    surface.SetSize(300, 200);
    Clear(clLime);
  }
  void Clear(TColor c) {
    surface.Canvas().Brush.Style = bsSolid;
    surface.Canvas().Brush.Color = c;
    surface.Canvas().FillRect(TRect{0, 0, 300, 200});
  }
  void Paint() {
    TCanvas* old = g->Canvas();
    g->SetCanvas(&surface.Canvas());
    g->PaintWindow();
    g->SetCanvas(old);
  }
  TColor Pixel(int x, int y) { return surface.Canvas().GetPixel(x, y); }
  // Pixels inside r (outside r when outside is set) that are not of colour c.
  int Differing(const TRect& r, TColor c, bool outside = false) {
    int n = 0;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 300; ++x) {
        const bool in = x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
        if (in != outside) n += Pixel(x, y) != c;
      }
    return n;
  }

  TZkGrid* g = nullptr;
  TBitmap surface;
};

const TColor kBtnFaceRGB = ColorToRGB(clBtnFace);
const TColor kGrey = RGB(128, 128, 128);

TEST_F(GridPaint, LineColoursFollowTheOptionBits) {
  struct Case {
    uint32_t options;
    TColor background;
    TPoint at;
    TColor expected;
    const char* what;
  };
  const Case cases[] = {
      {goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine, clWhite, {64, 5}, clBlack, "fixed vertical"},
      {goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine, clWhite, {100, 17}, clBlack, "fixed horizontal"},
      {goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine, clWhite, {129, 30}, kBtnFaceRGB, "vertical"},
      {goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine, clWhite, {100, 35}, kBtnFaceRGB, "horizontal"},
      {goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine, clBtnFace, {129, 30}, kGrey, "on button face"},
      {goVertLine | goHorzLine, clWhite, {64, 5}, clSilver, "fixed vertical without bit 0"},
      {goVertLine | goHorzLine, clWhite, {100, 17}, clSilver, "fixed horizontal without bit 1"},
      {goFixedVertLine | goFixedHorzLine, clWhite, {129, 30}, clWhite, "vertical without bit 3"},
      {goFixedVertLine | goFixedHorzLine, clWhite, {100, 35}, clWhite, "horizontal without bit 2"},
      // Crossings: the vertical line is on top when its colour bit is set.
      {goVertLine | goHorzLine, clWhite, {129, 35}, kBtnFaceRGB, "crossing"},
      {goFixedVertLine | goHorzLine, clWhite, {129, 35}, kBtnFaceRGB, "crossing, horizontal on top"},
      {goFixedVertLine | goHorzLine, clWhite, {64, 17}, clBlack, "fixed crossing, vertical on top"},
      {goFixedHorzLine | goVertLine, clWhite, {64, 17}, clBlack, "fixed crossing, horizontal on top"},
  };
  for (const Case& c : cases) {
    g->Options = c.options;
    g->Color = c.background;
    Clear(clLime);
    Paint();
    EXPECT_EQ(Pixel(c.at.x, c.at.y), c.expected) << c.what;
  }
  // The empty area right of the last column and below the last row.
  EXPECT_EQ(Pixel(280, 5), clWhite);
  EXPECT_EQ(Pixel(5, 190), clWhite);
}

TEST_F(GridPaint, TextIsNarrowedCentredVerticallyAndAligned) {
  // Boxes of the test font: 13 high, 7 apart, 6 wide. The cell (2, 2) spans
  // x 130..194, y 36..53; the text rectangle is 2/1 pixels inside it.
  g->SetCell(2, 2, u"Hi");
  const TRect r = g->CellRect(2, 2);
  const int top = r.Top + 1 + (15 - 13) / 2;
  struct Case {
    uint32_t bits;
    int left;
  };
  const Case cases[] = {{0, r.Left + 2}, {goCentered, r.Left + 2 + (60 - 14) / 2}, {goRightAligned, r.Right - 2 - 14}};
  for (const Case& c : cases) {
    g->Options = (kGridStartOptions & ~(goCentered | goRightAligned)) | c.bits;
    Clear(clLime);
    Paint();
    EXPECT_EQ(Pixel(c.left, top), clBlack) << c.bits;
    EXPECT_EQ(Pixel(c.left - 1, top), clWhite) << c.bits;
    EXPECT_EQ(Pixel(c.left, top - 1), clWhite) << c.bits;
    EXPECT_EQ(Pixel(c.left + 12, top + 12), clBlack) << c.bits;
    EXPECT_EQ(Pixel(c.left + 12, top + 13), clWhite) << c.bits;
  }
}

TEST_F(GridPaint, ATabOrLineBreakInACellIsDrawnAsASpace) {
  // Boxes of the test font, 7 apart: the second character's box stays empty,
  // the third is drawn where the editor shows it.
  const TRect r = g->CellRect(2, 2);
  const int top = r.Top + 1 + (15 - 13) / 2 + 6;
  for (const char16_t* text : {u"a\tb", u"a\nb", u"a\x01" u"b"}) {
    g->SetCell(2, 2, text);
    Clear(clLime);
    Paint();
    EXPECT_EQ(Pixel(r.Left + 2 + 3, top), clBlack);
    EXPECT_EQ(Pixel(r.Left + 2 + 7 + 3, top), clWhite) << "a box where the control character is";
    EXPECT_EQ(Pixel(r.Left + 2 + 14 + 3, top), clBlack);
  }
}

TEST_F(GridPaint, TextColourComesFromFixedOwnOrLineColour) {
  g->FixedTextColour = clRed;
  g->SetLineColor(clGreen);
  g->SetCell(0, 2, u"A");
  g->SetCell(2, 2, u"B");
  g->SetCell(3, 2, u"C");
  g->SetCellTextColour(3, 2, clBlue);
  g->SetCellColour(3, 3, clYellow);
  Paint();
  auto textAt = [&](int col, int row) {
    const TRect r = g->CellRect(col, row);
    return Pixel(r.Left + 3, r.Top + 5);
  };
  EXPECT_EQ(textAt(0, 2), clRed);
  EXPECT_EQ(textAt(2, 2), clGreen);
  EXPECT_EQ(textAt(3, 2), clBlue);
  EXPECT_EQ(textAt(3, 3), clYellow);  // own background, no text
}

TEST_F(GridPaint, SelectionIsInvertedAndTheCurrentCellOnlyWithBit5) {
  g->Options = kGridStartOptions | goRangeSelect;
  g->MoveCurrent(1, 1, true, true);
  g->MoveAnchor(2, 2);
  auto middle = [&](int col, int row) {
    const TRect r = g->CellRect(col, row);
    return Pixel((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  };
  Paint();
  EXPECT_EQ(middle(2, 2), clBlack);
  EXPECT_EQ(middle(2, 1), clBlack);
  EXPECT_EQ(middle(1, 1), clWhite);
  EXPECT_EQ(middle(3, 3), clWhite);
  g->Options |= goDrawFocusSelected;
  Paint();
  EXPECT_EQ(middle(1, 1), clBlack);
}

// The current cell is framed while the grid has the focus, in edit mode or
// not, so that a Tab to the grid shows where the keys go.
TEST_F(GridPaint, FocusRectangleOnlyWhileFocusedAndHighlightOnFixedCells) {
  const TRect cur = g->CellRect(1, 1);
  const TRect fixed = g->CellRect(0, 2);
  g->Ctl3D = false;
  Paint();
  EXPECT_EQ(Pixel(cur.Left, cur.Top), clWhite) << "no focus, no frame";
  EXPECT_EQ(Pixel(fixed.Left, fixed.Top + 5), clSilver);
  g->SetFocus();
  Paint();
  EXPECT_EQ(Pixel(cur.Left, cur.Top), clBlack);  // focus dots invert the white
  g->Options |= goEditing;
  Paint();
  EXPECT_EQ(Pixel(cur.Left, cur.Top), clBlack) << "in edit mode too";
  g->Ctl3D = true;
  auto* other = new TButton(form);
  other->SetParent(form);
  other->SetFocus();
  Paint();
  EXPECT_EQ(Pixel(cur.Left, cur.Top), clWhite);
  EXPECT_EQ(Pixel(fixed.Left, fixed.Top + 5), clWhite);
  EXPECT_EQ(Pixel(fixed.Left + 5, fixed.Top), clWhite);
  EXPECT_EQ(Pixel(fixed.Left + 5, fixed.Top + 5), clSilver);
}

TEST_F(GridPaint, OneCellRepaintDrawsThatCellAlone) {
  g->SetCell(2, 3, u"X");
  const TRect r = g->CellRect(2, 3);
  ValidateRect(g->Handle(), nullptr);  // nothing else waits to be painted
  InvalidateRect(g->Handle(), &r, FALSE);
  g->RepaintOneCell = true;
  g->RepaintCol = 2;
  g->RepaintRow = 3;
  Paint();
  EXPECT_EQ(Differing(r, clLime, true), 0);  // no lines, no empty area, no other cell
  EXPECT_EQ(Pixel(r.Right - 3, r.Top + 3), clWhite);
  EXPECT_EQ(Pixel(r.Left + 3, r.Top + 5), clBlack);
  EXPECT_FALSE(g->RepaintOneCell);
  Paint();  // the next paint is a whole one again
  EXPECT_EQ(Pixel(280, 5), clWhite);
}

// A cell changed while the whole grid waits to be painted (a message box
// closed over it, a page switch, a clear) does not make that paint one cell;
// with only that cell waiting, it is painted alone.
TEST_F(GridPaint, AOneCellRepaintWithMoreWaitingPaintsTheWholeGrid) {
  g->SetCell(1, 0, u"Title");
  const TRect cell = g->CellRect(2, 3);
  const auto paintCell = [&](const TRect* waiting) {
    ValidateRect(g->Handle(), nullptr);
    InvalidateRect(g->Handle(), waiting, FALSE);
    g->RepaintOneCell = true;
    g->RepaintCol = 2;
    g->RepaintRow = 3;
    Clear(clLime);
    Paint();
    ValidateRect(g->Handle(), nullptr);
  };
  paintCell(nullptr);
  EXPECT_EQ(Pixel(280, 5), clWhite) << "the empty area right of the cells";
  EXPECT_GT(Differing(g->CellRect(1, 0), clSilver), 0) << "the title";
  EXPECT_FALSE(g->RepaintOneCell);
  paintCell(&cell);
  EXPECT_EQ(Differing(cell, clLime, true), 0);
  // Nothing waiting at all: a picture of the window (the headless run's
  // snapshot) after cells changed with the display off shows the whole grid.
  ValidateRect(g->Handle(), nullptr);
  g->RepaintOneCell = true;
  Clear(clLime);
  Paint();
  EXPECT_EQ(Pixel(280, 5), clWhite) << "the empty area right of the cells";
  EXPECT_GT(Differing(g->CellRect(1, 0), clSilver), 0) << "the title";
}

TEST_F(GridPaint, NothingIsDrawnWhileAHostedControlIsShownOrWithoutClientArea) {
  g->HostedShown = true;
  Paint();
  EXPECT_EQ(Differing(TRect{0, 0, 300, 200}, clLime), 0);
  g->HostedShown = false;
  for (int size : {0, -5}) {
    g->SetBounds(0, 0, size, size);
    Paint();
    EXPECT_EQ(Differing(TRect{0, 0, 300, 200}, clLime), 0) << size;
    EXPECT_GE(g->TopLeft().X, g->FixedCols());
    EXPECT_GE(g->TopLeft().Y, g->FixedRows());
    EXPECT_EQ(g->CellAt(0, 0), (TGridCoord{-1, -1}));
  }
}

}  // namespace
