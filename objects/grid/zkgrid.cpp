// The grid's construction, its cell stores, colours, extents and the
// exchanges of moved rows and columns.
#include "objects/grid/zkgrid.h"

#include <algorithm>
#include <limits>

#include "platform/controls/forms.h"
#include "platform/system/resources.h"
#include "platform/controls/stdctrls.h"
#include "runtime/figures/screencontrols.h"

KOV_DECLARE_RESOURCES(zkgrid);

bool GridDisplayEnabled = true;

std::vector<TZkGrid*>& GridList() {
  static std::vector<TZkGrid*> list;
  return list;
}

namespace {

constexpr size_t kMaxGridName = 15;

// Border and 3-D look of the figure the grid replaces.
void PlaceholderLook(const TControl* p, uint8_t& border, bool& ctl3D) {
  // The grid starts with no border and a flat look. Only a TSimple, TCustomEdit or TCustomListBox
  // placeholder supplies its own values, and the first type that matches gives both.
  border = 0;
  ctl3D = false;
  if (auto* s = dynamic_cast<const TSimple*>(p)) {
    border = s->BorderStyle == bsSingleBorder ? 1 : 0;
    ctl3D = s->Ctl3D;
  } else if (auto* e = dynamic_cast<const TCustomEdit*>(p)) {
    border = e->BorderStyle == bsSingleBorder ? 1 : 0;
    ctl3D = e->Ctl3D;
  } else if (auto* l = dynamic_cast<const TCustomListBox*>(p)) {
    border = l->BorderStyle == bsSingleBorder ? 1 : 0;
    ctl3D = l->Ctl3D;
  }
}

// Colours are kept in the sparse lists' object slots: the TColor value is cast to a pointer to
// store it and cast back to read it, and is not used as an address in this code.
TObject* ColourObject(TColor c) { return reinterpret_cast<TObject*>(static_cast<uintptr_t>(c)); }
TColor ObjectColour(const void* o) { return static_cast<TColor>(reinterpret_cast<uintptr_t>(o)); }

}  // namespace

TZkGrid::TZkGrid(TComponent* owner, TControl* placeholder, const GridStartValues& start) : TWinControl(owner) {
  // The "Suite" button picture of CONTROL cells, unless the program has its own.
  if (!HasResource(RT_BITMAP, "Suite")) InstallResources(kov_resources_zkgrid);
  GridName = placeholder ? placeholder->Name().substr(0, kMaxGridName) : std::string();
  ControlStyle = csCaptureMouse | csFramed | csOpaque | csDoubleClicks;
  if (placeholder) Font = placeholder->Font;

  colCount_ = start.ColCount;
  rowCount_ = start.RowCount;
  fixedCols_ = start.FixedCols;
  fixedRows_ = start.FixedRows;
  // Counts and stores come first so that the current cell, the anchor and the view can start at
  // the first non-fixed cell: with one fixed column and one fixed row, that is (1, 1).
  RecreateStores(true);
  topLeft_ = current_ = Anchor = TGridCoord{fixedCols_, fixedRows_};

  if (placeholder) {
    // The grid is visible when the placeholder is on page 0 or on the form's current page.
    // CurrentForm is used first, then the placeholder's parent form; with no form, only page 0
    // shows it.
    const TCustomForm* form = CurrentForm ? CurrentForm : GetParentForm(placeholder);
    SetVisible(placeholder->Page == 0 || (form && placeholder->Page == form->CurrentPage));
    SetParent(placeholder->Parent());
    SetBounds(placeholder->Left(), placeholder->Top(), placeholder->Width(), placeholder->Height());
    FillColor = Color = placeholder->FillColor;
    SetLineColor(placeholder->LineColor);
    FixedTextColour = placeholder->LineColor;
    PlaceholderLook(placeholder, BorderStyle, Ctl3D);
  }
  SetEnabled(!DesignMode);

  SetRowCount(rowCount_);
  SetColCount(colCount_);
  Invalidate();
  UpdateScrollRange();
  TabStop = true;
  DoubleClickEdit = false;
  UnicodeEditing = false;
}

TZkGrid::~TZkGrid() {
  // Dropping the hosted control's free notification stops it from notifying a grid that is gone.
  // Every entry for this grid leaves the list.
  Destroying();
  if (HostedControl) HostedControl->RemoveFreeNotification(this);
  std::vector<TZkGrid*>& list = GridList();
  // A list of one is emptied whichever grid goes.
  if (list.size() == 1) list.clear();
  else list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// A hosted control or editor that is being removed is forgotten here, so the grid's fields drop it
// as it goes.
void TZkGrid::Notification(TComponent* c, TOperation op) {
  TWinControl::Notification(c, op);
  if (op == opRemove && c == HostedControl) HostedControl = nullptr;
  if (op == opRemove && c == editor_) editor_ = nullptr;
  if (op == opRemove && c == uniEditor_) uniEditor_ = nullptr;
}

void TZkGrid::RecreateStores(bool all) {
  // Texts, control names, kinds and background colours are always replaced. Text colours and their
  // marks are replaced only when all is set.
  Texts = std::make_unique<TStringSparseList>(SPALarge);
  ControlNames = std::make_unique<TStringSparseList>(SPALarge);
  Kinds = std::make_unique<TSparseList>(SPASmall);
  ColourMarks = std::make_unique<TStringSparseList>(SPASmall);
  if (!all) return;
  TextColours = std::make_unique<TSparseList>(SPALarge);
  TextColourMarks = std::make_unique<TStringSparseList>(SPALarge);
}

// ---- cells --------------------------------------------------------------------

int32_t TZkGrid::StoreIndex(int32_t col, int32_t row) const {
  // The sum is taken in 64 bits: with 16 columns, row 268435455 gives 4294967280, which is beyond
  // int32 and so returns -1 rather than a wrapped index. Every accessor below returns an empty or
  // zero result, or does nothing, for -1.
  if (col < 0 || row < 0) return -1;
  const int64_t i = static_cast<int64_t>(col) + static_cast<int64_t>(row) * colCount_;
  return i > std::numeric_limits<int32_t>::max() ? -1 : static_cast<int32_t>(i);
}

std::u16string TZkGrid::GetCell(int32_t col, int32_t row) const {
  const int32_t i = StoreIndex(col, row);
  return i < 0 ? std::u16string() : Texts->GetWide(i);
}

void TZkGrid::SetCell(int32_t col, int32_t row, const std::u16string& text) {
  const int32_t i = StoreIndex(col, row);
  if (i < 0) return;
  // The hosted control is put away first. The cell is then noted as the latest change.
  HideHostedControl();
  Texts->PutWide(i, text);
  CellChanged = true;
  LastChangedRow = row;
  LastChangedCol = col;
}

void TZkGrid::SetCellColour(int32_t col, int32_t row, TColor colour) {
  const int32_t i = StoreIndex(col, row);
  if (i < 0) return;
  // The mark "Y" in the string slot and the colour in the object slot share one ColourMarks entry.
  // HasOwnColour reads the mark alone, so ResetCellColour can clear it while the colour stays
  // readable.
  ColourMarks->PutWide(i, u"Y");
  ColourMarks->PutObject(i, ColourObject(colour));
  LastChangedRow = row;
  LastChangedCol = col;
}

TColor TZkGrid::GetCellColour(int32_t col, int32_t row) const {
  const int32_t i = StoreIndex(col, row);
  return i < 0 ? 0 : ObjectColour(ColourMarks->GetObject(i));
}

bool TZkGrid::HasOwnColour(int32_t col, int32_t row) const {
  const int32_t i = StoreIndex(col, row);
  return i >= 0 && ColourMarks->GetWide(i) == u"Y";
}

void TZkGrid::ResetCellColour(int32_t col, int32_t row) {
  const int32_t i = StoreIndex(col, row);
  if (i >= 0) ColourMarks->PutWide(i, u"");
}

void TZkGrid::SetCellTextColour(int32_t col, int32_t row, TColor colour) {
  const int32_t i = StoreIndex(col, row);
  if (i < 0) return;
  TextColours->Put(i, ColourObject(colour));
  TextColourMarks->PutWide(i, u"Y");
  LastChangedRow = row;
  LastChangedCol = col;
}

TColor TZkGrid::GetCellTextColour(int32_t col, int32_t row) const {
  const int32_t i = StoreIndex(col, row);
  return i < 0 ? 0 : ObjectColour(TextColours->Get(i));
}

bool TZkGrid::HasOwnTextColour(int32_t col, int32_t row) const {
  const int32_t i = StoreIndex(col, row);
  return i >= 0 && TextColourMarks->GetWide(i) == u"Y";
}

GridCellProc TZkGrid::CellKind(int32_t col, int32_t row) const {
  const int32_t i = StoreIndex(col, row);
  // Kinds holds the procedure pointer in a void* slot; a null entry means a plain text cell.
  return i < 0 ? nullptr : reinterpret_cast<GridCellProc>(Kinds->Get(i));
}

void TZkGrid::SetCellKind(int32_t col, int32_t row, GridCellProc kind) {
  const int32_t i = StoreIndex(col, row);
  if (i >= 0) Kinds->Put(i, reinterpret_cast<void*>(kind));
}

std::u16string TZkGrid::CellControl(int32_t col, int32_t row) const {
  const int32_t i = StoreIndex(col, row);
  return i < 0 ? std::u16string() : ControlNames->GetWide(i);
}

void TZkGrid::SetCellControl(int32_t col, int32_t row, const std::u16string& name) {
  const int32_t i = StoreIndex(col, row);
  if (i >= 0) ControlNames->PutWide(i, name);
}

bool TZkGrid::CellShowsText(int32_t col, int32_t row) const {
  return !CellKind(col, row) || !CellControl(col, row).empty();
}

GridCellInfo TZkGrid::CellInfo(int32_t col, int32_t row) const {
  // The struct is value-initialised, so the rectangle and click fields stay zero. Only the
  // coordinates, the grid and the store index are set here.
  GridCellInfo info{};
  info.Col = col;
  info.Row = row;
  info.Grid = const_cast<TZkGrid*>(this);
  info.StoreIndex = StoreIndex(col, row);
  return info;
}

// ---- extents ------------------------------------------------------------------

int32_t TZkGrid::ColWidth(int32_t i) const {
  return i >= 0 && static_cast<size_t>(i) < colWidths_.size() ? colWidths_[static_cast<size_t>(i)]
                                                                : DefaultColWidth;
}

int32_t TZkGrid::RowHeight(int32_t i) const {
  return i >= 0 && static_cast<size_t>(i) < rowHeights_.size() ? rowHeights_[static_cast<size_t>(i)]
                                                                 : DefaultRowHeight;
}

void TZkGrid::ResizeExtents(std::vector<int32_t>& a, int32_t count, int32_t def) {
  // Only an existing array is resized; an empty array means every entry is at the default, and it
  // stays empty. Growing appends def: five widths resized to eight gain three entries of def.
  if (!a.empty()) a.resize(static_cast<size_t>(count), def);
}

void TZkGrid::EnsureColWidths() {
  // The width array and TabStops are created together on first need. With no columns, neither is
  // created.
  if (!colWidths_.empty() || colCount_ < 1) return;
  // A new array starts at 64 per column, whatever the default width says.
  colWidths_.assign(static_cast<size_t>(colCount_), 64);
  TabStops.assign(static_cast<size_t>(colCount_), true);
}

void TZkGrid::SetColWidth(int32_t i, int32_t w) {
  // An index outside the column count is ignored. The scroll range is updated after the change so
  // the layout sees the new width.
  if (i < 0 || i >= colCount_) return;
  EnsureColWidths();
  Invalidate();
  colWidths_[static_cast<size_t>(i)] = w;
  UpdateScrollRange();
}

void TZkGrid::SetRowHeight(int32_t i, int32_t h) {
  if (i < 0 || i >= rowCount_) return;
  // A new height array starts every row at DefaultRowHeight, unlike the width array, which starts
  // at 64.
  if (rowHeights_.empty()) rowHeights_.assign(static_cast<size_t>(rowCount_), DefaultRowHeight);
  Invalidate();
  rowHeights_[static_cast<size_t>(i)] = h;
  UpdateScrollRange();
}

void TZkGrid::SetAllRowHeights(int32_t h) {
  if (rowCount_ <= 0) return;
  Invalidate();
  // Rows at the default height need no array: a screen's grid may claim
  // millions of rows, and only those shown cost anything.
  if (h == DefaultRowHeight) rowHeights_.clear();
  else rowHeights_.assign(static_cast<size_t>(rowCount_), h);
  UpdateScrollRange();
}

void TZkGrid::SetAllColWidths(int32_t w) {
  if (colCount_ <= 0) return;
  EnsureColWidths();
  Invalidate();
  std::fill(colWidths_.begin(), colWidths_.end(), w);
  UpdateScrollRange();
}

// ---- moved rows and columns ---------------------------------------------------------

namespace {

// Where index i lands when the entry at from moves to to.
int32_t MovedIndex(int32_t i, int32_t from, int32_t to) {
  // Moving from 2 to 5 turns index 2 into 5 and indexes 3, 4, 5 into 2, 3, 4. Moving from 5 to 2
  // turns 5 into 2 and 2, 3, 4 into 3, 4, 5. All other indexes stay the same.
  if (i == from) return to;
  if (from < to && i > from && i <= to) return i - 1;
  if (from > to && i < from && i >= to) return i + 1;
  return i;
}

void MoveEntry(std::vector<int32_t>& a, int32_t from, int32_t to) {
  // An empty array has every entry at the default, so there is nothing to move. The rotation moves
  // one entry and keeps the rest in order; from and to must lie inside the array.
  if (a.empty()) return;
  const auto f = a.begin() + from, t = a.begin() + to;
  if (from < to) std::rotate(f, f + 1, t + 1);
  else std::rotate(t, f, f + 1);
}

}  // namespace

void TZkGrid::ColumnMoved(int32_t a, int32_t b) {
  // The two columns' cells are swapped row by row rather than rotated like the widths. A cell
  // whose store index overflows is skipped.
  for (int32_t r = 0; r < rowCount_; ++r) {
    const int32_t i = StoreIndex(a, r), j = StoreIndex(b, r);
    if (i < 0 || j < 0) continue;
    Texts->Exchange(i, j);
    Kinds->Exchange(i, j);
    ControlNames->Exchange(i, j);
  }
}

void TZkGrid::RowMoved(int32_t a, int32_t b) {
  for (int32_t c = 0; c < colCount_; ++c) {
    const int32_t i = StoreIndex(c, a), j = StoreIndex(c, b);
    if (i < 0 || j < 0) continue;
    Texts->Exchange(i, j);
    Kinds->Exchange(i, j);
    ControlNames->Exchange(i, j);
    TextColours->Exchange(i, j);
    TextColourMarks->Exchange(i, j);
  }
}

void TZkGrid::MoveColumn(int32_t from, int32_t to) {
  // An index outside the grid changes nothing, not even CellChanged. Moving a column to its own
  // index still repaints and sets CellChanged. An EditorCol of -1 means there is no editor cell,
  // and it is left as it is.
  if (from < 0 || to < 0 || from >= colCount_ || to >= colCount_) return;
  if (from != to) {
    MoveEntry(colWidths_, from, to);
    current_.X = MovedIndex(current_.X, from, to);
    Anchor.X = MovedIndex(Anchor.X, from, to);
    if (EditorCol >= 0) EditorCol = MovedIndex(EditorCol, from, to);
    ColumnMoved(from, to);
    UpdateScrollRange();
  }
  Invalidate();
  CellChanged = true;
}

void TZkGrid::MoveRow(int32_t from, int32_t to) {
  if (from < 0 || to < 0 || from >= rowCount_ || to >= rowCount_) return;
  if (from != to) {
    MoveEntry(rowHeights_, from, to);
    current_.Y = MovedIndex(current_.Y, from, to);
    Anchor.Y = MovedIndex(Anchor.Y, from, to);
    if (EditorRow >= 0) EditorRow = MovedIndex(EditorRow, from, to);
    RowMoved(from, to);
    UpdateScrollRange();
  }
  Invalidate();
  CellChanged = true;
}
