#include <string_view>

#include "objects/grafcet/grafcetcells.h"
#include "tools/fuzz/fuzzdriver.h"

// A grafcet file read into cells at two zoom levels, every cell reached.
void FuzzOne(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  GrafcetCells cells;
  ReadGrafcet(bytes, cells, GrafcetZoomTable[kGrafcetStartLevel], 10);
  for (int32_t row = 0; row < cells.RowCount; ++row)
    for (int32_t col = 0; col < cells.ColumnCount && size_t(row) * cells.ColumnCount + col < cells.Cells.size(); ++col)
      cells.At(row, col);
  ReadGrafcet(bytes, cells, GrafcetZoomTable[0], 10);
}
