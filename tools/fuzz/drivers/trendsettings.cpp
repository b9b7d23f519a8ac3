#include "objects/shifttrend/shifttrend.h"
#include "tools/fuzz/drivers/objectplace.h"
#include "tools/fuzz/fuzzdriver.h"

// The time-scrolling trend's settings file read over a trend whose curves
// hold points, then the trend painted, scrolled and stepped as it runs.
void FuzzOne(const uint8_t* data, size_t size) {
  static TShiftTrend* trend = [] {
    TForm& form = fuzzobj::Form();
    ShiftTrendCurveFolder = FuzzFolder() + "/";
    auto* placeholder = new TWinControl(&form);
    placeholder->SetParent(&form);
    placeholder->SetName("SHTREND1");
    placeholder->SetBounds(10, 10, 400, 300);
    CurrentFigure = placeholder;
    auto* t = new TShiftTrend(&form);
    CurrentFigure = nullptr;
    delete placeholder;
    for (int32_t c = 1; c <= 4; ++c)
      for (int k = 0; k < 20; ++k) t->AddPoint(c, 0, 46000.0 + k / 86400.0, k * c);
    return t;
  }();
  const ShiftTrendSettings before = trend->Settings;
  try {
    trend->LoadSettingsFile(FuzzInputFile(data, size, "trend.set"));
  } catch (...) {
  }
  trend->Repaint();
  trend->Scroll(1);
  trend->Scroll(-1);
  trend->RecomputeMaxCount();
  trend->Repaint();
  trend->Settings = before;
}
