/*
 * Implements the trend control and the module functions around it. CustomTrend hands the requested
 * scale to SetTrendScale, and the TCustomTrend constructor reads it back from g_scale. The
 * constructor takes the placeholder figure's parent and bounds and appends the trend to TrendList,
 * which FindCurrentTrend searches. Each pen's point store holds one cell per plot column: SetPoint
 * fills a cell and draws the segment straight to the window, layout changes resample the stores,
 * and full paints redraw from them. TrendDrawingEnabled, shared by all trends, gates the drawing
 * paths here.
 */
#include "objects/trends/customtrend.h"

#include <algorithm>
#include <cmath>

#include "objects/common/objectcontrol.h"
#include "objects/common/reportlinks.h"
#include "platform/controls/forms.h"
#include "platform/events/messages.h"
#include "runtime/api/figureapi.h"
#include "runtime/figures/figureinput.h"
#include "runtime/api/screenapiscreens.h"
#include "runtime/stores/clampdouble.h"
#include "runtime/stores/sysvars.h"

std::vector<TCustomTrend*> TrendList;
uint8_t TrendDrawingEnabled = 1;
TPrinter* TrendPrinter = nullptr;
TrendCallbackCall TrendCallbackCaller = nullptr;

namespace {

// The scale SetTrendScale leaves for the next constructor; its defaults are what an end that is
// not a number falls back to.
struct TrendScale {
  int32_t divX = 1, divY = 1, subX = 0, subY = 0;
  long double low = 0, high = 100;
};
TrendScale g_scale;

// Measures on a one-pixel bitmap made on first use and kept for the program's life, so widths can
// be taken without a window canvas.
int TextWidthIn(const TFont& font, const std::string& text) {
  static TBitmap* scratch = [] {
    auto* b = new TBitmap;
    b->SetSize(1, 1);
    return b;
  }();
  scratch->Canvas().Font = font;
  return scratch->Canvas().TextWidth(text);
}

// Strips only space characters; tabs and line breaks stay in the text.
std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

int32_t TrendRound(long double v) { return HeldRound(v); }

void SetTrendScale(int32_t divX, int32_t divY, int32_t subX, int32_t subY, long double low, long double high) {
  // An end that is not a number keeps the default.
  const TrendScale defaults;
  // HeldReal gives no value for NaN, so SetTrendScale(4, 5, 0, 0, NaN, 50) leaves the range 0..50.
  g_scale = TrendScale{divX, divY, subX, subY, HeldReal(low).value_or(defaults.low),
                       HeldReal(high).value_or(defaults.high)};
}

// ---- creation and layout ---------------------------------------------------------

TCustomTrend::TCustomTrend(TComponent* owner) : WithMoveOutline<TScrollBox>(owner) {
  TControl* figure = CurrentFigure;
  if (figure) FigureName = figure->Name().substr(0, 15);
  Ctl3D = false;
  // The placeholder draws no border, so neither does the trend: the plot's
  // geometry is the control's size.
  BorderStyle = bsNoneBorder;
  // Off during setup, so the SetBounds below does not run the WM_SIZE repaint on a half-built
  // control; it is set back to 1 at the end.
  TrendDrawingEnabled = 0;
  if (figure) {
    // Shown at once only when the figure is on page 0 or on the page now displayed.
    SetVisible(figure->Page == 0 || figure->Page == ScreenGetPage());
    SetParent(figure->Parent());
    SetBounds(figure->Left(), figure->Top(), figure->Width(), figure->Height());
  }
  // Divisions are kept at least 1 because the label step divides by them; subdivisions are kept at
  // least 0.
  DivX = std::max(g_scale.divX, 1);
  DivY = std::max(g_scale.divY, 1);
  SubX = std::max(g_scale.subX, 0);
  SubY = std::max(g_scale.subY, 0);
  YMin = g_scale.low;
  YMax = g_scale.high;
  if (figure) {
    Decimals = static_cast<uint8_t>(std::clamp(figapi::GetNDecimales(), 0, 255));
    SetFillColor(static_cast<TColor>(figapi::GetFillColor()));
    SetLineColor(static_cast<TColor>(figapi::GetColor()));
    Font = figure->Font;
    Font.Color = LineColor;
  }
  // Margins follow the font: a height of 13 gives a top margin of 6 and label rows of 23 pixels,
  // the bottom margin holding one row.
  const int fontHeight = std::abs(Font.Height());
  TopMargin = fontHeight / 2;
  RowHeight = fontHeight + 10;
  BottomMargin = RowHeight;
  RightBorder = 10;
  NPtX = 0;  // no arrays to resample yet
  // ComputeLeftMargin ends in TrendLayout, which with NPtX at 0 only sets the plot size and skips
  // resampling.
  ComputeLeftMargin();
  NPtX = std::max(Width() - LeftMargin - RightBorder, 1);
  NPtY = std::max(Height() - BottomMargin - TopMargin, 1);
  // Each pen's first segment starts at the origin, the left end of the X axis.
  for (TrendPen& p : Pens) {
    p.LastX = LeftMargin;
    p.LastY = Base();
  }
  Cursor = crCross;
  TrendList.push_back(this);
  TrendDrawingEnabled = 1;
  Invalidate();
}

TCustomTrend::~TCustomTrend() {
  DropCache();
  UnregisterPrintableTrend(this);
  std::erase(TrendList, this);
}

// The margin is the widest Y label plus 10: YMin 0, YMax 100, DivY 4 and 0 decimals measure 0, 25,
// 50, 75 and 100.
void TCustomTrend::ComputeLeftMargin() {
  const long double step = DivY > 0 ? (YMax - YMin) / DivY : 1.0L;
  int widest = 0;
  // Only the labels a paint draws are measured: none when their lines would
  // lie closer than a pixel.
  const int32_t rows = std::max(Height() - BottomMargin - TopMargin, 1);
  // -1 makes the loop measure nothing; otherwise the DivY + 1 labels 0..DivY are measured.
  const int64_t labels = DivY > rows ? -1 : std::max(DivY, 0);
  for (int64_t i = 0; i <= labels; ++i) {
    const std::string text(ScaleLabelText(YMin + i * step, Decimals));
    widest = std::max(widest, TextWidthIn(Font, text));
  }
  LeftMargin = widest + 10;
  TrendLayout();
}

// Recomputes the plot size, then stretches or squeezes every allocated pen's cells to the new
// column count.
void TCustomTrend::TrendLayout() {
  const int32_t oldWidth = NPtX;
  NPtY = std::max(Height() - BottomMargin - TopMargin, 1);
  NPtX = std::max(Width() - LeftMargin - RightBorder, 1);
  if (oldWidth == 0) return;
  const float ratio = static_cast<float>(NPtX) / static_cast<float>(oldWidth);
  if (ratio == 1.0f) return;
  for (TrendPen& p : Pens) {
    if (!p.HasPoints()) continue;
    std::vector<TrendPoint> cells(static_cast<size_t>(NPtX));
    for (size_t j = 0; j < p.Points.size(); ++j) {
      // Old cell j goes to round(ratio * j), halves to even: shrinking 200 columns to 100, cells 3
      // and 5 both land on 2, the later one winning; unset cells never overwrite.
      const int32_t to = TrendRound(static_cast<long double>(ratio) * static_cast<long double>(j));
      if (to >= NPtX) break;
      if (to >= 0 && p.Points[j].Set) cells[static_cast<size_t>(to)] = p.Points[j];
    }
    p.Points = std::move(cells);
  }
}

// Values beyond the range are pinned to the top row or the axis row. With YMin 0, YMax 100, NPtY
// 200 and Base 250, a value of 25 maps to row 200.
int32_t TCustomTrend::ValueToY(long double v) const {
  if (v >= YMax) return TopMargin;
  if (v <= YMin) return Base();
  const long double range = YMax - YMin;
  const float s = range > 0 ? static_cast<float>(NPtY / range) : 1.0f;
  return Base() - TrendRound((v - YMin) * static_cast<long double>(s));
}

// ---- the point store ---------------------------------------------------------------

void TCustomTrend::SetPenColor(int32_t pen, TColor colour) {
  if (!ValidPen(pen)) return;
  TrendPen& p = Pens[static_cast<size_t>(pen - 1)];
  // The same colour again on an allocated pen changes nothing.
  if (colour == p.PenColor && p.HasPoints()) return;
  p.PenColor = colour;
  // A new colour also recolours every stored point, so the history is repainted in it.
  if (p.HasPoints()) {
    for (TrendPoint& c : p.Points)
      if (c.Set) c.Color = colour;
    FullPaint();
  } else {
    // The first colour allocates one empty cell per column; only then do SetPoint, ResetPen and
    // TrendLayout act on the pen.
    p.Points.assign(static_cast<size_t>(NPtX), TrendPoint{});
  }
}

void TCustomTrend::SetPoint(int32_t pen, int32_t column, long double value) {
  // Columns are 1-based, 1..NPtX; the value is stored before Coef and drawn after it.
  if (!ValidPen(pen) || column < 1 || column > NPtX) return;
  TrendPen& p = Pens[static_cast<size_t>(pen - 1)];
  if (!p.HasPoints()) return;
  const std::optional<long double> held = HeldReal(value);
  if (!held) return;
  value = *held;
  TrendPoint& cell = p.Points[static_cast<size_t>(column - 1)];
  cell.Value = value;
  cell.Set = 1;
  cell.Color = p.PenColor;
  // With drawing off the point is only stored, and the pen's last position is not moved either.
  if (!TrendDrawingEnabled) return;
  const int32_t y = ValueToY(value * p.Coef);
  const int32_t x = LeftMargin + column - 1;
  TCanvas* dc = WindowCanvas();
  // With a PaintCallback the script routine draws: the record carries the new point, the origin,
  // the previous point and value, and whether this is the first or last column.
  if (PaintCallback) {
    TrendPaintRecord& r = SystemVars.PAINTSTRUCT;
    r.DC = dc ? static_cast<int32_t>(dc->Handle()) : 0;
    r.X = x;
    r.Y = y;
    r.Color = static_cast<int32_t>(p.PenColor);
    r.OriginX = LeftMargin;
    r.OriginY = Base();
    r.LastX = p.LastX;
    r.LastY = p.LastY;
    r.Pen = pen;
    r.Value = value;
    r.LastValue = p.LastValue;
    r.Canvas = 0;
    r.FirstPoint = column == 1;
    r.LastPoint = column == NPtX;
    if (TrendCallbackCaller) TrendCallbackCaller(PaintCallback);
  } else if (dc && x != p.LastX) {
    dc->Pen.Style = static_cast<TPenStyle>(PenStyle);
    dc->Pen.Width = PenWidth;
    dc->Pen.Color = p.PenColor;
    dc->Pen.Mode = pmCopy;
    dc->MoveTo(p.LastX, p.LastY);
    // A gap holds the previous level up to the column before the new point.
    if (x != p.LastX + 1) dc->LineTo(x - 1, p.LastY);
    // From last x 50 to new x 53: the old level runs 50 to 52, then one step to the new row.
    dc->LineTo(x, y);
  }
  p.LastY = y;
  p.LastX = x;
  p.LastValue = value;
  // Marks the cache as lacking points, so the next level or bar change repaints fully.
  PointsDrawnDirect = 1;
}

// Clears values but keeps the allocation, so the pen stays enabled; nothing is repainted here.
void TCustomTrend::ResetPen(int32_t pen) {
  if (!ValidPen(pen)) return;
  TrendPen& p = Pens[static_cast<size_t>(pen - 1)];
  if (!p.HasPoints()) return;
  for (TrendPoint& c : p.Points) {
    c.Set = 0;
    c.Value = 0;
  }
  p.LastX = LeftMargin;
  p.LastY = Base();
}

void TCustomTrend::SetYMin(long double value) {
  const std::optional<long double> held = HeldReal(value);
  if (!held || *held == YMin) return;
  const long double v = *held;
  // A minimum above the maximum swaps the ends: 0..100 with SetYMin(150) gives 100..150.
  if (v <= YMax) {
    YMin = v;
  } else {
    YMin = YMax;
    YMax = v;
  }
  // A new range changes the Y labels, so their margin is measured again.
  ComputeLeftMargin();
  FullPaintIfVisible();
}

void TCustomTrend::SetYMax(long double value) {
  const std::optional<long double> held = HeldReal(value);
  if (!held || *held == YMax) return;
  const long double v = *held;
  // A maximum below the minimum swaps the ends: 0..100 with SetYMax(-20) gives -20..0.
  if (v < YMin) {
    YMax = YMin;
    YMin = v;
  } else {
    YMax = v;
  }
  ComputeLeftMargin();
  FullPaintIfVisible();
}

void TCustomTrend::ShiftLeft() {
  // Scrolls by XInterval columns, rounded and at least 0; SetXLabel sets XInterval to one
  // division's width. A shift longer than a store clears it all.
  const int32_t n = std::max(TrendRound(XInterval), 0);
  for (TrendPen& p : Pens) {
    if (!p.HasPoints()) continue;
    const size_t count = p.Points.size(), by = std::min(static_cast<size_t>(n), count);
    std::move(p.Points.begin() + static_cast<ptrdiff_t>(by), p.Points.end(), p.Points.begin());
    std::fill(p.Points.end() - static_cast<ptrdiff_t>(by), p.Points.end(), TrendPoint{});
    // The last position follows the points, but not left of the Y axis.
    p.LastX = std::max(p.LastX - n, LeftMargin);
  }
  // With DivX 4 the five shown labels 0..4 take the texts of 1..5, and label 4 is then cleared for
  // the next stamp.
  for (int32_t i = 0; i <= DivX && i + 1 < kTrendLabels; ++i) XLabels[static_cast<size_t>(i)] = XLabels[static_cast<size_t>(i + 1)];
  if (DivX < kTrendLabels) XLabels[static_cast<size_t>(DivX)].clear();
  FullPaintIfVisible();
}

void TCustomTrend::ShiftRight() {
  const int32_t n = std::max(TrendRound(XInterval), 0);
  for (TrendPen& p : Pens) {
    if (!p.HasPoints()) continue;
    const size_t count = p.Points.size(), by = std::min(static_cast<size_t>(n), count);
    std::move_backward(p.Points.begin(), p.Points.end() - static_cast<ptrdiff_t>(by), p.Points.end());
    std::fill(p.Points.begin(), p.Points.begin() + static_cast<ptrdiff_t>(by), TrendPoint{});
    // The last position is held at the last plot column.
    p.LastX = std::min(p.LastX + n, LeftMargin + NPtX - 1);
  }
  // Labels move one position towards the end, the last shown one dropped and label 0 cleared.
  for (int32_t i = std::min(DivX, kTrendLabels - 1); i >= 1; --i) XLabels[static_cast<size_t>(i)] = XLabels[static_cast<size_t>(i - 1)];
  XLabels[0].clear();
  FullPaintIfVisible();
}

// ---- levels, bars and labels --------------------------------------------------------

void TCustomTrend::LevelOrBarChanged() {
  // Hidden, nothing changes, not even the flags.
  if (!Visible()) return;
  // After direct points the cache is stale: everything is drawn anew.
  if (PointsDrawnDirect)
    PointsDrawnDirect = 0;
  else
    OverlayOnly = 1;
  FullPaint();
}

template <class T>
void TCustomTrend::ChangeOverlay(T& field, T value) {
  // An equal value neither stores nor repaints.
  if (value == field) return;
  field = value;
  LevelOrBarChanged();
}

void TCustomTrend::SetHighLevel(long double v) {
  // NaN leaves the level as it is.
  if (const std::optional<long double> held = HeldReal(v)) ChangeOverlay(HighLevel, *held);
}
void TCustomTrend::SetLowLevel(long double v) {
  if (const std::optional<long double> held = HeldReal(v)) ChangeOverlay(LowLevel, *held);
}
// Bar columns are stored as given, with no range check.
void TCustomTrend::SetLeftBar(int32_t column) { ChangeOverlay(LeftBar, column); }
void TCustomTrend::SetRightBar(int32_t column) { ChangeOverlay(RightBar, column); }

void TCustomTrend::SetLabelRows(int32_t rows) {
  // Zero, negative or unchanged counts are ignored; counts above 255 become 255.
  if (rows <= 0 || rows == LabelRows) return;
  LabelRows = static_cast<uint8_t>(std::min(rows, 255));
  // The label band grows and the plot shrinks: RowHeight 23 and two rows give a bottom margin of
  // 46.
  BottomMargin = LabelRows * RowHeight;
  NPtY = Height() - BottomMargin - TopMargin;
  if (TrendDrawingEnabled) FullPaint();
}

std::string TCustomTrend::XLabel(int32_t n) const {
  return n >= 0 && n < kTrendLabels ? XLabels[static_cast<size_t>(n)] : std::string();
}

void TCustomTrend::SetXLabel(int32_t position, std::string_view text) {
  // Positions are 1-based, up to DivX + 1 and the 200 labels; the 64-bit sum keeps DivX + 1 from
  // overflowing.
  if (position < 1 || position > int64_t{DivX} + 1 || position > kTrendLabels) return;
  std::string& label = XLabels[static_cast<size_t>(position - 1)];
  const std::string_view trimmed = TrimBlanks(text);
  if (trimmed == label) return;
  label.assign(trimmed.substr(0, kTrendLabelLength));
  // Lines are counted by CR: a date CR LF time label is two lines. More lines than LabelRows grows
  // the band, whose repaint (when drawing is on) draws this label too.
  const int32_t lines = 1 + static_cast<int32_t>(std::count(label.begin(), label.end(), '\r'));
  if (lines > LabelRows) {
    SetLabelRows(lines);
    return;
  }
  if (!TrendDrawingEnabled) return;
  TCanvas* dc = WindowCanvas();
  if (!dc) return;
  dc->Brush.Style = bsSolid;
  dc->Brush.Color = Color;
  // Clears from seven rows under the X axis to the bottom in the control's colour, then redraws
  // every label, not just this one.
  dc->FillRect(TRect{0, Base() + 7, Width(), Height()});
  // One division's width in columns: NPtX 400 and DivX 8 give 50, the step ShiftLeft and
  // ShiftRight scroll by.
  XInterval = static_cast<float>(NPtX) / static_cast<float>(std::max(DivX, 1));
  DrawLabels(*dc, 0, std::min(DivX, kTrendLabels - 1) + 1, false);
}

// ---- messages and mouse --------------------------------------------------------------

void TCustomTrend::Dispatch(TMessage& m) {
  switch (m.Msg) {
    // On resize the cache has the wrong size and is dropped, and the points are resampled; the
    // base class does not see the message.
    case WM_SIZE:
      if (TrendDrawingEnabled) {
        DropCache();
        TrendLayout();
        FullPaint();
      }
      return;
    // Reports the background as erased, so nothing is filled in before the paint.
    case WM_ERASEBKGND:
      m.Result = 1;
      return;
    default:
      TScrollBox::Dispatch(m);
  }
}

void TCustomTrend::PaintWindow() {
  // Skipped while Painting is set, so a paint is not entered twice.
  if (Painting) return;
  if (TCanvas* dc = WindowCanvas(); dc && Visible()) PaintTrend(*dc);
}

// The inverse of ValueToY: with YMin 0, YMax 100, NPtY 200 and Base 250, row 150 gives 50.
long double TCustomTrend::ValueAtRow(int y, bool perPixel) const {
  if (y <= TopMargin) return YMax;
  if (y >= Base()) return YMin;
  // The whole range is the factor only when perPixel is false and NPtY is below 1.
  const long double factor = perPixel || NPtY >= 1 ? (YMax - YMin) / NPtY : YMax - YMin;
  return YMin + (Base() - y) * factor;
}

// Left of the plot gives column 1, the right border the last column; with LeftMargin 40, x 41
// gives 1.
int32_t TCustomTrend::ColumnAt(int x) const {
  if (x <= LeftMargin) return 1;
  if (x < Width() - RightBorder) return x - LeftMargin;
  return NPtX;
}

// NotXor drawing restores pixels when the same rectangle is drawn twice, so one call both draws
// and erases; SaveDC keeps the canvas's own pen and brush.
void TCustomTrend::DrawRubber() {
  TCanvas* c = WindowCanvas();
  if (!c) return;
  c->SaveDC();
  c->Pen = TPen{clBlack, 1, psDot, pmNotXor};
  c->Brush.Style = bsClear;
  c->Rectangle(RubberRect);
  c->RestoreDC(-1);
}

void TCustomTrend::MouseDown(TMouseButton b, TShiftState s, int x, int y) {
  TScrollBox::MouseDown(b, s, x, y);
  // The start is recorded on every press, also during a selection.
  Selection.YStart = TrendRound(ValueAtRow(y, true));
  Selection.XStart = ColumnAt(x);
  if (Selecting) return;
  Selecting = 1;
  RubberRect = TRect{x, y, x, y};
  if (TCanvas* c = WindowCanvas()) {
    c->SaveDC();
    c->Font = Font;
    c->Brush.Style = bsClear;
    // The start value is written on the window only; the full paint on release removes it.
    c->TextOut(x, y, std::to_string(Selection.YStart));
    c->RestoreDC(-1);
  }
  DrawRubber();
}

void TCustomTrend::MouseMove(TShiftState s, int x, int y) {
  TScrollBox::MouseMove(s, x, y);
  // MouseValue and MouseColumn follow the cursor even without a drag; TCTrend reads them every
  // cycle.
  MouseMoved = 1;
  MouseValue = ValueAtRow(y, false);
  MouseColumn = ColumnAt(x);
  if (!Selecting) return;
  // Erases the rectangle at the old corner before drawing it at the new one.
  DrawRubber();
  RubberRect.Right = x;
  RubberRect.Bottom = y;
  DrawRubber();
}

void TCustomTrend::MouseUp(TMouseButton b, TShiftState s, int x, int y) {
  TScrollBox::MouseUp(b, s, x, y);
  // The end is recorded on every release.
  Selection.YEnd = TrendRound(ValueAtRow(y, true));
  Selection.XEnd = ColumnAt(x);
  if (!Selecting) return;
  Selecting = 0;
  DrawRubber();
  FullPaint();  // also takes the start value's text away
  // Drag from column 80 at 20 to column 30 at 70: X becomes 30..80, Y 70 then 20.
  if (Selection.XStart > Selection.XEnd) std::swap(Selection.XStart, Selection.XEnd);
  if (Selection.YStart < Selection.YEnd) std::swap(Selection.YStart, Selection.YEnd);
}

// ---- the module's operations ------------------------------------------------------------

TCustomTrend* FindCurrentTrend() {
  // A sole trend is chosen whatever form it is on.
  if (TrendList.size() == 1) return TrendList.front();
  TCustomTrend* candidate = nullptr;
  const std::string figure = CurrentFigure ? FigGetName() : std::string();
  for (TCustomTrend* t : TrendList) {
    // Otherwise only the current form's trends count, in creation order, the last kept as the
    // fallback.
    if (!CurrentForm || GetParentForm(t) != CurrentForm) continue;
    candidate = t;
    if (CurrentFigure && t->FigureName == figure) return t;
  }
  return candidate;
}

int32_t CustomTrend(int32_t divX, int32_t divY, int32_t subX, int32_t subY, long double low, long double high) {
  // Without START_SCEN set nothing is built and 0 is returned.
  if (!SystemVars.START_SCEN) return 0;
  TControl* placeholder = CurrentFigure;
  if (!placeholder) return 0;
  SetTrendScale(divX, divY, subX, subY, low, high);
  auto* trend = new TCustomTrend(CurrentForm);
  // The constructor drew no border; a scroll box placeholder passes its border and 3D look on.
  if (auto* box = dynamic_cast<TScrollBox*>(placeholder)) {
    trend->BorderStyle = box->BorderStyle;
    trend->Ctl3D = box->Ctl3D;
  }
  ReplaceCurrentPlaceholder(trend, true);
  return RegisterPrintableTrend(trend, "TCustomTrend");
}

void EnableTrendDisplay(bool on) {
  // Switching off only clears the flag; nothing drawn is erased.
  if (!on) {
    TrendDrawingEnabled = 0;
    return;
  }
  if (TrendDrawingEnabled) return;
  TrendDrawingEnabled = 1;
  // Only the current trend is repainted; the others wait for their next paint.
  if (TCustomTrend* t = FindCurrentTrend()) t->FullPaintIfVisible();
}
