// The trend control: up to ten pens over a fixed X range of one point per
// pixel column, a value axis with divisions, free-text X labels, two level
// lines and two bars. Screen code builds it on a placeholder figure
// (CUSTOMTREND) and fills it point by point.
//
// A full drawing goes to CachedBitmap and reaches the window in one copy;
// levels and bars are drawn over it (the cache never holds them), so moving
// one only redraws the overlay. A point is drawn on its own, straight to the
// window, so that sampling stays cheap.
//
// Sections of customtrend.cpp: creation and layout, the point store, levels
// and labels, messages and mouse. trendpaint.cpp: the full drawing, the
// overlay and the paint callback.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "objects/common/moveoutline.h"
#include "platform/draw/bitmap.h"
#include "platform/controls/scrollbox.h"
#include "runtime/screens/figurestate.h"

class TPrinter;

struct TrendPoint {
  long double Value = 0;  // before Coef
  uint8_t Set = 0;
  TColor Color = 0;
};

struct TrendPen {
  std::vector<TrendPoint> Points;  // empty until the pen gets a colour
  TColor PenColor = 0;
  long double Coef = 1.0L;
  int32_t LastX = 0, LastY = 0;
  long double LastValue = 0;
  bool HasPoints() const { return !Points.empty(); }
};

// Columns and rounded values of the last completed drag; script code reads
// it by address (four Integers).
struct TrendSelection {
  int32_t XStart = 0, YStart = 0, XEnd = 0, YEnd = 0;
};
static_assert(sizeof(TrendSelection) == 16);

constexpr int kTrendPens = 10;
constexpr int kTrendLabels = 200;
constexpr size_t kTrendLabelLength = 40;

// The designer's move outline is drawn in the control's colour.
class TCustomTrend : public WithMoveOutline<TScrollBox> {
 public:
  // Built from CurrentFigure (the placeholder) with the scale that
  // SetTrendScale left; appended to TrendList.
  explicit TCustomTrend(TComponent* owner);
  ~TCustomTrend() override;
  std::string ClassName() const override { return "TCustomTrend"; }

  // Identity.
  std::string FigureName;  // at most 15 characters

  // Scale and layout.
  int32_t DivX = 1, DivY = 1, SubX = 0, SubY = 0;
  long double YMin = 0, YMax = 0;
  uint8_t Decimals = 0;
  uint8_t GridOn = 0;
  int32_t NPtX = 1, NPtY = 1;
  float XInterval = 0, YInterval = 0;
  int32_t LeftMargin = 0, TopMargin = 0, RowHeight = 0;
  uint8_t LabelRows = 1;
  int32_t BottomMargin = 0;
  int32_t RightBorder = 10;
  int32_t PenStyle = 0, PenWidth = 1;

  std::array<TrendPen, kTrendPens> Pens;  // pen n is Pens[n - 1]
  std::array<std::string, kTrendLabels> XLabels;

  // Levels and bars.
  long double HighLevel = 12000000.0L, LowLevel = -12000000.0L;
  TColor HighLevelColor = RGB(255, 255, 255), LowLevelColor = RGB(255, 255, 255);
  int32_t LeftBar = 0, RightBar = 0;
  TColor LeftBarColor = RGB(255, 255, 255), RightBarColor = RGB(255, 255, 255);

  // Drawing state.
  uint8_t Painting = 0;
  uint8_t OverlayOnly = 0;
  uint8_t PointsDrawnDirect = 0;
  int32_t PaintCallback = 0;  // a script routine's slot address, or 0

  // Mouse state.
  long double MouseValue = 0;
  int32_t MouseColumn = 0;
  uint8_t MouseMoved = 0;
  TrendSelection Selection;
  uint8_t Selecting = 0;
  TRect RubberRect;

  // Print settings (printer pixels).
  int32_t PrintLeft = 235, PrintTop = 1256, PrintWidth = 1883, PrintHeight = 825;
  int32_t PrintPenWidth = 3;
  double PrintScale = 0;

  // The row of the X axis.
  int32_t Base() const { return Height() - BottomMargin; }
  bool ValidPen(int32_t pen) const { return pen >= 1 && pen <= kTrendPens; }

  void ComputeLeftMargin();
  void TrendLayout();
  int32_t ValueToY(long double v) const;

  void SetPenColor(int32_t pen, TColor colour);
  // The real setters ignore NaN and hold infinities to +-1.7e308.
  void SetPoint(int32_t pen, int32_t column, long double value);
  void ResetPen(int32_t pen);
  void SetYMin(long double v);
  void SetYMax(long double v);
  void ShiftLeft();
  void ShiftRight();
  void SetHighLevel(long double v);
  void SetLowLevel(long double v);
  void SetLeftBar(int32_t column);
  void SetRightBar(int32_t column);
  void SetXLabel(int32_t position, std::string_view text);
  void SetLabelRows(int32_t rows);
  // Label n (0..199); empty beyond.
  std::string XLabel(int32_t n) const;

  // Draws the whole chart into the cache and copies it to dc, then the
  // overlay; with OverlayOnly set, only the overlay over the cache.
  void PaintTrend(TCanvas& dc);
  void DrawOverlay(TCanvas& dc);
  // PaintTrend on the window when there is one.
  void FullPaint();
  // Full paint when visible.
  void FullPaintIfVisible();
  // The handle of CachedBitmap, 0 before the first paint.
  HBITMAP CachedBitmapHandle() const { return cachedHandle_; }
  TBitmap* CachedBitmap() const { return cached_.get(); }
  // Drops the cache (a resize).
  void DropCache();

  // Draws the chart into the rectangle of the print settings on
  // TrendPrinter's canvas (nothing without one), the grid by GridOn.
  void PrintTrend();
  // The same on a canvas of the caller's, the grid as asked.
  void PrintTrendOn(TCanvas& canvas, bool grid);

  void PaintWindow() override;

 protected:
  void Dispatch(TMessage& m) override;
  void MouseDown(TMouseButton b, TShiftState s, int x, int y) override;
  void MouseMove(TShiftState s, int x, int y) override;
  void MouseUp(TMouseButton b, TShiftState s, int x, int y) override;

 private:
  // The canvas of the control's own window, or null when it has none.
  TCanvas* WindowCanvas() const { return Canvas(); }
  long double ValueAtRow(int y, bool perPixel) const;
  int32_t ColumnAt(int x) const;
  void LevelOrBarChanged();
  template <class T>
  void ChangeOverlay(T& field, T value);
  void DrawLabels(TCanvas& c, int32_t first, int32_t last, bool edgesAligned);
  void DrawRubber();
  void PaintPens(TCanvas& m);

  std::shared_ptr<TBitmap> cached_;
  HBITMAP cachedHandle_ = 0;
};

// ---- module state -------------------------------------------------------------
// Every trend built, in creation order.
extern std::vector<TCustomTrend*> TrendList;
// One switch for all trends: while 0 no trend paints and SetPoint only stores.
extern uint8_t TrendDrawingEnabled;
// The printer trend printing uses, none until the screen printer sets it.
extern TPrinter* TrendPrinter;

// Calls the script routine whose slot is at address, with PAINTSTRUCT
// filled; scriptlib installs it. Unset, no callback runs.
using TrendCallbackCall = void (*)(int32_t address);
extern TrendCallbackCall TrendCallbackCaller;

// The scale the next trend's constructor reads (CUSTOMTREND's arguments).
void SetTrendScale(int32_t divX, int32_t divY, int32_t subX, int32_t subY, long double low, long double high);

// The trend the trend built-ins act on: the only one; else the one of the
// current form named like the current figure; else that form's last; else none.
TCustomTrend* FindCurrentTrend();

// CUSTOMTREND: in the first cycle of a screen, a trend in place of the
// current figure; its handle (registered as printable), else 0.
int32_t CustomTrend(int32_t divX, int32_t divY, int32_t subX, int32_t subY, long double low, long double high);

// TENABLEDISPLAY.
void EnableTrendDisplay(bool on);

// A scale label: the value with that many decimals, "." as separator,
// rounded as every text of a real is (realtext.h).
std::string ScaleLabelText(long double v, int decimals);

// Rounds to the nearest integer, halves to even.
int32_t TrendRound(long double v);
