// The current-grid operations: screen code never holds a grid, it selects a
// figure by name and every operation acts on the grid that selection
// designates (CurrentGrid). Without a current grid an operation does nothing
// and a function gives 0, false or the empty text; out parameters keep their
// values. Columns and rows count from 0, fixed cells included.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "objects/grid/zkgrid.h"
#include "runtime/screens/figurestate.h"

// The only grid of the program; else the grid of CurrentForm named like the
// current figure (exactly), else the last grid of that form; else none.
TZkGrid* CurrentGrid();

// CUSTOMGRID: in a screen's first cycle only, a grid in place of the current
// figure, owned by the current form, appended to GridList, and made the
// current figure. Counts below 1 become 1; fixed counts are kept within
// 0 .. count - 1. Null when not created. A count beyond kMaxGridCount
// throws the range error.
TZkGrid* CustomGrid(int32_t cols, int32_t rows, int32_t fixedCols, int32_t fixedRows);

// ---- size, layout and view ---------------------------------------------------------
void GridSetColCount(int32_t n);
void GridSetRowCount(int32_t n);
int32_t GridGetColCount();
int32_t GridGetRowCount();
void GridSetFixedCols(int32_t n);
void GridSetFixedRows(int32_t n);
// Ignored for an index outside the grid; an extent outside
// 0 .. kMaxGridExtent throws the range error and changes nothing.
void GridSetColWidth(int32_t col, int32_t width);
void GridSetRowHeight(int32_t row, int32_t height);
// The default extent for an index outside the grid.
int32_t GridGetColWidth(int32_t col);
int32_t GridGetRowHeight(int32_t row);
void GridSetLeftCol(int32_t col);
void GridSetTopRow(int32_t row);
int32_t GridGetTopRow();
// Stored as given, no repaint.
void GridSetOptions(uint32_t options);
void GridSetFixedColour(TColor colour);
void GridSetFixedTextColour(TColor colour);
// Off: cell changes only mark their cell. On after off: the current grid is
// painted whole at once and gets a zero-size resize (stretch and scroll
// ranges applied again).
void GridEnableDisplay(bool on);

// ---- current cell ------------------------------------------------------------------
// Ignored below the fixed cells; the grid takes the focus.
void GridSetCol(int32_t col);
void GridSetRow(int32_t row);
void GridGetCurrentCell(int32_t& col, int32_t& row);
// True when the current cell moved since the last call.
bool GridFocusMoved();
// Handles one pending message, then gives the cell under the last mouse
// position over the grid, (-1, -1) on none.
void GridFlyingCell(int32_t& col, int32_t& row);

// ---- cell contents -----------------------------------------------------------------
std::u16string GridGetCellText(int32_t col, int32_t row);
// Grows the row count to row + 1 when needed. An identical text only hides
// the hosted control; the cell being edited is never written; the cell is
// repainted (at once while GridDisplayEnabled). The cell setters throw the
// range error for a cell on a row beyond kMaxGridCount.
void GridSetCellText(int32_t col, int32_t row, const std::u16string& text);
void GridSetCurrentCellText(const std::u16string& text);
void GridSetCellControl(int32_t col, int32_t row, std::string_view name);
// "COLOR", "BITMAP", "CONTROL" in any letter case; any other word clears.
void GridSetCellKind(std::string_view keyword, int32_t col, int32_t row);
// Closes the editor, empties texts, colour marks, control names and kinds;
// text colours, counts and extents stay.
void GridClear();

// ---- colours -----------------------------------------------------------------------
void GridSetCellColour(int32_t col, int32_t row, TColor colour);
TColor GridGetCellColour(int32_t col, int32_t row);
void GridResetCellColor(int32_t col, int32_t row);
void GridSetTextColour(int32_t col, int32_t row, TColor colour);
TColor GridGetTextColour(int32_t col, int32_t row);

// ---- change flags and editing switches ----------------------------------------------
// Each reads and clears its flag.
bool GridCellChange();
bool GridDoubleClicked();
// Runs the current cell's click action (a "more" cell brings its control);
// false when the cell has no kind.
bool GridCurrentCellAction();
int32_t GridGetColChanged();
int32_t GridGetRowChanged();
// The editor lock off (GVALIDEDIT) or on (GDEVALIDEDIT).
void GridValidEdit();
void GridDevalidEdit();
void GridSetDoubleClickEdit(bool on);
void GridSetUnicode(bool on);
