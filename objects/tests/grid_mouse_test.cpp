// The mouse on the grid: sizing zones and extents, header drags, selecting
// with Shift and the auto-scroll timer, and the sizing cursor.
#include <gtest/gtest.h>

#include "support/grid_fixture.h"

namespace {

// Columns take 65 pixels and rows 18: column 1's boundary is at x 129.
class GridMouse : public GridTest {
 protected:
  void SetUp() override {
    GridTest::SetUp();
    g = MakeGrid({4, 6, 1, 1}, 300, 200);
  }
  void Down(int x, int y, WPARAM keys = MK_LBUTTON) { g->Perform(WM_LBUTTONDOWN, keys, MAKELPARAM(x, y)); }
  void Move(int x, int y) { g->Perform(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, y)); }
  void Up(int x, int y) { g->Perform(WM_LBUTTONUP, 0, MAKELPARAM(x, y)); }
  void Drag(int x0, int y0, int x1, int y1) {
    Down(x0, y0);
    Move(x1, y1);
    Up(x1, y1);
  }
  TZkGrid* g = nullptr;
};

TEST_F(GridMouse, SizingZoneRunsFromThreeBeforeToFourAfterTheBoundary) {
  struct Case {
    int x, y;
    uint8_t state;
  };
  const Case cases[] = {{125, 5, gsColMoving}, {126, 5, gsColSizing}, {132, 5, gsColSizing},
                        {133, 5, gsColMoving}, {129, 30, gsSelecting}, {5, 32, gsRowSizing},
                        {5, 38, gsRowSizing},  {5, 39, gsRowMoving}};
  for (const Case& c : cases) {
    Down(c.x, c.y);
    EXPECT_EQ(g->State, c.state) << c.x << "," << c.y;
    if (c.state == gsColSizing) {
      EXPECT_EQ(g->SizingIndex, 1);
      EXPECT_EQ(g->SizingPos, 129);
      EXPECT_EQ(g->SizingOfs, 129 - c.x);
    }
    Up(c.x, c.y);
    EXPECT_EQ(g->State, gsNormal);
  }
}

TEST_F(GridMouse, DraggedExtentsAboveOneAreKept) {
  Drag(130, 5, 151, 5);  // grabbed one pixel right of the boundary
  EXPECT_EQ(g->ColWidth(1), 85);
  Drag(150, 5, 66, 5);  // width 1: the old one stays
  EXPECT_EQ(g->ColWidth(1), 85);
  Drag(150, 5, 67, 5);
  EXPECT_EQ(g->ColWidth(1), 2);
  Drag(5, 35, 5, 60);  // row 1's boundary is at y 35
  EXPECT_EQ(g->RowHeight(1), 42);
}

TEST_F(GridMouse, RowMoveRenumbersTheCurrentCellAndAlwaysSetsCellChanged) {
  g->Options |= goRangeSelect;
  g->MoveCurrent(2, 2, true, true);
  g->MoveAnchor(3, 3);
  g->SetCell(0, 1, u"one");
  g->CellChanged = false;
  Drag(5, 19 + 5, 5, 3 * 18 + 5);  // row 1 dropped on row 3
  EXPECT_EQ(g->GetCell(0, 3), u"one");
  EXPECT_EQ(g->Current(), (TGridCoord{2, 1}));
  EXPECT_EQ(g->Anchor, (TGridCoord{3, 2}));
  EXPECT_TRUE(g->CellChanged);
  g->CellChanged = false;
  Drag(5, 24, 5, 24);  // nothing moved
  EXPECT_TRUE(g->CellChanged);
  EXPECT_EQ(g->Current(), (TGridCoord{2, 1}));
}

TEST_F(GridMouse, ShiftClickMovesTheAnchorAndPointsOutsideSelectNothing) {
  g->Options |= goRangeSelect;
  Down(3 * 65 + 5, 3 * 18 + 5, MK_LBUTTON | MK_SHIFT);
  Up(3 * 65 + 5, 3 * 18 + 5);
  EXPECT_EQ(g->Current(), (TGridCoord{1, 1}));
  EXPECT_EQ(g->Anchor, (TGridCoord{3, 3}));
  Down(290, 150);  // right of and below every cell
  Up(290, 150);
  EXPECT_EQ(g->Current(), (TGridCoord{1, 1}));
  EXPECT_EQ(g->Anchor, (TGridCoord{3, 3}));
  Drag(2 * 65 + 5, 2 * 18 + 5, 3 * 65 + 5, 4 * 18 + 5);  // a drag spans the selection
  EXPECT_EQ(g->Current(), (TGridCoord{2, 2}));
  EXPECT_EQ(g->Anchor, (TGridCoord{3, 4}));
}

TEST_F(GridMouse, TimerStepsTheAnchorWhileDraggingOutside) {
  g = MakeGrid({10, 30, 1, 1}, 300, 200);
  g->Options |= goRangeSelect;
  Down(70, 25);
  Move(70, g->ClientHeight() + 20);
  for (int i = 0; i < 3; ++i) g->Perform(WM_TIMER, 1, 0);
  EXPECT_EQ(g->Anchor, (TGridCoord{1, 4}));
  EXPECT_EQ(g->Current(), (TGridCoord{1, 1}));
  Move(-20, 25);  // left and up of the ordinary cells
  g->Perform(WM_TIMER, 1, 0);
  EXPECT_EQ(g->Anchor, (TGridCoord{1, 4}));  // clamped on the left, up by one
  Up(-20, 25);
  g->Perform(WM_TIMER, 1, 0);  // no longer selecting
  EXPECT_EQ(g->State, gsNormal);
}

TEST_F(GridMouse, CursorShowsTheSizingZones) {
  struct Case {
    int x, y;
    TCursor cursor;
  };
  for (const Case& c : {Case{129, 5, TCursor(-9)}, Case{5, 35, TCursor(-7)}, Case{100, 30, crDefault}}) {
    MouseClientX = c.x;
    MouseClientY = c.y;
    g->Perform(WM_MOUSEMOVE, 0, MAKELPARAM(c.x, c.y));
    EXPECT_EQ(g->Cursor, c.cursor) << c.x << "," << c.y;
    EXPECT_EQ(g->HitTest, (TPoint{c.x, c.y}));
  }
}

}  // namespace
