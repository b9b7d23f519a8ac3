// The trend built-ins: every one but CUSTOMTREND acts on the trend
// FindCurrentTrend picks, and does nothing (or gives 0, an empty text) when
// there is none.
#include "scriptlib/builtins/objects/trends.h"

#include <string>

#include "objects/trends/customtrend.h"
#include "scriptlib/core/loader.h"
#include "scriptlib/core/registration.h"
#include "scriptlib/core/user_prog.h"
#include "runtime/stores/clampdouble.h"

namespace {

// A paint callback runs under the guard; a fault aborts that call only.
void CallPaintRoutine(int32_t address) {
  // With no active loader the callback is skipped entirely; otherwise the routine at the address
  // is run through that loader.
  if (ScriptLoader* loader = ActiveScriptLoader()) CallUserProg(*loader, address);
}

// The script's number is zero-extended to a pointer. It counts only when the active loader knows a
// routine at that slot, and with no loader the answer is false.
bool IsRoutineSlot(int32_t address) {
  const ScriptLoader* loader = ActiveScriptLoader();
  const void* slot = reinterpret_cast<const void*>(static_cast<uintptr_t>(static_cast<uint32_t>(address)));
  return loader && loader->FindRoutineBySlot(slot);
}

// Runs F on the current trend; without one, the row's neutral result.
template <void (*F)(TCustomTrend&, BuiltinCall&)>
void OnTrend(BuiltinCall& call) {
  // The current trend is looked up afresh on every call, so no body keeps a trend between calls. F
  // receives it by reference.
  if (TCustomTrend* t = FindCurrentTrend())
    F(*t, call);
  else
    UnbuiltBuiltin(call);
}

void CustomTrendB(BuiltinCall& call) {
  // This body needs no current trend. It passes four integers and two reals straight to
  // CustomTrend and returns its integer.
  call.ReturnInt(CustomTrend(call.Int(0), call.Int(1), call.Int(2), call.Int(3), call.Real(4), call.Real(5)));
}

void DisplayGrid(TCustomTrend& t, BuiltinCall& call) {
  // Any true value becomes 1, so the comparison with GridOn skips the repaint when the grid
  // already has that state.
  const uint8_t on = call.Bool(0) ? 1 : 0;
  if (on == t.GridOn) return;
  t.GridOn = on;
  t.FullPaintIfVisible();
}
void SetTextX(TCustomTrend& t, BuiltinCall& call) { t.SetXLabel(call.Int(0), call.Str(1)); }
void SetPencilColor(TCustomTrend& t, BuiltinCall& call) { t.SetPenColor(call.Int(0), static_cast<TColor>(call.Int(1))); }
void SetPointB(TCustomTrend& t, BuiltinCall& call) { t.SetPoint(call.Int(0), call.Int(1), call.Real(2)); }
void ResetPoints(TCustomTrend& t, BuiltinCall& call) {
  // One pen is cleared, then the trend is fully repainted if it is visible. The pen number is
  // passed to ResetPen as given.
  t.ResetPen(call.Int(0));
  t.FullPaintIfVisible();
}
void ResetAllPoints(TCustomTrend& t, BuiltinCall&) {
  // One paint for the ten pens shows what ten would.
  for (int pen = 1; pen <= kTrendPens; ++pen) t.ResetPen(pen);
  t.FullPaintIfVisible();
}
void GetHandleBmp(TCustomTrend& t, BuiltinCall& call) {
  // A visible trend is repainted first, so the cached bitmap handed back holds the latest drawing.
  // The handle is cast to a 32-bit integer.
  t.FullPaintIfVisible();
  call.ReturnInt(static_cast<int32_t>(t.CachedBitmapHandle()));
}
void SetLRangeY(TCustomTrend& t, BuiltinCall& call) { t.SetYMin(call.Real(0)); }
void SetHRangeY(TCustomTrend& t, BuiltinCall& call) { t.SetYMax(call.Real(0)); }
void SetLLevel(TCustomTrend& t, BuiltinCall& call) { t.SetLowLevel(call.Real(0)); }
void SetHLevel(TCustomTrend& t, BuiltinCall& call) { t.SetHighLevel(call.Real(0)); }

// The colour setters only redraw the overlay.
template <TColor TCustomTrend::*Field>
void SetOverlayColour(TCustomTrend& t, BuiltinCall& call) {
  // An unchanged colour returns before anything is marked. Otherwise OverlayOnly is raised before
  // Invalidate, for the four colour fields this template is instantiated on.
  const auto colour = static_cast<TColor>(call.Int(0));
  if (t.*Field == colour) return;
  t.*Field = colour;
  t.OverlayOnly = 1;
  t.Invalidate();
}
void SetBLeft(TCustomTrend& t, BuiltinCall& call) { t.SetLeftBar(call.Int(0)); }
void SetBRight(TCustomTrend& t, BuiltinCall& call) { t.SetRightBar(call.Int(0)); }
void SetDecimals(TCustomTrend& t, BuiltinCall& call) {
  // The count is truncated to 8 bits before the comparison, so 256 acts as 0 and 300 as 44. A
  // change recomputes the left margin instead of invalidating.
  const auto count = static_cast<uint8_t>(call.Int(0));
  if (count == t.Decimals) return;
  t.Decimals = count;
  t.ComputeLeftMargin();
}
void SetBorderRight(TCustomTrend& t, BuiltinCall& call) {
  const int32_t pixels = call.Int(0);
  // Widths outside 2 to 100 pixels are ignored, as is the current width. For example, 1 or 101
  // leaves the trend as it was, while 50 lays it out again and invalidates it.
  if (pixels < 2 || pixels > 100 || pixels == t.RightBorder) return;
  t.RightBorder = pixels;
  t.TrendLayout();
  t.Invalidate();
}
void SetCoef(TCustomTrend& t, BuiltinCall& call) {
  const int32_t pen = call.Int(0);
  // Pens are numbered from 1. ValidPen screens the number before it indexes Pens at pen - 1.
  if (!t.ValidPen(pen)) return;
  TrendPen& p = t.Pens[static_cast<size_t>(pen - 1)];
  const std::optional<long double> coef = HeldReal(call.Real(1));
  // When HeldReal yields no value the coefficient stays as it was. An equal coefficient also
  // causes no invalidate.
  if (!coef || p.Coef == *coef) return;
  p.Coef = *coef;
  t.Invalidate();
}
void ShiftLeftB(TCustomTrend& t, BuiltinCall&) { t.ShiftLeft(); }
void ShiftRightB(TCustomTrend& t, BuiltinCall&) { t.ShiftRight(); }
void GetInterX(TCustomTrend& t, BuiltinCall& call) { call.ReturnReal(t.XInterval); }
void GetNPtX(TCustomTrend& t, BuiltinCall& call) { call.ReturnInt(t.NPtX); }
void GetNPtY(TCustomTrend& t, BuiltinCall& call) { call.ReturnInt(t.NPtY); }
void GetGraduX(TCustomTrend& t, BuiltinCall& call) {
  const int32_t p = call.Int(0);
  // Labels are numbered 1 to DivX + 1 by the script and 0 to DivX inside. With DivX 4, positions 1
  // to 5 read XLabel(0) to XLabel(4), and 0 or 6 give an empty text.
  call.ReturnString(p >= 1 && p <= t.DivX + 1 ? t.XLabel(p - 1) : std::string());
}
// Like CUSTOMTREND, this body works without a current trend. The flag goes to EnableTrendDisplay,
// not to a trend.
void EnableDisplay(BuiltinCall& call) { EnableTrendDisplay(call.Bool(0)); }
void YMouse(TCustomTrend& t, BuiltinCall& call) { call.ReturnReal(t.MouseValue); }
void PtXMouse(TCustomTrend& t, BuiltinCall& call) { call.ReturnInt(t.MouseColumn); }
void MouseMoveB(TCustomTrend& t, BuiltinCall& call) {
  // Reading clears the flag, so a second call returns false until MouseMoved is set again.
  call.ReturnBool(t.MouseMoved != 0);
  t.MouseMoved = 0;
}
void RegisterProc(TCustomTrend& t, BuiltinCall& call) {
  const int32_t address = call.Int(0);
  // A repeat of the current address does nothing. Address 0 skips the routine check below and is
  // stored like any other.
  if (address == t.PaintCallback) return;
  // Only a routine of loaded code is ever called back.
  if (address != 0 && !IsRoutineSlot(address)) return;
  // The shared TrendCallbackCaller is installed before the address is stored and a full paint is
  // forced, so that paint can reach the script routine through CallPaintRoutine.
  TrendCallbackCaller = CallPaintRoutine;
  t.PaintCallback = address;
  t.FullPaint();
}
void GetSelection(TCustomTrend& t, BuiltinCall& call) {
  // This returns the address of the Selection field, not its contents, cast to a 32-bit integer.
  call.ReturnInt(static_cast<int32_t>(reinterpret_cast<uintptr_t>(&t.Selection)));
}
void GetDivX(TCustomTrend& t, BuiltinCall& call) { call.ReturnInt(t.DivX); }
void GetDivY(TCustomTrend& t, BuiltinCall& call) { call.ReturnInt(t.DivY); }
// A division count of 0 is kept; the paint draws it as 1.
template <int32_t TCustomTrend::*Field>
void SetDivisions(TCustomTrend& t, BuiltinCall& call) {
  // The template is instantiated on the member, so TSETDIVX and TSETDIVY share one body. An
  // unchanged count skips the invalidate.
  if (t.*Field == call.Int(0)) return;
  t.*Field = call.Int(0);
  t.Invalidate();
}
void GetYMax(TCustomTrend& t, BuiltinCall& call) { call.ReturnReal(t.YMax); }
void GetYMin(TCustomTrend& t, BuiltinCall& call) { call.ReturnReal(t.YMin); }

// Each row pairs a registered name with its body. All but CUSTOMTREND and TENABLEDISPLAY go
// through OnTrend.
const FigureBuiltinBody kBodies[] = {
    {"CUSTOMTREND", CustomTrendB},
    {"TDISPLAYGRID", OnTrend<DisplayGrid>},
    {"TSETTEXTX", OnTrend<SetTextX>},
    {"TSETPENCILCOLOR", OnTrend<SetPencilColor>},
    {"TSETPOINT", OnTrend<SetPointB>},
    {"TRESETPOINTS", OnTrend<ResetPoints>},
    {"TRESETALLPOINTS", OnTrend<ResetAllPoints>},
    {"TGETHANDLEBMP", OnTrend<GetHandleBmp>},
    {"TSETLRANGEY", OnTrend<SetLRangeY>},
    {"TSETHRANGEY", OnTrend<SetHRangeY>},
    {"TSETLLEVEL", OnTrend<SetLLevel>},
    {"TSETHLEVEL", OnTrend<SetHLevel>},
    {"TSETLLEVELCOL", OnTrend<SetOverlayColour<&TCustomTrend::LowLevelColor>>},
    {"TSETHLEVELCOL", OnTrend<SetOverlayColour<&TCustomTrend::HighLevelColor>>},
    {"TSETBLEFT", OnTrend<SetBLeft>},
    {"TSETBRIGHT", OnTrend<SetBRight>},
    {"TSETBLEFTCOL", OnTrend<SetOverlayColour<&TCustomTrend::LeftBarColor>>},
    {"TSETBRIGHTCOL", OnTrend<SetOverlayColour<&TCustomTrend::RightBarColor>>},
    {"TSETDECIMALS", OnTrend<SetDecimals>},
    {"TSETBORDERRIGHT", OnTrend<SetBorderRight>},
    {"TSETCOEF", OnTrend<SetCoef>},
    {"TSHIFTLEFT", OnTrend<ShiftLeftB>},
    {"TSHIFTRIGHT", OnTrend<ShiftRightB>},
    {"TGETINTERX", OnTrend<GetInterX>},
    {"TGETNPTX", OnTrend<GetNPtX>},
    {"TGETNPTY", OnTrend<GetNPtY>},
    {"TGETGRADUX", OnTrend<GetGraduX>},
    {"TENABLEDISPLAY", EnableDisplay},
    {"TYMOUSE", OnTrend<YMouse>},
    {"TPTXMOUSE", OnTrend<PtXMouse>},
    {"TMOUSEMOVE", OnTrend<MouseMoveB>},
    {"TREGISTERPROC", OnTrend<RegisterProc>},
    {"TGETSELECTION", OnTrend<GetSelection>},
    {"TGETDIVX", OnTrend<GetDivX>},
    {"TGETDIVY", OnTrend<GetDivY>},
    {"TSETDIVX", OnTrend<SetDivisions<&TCustomTrend::DivX>>},
    {"TSETDIVY", OnTrend<SetDivisions<&TCustomTrend::DivY>>},
    {"TGETYMAX", OnTrend<GetYMax>},
    {"TGETYMIN", OnTrend<GetYMin>},
};

}  // namespace

// The span views the static table, so it stays valid for the program's life.
std::span<const FigureBuiltinBody> TrendBuiltinBodies() { return kBodies; }
