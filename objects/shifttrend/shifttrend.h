// The time-scrolling trend control: the chart of ShiftTrendCore on a window,
// the window messages outside code drives it with, and the two routines it
// hands out.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "objects/shifttrend/shifttrendcore.h"
#include "platform/controls/controls.h"
#include "runtime/screens/figurestate.h"

inline constexpr UINT STM_REPAINT = 0x2400;
inline constexpr UINT STM_SETDRAWHOOK = 0x2401;
inline constexpr UINT STM_GETSETTINGS = 0x2402;
inline constexpr UINT STM_CLEARCURVE = 0x2403;
inline constexpr UINT STM_GETCONTROL = 0x2404;
inline constexpr UINT STM_GETADDROUTINE = 0x2405;
inline constexpr UINT STM_SAVESETTINGS = 0x2406;
inline constexpr UINT STM_LOADSETTINGS = 0x2407;
inline constexpr UINT STM_EXPORTTEXT = 0x2408;
inline constexpr UINT STM_GETPOINTROUTINE = 0x2409;
inline constexpr UINT STM_EXPORTBINARY = 0x240A;
inline constexpr UINT STM_IMPORTBINARY = 0x240B;

// What the drawing hook receives, shared by all trend controls.
#pragma pack(push, 1)
struct DrawHookRecord {
  int32_t DC = 0;
  uint8_t Unused4[20] = {};
  int32_t Phase = 0;  // 0 before the curves, 255 after them
  uint8_t Unused28[20] = {};
};
#pragma pack(pop)
static_assert(sizeof(DrawHookRecord) == 48);

class TShiftTrend;

// Seams scriptlib installs. The hook caller runs a script routine whose
// slot is at address with the record's address, through the entry guard, and
// refuses an address that is no routine slot (false). The routine addresses
// are the entries compiled code calls for the two handed-out routines; unset,
// the messages give 0.
using ShiftTrendHookCall = bool (*)(int32_t address, DrawHookRecord* record);
extern ShiftTrendHookCall ShiftTrendHookCaller;
// True when address is a routine slot of a loaded unit.
using ShiftTrendSlotCheck = bool (*)(int32_t address);
extern ShiftTrendSlotCheck ShiftTrendIsRoutineSlot;
extern int32_t ShiftTrendAddRoutineAddress;
extern int32_t ShiftTrendGetRoutineAddress;

class TShiftTrend : public TWinControl, public ShiftTrendCore {
 public:
  // Built from CurrentFigure, the placeholder it replaces.
  explicit TShiftTrend(TComponent* owner);
  ~TShiftTrend() override;
  std::string ClassName() const override { return "TShiftTrend"; }

  // True while p is a trend control that has not been destroyed: compiled
  // code hands the control back as a bare address.
  static bool IsLive(const void* p);
  // Writes the curves the trends of that screen form (of every form when
  // null) hold and have not saved yet: the screen closed or the program ends.
  static void SaveTrendsOf(TCustomForm* form);

  // The handed-out routines, as compiled code reaches them. A point with a
  // NaN coordinate is refused; infinite ones are held to +-1.7e308.
  static bool AddPointRoutine(TShiftTrend* self, int32_t curve, bool prepend, long double x, long double y,
                              int32_t flags);
  static void GetPointRoutine(TShiftTrend* self, int32_t curve, int32_t index, long double& x, long double& y,
                              int32_t& flags);

  // Row of v on a plot h rows high.
  int32_t ValueToY(int32_t h, long double v) const;

  void PaintBuffered();
  void PaintAll(TCanvas& canvas);
  void PaintWindow() override;
  // The X label of logical index u; empty for a missing point.
  std::string XLabel(int32_t u) const;

  int32_t DrawHook = 0;  // a routine slot's address, or 0
  int32_t BottomBand = 0, LeftMargin = 0, TopMargin = 0;
  int32_t MajorTick = 8, MinorTick = 4;
  int32_t CursorX = 0, BoxY = 0;
  TRect BoxRect, CursorRect;
  bool Painting = false, Printing = false;
  int32_t PrintOriginX = 0, PrintOriginY = 0;
  double PrintScaleX = 1, PrintScaleY = 1, PrintScaleFont = 1;

 protected:
  void Dispatch(TMessage& m) override;
  void MouseDown(TMouseButton b, TShiftState s, int x, int y) override;
  void MouseMove(TShiftState s, int x, int y) override;
  void MouseUp(TMouseButton b, TShiftState s, int x, int y) override;
  void RepaintTrend() override;
  std::string TrendFormName() const override;
  std::string TrendControlName() const override { return Name(); }

 private:
  int32_t ScaleX(int32_t v) const;
  int32_t ScaleY(int32_t v) const;
  void DrawYAxis(TCanvas& c);
  void DrawXAxis(TCanvas& c);
  void DrawCurve(TCanvas& c, int32_t i);
  void DrawCursor(TCanvas& c);
  void CallHook(TCanvas& c, int32_t phase);

  bool firstPoint_ = true;
  bool dragBand_ = false, dragBox_ = false, dragCursor_ = false;
  int32_t lastX_ = 0, lastY_ = 0;
};
