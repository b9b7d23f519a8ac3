#include "objects/shifttrend/shifttrendcore.h"
#include "tools/fuzz/fuzzdriver.h"

namespace {

void ReadAll(TiPlotDataNullList& list) {
  double sum = 0;
  for (int32_t i = -1; i <= list.Count(); ++i) {
    if (const CurvePoint* p = list.PointAt(i)) sum += p->X + p->Y + p->Flags;
  }
  list.AddXY(sum, sum, 0);
  list.PrependXY(sum, sum, 0);
}

}  // namespace

// The same bytes as a curve file into a small ring and into a plain list, and
// as a binary export into a trend whose curves already hold points.
void FuzzOne(const uint8_t* data, size_t size) {
  TiPlotDataNullList ring;
  ring.SetRingBufferSize(4);
  ring.LoadCurveFile(FuzzInputFile(data, size, "curve.cur"));
  ReadAll(ring);
  TiPlotDataNullList plain;
  plain.LoadCurveFile(FuzzInputFile(data, size, "curve.cur"));
  ReadAll(plain);

  ShiftTrendCore trend;
  trend.Settings.CurveCount = 3;
  trend.AddPoint(1, 0, 1, 1);
  trend.Curve(2).SetRingBufferSize(2);
  trend.ImportBinary(FuzzInputFile(data, size, "export.bin"));
  for (int32_t i = 1; i <= 4; ++i) ReadAll(trend.Curve(i));
}
