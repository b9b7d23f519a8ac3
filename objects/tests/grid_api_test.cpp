// The current-grid operations: which grid they reach, the grid they create
// in a screen's first cycle, and the cell, colour and flag rules they add to
// the grid's own.
#include "objects/grid/gridapi.h"

#include <gtest/gtest.h>

#include "platform/draw/bitmap.h"
#include "platform/controls/ctrlpaint.h"
#include "platform/controls/stdctrls.h"
#include "platform/system/encoding.h"
#include "runtime/stores/sysvars.h"
#include "support/grid_fixture.h"

namespace {

class GridApi : public GridTest {
 protected:
  void TearDown() override {
    SystemVars.START_SCEN = 0;
    GridTest::TearDown();
  }
  // A placeholder figure of that name on form, made the current figure.
  TWinControl* Placeholder(TCustomForm* on, const std::string& name) {
    auto* p = new TWinControl(on);
    p->SetParent(on);
    p->SetName(name);
    p->SetBounds(10, 10, 300, 200);
    CurrentForm = on;
    CurrentFigure = p;
    return p;
  }
  // A grid made as the first cycle of a screen makes it.
  TZkGrid* Create(TCustomForm* on, const std::string& name, int32_t cols = 5, int32_t rows = 5) {
    Placeholder(on, name);
    SystemVars.START_SCEN = 1;
    TZkGrid* g = CustomGrid(cols, rows, 1, 1);
    SystemVars.START_SCEN = 0;
    return g;
  }
};

TEST_F(GridApi, CustomGridTakesThePlaceholdersPlaceInTheFirstCycleOnly) {
  TWinControl* p = Placeholder(form, "Table");
  auto* child = new TButton(p);
  child->SetParent(p);
  EXPECT_EQ(CustomGrid(5, 5, 1, 1), nullptr);  // not the first cycle
  EXPECT_EQ(CurrentFigure, p);
  EXPECT_TRUE(GridList().empty());

  SystemVars.START_SCEN = 1;
  TZkGrid* g = CustomGrid(4, 7, 2, 1);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(CurrentFigure, g);
  EXPECT_EQ(g->Name(), "Table");
  EXPECT_EQ(g->Owner(), form);
  EXPECT_EQ(g->Parent(), form);
  EXPECT_EQ(g->BoundsRect(), (TRect{10, 10, 310, 210}));
  EXPECT_EQ(GridList(), std::vector<TZkGrid*>{g});
  EXPECT_EQ(g->ColCount(), 4);
  EXPECT_EQ(g->RowCount(), 7);
  EXPECT_EQ(g->FixedCols(), 2);
  EXPECT_EQ(g->ControlCount(), 0) << "the placeholder's children are freed";
}

TEST_F(GridApi, CountsOutsideTheirRangeGiveAOneCellGridWithoutFixedCells) {
  const int32_t counts[][4] = {{0, 0, 0, 0}, {-3, -1, -2, -5}, {0, -7, 1, 1}};
  int n = 0;
  for (const auto& c : counts) {
    TZkGrid* g = (Placeholder(form, "G" + std::to_string(++n)), SystemVars.START_SCEN = 1,
                  CustomGrid(c[0], c[1], c[2], c[3]));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->ColCount(), 1) << n;
    EXPECT_EQ(g->RowCount(), 1) << n;
    EXPECT_EQ(g->FixedCols(), 0) << n;
    EXPECT_EQ(g->FixedRows(), 0) << n;
    EXPECT_EQ(g->Current(), (TGridCoord{0, 0})) << n;
  }
}

TEST_F(GridApi, WhichGridTheOperationsReach) {
  EXPECT_EQ(CurrentGrid(), nullptr);
  EXPECT_EQ(GridGetColCount(), 0);
  int32_t col = 7, row = 8;
  GridGetCurrentCell(col, row);
  EXPECT_EQ(col, 7);
  EXPECT_EQ(row, 8);
  GridSetCellText(0, 0, u"nowhere");  // no grid: nothing happens

  TZkGrid* only = Create(form, "One");
  auto* other = new TForm(Application);
  CurrentForm = other;
  CurrentFigure = nullptr;
  EXPECT_EQ(CurrentGrid(), only) << "the program's only grid, from any form";

  TZkGrid* first = Create(other, "First");
  TZkGrid* second = Create(other, "Second");
  CurrentFigure = Placeholder(other, "Foreign");
  EXPECT_EQ(CurrentGrid(), second) << "a foreign figure: the last grid of the form";
  CurrentFigure = first;
  EXPECT_EQ(CurrentGrid(), first);
  auto* elsewhere = new TForm(Application);
  CurrentFigure = Placeholder(elsewhere, "first");
  CurrentForm = other;
  EXPECT_EQ(CurrentGrid(), second) << "names compare exactly";
  CurrentForm = new TForm(Application);
  EXPECT_EQ(CurrentGrid(), nullptr) << "a form without a grid";
  CurrentForm = form;
  EXPECT_EQ(CurrentGrid(), only);
}

TEST_F(GridApi, SetCellTextGrowsRowsSkipsSameTextsAndTheCellBeingEdited) {
  TZkGrid* g = Create(form, "Table", 5, 5);
  GridSetCellText(0, 9, u"x");
  EXPECT_EQ(g->RowCount(), 10);
  EXPECT_EQ(GridGetCellText(0, 9), u"x");
  EXPECT_TRUE(GridCellChange());
  EXPECT_FALSE(GridCellChange()) << "read once";
  EXPECT_EQ(GridGetRowChanged(), 9);

  auto* list = new TListBox(form);
  list->SetParent(g);
  g->HostedControl = list;
  g->HostedShown = true;
  GridSetCellText(0, 9, u"x");
  EXPECT_FALSE(GridCellChange()) << "the same text sets no flag";
  EXPECT_FALSE(g->HostedShown) << "but hides the hosted list";

  g->MoveCurrent(2, 2, true, true);
  g->ShowEditor(u"");
  ASSERT_NE(g->Editor(), nullptr);
  GridSetCurrentCellText(u"typed elsewhere");
  EXPECT_EQ(GridGetCellText(2, 2), u"");
  EXPECT_FALSE(GridCellChange());
}

TEST_F(GridApi, FocusAndChangeFlagsAreReadAndCleared) {
  TZkGrid* g = Create(form, "Table");
  EXPECT_TRUE(GridFocusMoved()) << "LastReported starts outside the grid";
  EXPECT_FALSE(GridFocusMoved());
  GridSetRow(3);
  EXPECT_EQ(g->Current(), (TGridCoord{1, 3}));
  EXPECT_TRUE(GridFocusMoved());
  GridSetCol(0);  // below the fixed columns: ignored
  EXPECT_FALSE(GridFocusMoved());
  g->DoubleClicked = true;
  EXPECT_TRUE(GridDoubleClicked());
  EXPECT_FALSE(GridDoubleClicked());
  GridDevalidEdit();
  EXPECT_TRUE(g->Options & goEditorLock);
  GridValidEdit();
  EXPECT_FALSE(g->Options & goEditorLock);
}

TEST_F(GridApi, ColoursAndClearing) {
  TZkGrid* g = Create(form, "Table");
  GridSetCellColour(2, 2, clRed);
  EXPECT_TRUE(GridCellChange());
  EXPECT_EQ(GridGetCellColour(2, 2), clRed);
  GridResetCellColor(2, 2);
  EXPECT_FALSE(g->HasOwnColour(2, 2));
  EXPECT_EQ(GridGetCellColour(2, 2), clRed) << "the value stays without its mark";
  GridSetCellColour(2, 2, clRed);
  EXPECT_FALSE(GridCellChange()) << "the stored colour again";
  EXPECT_TRUE(g->HasOwnColour(2, 2)) << "but the mark is back";
  GridSetCellColour(-1, 2, clBlue);
  EXPECT_FALSE(GridCellChange());

  GridSetTextColour(3, 3, clGreen);
  EXPECT_TRUE(GridCellChange());
  GridSetTextColour(3, 3, clGreen);
  EXPECT_FALSE(GridCellChange());
  GridSetCellText(3, 3, u"before");
  GridSetCellKind("color", 1, 1);
  EXPECT_EQ(g->CellKind(1, 1), &ColorCellProc);
  g->SetColWidth(2, 90);
  GridClear();
  EXPECT_EQ(GridGetCellText(3, 3), u"");
  EXPECT_EQ(g->CellKind(1, 1), nullptr);
  EXPECT_FALSE(g->HasOwnColour(2, 2));
  EXPECT_EQ(GridGetColWidth(2), 90);
  GridSetCellText(3, 3, u"after");
  EXPECT_TRUE(g->HasOwnTextColour(3, 3)) << "text colours survive the clearing";
  EXPECT_EQ(GridGetTextColour(3, 3), clGreen);
  GridSetCellKind("nothing", 1, 1);
  EXPECT_EQ(g->CellKind(1, 1), nullptr);
}

TEST_F(GridApi, ExtentsAndCounts) {
  TZkGrid* g = Create(form, "Table");
  GridSetColWidth(7, 99);  // outside the grid
  EXPECT_FALSE(g->HasColWidths());
  EXPECT_EQ(GridGetColWidth(7), g->DefaultColWidth);
  GridSetRowHeight(2, 30);
  EXPECT_EQ(GridGetRowHeight(2), 30);
  GridSetColCount(0);
  EXPECT_EQ(GridGetColCount(), 1);
  GridSetRowCount(12);
  EXPECT_EQ(GridGetRowCount(), 12);
  GridSetFixedRows(2);
  EXPECT_EQ(g->FixedRows(), 2);
  GridSetTopRow(5);
  EXPECT_EQ(GridGetTopRow(), 5);
  GridSetOptions(4239);
  EXPECT_EQ(g->Options, 4239u);
}

// A count that overflows or cannot be held is refused before anything
// changes, so the extents arrays always match the counts.
TEST_F(GridApi, CountsThatCannotBeHeldAreRefusedAndLeaveTheGridAsItWas) {
  TZkGrid* g = Create(form, "Table");
  GridSetRowHeight(1, 30);
  GridSetColWidth(1, 40);
  ASSERT_TRUE(g->HasRowHeights() && g->HasColWidths());
  struct Case {
    const char* what;
    void (*call)();
  };
  const Case cases[] = {
      {"text in the last row there is", [] { GridSetCellText(0, 2147483647, u"x"); }},
      {"text far below", [] { GridSetCellText(0, 900000000, u"x"); }},
      {"row count", [] { GridSetRowCount(600000000); }},
      {"row count", [] { GridSetRowCount(900000000); }},
      {"column count", [] { GridSetColCount(600000000); }},
      {"column count", [] { GridSetColCount(2147483647); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_ANY_THROW(c.call());
    EXPECT_EQ(g->RowCount(), 5);
    EXPECT_EQ(g->ColCount(), 5);
  }
  // Indexes past the old counts still miss the grid.
  GridSetRowHeight(100000, 31);
  GridSetColWidth(100000, 41);
  EXPECT_EQ(GridGetRowHeight(1), 30);
  EXPECT_EQ(GridGetColWidth(1), 40);
  GridSetCellText(0, 6, u"y");
  EXPECT_EQ(g->RowCount(), 7);
  EXPECT_EQ(GridGetCellText(0, 6), u"y");

  Placeholder(form, "Big");
  SystemVars.START_SCEN = 1;
  EXPECT_ANY_THROW(CustomGrid(5, 2147483647, 1, 1));
  EXPECT_EQ(GridList().size(), 1u) << "no grid made";
}

// With display off a cell change only marks its cell; turning it on paints
// the grid whole at once and applies the last-column stretch again.
TEST_F(GridApi, DisplayOffMarksCellsAndOnPaintsTheWholeGrid) {
  TZkGrid* g = Create(form, "Table", 3, 5);
  g->Options |= goStretchLastCol;
  TBitmap surface(300, 200);
  g->SetCanvas(&surface.Canvas());
  GridEnableDisplay(false);
  GridSetCellText(1, 2, u"quiet");
  EXPECT_TRUE(g->RepaintOneCell);
  EXPECT_EQ(g->RepaintCol, 1);
  EXPECT_EQ(g->RepaintRow, 2);
  g->SetColWidth(2, 10);
  GridEnableDisplay(true);
  EXPECT_FALSE(g->RepaintOneCell);
  EXPECT_EQ(g->ColWidth(2), 300 - 128 - kov::ScrollBarSize() - 2);
  GridSetCellText(1, 3, u"loud");
  EXPECT_FALSE(g->RepaintOneCell) << "painted at once";
  g->SetCanvas(nullptr);
}

int g_cornerDraws = 0;

std::vector<uint32_t> PictureOf(const TBitmap& b) {
  const PixelView p = b.Pixels();
  std::vector<uint32_t> out;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) out.push_back(p.At(x, y));
  return out;
}

// A grid filled row by row: each new row touches the screen only where it
// shows, so the cell repaints that follow stay small and rows below the
// shown ones cost no painting at all, with display on or off. The picture
// is the one a whole paint makes.
TEST_F(GridApi, FillingRowByRowPaintsOnlyWhatTheNewRowsShow) {
  for (const bool display : {true, false}) {
    SCOPED_TRACE(display ? "display on" : "display off");
    TZkGrid* g = Create(form, display ? "On" : "Off", 3, 2);
    TBitmap surface(300, 200);
    g->SetCanvas(&surface.Canvas());
    g->Repaint();
    // The corner is drawn by whole paints only.
    g_cornerDraws = 0;
    g->SetCellKind(0, 0, [](HDC, GridCellInfo, uint8_t action) { g_cornerDraws += action == kCellDraw; });
    GridEnableDisplay(display);
    auto fill = [&](int32_t from, int32_t to) {
      for (int32_t r = from; r < to; ++r)
        for (int32_t c = 0; c < 3; ++c) GridSetCellText(c, r, AnsiToWide(std::to_string(r * 3 + c)));
    };
    fill(1, 5);  // rows appearing inside the client area
    EXPECT_EQ(g_cornerDraws, 0);
    fill(5, 30);  // past the client's bottom: the scroll bar comes once
    const int invalidations = hb_.InvalidateCount();
    const int cornerDraws = g_cornerDraws;
    fill(30, 130);
    EXPECT_EQ(hb_.InvalidateCount() - invalidations, 0) << "rows below the shown ones";
    EXPECT_EQ(g_cornerDraws, cornerDraws);
    EXPECT_EQ(g->RowCount(), 130);
    GridEnableDisplay(true);
    const std::vector<uint32_t> filled = PictureOf(surface);
    g->RepaintOneCell = false;
    g->Repaint();
    EXPECT_TRUE(filled == PictureOf(surface)) << "the picture of a whole paint";
    g->SetCanvas(nullptr);
    GridList().clear();
    delete g;
  }
}

TEST_F(GridApi, FlyingCellsGivesTheCellUnderTheLastMousePosition) {
  TZkGrid* g = Create(form, "Table");
  int32_t col = 7, row = 7;
  g->MouseX = 70;
  g->MouseY = 20;
  GridFlyingCell(col, row);
  EXPECT_EQ(col, 1);
  EXPECT_EQ(row, 1);
  g->MouseX = 5000;
  GridFlyingCell(col, row);
  EXPECT_EQ(col, -1);
  EXPECT_EQ(row, -1);
}

// The source of a drag holds the mouse while it lasts, so the grid sees no
// mouse move of its own: the drop still names the cell it landed on.
TEST_F(GridApi, FlyingCellsGivesTheCellADragWasDroppedOn) {
  TZkGrid* g = Create(form, "Table");
  auto* source = new TButton(form);
  source->SetParent(form);
  source->SetBounds(400, 10, 60, 24);
  source->DragMode = dmAutomatic;
  bool dropped = false;
  g->OnDragOver = [](TObject*, TObject*, int, int, TDragState, bool& accept) { accept = true; };
  g->OnDragDrop = [&](TObject*, TObject*, int, int) { dropped = true; };
  const TRect target = g->CellRect(2, 3);
  const TPoint at = form->ScreenToClient(g->ClientToScreen(TPoint{target.Left + 3, target.Top + 3}));
  const int x = at.x, y = at.y;
  hb_.MouseMove(form->Handle(), 410, 20);
  hb_.MouseDown(form->Handle(), 410, 20);
  hb_.MouseMove(form->Handle(), 300, 60);
  hb_.MouseMove(form->Handle(), x, y);
  hb_.MouseUp(form->Handle(), x, y);
  Pump();
  ASSERT_TRUE(dropped);
  int32_t col = -1, row = -1;
  GridFlyingCell(col, row);
  EXPECT_EQ(col, 2);
  EXPECT_EQ(row, 3);
}

}  // namespace
