/*
 * Grid built-ins for scripts. Most act on the grid CurrentGrid picks from the grid list, the
 * current form and the current figure, and do nothing, or return 0, false or empty, when none is
 * found. Cell writers check the indices first, then repaint through RepaintChangedCell, which
 * follows the shared GridDisplayEnabled switch. Several getters read and then clear a flag on the
 * grid, so each event is reported once. CustomGrid builds a new grid in place of the current
 * figure and adds it to the list that the other built-ins search.
 */
#include "objects/grid/gridapi.h"

#include <stdexcept>

#include <algorithm>

#include "objects/common/objectcontrol.h"
#include "platform/system/encoding.h"
#include "platform/controls/forms.h"
#include "runtime/stores/sysvars.h"

namespace {

// A cell changed by an operation: painted alone at once while display is
// on, else only marked for the next paint.
void RepaintChangedCell(TZkGrid* g, int32_t col, int32_t row) {
  if (GridDisplayEnabled) {
    // While display is on, only the changed cell is repainted, right away.
    g->RepaintCell(col, row);
    return;
  }
  // Only one pending cell is remembered, so a later change replaces an earlier mark.
  g->RepaintOneCell = true;
  g->RepaintCol = col;
  g->RepaintRow = row;
}

// A column at or beyond the count addresses a cell of a following row: the
// row it lands on must be one a grid can hold.
void CheckCellIndex(const TZkGrid& g, int32_t col, int32_t row) {
  CheckGridIndex(row, "Row index");
  // Negative rows count as 0; the product is done in 64 bits and clamped to INT32_MAX, so large
  // counts cannot overflow the limit passed on.
  const int64_t lastCol = (int64_t{kMaxGridCount} - std::max(row, 0)) * g.ColCount() - 1;
  CheckGridIndex(col, "Column index", static_cast<int32_t>(std::min<int64_t>(lastCol, INT32_MAX)));
}

}  // namespace

TZkGrid* CurrentGrid() {
  const std::vector<TZkGrid*>& list = GridList();
  // A lone grid is chosen whatever the current form or figure.
  if (list.size() == 1) return list.front();
  if (!CurrentForm) return nullptr;
  TZkGrid* last = nullptr;
  for (TZkGrid* g : list) {
    // Grids on other forms are skipped; a grid named like the current figure wins, or else the
    // last grid of the current form in list order.
    if (GetParentForm(g) != CurrentForm) continue;
    if (CurrentFigure && g->Name() == CurrentFigure->Name()) return g;
    last = g;
  }
  return last;
}

TZkGrid* CustomGrid(int32_t cols, int32_t rows, int32_t fixedCols, int32_t fixedRows) {
  // A grid is built only while START_SCEN is set and a current figure exists.
  if (!SystemVars.START_SCEN || !CurrentFigure) return nullptr;
  CheckGridCount(cols, "Column count");
  CheckGridCount(rows, "Row count");
  GridStartValues start;
  // Counts below 1 are raised to 1 after the checks.
  start.ColCount = std::max(1, cols);
  start.RowCount = std::max(1, rows);
  // Fixed counts leave at least one scrolling row and column: fixedRows 5 with 3 rows becomes 2,
  // and any value with 1 row becomes 0.
  start.FixedCols = std::clamp(fixedCols, 0, start.ColCount - 1);
  start.FixedRows = std::clamp(fixedRows, 0, start.RowCount - 1);
  // The owner is the current form, or else the figure's parent form.
  TComponent* owner = CurrentForm ? static_cast<TComponent*>(CurrentForm) : GetParentForm(CurrentFigure);
  auto* grid = new TZkGrid(owner, CurrentFigure, start);
  GridList().push_back(grid);
  ReplaceCurrentPlaceholder(grid, true);
  return grid;
}

// ---- size, layout and view ---------------------------------------------------------

void GridSetColCount(int32_t n) {
  if (TZkGrid* g = CurrentGrid()) g->SetColCount(n);
}

void GridSetRowCount(int32_t n) {
  if (TZkGrid* g = CurrentGrid()) g->SetRowCount(n);
}

int32_t GridGetColCount() {
  const TZkGrid* g = CurrentGrid();
  return g ? g->ColCount() : 0;
}

int32_t GridGetRowCount() {
  const TZkGrid* g = CurrentGrid();
  return g ? g->RowCount() : 0;
}

void GridSetFixedCols(int32_t n) {
  if (TZkGrid* g = CurrentGrid()) g->SetFixedCols(n);
}

void GridSetFixedRows(int32_t n) {
  if (TZkGrid* g = CurrentGrid()) g->SetFixedRows(n);
}

void GridSetColWidth(int32_t col, int32_t width) {
  // The width is checked even when no grid is found.
  CheckGridExtent(width, "Column width");
  if (TZkGrid* g = CurrentGrid()) g->SetColWidth(col, width);
}

void GridSetRowHeight(int32_t row, int32_t height) {
  CheckGridExtent(height, "Row height");
  if (TZkGrid* g = CurrentGrid()) g->SetRowHeight(row, height);
}

int32_t GridGetColWidth(int32_t col) {
  const TZkGrid* g = CurrentGrid();
  if (!g) return 0;
  // An out-of-range column returns the grid's default width rather than reading a column.
  return col >= 0 && col < g->ColCount() ? g->ColWidth(col) : g->DefaultColWidth;
}

int32_t GridGetRowHeight(int32_t row) {
  const TZkGrid* g = CurrentGrid();
  if (!g) return 0;
  return row >= 0 && row < g->RowCount() ? g->RowHeight(row) : g->DefaultRowHeight;
}

void GridSetLeftCol(int32_t col) {
  if (TZkGrid* g = CurrentGrid()) g->SetLeftCol(col);
}

void GridSetTopRow(int32_t row) {
  if (TZkGrid* g = CurrentGrid()) g->SetTopRow(row);
}

int32_t GridGetTopRow() {
  const TZkGrid* g = CurrentGrid();
  return g ? g->TopLeft().Y : 0;
}

void GridSetOptions(uint32_t options) {
  if (TZkGrid* g = CurrentGrid()) g->Options = options;
}

void GridSetFixedColour(TColor colour) {
  if (TZkGrid* g = CurrentGrid()) g->SetFixedColour(colour);
}

void GridSetFixedTextColour(TColor colour) {
  TZkGrid* g = CurrentGrid();
  if (!g || g->FixedTextColour == colour) return;
  g->FixedTextColour = colour;
  g->Invalidate();
}

void GridEnableDisplay(bool on) {
  if (!on) {
    GridDisplayEnabled = false;
    return;
  }
  // Switching display on when it is already on does nothing; otherwise the pending single cell is
  // dropped, the whole grid is repainted and a WM_SIZE message is sent.
  if (GridDisplayEnabled) return;
  GridDisplayEnabled = true;
  TZkGrid* g = CurrentGrid();
  if (!g) return;
  g->RepaintOneCell = false;
  g->Repaint();
  g->Perform(WM_SIZE, 0, 0);
}

// ---- current cell ------------------------------------------------------------------

namespace {

// A grid on a hidden page cannot take the focus; the move stands without it.
void TakeFocus(TZkGrid* g) {
  if (g->CanFocus()) g->SetFocus();
}

}  // namespace

void GridSetCol(int32_t col) {
  TZkGrid* g = CurrentGrid();
  // Columns inside the fixed area are ignored.
  if (!g || col < g->FixedCols()) return;
  g->MoveCurrent(col, g->Current().Y, true, true);
  TakeFocus(g);
}

void GridSetRow(int32_t row) {
  TZkGrid* g = CurrentGrid();
  if (!g || row < g->FixedRows()) return;
  g->MoveCurrent(g->Current().X, row, true, true);
  TakeFocus(g);
}

void GridGetCurrentCell(int32_t& col, int32_t& row) {
  if (const TZkGrid* g = CurrentGrid()) {
    col = g->Current().X;
    row = g->Current().Y;
  }
}

bool GridFocusMoved() {
  TZkGrid* g = CurrentGrid();
  if (!g) return false;
  // The move is reported once: LastReported takes the current cell, so the next call returns false
  // until the cell moves again.
  const bool moved = g->Current() != g->LastReported;
  g->LastReported = g->Current();
  return moved;
}

void GridFlyingCell(int32_t& col, int32_t& row) {
  if (!CurrentGrid()) return;
  MSG msg;
  // One pending message is handled so the mouse position is fresh before the cell under it is
  // looked up.
  Application->ProcessMessage(msg);
  // The message may have closed the form and its grid.
  const TZkGrid* g = CurrentGrid();
  if (!g) return;
  const TGridCoord cell = g->CellAt(g->MouseX, g->MouseY);
  col = cell.X;
  row = cell.Y;
}

// ---- cell contents -----------------------------------------------------------------

std::u16string GridGetCellText(int32_t col, int32_t row) {
  const TZkGrid* g = CurrentGrid();
  return g ? g->GetCell(col, row) : std::u16string();
}

void GridSetCellText(int32_t col, int32_t row, const std::u16string& text) {
  TZkGrid* g = CurrentGrid();
  if (!g) return;
  CheckCellIndex(*g, col, row);
  // Writing past the last row grows the grid: row 10 on a 5-row grid makes 11 rows.
  if (row >= g->RowCount()) g->SetRowCount(row + 1);
  // Identical text is not written again; the cell's hosted control is hidden instead.
  if (g->GetCell(col, row) == text) {
    g->HideHostedControl();
    return;
  }
  // A cell with an open editor on it is left as it is, so typing there is not overwritten.
  if ((g->Editor() || g->UniEditor()) && g->EditorCol == col && g->EditorRow == row) return;
  g->SetCell(col, row, text);
  RepaintChangedCell(g, col, row);
}

void GridSetCurrentCellText(const std::u16string& text) {
  if (const TZkGrid* g = CurrentGrid()) GridSetCellText(g->Current().X, g->Current().Y, text);
}

void GridSetCellControl(int32_t col, int32_t row, std::string_view name) {
  TZkGrid* g = CurrentGrid();
  // Negative indices are ignored before the range check is made.
  if (!g || col < 0 || row < 0) return;
  CheckCellIndex(*g, col, row);
  g->SetCellControl(col, row, AnsiToWide(name));
  RepaintChangedCell(g, col, row);
}

void GridSetCellKind(std::string_view keyword, int32_t col, int32_t row) {
  TZkGrid* g = CurrentGrid();
  if (!g || col < 0 || row < 0) return;
  CheckCellIndex(*g, col, row);
  g->SetCellKind(col, row, GridCellKindFromKeyword(keyword));
}

void GridClear() {
  TZkGrid* g = CurrentGrid();
  if (!g) return;
  g->HideEditor();
  g->RecreateStores(false);
  g->RepaintOneCell = false;
  if (GridDisplayEnabled) g->Invalidate();
}

// ---- colours -----------------------------------------------------------------------

void GridSetCellColour(int32_t col, int32_t row, TColor colour) {
  TZkGrid* g = CurrentGrid();
  if (!g || col < 0 || row < 0) return;
  CheckCellIndex(*g, col, row);
  const int32_t i = g->StoreIndex(col, row);
  if (i < 0) return;
  // The colour mark is set before the comparison, so even an unchanged colour marks the cell.
  g->ColourMarks->PutWide(i, u"Y");
  if (g->GetCellColour(col, row) == colour) return;
  g->CellChanged = true;
  g->SetCellColour(col, row, colour);
  RepaintChangedCell(g, col, row);
}

TColor GridGetCellColour(int32_t col, int32_t row) {
  const TZkGrid* g = CurrentGrid();
  return g ? g->GetCellColour(col, row) : 0;
}

void GridResetCellColor(int32_t col, int32_t row) {
  if (TZkGrid* g = CurrentGrid()) g->ResetCellColour(col, row);
}

void GridSetTextColour(int32_t col, int32_t row, TColor colour) {
  TZkGrid* g = CurrentGrid();
  if (!g || col < 0 || row < 0) return;
  CheckCellIndex(*g, col, row);
  if (g->GetCellTextColour(col, row) == colour) return;
  g->CellChanged = true;
  g->SetCellTextColour(col, row, colour);
  RepaintChangedCell(g, col, row);
}

TColor GridGetTextColour(int32_t col, int32_t row) {
  const TZkGrid* g = CurrentGrid();
  return g ? g->GetCellTextColour(col, row) : 0;
}

// ---- change flags and editing switches ----------------------------------------------

bool GridCellChange() {
  TZkGrid* g = CurrentGrid();
  if (!g) return false;
  const bool changed = g->CellChanged;
  // The flag is cleared on reading, so each change is reported only once.
  g->CellChanged = false;
  return changed;
}

bool GridDoubleClicked() {
  TZkGrid* g = CurrentGrid();
  if (!g) return false;
  const bool clicked = g->DoubleClicked;
  g->DoubleClicked = false;
  return clicked;
}

bool GridCurrentCellAction() {
  TZkGrid* g = CurrentGrid();
  return g && g->CurrentCellAction();
}

int32_t GridGetColChanged() {
  const TZkGrid* g = CurrentGrid();
  return g ? g->LastChangedCol : 0;
}

int32_t GridGetRowChanged() {
  const TZkGrid* g = CurrentGrid();
  return g ? g->LastChangedRow : 0;
}

void GridValidEdit() {
  // Only the goEditorLock bit is cleared; GridSetOptions, by contrast, replaces every option bit.
  if (TZkGrid* g = CurrentGrid()) g->Options &= ~goEditorLock;
}

void GridDevalidEdit() {
  if (TZkGrid* g = CurrentGrid()) g->Options |= goEditorLock;
}

void GridSetDoubleClickEdit(bool on) {
  if (TZkGrid* g = CurrentGrid()) g->DoubleClickEdit = on;
}

void GridSetUnicode(bool on) {
  if (TZkGrid* g = CurrentGrid()) g->UnicodeEditing = on;
}
