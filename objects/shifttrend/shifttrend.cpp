/*
 * Implements the scrolling trend control: up to four point lists drawn against a value axis and a
 * point-index time axis, with a draggable cursor line and value box. Painting goes through
 * PaintBuffered into an off-screen bitmap under a process-wide recursive mutex. PaintAll runs
 * DrawYAxis, which fixes TopMargin, LeftMargin and PlotWidth, before DrawXAxis, DrawCurve and
 * DrawCursor, which read them. Script code reaches a trend through Dispatch messages and through
 * add-point and get-point routines whose addresses come back as message results. A set of live
 * trend addresses lets IsLive and SaveTrendsOf check that a pointer still names an existing trend.
 */
#include "objects/shifttrend/shifttrend.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <set>

#include "platform/draw/bitmap.h"
#include "platform/system/clock.h"
#include "platform/system/formatsettings.h"
#include "platform/controls/forms.h"
#include "runtime/api/figureapi.h"
#include "runtime/api/screenapiscreens.h"
#include "runtime/stores/clampdouble.h"

// These are set from outside; while the caller is null CallHook does nothing, and while the slot
// check is null STM_SETDRAWHOOK accepts only 0.
ShiftTrendHookCall ShiftTrendHookCaller = nullptr;
ShiftTrendSlotCheck ShiftTrendIsRoutineSlot = nullptr;
int32_t ShiftTrendAddRoutineAddress = 0;
int32_t ShiftTrendGetRoutineAddress = 0;

namespace {

// One record shared by every trend: reset at phase 0 and reused at phase 255, so what the hook
// left in it during the first call is still there for the second.
DrawHookRecord g_hookRecord;
// Addresses of trends constructed and not yet destroyed.
std::set<const void*> g_liveTrends;
// Taken only around painting, as the add-point routine may run between paints.
std::recursive_mutex g_paintSection;

// LPARAM carries a pointer to NUL-terminated text; 0 gives an empty string, which the name lambda
// in Dispatch turns into its default file name.
std::string TextAt(LPARAM p) {
  const auto* s = reinterpret_cast<const char*>(static_cast<uintptr_t>(p));
  return s ? std::string(s) : std::string();
}

// Halves away from zero; held to the Integer range, NaN giving 0.
int32_t Round(long double v) {
  if (std::isnan(v)) return 0;
  // Clamping before lround keeps the conversion inside int32.
  return static_cast<int32_t>(std::lround(std::clamp<long double>(v, INT32_MIN, INT32_MAX)));
}

// A point index, or -1 (no point) for one beyond the Integer range.
int32_t IndexOr(int64_t i) { return i < INT32_MIN || i > INT32_MAX ? -1 : static_cast<int32_t>(i); }

// Half the widest label box of the time axis.
constexpr int64_t kMaxLabelHalf = 65535;

// Half-open: the Right column and Bottom row are outside.
bool Inside(const TRect& r, int x, int y) { return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom; }

std::string DateTimeLines(double x) {
  SYSTEMTIME st;
  DecodeDateTime(x, st);
  const FormatSettings& fs = CurrentFormatSettings();
  // Date and time are joined by a carriage return, which DrawXAxis splits to measure and
  // DrawCursor turns into a space.
  return FormatSystemTime("ddddd", st, fs) + "\r" + FormatSystemTime("tt", st, fs);
}

}  // namespace

// ---- creation ------------------------------------------------------------------

TShiftTrend::TShiftTrend(TComponent* owner) : TWinControl(owner) {
  // Without a current figure the control keeps its defaults; with one it takes colours, font,
  // parent and bounds, and is visible only on page 0 or the screen's current page.
  TControl* figure = CurrentFigure;
  if (figure) {
    SetFillColor(figure->FillColor);
    SetLineColor(figure->LineColor);
    Font = figure->Font;
    SetVisible(figure->Page == 0 || figure->Page == ScreenGetPage());
    SetParent(figure->Parent());
    SetBounds(figure->Left(), figure->Top(), figure->Width(), figure->Height());
  }
  g_liveTrends.insert(this);
  // The cursor starts at the middle of the control's width.
  CursorX = Width() / 2;
  // A hidden page or form cannot take the focus yet; the request is only a wish.
  if (CanFocus()) SetFocus();
}

// After this IsLive reports false for the address.
TShiftTrend::~TShiftTrend() { g_liveTrends.erase(this); }

bool TShiftTrend::IsLive(const void* p) { return g_liveTrends.count(p) != 0; }

// A null form saves the held curves of every live trend.
void TShiftTrend::SaveTrendsOf(TCustomForm* form) {
  // A copy, each looked up again: what a save runs may free a trend.
  const std::set<const void*> live = g_liveTrends;
  for (const void* p : live) {
    if (!IsLive(p)) continue;
    auto* t = static_cast<TShiftTrend*>(const_cast<void*>(p));
    if (!form || GetParentForm(t) == form) t->SaveHeldCurves();
  }
}

// Takes the name of the global CurrentForm, not of the trend's parent form; empty when there is
// none.
std::string TShiftTrend::TrendFormName() const { return CurrentForm ? CurrentForm->Name() : std::string(); }

void TShiftTrend::RepaintTrend() {
  // Through the window's paint, so that a display shows what was drawn.
  Repaint();
}

// ---- routines handed out ----------------------------------------------------

bool TShiftTrend::AddPointRoutine(TShiftTrend* self, int32_t curve, bool prepend, long double x, long double y,
                                  int32_t flags) {
  // Curves are numbered 1 to 4; a null trend or other number adds nothing and returns false.
  if (!self || curve < 1 || curve > 4) return false;
  // A coordinate that is not a number adds no point.
  const std::optional<long double> hx = HeldReal(x), hy = HeldReal(y);
  if (!hx || !hy) return false;
  self->Validate();
  const auto dx = static_cast<double>(*hx);
  const auto dy = static_cast<double>(*hy);
  // The result is whatever PrependPoint or AddPoint returns.
  if (prepend) return self->PrependPoint(curve, flags, dx, dy);
  return self->AddPoint(curve, flags, dx, dy);
}

void TShiftTrend::GetPointRoutine(TShiftTrend* self, int32_t curve, int32_t index, long double& x, long double& y,
                                  int32_t& flags) {
  // A null trend, bad curve or index outside the list gives x and y of 0 and flags of -1.
  const CurvePoint* p = self && curve >= 1 && curve <= 4 ? self->Curve(curve).PointAt(index) : nullptr;
  x = p ? p->X : 0;
  y = p ? p->Y : 0;
  flags = p ? p->Flags : -1;
}

// ---- messages ---------------------------------------------------------------

void TShiftTrend::Dispatch(TMessage& m) {
  const auto name = [&m](const char* fallback) {
    std::string s = TextAt(m.LParam);
    return s.empty() ? std::string(fallback) : s;
  };
  switch (m.Msg) {
    case WM_ERASEBKGND:
      // Nonzero tells the window the background is handled; PaintBuffered fills the whole client
      // area from its bitmap.
      m.Result = 1;
      return;
    case STM_REPAINT:
      RepaintTrend();
      return;
    case STM_SETDRAWHOOK: {
      const auto hook = static_cast<int32_t>(m.LParam);
      // Any other value is ignored, keeping the previous hook.
      if (hook == 0 || (ShiftTrendIsRoutineSlot && ShiftTrendIsRoutineSlot(hook))) DrawHook = hook;
      return;
    }
    case STM_GETSETTINGS:
      // Hands out the address of the live Settings, which script code then reads and writes
      // directly.
      m.Result = static_cast<LRESULT>(reinterpret_cast<uintptr_t>(&Settings));
      return;
    case STM_CLEARCURVE:
      ClearCurve(static_cast<int32_t>(m.LParam));
      return;
    case STM_GETCONTROL:
      m.Result = static_cast<LRESULT>(reinterpret_cast<uintptr_t>(this));
      return;
    case STM_GETADDROUTINE:
      m.Result = ShiftTrendAddRoutineAddress;
      return;
    case STM_GETPOINTROUTINE:
      m.Result = ShiftTrendGetRoutineAddress;
      return;
    case STM_SAVESETTINGS:
      SaveSettingsFile(name("Default"));
      return;
    case STM_LOADSETTINGS:
      LoadSettingsFile(name("Default"));
      return;
    case STM_EXPORTTEXT:
      // WParam carries the export's text argument and LParam the file name.
      ExportText(TextAt(static_cast<LPARAM>(m.WParam)), name("Points.xls"));
      return;
    case STM_EXPORTBINARY:
      ExportBinary(name("Export.Bin"));
      return;
    case STM_IMPORTBINARY:
      ImportBinary(name("Export.Bin"));
      return;
    default:
      TWinControl::Dispatch(m);
  }
}

// ---- painting ---------------------------------------------------------------

int32_t TShiftTrend::ScaleX(int32_t v) const { return Printing ? Round(v * PrintScaleX) : v; }
int32_t TShiftTrend::ScaleY(int32_t v) const { return Printing ? Round(v * PrintScaleY) : v; }

// Values at or past the limits pin to the top (0) or bottom (h) row. Example: h 100, YMin 0, YMax
// 50, v 20 gives scale 2 and row 100 - 40 = 60.
int32_t TShiftTrend::ValueToY(int32_t h, long double v) const {
  const long double top = Settings.YMax.Get();
  const long double bottom = Settings.YMin.Get();
  if (v >= top) return 0;
  if (v <= bottom) return h;
  const long double range = top - bottom;
  const long double scale = range > 0 ? h / range : 1;
  return h - Round((v - bottom) * scale);
}

void TShiftTrend::PaintWindow() { PaintBuffered(); }

void TShiftTrend::PaintBuffered() {
  // Painting blocks re-entry from a paint started while this one runs.
  if (Painting || !Visible() || !Canvas()) return;
  Painting = true;
  PrintScaleX = 1;
  {
    std::lock_guard<std::recursive_mutex> lock(g_paintSection);
    try {
      // At least 1 by 1, so a control of zero size still gets a bitmap.
      TBitmap bitmap(std::max(1, Width()), std::max(1, Height()));
      TCanvas& b = bitmap.Canvas();
      b.Brush = TBrush{FillColor, bsSolid};
      b.Pen = TPen{FillColor, 1, psSolid, pmCopy};
      b.Font = Font;
      b.FillRect(TRect{0, 0, Width(), Height()});
      PaintAll(b);
      Canvas()->Draw(0, 0, bitmap);
    } catch (...) {
      // Without this reset a thrown paint would leave Painting set and block every later paint.
      Painting = false;
      throw;
    }
  }
  Painting = false;
}

void TShiftTrend::PaintAll(TCanvas& c) {
  // The time axis labels always come from the cursor's curve.
  Settings.TimeCurve = Settings.CursorCurve;
  Validate();
  // Shared by all curves, so DrawnMax and DrawnMin start from the first point drawn in this paint.
  firstPoint_ = true;
  TFont probe = c.Font;
  probe.SetHeight(Printing ? Round(Settings.FontHeight * PrintScaleFont) : Settings.FontHeight);
  c.Font = probe;
  // With text 13 high and MajorTick 8 on screen, BottomBand is 2 * (13 + 13) = 52; TopMargin here
  // is provisional until DrawYAxis sets it.
  const int32_t h0 = c.TextHeight("0");
  BottomBand = 2 * (h0 + ScaleY(MajorTick + 5));
  TopMargin = h0 / 2;
  // Must precede the steps below, which use the LeftMargin and PlotWidth it sets.
  DrawYAxis(c);
  // The plot's width is known now: a view past the points comes back to them.
  if (!Printing) KeepViewOnPoints();
  DrawXAxis(c);
  // The hook runs at phase 0 before the curves and phase 255 after; custom drawing also makes
  // DrawCurve draw nothing.
  const bool hook = Settings.CustomDraw == 1 && !Printing;
  if (hook) CallHook(c, 0);
  for (int32_t i = 1; i <= Settings.CurveCount; ++i) DrawCurve(c, i);
  if (Settings.CursorOn == 1 && !Printing) {
    DrawCursor(c);
  } else {
    // Cleared so script code reading CursorPoint sees no point when no cursor is drawn.
    Settings.CursorPoint = nullptr;
  }
  if (hook) CallHook(c, 255);
}

void TShiftTrend::CallHook(TCanvas& c, int32_t phase) {
  if (DrawHook == 0 || !ShiftTrendHookCaller) return;
  if (phase == 0) g_hookRecord = DrawHookRecord{};
  // The canvas handle is passed truncated to 32 bits.
  g_hookRecord.DC = static_cast<int32_t>(c.Handle());
  g_hookRecord.Phase = phase;
  ShiftTrendHookCaller(DrawHook, &g_hookRecord);
}

void TShiftTrend::DrawYAxis(TCanvas& c) {
  ShiftTrendSettings& s = Settings;
  c.Pen = TPen{static_cast<TColor>(s.AxisColor), Printing ? s.PrintPenWidth : 1, psSolid, pmCopy};
  c.Font.Color = static_cast<TColor>(s.TextColor);
  c.Brush.Style = bsClear;
  const long double ymin = s.YMin.Get();
  const long double step = (s.YMax.Get() - ymin) / s.NY;
  const int32_t axisRow = ScaleY(Height()) - BottomBand;
  // Divisions closer than a pixel draw no ticks and no labels: a loop never
  // runs past the rows the axis has, whatever count script code stored.
  const bool ticks = (axisRow - TopMargin) / s.NY >= 1;
  // Example: axis row 200, TopMargin 6, NY 4 gives (200 - 6) / 4 = 48 rows per division.
  const int32_t yStep = std::max(1, (axisRow - TopMargin) / s.NY);
  // -1 keeps the measuring loop below from running when there are no ticks.
  const int64_t labels = ticks ? s.NY : -1;
  // The margin is at least half the width of a date-shaped sample text.
  int32_t labelWidth = c.TextWidth("22/22/2227") / 2;
  for (int64_t k = 0; k <= labels; ++k) labelWidth = std::max(labelWidth, c.TextWidth(FormatValue(s.Decimals, ymin + k * step)));
  LeftMargin = labelWidth + ScaleY(MajorTick + 2);
  s.PlotWidth = ScaleX(Width()) - LeftMargin;
  const int32_t halfText = std::abs(c.Font.Height()) / 2 + 1;
  // On screen the tick length follows the font, at least 8 pixels; BottomBand and LeftMargin above
  // were computed with the previous value.
  if (!Printing) MajorTick = std::max(8, halfText);
  long double v = ymin;
  int32_t d = axisRow;
  int32_t last = d;
  // Walks up from the axis row one division at a time: with rows 200, 152, 104, 56, 8 the next
  // would be -40, so it stops after five labels.
  for (; ticks;) {
    c.MoveTo(LeftMargin, d);
    c.LineTo(LeftMargin - ScaleY(MajorTick), d);
    if (s.Grid == 1) {
      const TPen axis = c.Pen;
      c.Pen.Color = LineColor;
      c.MoveTo(LeftMargin, d);
      c.LineTo(ScaleX(Width()), d);
      c.Pen = axis;
    }
    TRect r{0, d - halfText, LeftMargin - ScaleY(MajorTick), d + ScaleY(MajorTick) + halfText};
    c.DrawText(FormatValue(s.Decimals, v), r, DT_RIGHT | DT_SINGLELINE);
    v += step;
    last = d;
    if (d - yStep < 0) break;
    d -= yStep;
  }
  // Without ticks the axis line starts at the remainder row, 0 when yStep is 1.
  if (!ticks) last = axisRow % yStep;
  c.MoveTo(LeftMargin, last);
  c.LineTo(LeftMargin, axisRow);
  // The top tick row becomes the plot's top, used by the curves and the cursor.
  TopMargin = last;
  if (s.NSubY > 0) {
    // Example: 48 rows and three sub divisions give minor ticks every 12 rows; divisions reaching
    // above TopMargin get none.
    const int32_t sub = static_cast<int32_t>(yStep / (int64_t{s.NSubY} + 1));
    for (int32_t row = axisRow; yStep < row - TopMargin + 1 && sub > 0; row -= yStep) {
      for (int32_t k = 1; k <= s.NSubY; ++k) {
        c.MoveTo(LeftMargin, row - k * sub);
        c.LineTo(LeftMargin - ScaleX(MinorTick), row - k * sub);
      }
    }
  }
}

std::string TShiftTrend::XLabel(int32_t u) const {
  const ShiftTrendSettings& s = Settings;
  // Curve is not const, hence the cast; the point is only read.
  const CurvePoint* p = const_cast<TShiftTrend*>(this)->Curve(s.TimeCurve).PointAt(u);
  if (!p) return {};
  if (s.XIsNumber == 1) return FormatValue(s.Decimals, p->X);
  // An undated point (-1) borrows the date of the first curve with a dated point at the same
  // index.
  if (p->X != -1) return DateTimeLines(p->X);
  for (int32_t i = 1; i <= 4; ++i) {
    const CurvePoint* q = const_cast<TShiftTrend*>(this)->Curve(i).PointAt(u);
    if (q && q->X != -1) return DateTimeLines(q->X);
  }
  return {};
}

void TShiftTrend::DrawXAxis(TCanvas& c) {
  ShiftTrendSettings& s = Settings;
  const int32_t ox = LeftMargin;
  const int32_t oy = ScaleY(Height()) - BottomBand;
  // Counts and positions any script may have stored: their products are
  // taken wide, and columns left of the plot are skipped, not walked.
  const int64_t p = std::max(0, int32_t{s.ScrollPos});
  const int64_t per = std::max(1, int32_t{s.PixelsPerPoint});
  const int64_t subs = int64_t{s.NSubX} + 1;
  // Example: PlotWidth 600, NX 4, NSubX 1 give 600 / 5 / 2 = 60 pixels per sub tick and 120 per
  // major.
  const auto sub = static_cast<int32_t>(std::max<int64_t>(1, s.PlotWidth / (int64_t{s.NX} + 1) / subs));
  const int64_t major = subs * sub;
  const auto half = static_cast<int32_t>(std::min<int64_t>(major / 2, kMaxLabelHalf));
  // With ScrollPos 250 and major 120 the first column is -10.
  const int64_t start = p > major ? -(p % major) : -p;
  s.FirstPoint = Curve(s.TimeCurve).PointAt(IndexOr(p * per));
  const int32_t tick = ScaleY(MajorTick);
  const int64_t leftmost = -int64_t{std::max(MajorTick, tick)};
  // Columns far left are jumped in whole sub steps: start -1000, leftmost -8 and sub 60 skip 17,
  // starting at column 20, and n keeps the major/minor phase.
  const int64_t skipped = start < leftmost ? (leftmost - start + sub - 1) / sub : 0;
  bool skipNext = false;
  int64_t n = skipped;
  for (auto col = static_cast<int32_t>(start + skipped * sub); col <= s.PlotWidth; col += sub, ++n) {
    if (n % subs == 0) {
      if (col < -MajorTick) continue;
      c.MoveTo(ox + col, oy);
      c.LineTo(ox + col, oy + tick);
      // The point under a column: with 2 pixels per point, ScrollPos 10 and column 40 it is (40 +
      // 20) / 2 = 30.
      const int32_t u = IndexOr((col + p * per) / per);
      std::string label = XLabel(u);
      TRect r{ox + col - half, oy + tick, ox + col + half, oy + tick + 4 * TopMargin};
      int32_t widest = 0;
      // Measures each carriage-return-separated line; an empty label yields one empty piece.
      for (size_t a = 0, b; a <= label.size(); a = b + 1) {
        b = std::min(label.find('\r', a), label.size());
        widest = std::max(widest, c.TextWidth(label.substr(a, b - a)));
      }
      // widest was measured before the label is dropped, so a dropped wide label still suppresses
      // the one after it.
      if (skipNext) label.clear();
      skipNext = false;
      // A label wider than the major spacing is centred on its own width and the next major label
      // is left out.
      if (widest > major) {
        r.Left = ox + col - widest / 2;
        r.Right = r.Left + widest;
        skipNext = true;
      }
      if (!label.empty()) c.DrawText(label, r, DT_CENTER | DT_WORDBREAK);
      // No grid line at column 0 or left of it, where the value axis stands.
      if (s.Grid == 1 && col > 0) {
        const TPen axis = c.Pen;
        c.Pen.Color = LineColor;
        c.MoveTo(ox + col, oy);
        c.LineTo(ox + col, TopMargin);
        c.Pen = axis;
      }
    } else if (col >= -tick) {
      c.MoveTo(ox + col, oy);
      c.LineTo(ox + col, oy + ScaleY(MinorTick));
    }
  }
  c.MoveTo(ox, oy);
  c.LineTo(ox + s.PlotWidth, oy);
}

void TShiftTrend::DrawCurve(TCanvas& c, int32_t i) {
  ShiftTrendSettings& s = Settings;
  TiPlotDataNullList& list = Curve(i);
  if (list.Count() == 0 || s.CustomDraw == 1) return;
  const int32_t ox = LeftMargin, oy = TopMargin;
  c.Pen = TPen{static_cast<TColor>(s.PenColor[i - 1]), Printing ? s.PrintPenWidth : s.PenWidth, psSolid, pmCopy};
  const int32_t h = ScaleY(Height()) - BottomBand - TopMargin;
  const long double gain = s.Gain[i - 1].Get();
  const int32_t per = s.PixelsPerPoint;
  // k counts pixels from the scroll position, and each point spans per columns: with 3 per point
  // and ScrollPos 5, columns 0 to 2 show point 5.
  int64_t k = int64_t{s.ScrollPos} * per;
  const auto rowOf = [&](const CurvePoint& pt) {
    const long double v = gain * pt.Y;
    // A non-finite scaled value plots at the top row.
    return std::isfinite(v) ? ValueToY(h, v) : 0;
  };
  int32_t row = h;
  if (k > 0) {
    // The line starts from the point just left of the view, otherwise from the bottom row.
    if (const CurvePoint* before = list.PointAt(IndexOr(k / per - 1))) row = rowOf(*before);
  }
  c.MoveTo(ox, oy + row);
  for (int32_t col = 0; col < s.PlotWidth; ++col, ++k) {
    const CurvePoint* pt = list.PointAt(IndexOr(k / per));
    if (!pt) continue;
    // DrawnMax and DrawnMin take raw Y, before gain, across all curves drawn this paint.
    if (firstPoint_ || pt->Y > s.DrawnMax.Get()) s.DrawnMax = pt->Y;
    if (firstPoint_ || pt->Y < s.DrawnMin.Get()) s.DrawnMin = pt->Y;
    firstPoint_ = false;
    // With several pixels per point the line steps: across at the old row, then up or down to the
    // new one.
    if (per > 1) c.LineTo(ox + col, oy + row);
    row = rowOf(*pt);
    c.LineTo(ox + col, oy + row);
    LastDrawnColumn = col;
  }
}

void TShiftTrend::DrawCursor(TCanvas& c) {
  ShiftTrendSettings& s = Settings;
  const int64_t per = std::max(1, int32_t{s.PixelsPerPoint});
  // With 2 pixels per point, ScrollPos 10 and CursorX 7 the cursor is on point (20 + 7) / 2 = 13.
  s.CursorIndex = IndexOr((int64_t{s.ScrollPos} * per + CursorX) / per);
  s.CursorPoint = Curve(s.CursorCurve).PointAt(s.CursorIndex);
  std::string text;
  if (const CurvePoint* p = s.CursorPoint) {
    std::string x;
    if (s.XIsNumber == 1) {
      x = FormatValue(s.Decimals, p->X);
    } else if (p->X == -1) {
      x = "??";
    } else {
      x = DateTimeLines(p->X);
      std::replace(x.begin(), x.end(), '\r', ' ');
    }
    text = x + " , " + FormatValue(s.Decimals, p->Y);
  }
  // Held inside the plot after CursorIndex was taken from it.
  CursorX = std::min(CursorX, s.PlotWidth - 1);
  const int32_t axisRow = Height() - BottomBand;
  const int32_t line = CursorX + LeftMargin;
  c.Pen = TPen{static_cast<TColor>(s.PenColor[s.CursorCurve - 1]), 1, psSolid, pmCopy};
  c.MoveTo(line, TopMargin);
  c.LineTo(line, axisRow);
  // An 11-pixel band around the line for mouse hit tests.
  CursorRect = TRect{line - 5, TopMargin, line + 6, axisRow};
  const int32_t a = c.TextWidth("A");
  const int32_t bh = a / 2 + c.TextHeight(text.empty() ? std::string("A") : text);
  const int32_t bw = a + c.TextWidth(text);
  // BoxY is the box centre's offset below TopMargin, held to the plot's height here.
  const int32_t centre = std::clamp(BoxY, 0, std::max(0, Height() - BottomBand)) + TopMargin;
  TRect box{line + 5, centre - bh / 2, line + 5 + bw, centre - bh / 2 + bh};
  // The box flips to the left of the line when it would run past the plot and there is room on
  // that side.
  if (box.Right > LeftMargin + s.PlotWidth && line - 5 - bw >= LeftMargin) {
    box.Left = line - 5 - bw;
    box.Right = line - 5;
  }
  // Slides a span inside the limits without changing its size; when it cannot fit, the lower limit
  // wins.
  const auto shift = [](int32_t& lo, int32_t& hi, int32_t min, int32_t max) {
    if (hi > max) { lo -= hi - max; hi = max; }
    if (lo < min) { hi += min - lo; lo = min; }
  };
  shift(box.Left, box.Right, LeftMargin, Width());
  shift(box.Top, box.Bottom, TopMargin, axisRow);
  // Kept for the mouse handlers, which hit-test against the last painted box.
  BoxRect = box;
  c.Brush = TBrush{clInfoBk, bsSolid};
  c.Pen.Color = clInfoText;
  c.Rectangle(box);
  c.Font.Color = clInfoText;
  TRect r = box;
  c.DrawText(text, r, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
}

// ---- mouse ------------------------------------------------------------------

void TShiftTrend::MouseDown(TMouseButton b, TShiftState s, int x, int y) {
  TWinControl::MouseDown(b, s, x, y);
  // Dragging the bottom band right of the value axis scrolls the trend.
  dragBand_ = x >= LeftMargin && x <= Width() && y >= Height() - BottomBand && y <= Height();
  dragBox_ = Inside(BoxRect, x, y);
  // Dragging the box also moves the cursor line sideways.
  dragCursor_ = dragBox_ || Inside(CursorRect, x, y);
  if (dragBand_ || dragCursor_) lastX_ = x;
  if (dragBox_) lastY_ = y;
}

void TShiftTrend::MouseMove(TShiftState s, int x, int y) {
  TWinControl::MouseMove(s, x, y);
  const bool band = x >= LeftMargin && y >= Height() - BottomBand;
  const bool over = band || (Settings.CursorOn == 1 && (Inside(BoxRect, x, y) || Inside(CursorRect, x, y)));
  Cursor = over ? crHandPoint : crDefault;
  if (dragBand_) {
    // Movement to the left reaches Scroll as a positive pixel count.
    Scroll(lastX_ - x);
    lastX_ = x;
  }
  if (dragCursor_) {
    // Held at 0 here; the right limit is applied at the next paint.
    CursorX = std::max(0, CursorX + x - lastX_);
    lastX_ = x;
    RepaintTrend();
  }
  if (dragBox_) {
    // Unbounded here; DrawCursor clamps it when placing the box.
    BoxY += y - lastY_;
    lastY_ = y;
    RepaintTrend();
  }
}

void TShiftTrend::MouseUp(TMouseButton b, TShiftState s, int x, int y) {
  TWinControl::MouseUp(b, s, x, y);
  // Any button release ends every drag.
  dragBand_ = dragBox_ = dragCursor_ = false;
}
