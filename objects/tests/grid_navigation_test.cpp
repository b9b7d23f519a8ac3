// Moving the current cell and the view: the two key tables, scroll messages
// and bars, the thumb formula, and the last-column stretch on resizing.
#include <gtest/gtest.h>

#include "support/grid_fixture.h"
#include "platform/controls/ctrlpaint.h"
#include "platform/controls/pagecontrol.h"

namespace {

// Ten 64-pixel columns, thirty 17-pixel rows, one fixed of each, lines of 1:
// every row takes 18 pixels, every column 65.
class GridNavigation : public GridTest {
 protected:
  void SetUp() override {
    GridTest::SetUp();
    g = MakeGrid({10, 30, 1, 1}, 300, 200);
    g->Options |= goTabs;
    g->SetFocus();
  }
  // Rows that fit below the fixed row, counted by hand from the pixel sizes.
  int32_t RowsShown() const { return (g->ClientHeight() + 1 - 18) / 18; }
  int32_t MaxTopRow() const { return g->RowCount() - RowsShown(); }

  TZkGrid* g = nullptr;
};

TEST_F(GridNavigation, LayoutOfAGridWiderAndTallerThanItsClientArea) {
  const int bar = kov::ScrollBarSize();
  EXPECT_TRUE(g->HorzBarShown());
  EXPECT_TRUE(g->VertBarShown());
  EXPECT_EQ(g->ClientRect(), (TRect{0, 0, 300 - bar, 200 - bar}));
  EXPECT_EQ(g->CellRect(0, 0), (TRect{0, 0, 64, 17}));
  EXPECT_EQ(g->CellRect(2, 3), (TRect{130, 54, 194, 71}));
  EXPECT_EQ(g->CellRect(4, 1).Right, 300 - bar);  // cut by the client edge
  EXPECT_EQ(g->CellRect(9, 1), (TRect{}));         // not shown
  EXPECT_EQ(g->CellAt(131, 54), (TGridCoord{2, 3}));
  EXPECT_EQ(g->CellAt(64, 17), (TGridCoord{0, 0}));  // the line after a cell counts with it
  EXPECT_EQ(g->CellAt(-1, 5), (TGridCoord{-1, -1}));
  EXPECT_EQ(g->MaxTopLeft().Y, MaxTopRow());
  EXPECT_EQ(g->VertAxis().LastFullVisible, RowsShown());
}

TEST_F(GridNavigation, CtrlUpAndDownScrollWithoutMovingTheCurrentCell) {
  Key(VK_DOWN, true);
  Key(VK_DOWN, true);
  EXPECT_EQ(g->TopLeft(), (TGridCoord{1, 3}));
  EXPECT_EQ(g->Current(), (TGridCoord{1, 1}));
  Key(VK_UP, true);
  EXPECT_EQ(g->TopLeft(), (TGridCoord{1, 2}));
  EXPECT_EQ(g->Current(), (TGridCoord{1, 1}));
  // The view is clamped to the fixed count and to the maximum.
  for (int i = 0; i < 5; ++i) Key(VK_UP, true);
  EXPECT_EQ(g->TopLeft().Y, 1);
  for (int i = 0; i < 40; ++i) Key(VK_DOWN, true);
  EXPECT_EQ(g->TopLeft().Y, MaxTopRow());
}

TEST_F(GridNavigation, TabWrapsToTheNextRowAndToTheFixedRows) {
  g->MoveCurrent(9, 4, true, true);
  Key(VK_TAB);
  EXPECT_EQ(g->Current(), (TGridCoord{1, 5}));
  g->MoveCurrent(9, 29, true, true);
  Key(VK_TAB);
  EXPECT_EQ(g->Current(), (TGridCoord{1, 1}));
  EXPECT_EQ(g->TopLeft(), (TGridCoord{1, 1}));  // the view came back with it
  Key(VK_TAB, false, true);
  EXPECT_EQ(g->Current(), (TGridCoord{9, 29}));
  Key(VK_TAB, false, true);
  EXPECT_EQ(g->Current(), (TGridCoord{8, 29}));
}

TEST_F(GridNavigation, KeyTables) {
  const int32_t page = RowsShown() - 1;  // rows beyond TopLeft
  struct Case {
    TGridCoord from;
    WORD key;
    bool ctrl;
    TGridCoord to;
  };
  const Case cases[] = {
      {{1, 1}, VK_LEFT, false, {1, 1}},  // clamped to the ordinary cells
      {{1, 1}, VK_UP, false, {1, 1}},
      {{3, 3}, VK_RIGHT, false, {4, 3}},
      {{3, 3}, VK_DOWN, false, {3, 4}},
      {{3, 3}, VK_END, false, {9, 3}},
      {{5, 3}, VK_HOME, false, {1, 3}},
      {{3, 3}, VK_END, true, {9, 29}},
      {{5, 7}, VK_HOME, true, {1, 1}},
      {{2, 1}, VK_NEXT, false, {2, 1 + page}},
      {{2, 5}, VK_PRIOR, false, {2, 1}},
      {{2, 1}, VK_NEXT, true, {2, RowsShown()}},
      {{2, 6}, VK_PRIOR, true, {2, 1}},
  };
  for (const Case& c : cases) {
    g->MoveTopLeft(1, 1);
    g->MoveCurrent(c.from.X, c.from.Y, true, true);
    Key(c.key, c.ctrl);
    EXPECT_EQ(g->Current(), c.to) << "key " << c.key << (c.ctrl ? " with Ctrl" : "") << " from " << c.from.X << ","
                                  << c.from.Y;
  }
}

TEST_F(GridNavigation, TheViewFollowsTheCurrentCell) {
  const int32_t last = RowsShown();
  g->MoveCurrent(1, last, true, true);
  EXPECT_EQ(g->TopLeft().Y, 1);
  Key(VK_DOWN);
  EXPECT_EQ(g->TopLeft().Y, 2);  // the new row becomes the last one shown
  Key(VK_NEXT);
  EXPECT_EQ(g->TopLeft().Y, 2 + last - 1);  // the view moves a page with it
  Key(VK_HOME, true);
  EXPECT_EQ(g->TopLeft(), (TGridCoord{1, 1}));
  const int32_t colPage = std::max(1, (g->ClientWidth() + 1 - 65) / 65 - 1);
  Key(VK_RIGHT, true);  // a page of columns, view and cell alike
  EXPECT_EQ(g->Current().X, 1 + colPage);
  EXPECT_EQ(g->TopLeft().X, std::min(1 + colPage, g->MaxTopLeft().X));
}

TEST_F(GridNavigation, ShiftWithRangeSelectionKeepsTheAnchor) {
  g->Options |= goRangeSelect;
  g->MoveCurrent(2, 2, true, true);
  Key(VK_DOWN, false, true);
  Key(VK_RIGHT, false, true);
  EXPECT_EQ(g->Current(), (TGridCoord{3, 3}));
  EXPECT_EQ(g->Anchor, (TGridCoord{2, 2}));
  EXPECT_EQ(g->Selection(), (TRect{2, 2, 3, 3}));
  Key(VK_DOWN);
  EXPECT_EQ(g->Anchor, (TGridCoord{3, 4}));
}

TEST_F(GridNavigation, DesignLockIgnoresKeysWhileDesigning) {
  g->Options |= goDesignLock;
  DesignMode = 1;
  Key(VK_DOWN);
  DesignMode = 0;
  EXPECT_EQ(g->Current(), (TGridCoord{1, 1}));
  Key(VK_DOWN);
  EXPECT_EQ(g->Current(), (TGridCoord{1, 2}));
}

TEST_F(GridNavigation, ScrollMessagesAndTheThumb) {
  const int32_t max = MaxTopRow();
  const int32_t page = RowsShown() - 1;
  struct Case {
    int32_t from;
    WORD code;
    int32_t pos;
    int32_t to;
  };
  const Case cases[] = {
      {1, SB_LINEDOWN, 0, 2},
      {1, SB_LINEUP, 0, 1},  // clamped at the fixed count
      {5, SB_PAGEUP, 0, std::max(1, 5 - page)},
      {1, SB_PAGEDOWN, 0, 1 + page},
      {max, SB_LINEDOWN, 0, max},
      {3, SB_TOP, 0, 1},
      {3, SB_BOTTOM, 0, max},
      {1, SB_THUMBPOSITION, 64, 1 + 64 * (max - 1) / 127},
      {1, SB_THUMBTRACK, 127, max},
      {9, SB_THUMBTRACK, 0, 1},
  };
  for (const Case& c : cases) {
    g->MoveTopLeft(1, c.from);
    g->Perform(WM_VSCROLL, MAKEWPARAM(c.code, c.pos), 0);
    EXPECT_EQ(g->TopLeft().Y, c.to) << "code " << c.code << " from " << c.from;
    EXPECT_EQ(g->ScrollThumb(true), (c.to - 1) * 127 / (max - 1));
  }
  g->Perform(WM_HSCROLL, MAKEWPARAM(SB_BOTTOM, 0), 0);
  EXPECT_EQ(g->TopLeft().X, g->MaxTopLeft().X);
  EXPECT_EQ(g->ScrollThumb(false), 127);
}

TEST_F(GridNavigation, ClickOnTheBarsLineArrowScrolls) {
  const int bar = kov::ScrollBarSize();
  hb_.Click(form->Handle(), 300 - bar / 2, 200 - bar - 2);  // the down arrow
  Pump();
  EXPECT_EQ(g->TopLeft().Y, 2);
  EXPECT_EQ(g->Current(), (TGridCoord{1, 1}));
}

TEST_F(GridNavigation, DraggingTheThumbMovesTheView) {
  const int bar = kov::ScrollBarSize();
  const int x = 300 - bar / 2;
  // The thumb starts right below the up arrow.
  hb_.MouseDown(form->Handle(), x, bar + 2);
  hb_.MouseMove(form->Handle(), x, 120);
  Pump();
  const int32_t midway = g->TopLeft().Y;
  EXPECT_GT(midway, 1);
  EXPECT_LT(midway, MaxTopRow());
  hb_.MouseMove(form->Handle(), x, 400);  // past the end, the capture holds
  hb_.MouseUp(form->Handle(), x, 400);
  Pump();
  EXPECT_EQ(g->TopLeft().Y, MaxTopRow());
  EXPECT_EQ(g->ScrollThumb(true), 127);
  EXPECT_EQ(g->Current(), (TGridCoord{1, 1}));
}

// A grid that asks for Tab moves a cell by it; Ctrl+Tab still leaves it
// for the next control and Ctrl+Shift+Tab comes back, so the keyboard
// always gets out. A grid that does not ask for Tab gives it to the form.
TEST_F(GridNavigation, TabLeavesTheGridUnlessItAsksForIt) {
  auto* next = new TWinControl(form);
  next->SetParent(form);
  next->SetBounds(310, 0, 50, 20);
  next->TabStop = true;
  next->TabOrder = 1;
  g->Options |= goTabs;
  Key(VK_TAB);
  EXPECT_EQ(g->Current(), (TGridCoord{2, 1}));
  EXPECT_TRUE(g->Focused());
  Key(VK_TAB, true);
  EXPECT_TRUE(next->Focused()) << "Ctrl+Tab stayed in a grid that takes Tab";
  EXPECT_EQ(g->Current(), (TGridCoord{2, 1}));
  Key(VK_TAB, true, true);
  EXPECT_TRUE(g->Focused()) << "Ctrl+Shift+Tab did not come back";
  g->Options &= ~goTabs;
  Key(VK_TAB);
  EXPECT_EQ(g->Current(), (TGridCoord{2, 1}));
  EXPECT_FALSE(g->Focused());
}

// On a page of a page control the grid keeps Ctrl+PgUp and Ctrl+PgDn, its
// own keys to the first and last rows shown; Ctrl+Tab still turns the page.
TEST_F(GridNavigation, OnAPageTheGridKeepsItsCtrlPageKeys) {
  auto* pages = new TPageControl(form);
  pages->SetParent(form);
  pages->SetBounds(0, 0, 400, 300);
  for (int i = 0; i < 2; ++i) (new TTabSheet(pages))->SetPageControl(pages);
  g->SetParent(pages->Pages(0));
  g->SetFocus();
  Pump();
  Key(VK_NEXT, true);
  EXPECT_EQ(pages->ActivePageIndex(), 0);
  EXPECT_EQ(g->Current().Y, RowsShown());
  Key(VK_PRIOR, true);
  EXPECT_EQ(g->Current().Y, 1);
  Key(VK_TAB, true);
  EXPECT_EQ(pages->ActivePageIndex(), 1);
}

TEST_F(GridNavigation, ScrollRangesFollowTheLayout) {
  TZkGrid* small = MakeGrid({3, 3, 1, 1}, 300, 200);
  EXPECT_FALSE(small->HorzBarShown());
  EXPECT_FALSE(small->VertBarShown());
  EXPECT_EQ(small->ScrollThumb(true), 0);  // no range: no division

  g->ScrollBars = 2;
  g->UpdateScrollRange();
  EXPECT_FALSE(g->HorzBarShown());
  EXPECT_TRUE(g->VertBarShown());
  g->ScrollBars = 0;
  g->UpdateScrollRange();
  EXPECT_FALSE(g->VertBarShown());

  // A taller grid lowers TopLeft to the new maximum.
  g->ScrollBars = 3;
  g->MoveTopLeft(1, MaxTopRow());
  const int32_t before = g->TopLeft().Y;
  g->SetBounds(0, 0, 300, 400);
  EXPECT_EQ(g->TopLeft().Y, MaxTopRow());
  EXPECT_LT(g->TopLeft().Y, before);
}

TEST_F(GridNavigation, StretchLastColumnOnResize) {
  TZkGrid* s = MakeGrid({3, 2, 1, 1}, 150, 100);
  s->Options |= goStretchLastCol;
  s->SetBounds(0, 0, 300, 100);
  EXPECT_EQ(s->ColWidth(2), 300 - 128 - kov::ScrollBarSize() - 2);
  EXPECT_EQ(s->ColWidth(0), 64);
  // Narrower than the other columns: the last column is empty, not negative.
  s->SetBounds(0, 0, 100, 100);
  EXPECT_EQ(s->ColWidth(2), 0);
}

}  // namespace
