// The cells and the .Gr7 reader: format 2 is the cell grid as it stands,
// format 1 a plain list of cells laid out 16 to a row.
#include "objects/grafcet/grafcetcells.h"

#include "objects/viewers/cellfile.h"

// One row per zoom level 0 to 3, with fields in GrafcetZoomLevel order; start level 2 gives 120 by
// 30 pixel cells, an 8-point font, inset 3 and origin 8,8.
const GrafcetZoomLevel GrafcetZoomTable[kGrafcetZoomLevels] = {
    {2, 30, 7, 2, 1, 3, 3},
    {6, 60, 15, 6, 2, 4, 4},
    {8, 120, 30, 8, 3, 8, 8},
    {16, 240, 60, 16, 6, 16, 16},
};

using QGrafcet::Cellule;

void Cellule::TakeMetrics(const GrafcetZoomLevel& level, int32_t textHeight) {
  Spacing = level.Spacing;
  Width = level.CellWidth;
  Height = level.CellHeight;
  TextHeight = textHeight;
}

void GrafcetCells::Clear() {
  // ColumnCount is kept, so the next AppendRow uses the last width.
  Cells.clear();
  RowCount = 0;
}

void GrafcetCells::AppendRow(const GrafcetZoomLevel& level, int32_t textHeight, TCadreGraf* owner) {
  AppendCellRow(Cells, ColumnCount, level, textHeight, owner);
  ++RowCount;
}

void GrafcetCells::Link(const GrafcetZoomLevel& level) {
  const int32_t cols = ColumnCount;
  // Each cell's row and column come from its index, and they set the three position flags.
  LinkCellGrid(Cells, cols, level.OriginX, level.OriginY, 0, [cols](Cellule& c, int32_t row, int32_t col) {
    c.FirstRow = row == 0;
    c.FirstColumn = col == 0;
    c.LastColumn = col == cols - 1;
  });
}

namespace {

// Sizes of the shortest records and strings.
constexpr uint64_t kMinCellRecord = 1 + 4 + 4;
// Both record layouts (a byte, a 4-byte int, then a long string or a 4-byte line count) need at
// least nine bytes.
constexpr uint64_t kMinLongString = 4;
constexpr uint64_t kMinShortString = 1;
constexpr int32_t kFormat1Columns = 16;

// The strings at the start of both formats, which nothing here uses.
void SkipStrings(CellFileReader& r, bool longStrings) {
  // Fit cuts the count to what the remaining bytes could hold at the given minimum size, so a
  // corrupt count cannot drive a long loop.
  const int32_t n = r.Fit(r.Int(), longStrings ? kMinLongString : kMinShortString);
  for (int32_t i = 0; i < n && !r.Ended(); ++i) longStrings ? r.LongString() : r.ShortString();
}

void ReadFormat2(CellFileReader& r, GrafcetCells& cells, const GrafcetZoomLevel& level, int32_t textHeight,
                 TCadreGraf* owner) {
  int32_t rows = r.Int();
  const int32_t cols = r.Int();
  SkipStrings(r, true);
  // Nonpositive sizes or truncated data leave the already cleared cells empty; ReadGrafcet still
  // reports the cells as replaced and links them.
  if (rows <= 0 || cols <= 0 || r.Ended()) return;
  // Each row needs cols minimal records, so the rows are capped against a whole row's worth of
  // bytes.
  rows = r.Fit(rows, kMinCellRecord * static_cast<uint64_t>(cols));
  cells.ColumnCount = cols;
  for (int32_t row = 0; row < rows; ++row) cells.AppendRow(level, textHeight, owner);
  for (auto& c : cells.Cells) {
    c->Kind = r.Byte();
    const int32_t step = r.Int();
    c->Text = r.LongString();
    c->Hint = c->Text;
    // Only steps keep their number and StepText; other kinds get StepNo 0 and an empty StepText.
    c->StepNo = c->IsStep() ? step : 0;
    if (c->IsStep()) c->StepText = std::to_string(step);
    // Reading stops after the cell whose read reached the end; the cells after it stay empty.
    if (r.Ended()) break;
  }
}

void ReadFormat1(CellFileReader& r, GrafcetCells& cells, const GrafcetZoomLevel& level, int32_t textHeight,
                 TCadreGraf* owner) {
  cells.ColumnCount = kFormat1Columns;
  SkipStrings(r, false);
  const int32_t count = r.Fit(r.Int(), kMinCellRecord);
  // count/16 + 1 rows: 15 cells give 1 row, 16 give 2, and 0 still gives one row of empty cells.
  for (int32_t row = 0; row < count / kFormat1Columns + 1; ++row) cells.AppendRow(level, textHeight, owner);
  for (int32_t i = 0; i < count && !r.Ended(); ++i) {
    Cellule& c = *cells.Cells[static_cast<size_t>(i)];
    c.Kind = r.Byte();
    c.StepNo = r.Int();
    c.StepText = std::to_string(c.StepNo);
    // Lines are joined with CRLF; a line whose read runs past the end is dropped.
    const int32_t lines = r.Fit(r.Int(), kMinShortString);
    for (int32_t k = 0; k < lines; ++k) {
      std::string line = r.ShortString();
      if (r.Ended()) break;
      if (k > 0) c.Text += "\r\n";
      c.Text += line;
    }
    c.Hint = c.Text;
  }
}

}  // namespace

GrafcetReadResult ReadGrafcet(std::string_view data, GrafcetCells& cells, const GrafcetZoomLevel& level,
                              int32_t textHeight, TCadreGraf* owner) {
  CellFileReader r(data);
  GrafcetReadResult result;
  result.Format = r.Int();
  // Any other format number leaves the cells untouched and Replaced false.
  if (result.Format != 1 && result.Format != 2) return result;
  cells.Clear();
  if (result.Format == 2)
    ReadFormat2(r, cells, level, textHeight, owner);
  else
    ReadFormat1(r, cells, level, textHeight, owner);
  cells.Link(level);
  result.Replaced = true;
  return result;
}
