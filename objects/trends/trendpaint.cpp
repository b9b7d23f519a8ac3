// The full drawing of a trend into its cache, the overlay of levels and
// bars over it, and the paint callback of script code.
#include <algorithm>
#include <cstdlib>

#include "objects/trends/customtrend.h"
#include "platform/draw/gdiobjects.h"
#include "runtime/stores/realtext.h"
#include "runtime/stores/sysvars.h"
#include "runtime/screens/figurestate.h"

// Shared by the screen scale and the printed scale, so both show the same number of decimals.
std::string ScaleLabelText(long double v, int decimals) { return FixedRealText(v, decimals); }

namespace {

void Line(TCanvas& c, int x1, int y1, int x2, int y2) {
  c.MoveTo(x1, y1);
  c.LineTo(x2, y2);
}

// Current figure for the time of a paint, so a callback may use the
// current-figure built-ins on the trend.
class CurrentFigureAs {
 public:
  // Members are built before the constructor body, so saved_ captures the figure that was current
  // before this paint, and only then does the trend become CurrentFigure.
  explicit CurrentFigureAs(TControl* c) { CurrentFigure = c; }

 private:
  KeptCurrentFigure saved_;  // made before the constructor's body runs
};

}  // namespace

// Forgets the cached full drawing. The handle is zeroed so a second call removes nothing, and the
// bitmap is released so the next PaintTrend rebuilds everything.
void TCustomTrend::DropCache() {
  if (cachedHandle_) kov::gdi::RemoveObject(cachedHandle_);
  cachedHandle_ = 0;
  cached_.reset();
}

void TCustomTrend::FullPaint() {
  if (TCanvas* dc = WindowCanvas()) PaintTrend(*dc);
}

void TCustomTrend::FullPaintIfVisible() {
  if (Visible()) FullPaint();
}

// Writes labels first to last, stopping at kTrendLabels and skipping empty ones. With
// edgesAligned, label 0 is left-aligned 2 px from the left edge and label DivX is right-aligned 2
// px from the right, so neither hangs off the control. The others are centred on their division:
// LeftMargin 40, XInterval 50 and i 2 give centre 140.
void TCustomTrend::DrawLabels(TCanvas& c, int32_t first, int32_t last, bool edgesAligned) {
  c.Font = Font;
  c.Font.Color = LineColor;
  c.Brush.Style = bsClear;
  const int top = Base() + 7;
  for (int64_t i = first; i <= last && i < kTrendLabels; ++i) {
    const std::string& label = XLabels[static_cast<size_t>(i)];
    if (label.empty()) continue;
    TRect r;
    UINT align = DT_CENTER;
    if (edgesAligned && i == 0) {
      r = TRect{2, top, Width(), Height()};
      align = DT_LEFT;
    } else if (edgesAligned && i == DivX) {
      r = TRect{0, top, Width() - 2, Height()};
      align = DT_RIGHT;
    } else {
      const int centre = TrendRound(LeftMargin + i * static_cast<long double>(XInterval));
      r = TRect{centre - Width(), top, centre + Width(), Height()};
    }
    c.DrawText(label, r, align | DT_WORDBREAK | DT_NOCLIP | DT_NOPREFIX);
  }
}

void TCustomTrend::PaintTrend(TCanvas& dc) {
  // Nothing is drawn while drawing is disabled or the plot has no points. With OverlayOnly set,
  // the cache is copied to a scratch bitmap and only levels and bars are drawn on the copy, so the
  // cache never holds an overlay.
  if (!TrendDrawingEnabled || NPtX <= 0 || NPtY <= 0) return;
  Painting = 1;
  // A fresh cache is blank, so a pending overlay-only request is dropped and the full drawing
  // runs. A zero size is raised to one pixel.
  if (!cached_) {
    OverlayOnly = 0;
    cached_ = std::make_shared<TBitmap>(std::max(Width(), 1), std::max(Height(), 1));
    cachedHandle_ = CreateBitmapHandle(cached_);
  }
  TCanvas& m = cached_->Canvas();
  if (OverlayOnly) {
    OverlayOnly = 0;
    TBitmap copy(cached_->Width(), cached_->Height());
    copy.Canvas().BitBlt(0, 0, copy.Width(), copy.Height(), cached_->Pixels(), 0, 0, SRCCOPY);
    DrawOverlay(copy.Canvas());
    dc.BitBlt(0, 0, copy.Width(), copy.Height(), copy.Pixels(), 0, 0, SRCCOPY);
    Painting = 0;
    return;
  }
  m.Pen = TPen{LineColor, PenWidth, static_cast<TPenStyle>(PenStyle), pmCopy};
  m.Brush = TBrush{Color, bsSolid};
  m.FillRect(TRect{0, 0, cached_->Width(), cached_->Height()});

  // The counts are stored back as at least one, so the intervals never divide by zero; NPtX 400
  // with DivX 8 gives XInterval 50.
  DivX = std::max(DivX, 1);
  DivY = std::max(DivY, 1);
  XInterval = static_cast<float>(NPtX) / static_cast<float>(DivX);
  YInterval = static_cast<float>(NPtY) / static_cast<float>(DivY);
  const long double xi = XInterval, yi = YInterval;
  const int base = Base();
  const int right = TrendRound(DivX * xi + LeftMargin);
  const int topRow = TrendRound(base - DivY * yi);
  // Script code may store any count: lines closer than a pixel are left out,
  // so no loop draws more lines than the plot has pixels.
  const bool xLines = xi >= 1, yLines = yi >= 1;
  // Sub-ticks need a full pixel each: XInterval 50 with SubX 4 spaces them 10 px apart, while SubX
  // 60 falls under a pixel and none are drawn.
  const bool xSubs = SubX > 0 && xi / (static_cast<long double>(SubX) + 1) >= 1;
  const bool ySubs = SubY > 0 && yi / (static_cast<long double>(SubY) + 1) >= 1;

  for (int64_t i = 0; xLines && i <= DivX; ++i) {
    const int x = TrendRound(i * xi + LeftMargin);
    if (GridOn)
      Line(m, x, base + 7, x, topRow);
    else
      Line(m, x, base, x, base + 7);
    if (xSubs && i > 0) {
      const int x0 = TrendRound((i - 1) * xi + LeftMargin);
      for (int32_t k = 1; k <= SubX; ++k) {
        const int xs = TrendRound(k * xi / (SubX + 1) + x0);
        Line(m, xs, base, xs, base + 5);
      }
    }
  }
  Line(m, LeftMargin, base, right, base);
  for (int64_t i = 0; yLines && i <= DivY; ++i) {
    const int y = TrendRound(base - i * yi);
    if (GridOn)
      Line(m, LeftMargin - 7, y, right, y);
    else
      Line(m, LeftMargin, y, LeftMargin - 7, y);
    if (ySubs && i > 0) {
      const long double y0 = base - (i - 1) * yi;
      for (int32_t k = 1; k <= SubY; ++k) {
        const int ys = TrendRound(y0 - k * yi / (SubY + 1));
        Line(m, LeftMargin, ys, LeftMargin - 5, ys);
      }
    }
  }
  Line(m, LeftMargin, base, LeftMargin, topRow);

  m.Font = Font;
  m.Font.Color = LineColor;
  m.Brush.Style = bsClear;
  // Scale values step evenly from YMin: YMin 0, YMax 100 and DivY 5 give 0, 20 and so on up to
  // 100. Each is centred on its line by half the font height and right-aligned 7 px left of the
  // axis.
  for (int64_t i = 0; yLines && i <= DivY; ++i) {
    const std::string text = ScaleLabelText(YMin + i * (YMax - YMin) / DivY, Decimals);
    const int top = TrendRound(base - static_cast<long double>(std::abs(Font.Height())) / 2 - i * yi);
    m.TextOut(LeftMargin - 7 - m.TextWidth(text), top, text);
  }
  DrawLabels(m, 0, DivX, true);
  PaintPens(m);

  // The overlay goes straight onto the target, after the cache is copied, so later overlay-only
  // paints start from clean cached pixels.
  dc.BitBlt(0, 0, cached_->Width(), cached_->Height(), cached_->Pixels(), 0, 0, SRCCOPY);
  DrawOverlay(dc);
  Painting = 0;
}

// Canvas 0 in PAINTSTRUCT marks a screen paint. LastX and LastY are references into the pen, so
// each pen keeps its final position after the paint.
void TCustomTrend::PaintPens(TCanvas& m) {
  CurrentFigureAs current(this);
  TrendPaintRecord& r = SystemVars.PAINTSTRUCT;
  r.DC = static_cast<int32_t>(m.Handle());
  r.OriginX = LeftMargin;
  r.OriginY = Base();
  r.Canvas = 0;
  for (int pen = 1; pen <= kTrendPens; ++pen) {
    TrendPen& p = Pens[static_cast<size_t>(pen - 1)];
    if (!p.HasPoints()) continue;
    m.Pen = TPen{clBlack, PenWidth, static_cast<TPenStyle>(PenStyle), pmCopy};
    bool first = true, any = false;
    int32_t& lastX = p.LastX;
    int32_t& lastY = p.LastY;
    long double previous = 0;
    for (int32_t col = 0; col < NPtX && col < static_cast<int32_t>(p.Points.size()); ++col) {
      const TrendPoint& cell = p.Points[static_cast<size_t>(col)];
      if (!cell.Set) continue;
      const int x = LeftMargin + col;
      const int y = ValueToY(cell.Value * p.Coef);
      if (first) {
        lastY = y;
        lastX = LeftMargin;
        previous = cell.Value;
      }
      if (cell.Color != m.Pen.Color) m.Pen.Color = cell.Color;
      // With a callback set, script code draws each point instead of the built-in line. After a
      // pen's last point, one more call comes with LastPoint 1.
      if (PaintCallback) {
        r.X = x;
        r.Y = y;
        r.LastX = lastX;
        r.LastY = lastY;
        r.Color = static_cast<int32_t>(cell.Color);
        r.Value = cell.Value;
        r.LastValue = previous;
        r.Pen = pen;
        r.FirstPoint = first;
        r.LastPoint = 0;
        if (TrendCallbackCaller) TrendCallbackCaller(PaintCallback);
      } else {
        m.MoveTo(lastX, lastY);
        // Values hold between samples: with lastX 40 and x 45, a level step runs from 40 to 44 at
        // the old height, then one pixel slopes to the new point.
        if (x - lastX != 1) m.LineTo(x - 1, lastY);
        m.LineTo(x, y);
      }
      first = false;
      any = true;
      lastY = y;
      lastX = x;
      previous = cell.Value;
    }
    if (PaintCallback && any) {
      r.LastPoint = 1;
      if (TrendCallbackCaller) TrendCallbackCaller(PaintCallback);
      r.LastPoint = 0;
    }
  }
}

void TCustomTrend::DrawOverlay(TCanvas& dc) {
  const int right = TrendRound(DivX * static_cast<long double>(XInterval) + LeftMargin);
  // A level is drawn only above YMin and up to YMax, so a level equal to YMin is left out. Bars
  // appear only on columns 1 to NPtX.
  auto level = [&](long double v, TColor colour) {
    if (!(YMin < v && v <= YMax)) return;
    dc.Pen = TPen{colour, 1, psSolid, pmCopy};
    const int y = ValueToY(v);
    Line(dc, LeftMargin, y, right, y);
  };
  auto bar = [&](int32_t column, TColor colour) {
    if (column <= 0 || column > NPtX) return;
    dc.Pen = TPen{colour, 1, psSolid, pmCopy};
    Line(dc, LeftMargin + column, Base(), LeftMargin + column, TopMargin);
  };
  level(LowLevel, LowLevelColor);
  level(HighLevel, HighLevelColor);
  bar(LeftBar, LeftBarColor);
  bar(RightBar, RightBarColor);
}
