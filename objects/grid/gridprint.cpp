// Printing the grid for the screen printer: every row, as many columns as
// the scaled width of the grid holds, texts and cell borders only.
#include <cmath>
#include <string>

#include "objects/grid/zkgrid.h"
#include "platform/system/encoding.h"
#include "platform/draw/printer.h"

void TZkGrid::PrintGrid(TPrinter& printer, int32_t x, int32_t y, double xScale, double yScale) {
  TCanvas& c = printer.Canvas();
  // The size goes over in points, so the printer's resolution gives the height.
  c.Font.Name = Font.Name;
  c.Font.SetSize(Font.Size());
  c.Font.Style = Font.Style;
  c.Font.Color = Font.Color;
  c.Pen = TPen{LineColor, 1, psSolid, pmCopy};
  c.Brush.Style = bsClear;
  const double printable = std::lround(width_ * xScale);
  int32_t top = y;
  for (int32_t row = 0; row < rowCount_; ++row) {
    const int32_t bottom = top + static_cast<int32_t>(std::lround(RowHeight(row) * yScale));
    int32_t left = x;
    double scaled = 0;
    for (int32_t col = 0; col < colCount_; ++col) {
      scaled += ColWidth(col) * xScale;
      if (scaled > printable) break;
      const int32_t right = left + static_cast<int32_t>(std::lround(ColWidth(col) * xScale));
      const std::string text = WideToAnsi(ShownCellText(GetCell(col, row)));
      const TRect cell{left, top, right, bottom};
      c.TextRect(cell, left + 10, top + (bottom - top - c.TextHeight(text)) / 2, text);
      c.MoveTo(left, top);
      c.LineTo(right, top);
      c.LineTo(right, bottom);
      c.LineTo(left, bottom);
      c.LineTo(left, top);
      left = right;
    }
    top = bottom;
  }
}
