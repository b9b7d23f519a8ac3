/*
 * Draws the cell viewers' shapes and text on a canvas, moving each cell-relative coordinate by the
 * surface's offset, either through At or by adding x_ and y_. Every call sets the pen, brush or
 * font it uses before drawing, so calls may come in any order. Outlines are black, with a 1 px pen
 * except for circles. Text drawing changes the font's size and style only for that call, restores
 * them afterwards, and leaves the background clear.
 */
#include "objects/viewers/cellsurface.h"

#include <algorithm>

#include "platform/draw/canvas.h"

namespace {
constexpr TColor kBlack = 0;
}

void CanvasCellSurface::Line(int x1, int y1, int x2, int y2, TColor colour, int width) {
  c_.Pen.Style = psSolid;
  c_.Pen.Color = colour;
  c_.Pen.Width = width;
  c_.MoveTo(x1 + x_, y1 + y_);
  c_.LineTo(x2 + x_, y2 + y_);
}

void CanvasCellSurface::Fill(const TRect& r, TColor colour) {
  c_.Brush.Style = bsSolid;
  c_.Brush.Color = colour;
  c_.FillRect(At(r));
}

void CanvasCellSurface::Box(const TRect& r, TColor fill) {
  c_.Pen.Style = psSolid;
  c_.Pen.Color = kBlack;
  c_.Pen.Width = 1;
  // clNone draws only the outline and leaves the brush colour as it was.
  c_.Brush.Style = fill == clNone ? bsClear : bsSolid;
  if (fill != clNone) c_.Brush.Color = fill;
  c_.Rectangle(At(r));
}

void CanvasCellSurface::RoundBox(const TRect& r, int corner, TColor fill) {
  c_.Pen.Style = psSolid;
  c_.Pen.Color = kBlack;
  c_.Pen.Width = 1;
  c_.Brush.Style = bsSolid;
  c_.Brush.Color = fill;
  const TRect a = At(r);
  c_.RoundRect(a.Left, a.Top, a.Right, a.Bottom, corner, corner);
}

void CanvasCellSurface::Circle(const TRect& r, int penWidth) {
  c_.Pen.Style = psSolid;
  c_.Pen.Color = kBlack;
  c_.Pen.Width = penWidth;
  c_.Brush.Style = bsClear;
  c_.Ellipse(At(r));
}

void CanvasCellSurface::SetTextStyle(TColor colour, bool italic) {
  c_.Font.Color = colour;
  c_.Font.Style = italic ? (c_.Font.Style | fsItalic) : (c_.Font.Style & ~fsItalic);
  // A clear brush draws text without painting its background over the cell.
  c_.Brush.Style = bsClear;
}

void CanvasCellSurface::Text(int x, int y, const std::string& text, TColor colour, bool italic, int narrow) {
  if (text.empty()) return;
  const int size = c_.Font.Size();
  const TFontStyles style = c_.Font.Style;
  // The font shrinks in proportion to narrow, down to size 1. Size 11 at narrow 8 becomes 8.
  if (narrow < kCellNormalWidth) c_.Font.SetSize(std::max(1, size * narrow / kCellNormalWidth));
  SetTextStyle(colour, italic);
  c_.TextOut(x + x_, y + y_, text);
  // Size and style are restored so the scaling and italics do not carry over to later calls.
  c_.Font.SetSize(size);
  c_.Font.Style = style;
}

int CanvasCellSurface::TextWidth(const std::string& text, int narrow) {
  // The width is measured with the current font and then scaled by narrow, not measured at the
  // smaller size.
  return c_.TextWidth(text) * narrow / kCellNormalWidth;
}

void CanvasCellSurface::WrapText(const TRect& r, const std::string& text, TColor colour, bool italic) {
  if (text.empty()) return;
  const TFontStyles style = c_.Font.Style;
  SetTextStyle(colour, italic);
  TRect a = At(r);
  c_.DrawText(text, a, DT_WORDBREAK | DT_NOPREFIX);
  // WrapText never changes the font size, so only the style is restored.
  c_.Font.Style = style;
}
