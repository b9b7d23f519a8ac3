// A trend drawn into a figure's rectangle of a printed page: the screen
// drawing again at printer resolution, without levels and bars.
#include <algorithm>
#include <cstdlib>

#include "objects/trends/customtrend.h"
#include "platform/draw/printer.h"
#include "runtime/api/figureapi.h"
#include "runtime/stores/sysvars.h"

namespace {

// The sizes of the printed chart, in printer pixels (rows relative to PrintTop).
struct PrintLayout {
  // r is half the font height and q half of r, giving the long and short tick lengths. bottomBand
  // holds the X labels and topBand the room above the plot.
  int r = 0, q = 0, labelW = 0, bottomBand = 0, topBand = 0, plotW = 0, plotH = 0, base = 0;
  double xStep = 0, yStep = 0;
};

void Line(TCanvas& c, int x1, int y1, int x2, int y2) {
  c.MoveTo(x1, y1);
  c.LineTo(x2, y2);
}

}  // namespace

void TCustomTrend::PrintTrend() {
  // Prints only when a trend printer exists, using the control's own grid switch.
  if (TrendPrinter) PrintTrendOn(TrendPrinter->Canvas(), GridOn != 0);
}

void TCustomTrend::PrintTrendOn(TCanvas& c, bool grid) {
  // Outlines use the figure colour at width 2, and the current figure's font at its point size
  // when there is a current figure.
  c.Pen = TPen{static_cast<TColor>(figapi::GetColor()), 2, psSolid, pmCopy};
  if (CurrentFigure) SetFontAtPointSize(c, CurrentFigure->Font);
  c.Brush.Style = bsClear;
  // A division count below one prints as one.
  const int32_t divX = std::max(DivX, 1), divY = std::max(DivY, 1);

  PrintLayout p;
  // For example, a font of size 12 and height 50 gives r 25, q 12, bottomBand 37 and topBand 12. A
  // PrintHeight of 500 then leaves plotH 451, and with divY 5 that gives yStep 90.2.
  const int points = std::abs(c.Font.Size());
  p.r = std::abs(c.Font.Height()) / 2;
  p.q = p.r / 2;
  p.bottomBand = points + p.r;
  p.topBand = points;
  p.plotH = PrintHeight - p.bottomBand - p.topBand;
  p.yStep = static_cast<double>(p.plotH) / divY;
  // Lines closer than a printer pixel are left out, with their labels.
  const bool yLines = p.yStep >= 1;
  // The Y labels are formatted before the layout because the widest one sets labelW, which moves
  // the axis and narrows the plot.
  std::vector<std::string> yLabels;
  int widest = 0;
  for (int64_t i = 0; yLines && i <= divY; ++i) {
    yLabels.push_back(ScaleLabelText(YMin + i * (YMax - YMin) / divY, Decimals));
    widest = std::max(widest, c.TextWidth(yLabels.back()));
  }
  p.labelW = widest + 2 * p.r;
  p.plotW = PrintWidth - p.labelW - TrendRound(RightBorder * static_cast<long double>(PrintScale));
  // When the labels and the scaled right border take the whole print width, no axes, labels or
  // pens are printed.
  if (p.plotW <= 0) return;
  p.xStep = static_cast<double>(p.plotW) / divX;
  const bool xLines = p.xStep >= 1;
  const bool xSubs = SubX > 0 && p.xStep / (static_cast<double>(SubX) + 1) >= 1;
  const bool ySubs = SubY > 0 && p.yStep / (static_cast<double>(SubY) + 1) >= 1;
  p.base = PrintHeight - p.bottomBand;

  const int left = PrintLeft, top = PrintTop, axisX = left + p.labelW;
  const int right = TrendRound(divX * p.xStep + p.labelW) + left;
  const int topRow = TrendRound(p.base - divY * p.yStep) + top;
  for (int64_t i = 0; xLines && i <= divX; ++i) {
    const int x = TrendRound(i * p.xStep + p.labelW) + left;
    // Grid lines print one pixel wide, while ticks use PrintPenWidth.
    if (grid) {
      c.Pen.Width = 1;
      Line(c, x, top + p.base + p.r, x, topRow);
    }
    c.Pen.Width = PrintPenWidth;
    Line(c, x, top + p.base, x, top + p.base + p.r);
    if (xSubs && i > 0) {
      const int x0 = TrendRound((i - 1) * p.xStep + p.labelW);
      for (int32_t k = 1; k <= SubX; ++k) {
        const int xs = TrendRound(k * p.xStep / (SubX + 1) + x0) + left;
        Line(c, xs, top + p.base, xs, top + p.base + p.q);
      }
    }
  }
  Line(c, axisX, top + p.base, right, top + p.base);
  for (int64_t i = 0; yLines && i <= divY; ++i) {
    const int y = TrendRound(p.base - i * p.yStep) + top;
    if (grid) {
      c.Pen.Width = 1;
      Line(c, axisX - p.r, y, right, y);
    }
    c.Pen.Width = PrintPenWidth;
    Line(c, axisX, y, axisX - p.r, y);
    if (ySubs && i > 0) {
      const double y0 = p.base - (i - 1) * p.yStep;
      for (int32_t k = 1; k <= SubY; ++k) {
        const int ys = TrendRound(y0 - k * p.yStep / (SubY + 1)) + top;
        Line(c, axisX, ys, axisX - p.q, ys);
      }
    }
  }
  c.Pen.Width = 1;
  Line(c, axisX, top + p.base, axisX, topRow);

  const int fontHeight = std::abs(c.Font.Height());
  for (size_t i = 0; i < yLabels.size(); ++i) {
    const std::string& text = yLabels[i];
    const int y = TrendRound(p.base - fontHeight / 2.0 - i * p.yStep) + top;
    c.TextOut(axisX - p.r - c.TextWidth(text), y, text);
  }
  // X labels run to divX + 1, one more than on screen, within kTrendLabels. Each is centred in a
  // box 16000 px either side of its division, inside the bottom band.
  for (int64_t i = 0; i <= int64_t{divX} + 1 && i < kTrendLabels; ++i) {
    const std::string& label = XLabels[static_cast<size_t>(i)];
    if (label.empty()) continue;
    const int centre = TrendRound(p.labelW + i * p.xStep) + left;
    TRect box{centre - 16000, top + PrintHeight + p.r - p.bottomBand, centre + 16000, top + PrintHeight + p.r};
    c.DrawText(label, box, DT_CENTER | DT_WORDBREAK | DT_NOCLIP | DT_NOPREFIX);
  }

  // The origin is relative to the print area rather than the page. Canvas holds the canvas
  // address, so a callback can draw on the printer.
  TrendPaintRecord& rec = SystemVars.PAINTSTRUCT;
  rec.DC = static_cast<int32_t>(c.Handle());
  rec.OriginX = p.labelW;
  rec.OriginY = p.base;
  rec.Canvas = static_cast<int32_t>(reinterpret_cast<uintptr_t>(&c));
  // s turns a value into printer pixels, falling back to 1 when the range is empty. printY clamps
  // to the plot; topBand is the plot's top row, since base minus plotH equals topBand.
  const float s = YMax - YMin > 0 ? static_cast<float>(p.plotH / (YMax - YMin)) : 1.0f;
  auto printY = [&](long double v) {
    if (v >= YMax) return p.topBand;
    if (v <= YMin) return p.base;
    return p.base - TrendRound((v - YMin) * static_cast<long double>(s));
  };
  for (int pen = 1; pen <= kTrendPens; ++pen) {
    const TrendPen& tp = Pens[static_cast<size_t>(pen - 1)];
    if (!tp.HasPoints()) continue;
    c.Pen = TPen{c.Pen.Color, 2, psSolid, pmCopy};
    // Samples are spread over printer columns: ratio is cells per column, and the cell advances
    // once the running total passes 1. NPtX 400 over plotW 1600 gives 0.25, so the first cell
    // spans five columns and later ones four. take lets each cell draw only at its first column.
    const double ratio = static_cast<double>(NPtX) / p.plotW;
    double accumulator = 0;
    size_t cell = 0;
    bool take = true, first = true;
    int lastX = 0, lastY = 0;
    long double previous = 0;
    for (int t = p.labelW; t < p.labelW + p.plotW; ++t) {
      if (take && cell < tp.Points.size() && tp.Points[cell].Set) {
        const TrendPoint& point = tp.Points[cell];
        take = false;
        const int y = printY(point.Value * tp.Coef);
        if (first) {
          lastY = y + top;
          lastX = left + p.labelW;
          previous = point.Value;
          first = false;
        }
        const int x = left + t;
        if (PaintCallback) {
          rec.X = x;
          rec.Y = top + y;
          rec.LastX = lastX;
          rec.LastY = lastY;
          rec.Color = static_cast<int32_t>(point.Color);
          rec.Pen = pen;
          rec.Value = point.Value;
          rec.LastValue = previous;
          if (TrendCallbackCaller) TrendCallbackCaller(PaintCallback);
        } else {
          if (c.Pen.Color != point.Color) c.Pen.Color = point.Color;
          c.MoveTo(lastX, lastY);
          // The first point sits on the left edge: no step reaches past the axis.
          if (x - lastX > 1) c.LineTo(x - 1, lastY);
          c.LineTo(x, top + y);
        }
        lastX = x;
        lastY = top + y;
        previous = point.Value;
      }
      accumulator += ratio;
      if (accumulator > 1) {
        ++cell;
        accumulator -= 1;
        take = true;
      }
    }
  }
}
