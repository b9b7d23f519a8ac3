// The settings block of the time-scrolling trend. It is at once the control's
// settings, the record the trend object keeps in the screen stream, the
// settings file and a structure outside code reads and writes through its
// address, so every field sits at a fixed offset.
#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/stores/sysvars.h"

class TiPlotDataNullList;
struct CurvePoint;

static_assert(sizeof(void*) == 4, "the settings block holds 32-bit references");

#pragma pack(push, 1)
struct ShiftTrendSettings {
  uint8_t CustomDraw = 0;       // 1: the drawing hook draws instead of the curves
  int32_t PenWidth = 1;
  int32_t PrintPenWidth = 2;
  uint8_t Grid = 1;
  int32_t NY = 5;
  int32_t NX = 6;
  int32_t NSubX = 2;
  int32_t NSubY = 2;
  ScriptReal YMax{100.0L};
  ScriptReal YMin{0.0L};
  int32_t Decimals = 4;
  int32_t PixelsPerPoint = 1;
  int32_t AxisColor = 0;
  int32_t TextColor = 0;
  int32_t FontHeight = 15;
  int32_t CurveCount = 4;
  int32_t PenColor[4] = {255, 16711680, 32768, 128};
  ScriptReal Gain[4] = {1.0L, 1.0L, 1.0L, 1.0L};
  TiPlotDataNullList* Curve[4] = {};
  uint8_t Unused142[16] = {};
  ScriptString VarName[4];      // empty: the curve is not sampled
  int32_t ScrollPos = 0;        // logical index at the plot's left edge
  int32_t CursorCurve = 1;
  int32_t TimeCurve = 1;
  uint8_t CursorOn = 1;
  uint8_t XIsNumber = 0;
  uint8_t SamplingOff = 0;
  int32_t SamplePeriod = 1000;  // units of 10 ms
  uint8_t Paused = 0;
  uint8_t GoToEndRequest = 0;
  int32_t PlotWidth = 0;
  int32_t* PositionOut = nullptr;    // receives the position in percent
  int32_t* ScrollRequest = nullptr;  // a position in percent, -1 for none
  int32_t CursorIndex = 0;
  CurvePoint* CursorPoint = nullptr;
  CurvePoint* FirstPoint = nullptr;
  int32_t MaxCount = 0;              // largest point count of the active curves
  ScriptReal DrawnMax;
  ScriptReal DrawnMin;
};
#pragma pack(pop)

static_assert(sizeof(ShiftTrendSettings) == 1251);
static_assert(offsetof(ShiftTrendSettings, PenWidth) == 1);
static_assert(offsetof(ShiftTrendSettings, PrintPenWidth) == 5);
static_assert(offsetof(ShiftTrendSettings, Grid) == 9);
static_assert(offsetof(ShiftTrendSettings, NY) == 10);
static_assert(offsetof(ShiftTrendSettings, NX) == 14);
static_assert(offsetof(ShiftTrendSettings, NSubX) == 18);
static_assert(offsetof(ShiftTrendSettings, NSubY) == 22);
static_assert(offsetof(ShiftTrendSettings, YMax) == 26);
static_assert(offsetof(ShiftTrendSettings, YMin) == 36);
static_assert(offsetof(ShiftTrendSettings, Decimals) == 46);
static_assert(offsetof(ShiftTrendSettings, PixelsPerPoint) == 50);
static_assert(offsetof(ShiftTrendSettings, AxisColor) == 54);
static_assert(offsetof(ShiftTrendSettings, TextColor) == 58);
static_assert(offsetof(ShiftTrendSettings, FontHeight) == 62);
static_assert(offsetof(ShiftTrendSettings, CurveCount) == 66);
static_assert(offsetof(ShiftTrendSettings, PenColor) == 70);
static_assert(offsetof(ShiftTrendSettings, Gain) == 86);
static_assert(offsetof(ShiftTrendSettings, Curve) == 126);
static_assert(offsetof(ShiftTrendSettings, VarName) == 158);
static_assert(offsetof(ShiftTrendSettings, ScrollPos) == 1182);
static_assert(offsetof(ShiftTrendSettings, CursorCurve) == 1186);
static_assert(offsetof(ShiftTrendSettings, TimeCurve) == 1190);
static_assert(offsetof(ShiftTrendSettings, CursorOn) == 1194);
static_assert(offsetof(ShiftTrendSettings, XIsNumber) == 1195);
static_assert(offsetof(ShiftTrendSettings, SamplingOff) == 1196);
static_assert(offsetof(ShiftTrendSettings, SamplePeriod) == 1197);
static_assert(offsetof(ShiftTrendSettings, Paused) == 1201);
static_assert(offsetof(ShiftTrendSettings, GoToEndRequest) == 1202);
static_assert(offsetof(ShiftTrendSettings, PlotWidth) == 1203);
static_assert(offsetof(ShiftTrendSettings, PositionOut) == 1207);
static_assert(offsetof(ShiftTrendSettings, ScrollRequest) == 1211);
static_assert(offsetof(ShiftTrendSettings, CursorIndex) == 1215);
static_assert(offsetof(ShiftTrendSettings, CursorPoint) == 1219);
static_assert(offsetof(ShiftTrendSettings, FirstPoint) == 1223);
static_assert(offsetof(ShiftTrendSettings, MaxCount) == 1227);
static_assert(offsetof(ShiftTrendSettings, DrawnMax) == 1231);
static_assert(offsetof(ShiftTrendSettings, DrawnMin) == 1241);
