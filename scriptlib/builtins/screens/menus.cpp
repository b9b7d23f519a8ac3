// Each body decodes its arguments, calls the screen operation and hands back
// the result.
#include "scriptlib/builtins/screens/menus.h"

#include <cstdint>

#include "runtime/screens/runcycle.h"
#include "runtime/api/screenapidrag.h"
#include "runtime/api/screenapimenus.h"
#include "scriptlib/core/call_gate.h"
#include "scriptlib/core/loader.h"

namespace {

void ToggleMenuB(BuiltinCall& call) { ToggleMenu(call.Int(0)); }
void GetMenuStB(BuiltinCall& call) { call.ReturnBool(GetMenuState(call.Int(0))); }
void ValidMenuItemB(BuiltinCall& call) { ValidMenuItem(call.Int(0), call.Bool(1)); }
void SetMenuStringB(BuiltinCall& call) { MenuSetString(call.Int(0), call.Str(1)); }
void SetMenuBitmapB(BuiltinCall& call) { MenuSetBitmap(call.Int(0), call.Str(1)); }
void SetPopupStringB(BuiltinCall& call) { MenuSetPopupString(call.Int(0), call.Str(1)); }
void SetPopupPStringB(BuiltinCall& call) { PopupMenuSetString(call.Int(0), call.Str(1)); }
void MenuStrB(BuiltinCall& call) { call.ReturnString(MenuStrValue()); }

void ScaleB(BuiltinCall& call) {
  call.ReturnReal(ScaleClamped(call.Real(0), call.Real(1), call.Real(2), call.Real(3), call.Real(4)));
}
template <void (*F)(ScriptReal&, int32_t, long double, long double)>
void SliderB(BuiltinCall& call) {
  if (ScriptReal* value = call.Var<ScriptReal>(0)) F(*value, call.Int(1), call.Real(2), call.Real(3));
}
void MoveFigB(BuiltinCall& call) { call.ReturnBool(MoveFigure()); }
void RestrictWinSizeB(BuiltinCall& call) {
  RestrictWindowSize(call.Int(0), call.Int(1), call.Int(2), call.Int(3));
}
void StrChangeB(BuiltinCall& call) {
  const ScriptString* s = call.VarStr(0);
  call.ReturnBool(s && StringVarChanged(*s));
}

// True when the slot lies in a loaded unit's routine table and holds an
// address in loaded code.
bool IsUnitRoutineSlot(const void* p) {
  const ScriptLoader* loader = ActiveScriptLoader();
  if (!loader || !p) return false;
  const auto* slot = static_cast<const uint8_t*>(p);
  for (const auto& prog : loader->ProgRunList) {
    if (!prog->DataStart || slot < prog->DataStart || slot + 4 > prog->DataStart + prog->DataSize) continue;
    const auto* entry = reinterpret_cast<const uint8_t*>(*static_cast<RoutineEntry const*>(p));
    for (const auto& code : loader->ProgRunList)
      if (entry >= code->CodeStart && entry < code->CodeStart + code->CodeSize) return true;
    return false;
  }
  return false;
}

void DispatchMesB(BuiltinCall& call) {
  void* slot = reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint32_t>(call.Int(0))));
  if (!IsUnitRoutineSlot(slot)) return;
  MessageRoutineCaller = CallScriptMessageRoutine;
  DispatchMessages(slot);
}

const FigureBuiltinBody kBodies[] = {
    // Menus
    {"TOGGLEMENU", ToggleMenuB},
    {"GETMENUST", GetMenuStB},
    {"VALIDMENUITEM", ValidMenuItemB},
    {"SETMENUSTRING", SetMenuStringB},
    {"SETMENUBITMAP", SetMenuBitmapB},
    {"SETPOPUPSTRING", SetPopupStringB},
    {"SETPOPUPPSTRING", SetPopupPStringB},
    {"MENUSTR", MenuStrB},
    // Scaling and slider drag
    {"SCALE", ScaleB},
    {"SLIDERVERTICAL", SliderB<DragValueVertical>},
    {"SLIDERHORIZONTAL", SliderB<DragValueHorizontal>},
    // Figure move, window limits, hooks, change detection
    {"MOVEFIG", MoveFigB},
    {"RESTRICTWINSIZE", RestrictWinSizeB},
    {"DISPATCHMES", DispatchMesB},
    {"STRCHANGE", StrChangeB},
};

}  // namespace

std::span<const FigureBuiltinBody> MenuBuiltinBodies() { return kBodies; }

void CallScriptMessageRoutine(void* slot, HWND h, TMessage* m) {
  // Checked again on every call: the unit may have been unloaded since.
  if (!IsUnitRoutineSlot(slot)) return;
  // A fault in it is its unit's run-time error, told as any other.
  if (ScriptLoader* loader = ActiveScriptLoader())
    loader->CallUnitCode(SlotEntry(slot), UnitCallKind::Routine, static_cast<uint32_t>(h),
                         static_cast<uint32_t>(reinterpret_cast<uintptr_t>(m)));
}
