/*
 * Turns the screen's current placeholder figure into a TZkGrid and keeps the grid's layout in step
 * with the screen stream and the designer. Load only fills the fields. The grid is built once,
 * later, by Cycle outside design mode or by VarSearch, through BuildGrid, which pushes those
 * fields into it through ApplySettings. Save first pulls the live grid's widths and default
 * extents back into the fields, then writes them. SetProperty reapplies edited fields to a grid
 * that is already built.
 */
#include "objects/grid/tcgrille.h"

#include <algorithm>

#include "objects/common/designtext.h"
#include "objects/common/objstream.h"
#include "objects/grid/gridapi.h"
#include "platform/system/encoding.h"
#include "runtime/stores/dictionary.h"
#include "runtime/api/screenapiscreens.h"
#include "runtime/stores/sysvars.h"

const ComponentClass kCGrilleClass{"TCGrille", &NewComponent<TCGrille>};

void RegisterGridObjects() { RegisterObjectClass("TCGrille", "", fkWindow, &kCGrilleClass); }

namespace {

// The options every grid object starts from: the four line bits, range
// selection and the current cell drawn inverted.
constexpr uint32_t kGrilleOptions = 0x3F;

std::string Translated(const char16_t* caption) { return WideToAnsi(TranslateText(caption)); }

}  // namespace

// Columns 0 to 50 read the fixed array and later columns read MoreWidths from index 0. Any column
// past the end of MoreWidths gets DefaultColWidth: with three extra widths, column 53 reads
// MoreWidths[2] and column 54 gets the default.
int32_t TCGrille::StoredWidth(int32_t col) const {
  if (col < kStoredWidths) return ColWidths[static_cast<size_t>(col)];
  const size_t i = static_cast<size_t>(col - kStoredWidths);
  return i < MoreWidths.size() ? MoreWidths[i] : DefaultColWidth;
}

// GridPending stays set only until BuildGrid finds a placeholder, so each cycle retries until then
// and does nothing afterwards.
void TCGrille::Cycle() {
  if (!DesignMode && GridPending) BuildGrid();
}

void TCGrille::VarSearch() {
  Component::VarSearch();
  if (GridPending) {
    BuildGrid();
    if (grid_) grid_->Options |= goDesignLock;
  }
  if (!grid_) return;
  grid_->SetEnabled(true);
  grid_->Options |= goEditorLock;
}

void TCGrille::BuildGrid() {
  // Without a current figure nothing happens and GridPending stays set, so a later call tries
  // again. Once the flag is cleared, a failed CustomGrid is not retried.
  TControl* placeholder = CurrentFigure;
  if (!placeholder) return;
  const std::string runClass = placeholder->RunClassName;
  const WideString hint = placeholder->Hint, untranslated = placeholder->UntranslatedHint;
  const bool showHint = placeholder->ShowHint;
  GridPending = 0;
  // START_SCEN is held at 1 only for the CustomGrid call, and its previous value is put back
  // before the null test.
  const ScriptBool start = SystemVars.START_SCEN;
  SystemVars.START_SCEN = 1;
  TZkGrid* grid = CustomGrid(5, Rows, 0, 1);
  SystemVars.START_SCEN = start;
  if (!grid) return;
  grid_.Watch(grid);
  grid->DefaultColWidth = DefaultColWidth;
  grid->DefaultRowHeight = DefaultRowHeight;
  grid->RunClassName = runClass;
  // The hint the screen gave the placeholder stays with the figure.
  grid->Hint = hint;
  grid->UntranslatedHint = untranslated;
  grid->ShowHint = showHint;
  if (DesignMode) grid->Options |= goEditorLock;
  grid->SetEnabled(true);
  // Counts must go in first, because SetColWidth ignores an index at or beyond the grid's column
  // count. A height equal to the default clears the height array instead of filling one.
  ApplySettings();
  for (int32_t col = 0; col < Cols; ++col) grid->SetColWidth(col, StoredWidth(col));
  grid->SetAllRowHeights(grid->DefaultRowHeight);
}

// Options are rebuilt each time from kGrilleOptions and the four flags, so clearing a flag drops
// its bit: RowMoving and ColSizing alone give 0x3F | 0x100 | 0x80 = 0x1BF. The result replaces the
// grid's whole option word, which is why SetProperty ORs goDesignLock back in afterwards.
void TCGrille::ApplySettings() {
  TZkGrid* grid = grid_.get();
  if (!grid) return;
  grid->SetColCount(Cols);
  grid->SetRowCount(Rows);
  grid->SetFixedCols(FixedCols);
  grid->SetFixedRows(FixedRows);
  GridOptions = kGrilleOptions;
  if (RowMoving) GridOptions |= goRowMoving;
  if (ColMoving) GridOptions |= goColMoving;
  if (RowSizing) GridOptions |= goRowSizing;
  if (ColSizing) GridOptions |= goColSizing;
  grid->Options = static_cast<uint32_t>(GridOptions);
  grid->Invalidate();
}

void TCGrille::Save(ScreenStream& stream) {
  // Columns below 51 take the grid's widths into the array. Later columns only update MoreWidths
  // entries that already exist; a column with no entry is written as DefaultColWidth through
  // StoredWidth.
  if (TZkGrid* grid = grid_.get()) {
    for (int32_t col = 0; col < Cols; ++col) {
      if (col < kStoredWidths) ColWidths[static_cast<size_t>(col)] = grid->ColWidth(col);
      else if (static_cast<size_t>(col - kStoredWidths) < MoreWidths.size())
        MoreWidths[static_cast<size_t>(col - kStoredWidths)] = grid->ColWidth(col);
    }
    DefaultColWidth = grid->DefaultColWidth;
    DefaultRowHeight = grid->DefaultRowHeight;
  }
  WriteShortBuffer(stream, Hint, 255);
  stream.WriteInt32(Cols);
  stream.WriteInt32(Rows);
  // Exactly one width is written per column, which keeps Load, reading Cols widths, aligned with
  // the fields that follow.
  for (int32_t col = 0; col < Cols; ++col) stream.WriteInt32(StoredWidth(col));
  stream.WriteInt32(FixedCols);
  stream.WriteInt32(FixedRows);
  WriteFlag(stream, ColMoving);
  WriteFlag(stream, RowMoving);
  WriteFlag(stream, ColSizing);
  WriteFlag(stream, RowSizing);
  stream.WriteInt32(DefaultColWidth);
  stream.WriteInt32(DefaultRowHeight);
}

void TCGrille::Load(ScreenStream& stream) {
  Hint = ReadShortBuffer(stream, 255);
  const int32_t cols = stream.ReadInt32();
  // Each column needs a 4-byte width further on, so a count above the remaining bytes divided by 4
  // is rejected: with 40 bytes left, at most 10 columns pass.
  if (cols < 0 || cols > stream.Remaining() / 4) stream.Fail("grid column count " + std::to_string(cols));
  const int32_t rows = stream.ReadInt32();
  if (rows > kMaxGridCount) stream.Fail("grid row count " + std::to_string(rows));
  Cols = cols;
  Rows = rows;
  // Extents are what a script may give (0..kMaxGridExtent): a negative one
  // would make every layout walk all the rows the count claims.
  const auto extent = [&stream](const char* what) {
    const int32_t e = stream.ReadInt32();
    if (e < 0 || e > kMaxGridExtent) stream.Fail(std::string("grid ") + what + " " + std::to_string(e));
    return e;
  };
  // MoreWidths is rebuilt from this stream alone. With Cols 53, widths 0 to 50 fill ColWidths and
  // widths 51 and 52 become MoreWidths[0] and [1].
  MoreWidths.clear();
  for (int32_t col = 0; col < Cols; ++col) {
    const int32_t w = extent("column width");
    if (col < kStoredWidths) ColWidths[static_cast<size_t>(col)] = w;
    else MoreWidths.push_back(w);
  }
  FixedCols = stream.ReadInt32();
  FixedRows = stream.ReadInt32();
  ColMoving = stream.ReadByte();
  RowMoving = stream.ReadByte();
  ColSizing = stream.ReadByte();
  RowSizing = stream.ReadByte();
  DefaultColWidth = extent("default column width");
  DefaultRowHeight = extent("default row height");
  if (!DesignMode && !Hint.empty()) FigSetHint(Hint);
  Component::Load(stream);
}

// Indexes 1 to 11 fill a caption and a value. Any other index clears the caption and leaves the
// value as it was. The default extents are read from the grid once it is built.
void TCGrille::GetProperty(int32_t index, std::string& caption, int32_t captionMax, std::string& value,
                           int32_t valueMax) {
  const TZkGrid* grid = grid_.get();
  std::string c, v;
  switch (index) {
    case 1: c = Translated(u"Bulle Aide"), v = Hint; break;
    case 2: c = Translated(u"NB Rangées"), v = std::to_string(Rows); break;
    case 3: c = Translated(u"NB Colonnes"), v = std::to_string(Cols); break;
    case 4: c = Translated(u"Col. Fixes"), v = std::to_string(FixedCols); break;
    case 5: c = Translated(u"Rang. Fixes"), v = std::to_string(FixedRows); break;
    case 6: c = Translated(u"Deplace Col."), v = TrueFalse(ColMoving); break;
    case 7: c = Translated(u"Deplace Rang."), v = TrueFalse(RowMoving); break;
    case 8: c = Translated(u"ReTaille Col."), v = TrueFalse(ColSizing); break;
    case 9: c = Translated(u"ReTaille Rang."), v = TrueFalse(RowSizing); break;
    case 10: c = Translated(u"Largeur Col."), v = std::to_string(grid ? grid->DefaultColWidth : DefaultColWidth); break;
    case 11: c = Translated(u"Hauteur Rang."), v = std::to_string(grid ? grid->DefaultRowHeight : DefaultRowHeight); break;
    default: caption.clear(); return;
  }
  PutDesignerText(caption, c, captionMax);
  PutDesignerText(value, v, valueMax);
}

// Hint and the two default extents return without ApplySettings; the counts and flags fall through
// to it. Rows is clamped to 1..500, so "0" gives 1 and "900" gives 500. A flag is set only by the
// exact text "True".
void TCGrille::SetProperty(int32_t index, const std::string& value) {
  TZkGrid* grid = grid_.get();
  switch (index) {
    case 1: Hint = value.substr(0, 255); return;
    case 2: Rows = std::clamp(DesignerInt(value, Rows), 1, 500); break;
    case 3: Cols = DesignerInt(value, Cols); break;
    case 4: FixedCols = DesignerInt(value, FixedCols); break;
    case 5: FixedRows = DesignerInt(value, FixedRows); break;
    case 6: ColMoving = value == "True"; break;
    case 7: RowMoving = value == "True"; break;
    case 8: ColSizing = value == "True"; break;
    case 9: RowSizing = value == "True"; break;
    case 10:
      DefaultColWidth = DesignerInt(value, DefaultColWidth);
      if (grid) {
        grid->SetAllColWidths(DefaultColWidth);
        grid->DefaultColWidth = DefaultColWidth;
      }
      return;
    case 11:
      // SetAllRowHeights compares the height with the grid's old default, so any other height
      // fills a height array for every row.
      DefaultRowHeight = DesignerInt(value, DefaultRowHeight);
      if (grid) {
        grid->SetAllRowHeights(DefaultRowHeight);
        grid->DefaultRowHeight = DefaultRowHeight;
      }
      return;
    default: return;
  }
  ApplySettings();
  if (!grid) return;
  grid->Options |= goDesignLock;
  grid->Invalidate();
}

void TCGrille::Choices() {
  // Each "##n" marker heads the True and False choices of property n; properties 6 to 9 are the
  // four flags in GetProperty.
  SetChoiceList({"##6", "True", "False", "##7", "True", "False", "##8", "True", "False", "##9", "True", "False"});
}
