// The grid's model: construction, cell stores and their addressing, colours,
// extents, counts and the exchanges of moved rows and columns.
#include <gtest/gtest.h>

#include "support/grid_fixture.h"
#include "runtime/figures/screencontrols.h"

namespace {

using GridModel = GridTest;

// The grid takes its bounds, colours, 3D flag and page from the placeholder, and reads the start
// values as column count, row count, fixed columns and fixed rows, as the checks below show.
TEST_F(GridModel, ConstructionTakesThePlaceholderAndTheStartValues) {
  TSimple placeholder(nullptr);
  placeholder.SetParent(form);
  placeholder.SetName("AVeryLongPlaceholderName");
  placeholder.SetBounds(12, 34, 300, 200);
  placeholder.FillColor = clYellow;
  placeholder.LineColor = clNavy;
  placeholder.Ctl3D = false;
  placeholder.Page = 2;
  form->CurrentPage = 2;
  TZkGrid g(form, &placeholder, GridStartValues{7, 9, 2, 3});

  // Only the first 15 characters of the placeholder's name are kept.
  EXPECT_EQ(g.GridName, "AVeryLongPlaceh");
  EXPECT_EQ(g.Parent(), form);
  // Width and height are added to the placeholder's left and top: 12 + 300 = 312 and 34 + 200 =
  // 234.
  EXPECT_EQ(g.BoundsRect(), (TRect{12, 34, 312, 234}));
  EXPECT_TRUE(g.Visible());
  EXPECT_EQ(g.FillColor, clYellow);
  // The fill colour also becomes the control's Color, and the line colour becomes the font colour
  // and the fixed-text colour.
  EXPECT_EQ(g.Color, clYellow);
  EXPECT_EQ(g.LineColor, clNavy);
  EXPECT_EQ(g.Font.Color, clNavy);
  EXPECT_EQ(g.FixedTextColour, clNavy);
  EXPECT_EQ(g.BorderStyle, 1);
  EXPECT_FALSE(g.Ctl3D);
  EXPECT_EQ(g.BorderWidth(), 1);
  EXPECT_EQ(g.ColCount(), 7);
  EXPECT_EQ(g.RowCount(), 9);
  EXPECT_EQ(g.FixedCols(), 2);
  EXPECT_EQ(g.FixedRows(), 3);
  // With 2 fixed columns and 3 fixed rows, TopLeft, the current cell and the anchor all start at
  // the first ordinary cell, (2, 3).
  EXPECT_EQ(g.TopLeft(), (TGridCoord{2, 3}));
  EXPECT_EQ(g.Current(), (TGridCoord{2, 3}));
  EXPECT_EQ(g.Anchor, (TGridCoord{2, 3}));
  EXPECT_EQ(g.Options, 975u);
  EXPECT_EQ(g.LastReported, (TGridCoord{-1, -1}));
  EXPECT_EQ(g.EditorCol, -1);
  EXPECT_EQ(g.EditorRow, -1);
  EXPECT_EQ(g.FixedColour(), clBtnFace);
  EXPECT_TRUE(g.TabStop);
  EXPECT_FALSE(g.HasColWidths());

  // A placeholder of another page gives a hidden grid.
  form->CurrentPage = 1;
  // Visibility follows whether the placeholder's page is the form's current page.
  TZkGrid other(form, &placeholder, GridStartValues{});
  EXPECT_FALSE(other.Visible());
}

TEST_F(GridModel, DestroyingAnyGridEmptiesAListOfOne) {
  TZkGrid* a = MakeGrid({}, 100, 100);
  TZkGrid* b = MakeGrid({}, 100, 100);
  TZkGrid* c = MakeGrid({}, 100, 100);
  delete b;
  EXPECT_EQ(GridList(), (std::vector<TZkGrid*>{a, c}));
  // The list is replaced by hand with a single entry, so the next delete shows that the list ends
  // up empty even when the grid deleted is not the one in it.
  GridList() = {a};
  delete c;  // not the one listed
  EXPECT_TRUE(GridList().empty());
  delete a;
}

TEST_F(GridModel, CellsAreReadUnderTheCurrentColumnCount) {
  TZkGrid* g = MakeGrid({5, 5, 1, 1}, 300, 200);
  g->SetCell(0, 1, u"a");
  // Cells are stored by row * ColCount + col. With 5 columns, (7, 0) is index 7, which reads back
  // as (2, 1).
  g->SetCell(7, 0, u"past the row");  // column beyond the count: next row
  EXPECT_EQ(g->GetCell(2, 1), u"past the row");
  // With 6 columns the same indices move: index 5, written as (0, 1), now reads as (5, 0), and
  // index 7 now reads as (1, 1).
  g->SetColCount(6);
  EXPECT_EQ(g->GetCell(5, 0), u"a");
  EXPECT_EQ(g->GetCell(1, 1), u"past the row");
}

TEST_F(GridModel, SetCellNotesTheChangeAndHidesAHostedControlFlag) {
  TZkGrid* g = MakeGrid({5, 5, 1, 1}, 300, 200);
  g->HostedShown = true;
  // One SetCell sets the flag, records the column and the row, and clears HostedShown.
  g->SetCell(3, 2, u"x");
  EXPECT_TRUE(g->CellChanged);
  EXPECT_EQ(g->LastChangedCol, 3);
  EXPECT_EQ(g->LastChangedRow, 2);
  EXPECT_FALSE(g->HostedShown);
}

TEST_F(GridModel, NegativeCellsReadEmptyAndAreNeverStored) {
  TZkGrid* g = MakeGrid({5, 5, 1, 1}, 300, 200);
  g->HostedShown = true;
  for (auto [col, row] : {std::pair{-1, 0}, std::pair{0, -1}, std::pair{-3, -3}}) {
    g->SetCell(col, row, u"x");
    g->SetCellColour(col, row, clRed);
    g->SetCellTextColour(col, row, clRed);
    g->SetCellKind(col, row, ColorCellProc);
    g->SetCellControl(col, row, u"LB");
    EXPECT_EQ(g->GetCell(col, row), u"");
    EXPECT_EQ(g->GetCellColour(col, row), 0u);
    EXPECT_FALSE(g->HasOwnColour(col, row));
    EXPECT_EQ(g->GetCellTextColour(col, row), 0u);
    EXPECT_EQ(g->CellKind(col, row), nullptr);
  }
  EXPECT_EQ(g->Texts->Count(), 0);
  EXPECT_EQ(g->ColourMarks->Count(), 0);
  EXPECT_EQ(g->TextColours->Count(), 0);
  EXPECT_EQ(g->Kinds->Count(), 0);
  EXPECT_EQ(g->ControlNames->Count(), 0);
  EXPECT_FALSE(g->CellChanged);
  // LastChangedCol keeps its starting 0 and HostedShown stays true, so no refused call is recorded
  // as a change.
  EXPECT_EQ(g->LastChangedCol, 0);
  EXPECT_TRUE(g->HostedShown);
  // An index past what 32 bits address is refused the same way.
  g->SetCell(0, 0x7FFFFFFF, u"far");
  EXPECT_EQ(g->Texts->Count(), 0);
}

TEST_F(GridModel, CellColoursAndTheirMarks) {
  TZkGrid* g = MakeGrid({5, 5, 1, 1}, 300, 200);
  EXPECT_EQ(g->GetCellColour(2, 2), 0u);
  // A colour set on a cell records LastChangedCol without setting CellChanged.
  g->SetCellColour(2, 2, 0x123456);
  EXPECT_TRUE(g->HasOwnColour(2, 2));
  EXPECT_EQ(g->GetCellColour(2, 2), 0x123456u);
  EXPECT_EQ(g->LastChangedCol, 2);
  g->ResetCellColour(2, 2);
  EXPECT_FALSE(g->HasOwnColour(2, 2));
  EXPECT_EQ(g->GetCellColour(2, 2), 0x123456u);  // the value outlives its mark

  g->SetCellTextColour(4, 3, clRed);
  EXPECT_TRUE(g->HasOwnTextColour(4, 3));
  EXPECT_EQ(g->GetCellTextColour(4, 3), clRed);
  EXPECT_EQ(g->LastChangedRow, 3);
  EXPECT_EQ(g->GetCellTextColour(3, 3), 0u);
  EXPECT_FALSE(g->CellChanged);  // colours alone do not set the flag here
}

TEST_F(GridModel, ExtentArraysAndDefaults) {
  TZkGrid* g = MakeGrid({4, 3, 1, 1}, 300, 200);
  g->DefaultColWidth = 80;
  g->DefaultRowHeight = 20;
  // Without an array every index reads DefaultColWidth.
  EXPECT_EQ(g->ColWidth(1), 80);  // no array yet
  // Index 4 equals the column count of 4, so this call and the negative one create no array.
  g->SetColWidth(4, 5);           // at the count: ignored, no array
  g->SetColWidth(-1, 5);
  EXPECT_FALSE(g->HasColWidths());
  g->SetColWidth(1, 30);
  ASSERT_TRUE(g->HasColWidths());
  struct Case {
    int32_t index, width;
  };
  // Once the array exists, its own entries read the width they were created with, 64, apart from
  // column 1's 30. An index at or past the count, or a negative one, still reads the default, 80.
  for (Case c : {Case{0, 64}, Case{1, 30}, Case{2, 64}, Case{3, 64}, Case{4, 80}, Case{-1, 80}, Case{99, 80}})
    EXPECT_EQ(g->ColWidth(c.index), c.width) << c.index;
  g->SetColCount(6);
  EXPECT_EQ(g->ColWidth(5), 80);  // new entries take the default
  g->SetColCount(2);
  EXPECT_EQ(g->ColWidth(3), 80);  // beyond the count again

  g->SetRowHeight(2, 40);
  EXPECT_EQ(g->RowHeight(0), 20);
  EXPECT_EQ(g->RowHeight(2), 40);
  // Row count is 3, so index 3 lies past the rows and reads DefaultRowHeight.
  EXPECT_EQ(g->RowHeight(3), 20);
}

// Extents as large as a screen's stream can give: the positions summed from
// them stop at the Integer's limit, so the cells under a point and the cells
// shown stay those the extents cover.
TEST_F(GridModel, HugeExtentsNeverWrapTheLayout) {
  TZkGrid* g = MakeGrid({5, 5, 2, 2}, 300, 200);
  // Two columns of 1500000000 sum to 3000000000, which is past 2147483647, the 32-bit limit.
  // Positions stop at that limit instead of wrapping to a negative value.
  g->SetColWidth(0, 1500000000);
  g->SetColWidth(1, 1500000000);
  g->SetRowHeight(0, 2147483647);
  g->SetRowHeight(1, 2147483647);
  EXPECT_EQ(g->CellAt(10, 10), (TGridCoord{0, 0}));
  EXPECT_EQ(g->CellAt(250, 150), (TGridCoord{0, 0}));
  const TRect first = g->CellRect(0, 0);
  EXPECT_EQ(first.Left, 0);
  EXPECT_EQ(first.Top, 0);
  for (auto [col, row] : {std::pair{1, 0}, std::pair{2, 2}, std::pair{4, 4}})
    EXPECT_EQ(g->CellRect(col, row), TRect{}) << col << "," << row;
  const GridAxis h = g->HorzAxis(), v = g->VertAxis();
  EXPECT_GE(h.FixedBoundary, h.GridExtent);
  EXPECT_GE(v.FixedBoundary, v.GridExtent);
  const TGridCoord most = g->MaxTopLeft();
  EXPECT_GE(most.X, 2);
  EXPECT_GE(most.Y, 2);
}

TEST_F(GridModel, CountsAndFixedCounts) {
  TZkGrid* g = MakeGrid({5, 5, 3, 2}, 300, 200);
  // A count below one is raised to one.
  g->SetColCount(0);
  EXPECT_EQ(g->ColCount(), 1);
  EXPECT_EQ(g->FixedCols(), 0);  // fixed columns beyond the new count drop to count - 1
  g->SetRowCount(-4);
  EXPECT_EQ(g->RowCount(), 1);
  EXPECT_EQ(g->FixedRows(), 0);

  TZkGrid* h = MakeGrid({6, 6, 1, 1}, 300, 200);
  // Shrinking to 3 columns and 4 rows brings (5, 5) to the last column and row, (2, 3), and the
  // anchor goes with it.
  h->MoveCurrent(5, 5, true, true);
  h->SetColCount(3);
  h->SetRowCount(4);
  EXPECT_EQ(h->Current(), (TGridCoord{2, 3}));  // brought back inside
  EXPECT_EQ(h->Anchor, h->Current());
  EXPECT_EQ(h->FixedCols(), 1);  // not greater than the new count: kept

  // Fixed counts at or beyond the count, or negative, are ignored.
  for (int32_t n : {6 - 3, 4, -1, 1}) h->SetFixedCols(n);
  EXPECT_EQ(h->FixedCols(), 1);
  h->MoveCurrent(2, 3, true, true);
  // Two fixed columns and two fixed rows push the current cell, TopLeft and the anchor from (2, 3)
  // or (1, 1) to the first ordinary cell, (2, 2).
  h->SetFixedCols(2);
  h->SetFixedRows(2);
  EXPECT_EQ(h->FixedCols(), 2);
  EXPECT_EQ(h->FixedRows(), 2);
  EXPECT_EQ(h->Current(), (TGridCoord{2, 2}));
  EXPECT_EQ(h->TopLeft(), (TGridCoord{2, 2}));
  EXPECT_EQ(h->Anchor, (TGridCoord{2, 2}));
}

TEST_F(GridModel, MovedColumnRotatesWidthsButExchangesOnlyTwoColumns) {
  TZkGrid* g = MakeGrid({6, 3, 1, 1}, 600, 200);
  for (int32_t c = 0; c < 6; ++c) {
    g->SetColWidth(c, 10 + c);
    for (int32_t r = 0; r < 3; ++r) g->SetCell(c, r, std::u16string(1, char16_t(u'A' + c)) + char16_t(u'0' + r));
  }
  g->SetCellColour(1, 1, clRed);
  g->SetCellKind(1, 2, BitmapCellProc);
  g->SetCellControl(1, 2, u"LB");
  g->Options |= goRangeSelect;
  g->MoveCurrent(1, 2, true, false);
  g->MoveCurrent(3, 1, false, false);  // the anchor stays at (1, 2)
  g->EditorCol = 4;
  g->CellChanged = false;

  // Widths rotate: column 1's width 11 goes to index 4 and widths 12, 13 and 14 shift down one,
  // giving {10, 12, 13, 14, 11, 15}. Texts, kinds and control names only swap between columns 1
  // and 4.
  g->MoveColumn(1, 4);
  for (int32_t c = 0; c < 6; ++c) EXPECT_EQ(g->ColWidth(c), (std::vector{10, 12, 13, 14, 11, 15})[c]) << c;
  EXPECT_EQ(g->GetCell(1, 0), u"E0");
  EXPECT_EQ(g->GetCell(4, 2), u"B2");
  EXPECT_EQ(g->GetCell(2, 0), u"C0");  // columns between keep their contents
  EXPECT_EQ(g->CellKind(4, 2), BitmapCellProc);
  EXPECT_EQ(g->CellControl(4, 2), u"LB");
  EXPECT_TRUE(g->HasOwnColour(1, 1));  // background colours stay
  EXPECT_FALSE(g->HasOwnColour(4, 1));
  // The current cell at column 3 lies between the moved columns and shifts down to 2, while the
  // anchor at column 1 follows the moved column to 4. Editor column 4 becomes 3 the same way.
  EXPECT_EQ(g->Current(), (TGridCoord{2, 1}));
  EXPECT_EQ(g->Anchor, (TGridCoord{4, 2}));
  EXPECT_EQ(g->EditorCol, 3);
  EXPECT_TRUE(g->CellChanged);

  g->CellChanged = false;
  // Moving a column onto itself still sets CellChanged.
  g->MoveColumn(2, 2);  // nothing moves, the flag is still set
  EXPECT_TRUE(g->CellChanged);
}

TEST_F(GridModel, MovedRowTakesTextColoursButNotBackgrounds) {
  TZkGrid* g = MakeGrid({3, 6, 1, 1}, 300, 300);
  g->SetCell(1, 2, u"two");
  g->SetCell(1, 5, u"five");
  g->SetCellTextColour(1, 2, clRed);
  g->SetCellColour(1, 2, clLime);
  g->SetRowHeight(2, 30);
  g->EditorRow = 5;
  // Row 2's text swaps with row 5's and its text colour goes along with it. Its background mark
  // stays on row 2, and its height of 30 moves to row 5.
  g->MoveRow(2, 5);
  EXPECT_EQ(g->GetCell(1, 5), u"two");
  EXPECT_EQ(g->GetCell(1, 2), u"five");
  EXPECT_EQ(g->GetCellTextColour(1, 5), clRed);
  EXPECT_TRUE(g->HasOwnTextColour(1, 5));
  EXPECT_FALSE(g->HasOwnTextColour(1, 2));
  EXPECT_TRUE(g->HasOwnColour(1, 2));
  EXPECT_EQ(g->RowHeight(5), 30);
  // Row 2 now reads 17, the height the other rows were made with, and editor row 5 shifts up to 4.
  EXPECT_EQ(g->RowHeight(2), 17);
  EXPECT_EQ(g->EditorRow, 4);
}

TEST_F(GridModel, RecreatedStoresKeepTextColours) {
  TZkGrid* g = MakeGrid({3, 3, 1, 1}, 300, 300);
  g->SetCell(1, 1, u"t");
  g->SetCellTextColour(1, 1, clRed);
  g->SetCellColour(1, 1, clLime);
  g->SetCellKind(1, 1, ColorCellProc);
  // The store is rebuilt without texts, colour marks or kinds, but text colours are kept.
  g->RecreateStores(false);
  EXPECT_EQ(g->GetCell(1, 1), u"");
  EXPECT_FALSE(g->HasOwnColour(1, 1));
  EXPECT_EQ(g->CellKind(1, 1), nullptr);
  EXPECT_EQ(g->GetCellTextColour(1, 1), clRed);
}

}  // namespace
