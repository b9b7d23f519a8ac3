/*
 * Connects the shift trend with compiled code in three ways. It builds two gated built-in rows,
 * AddPointRoutine and GetPointRoutine, and publishes their gate addresses through the trend's
 * globals. It also supplies a hook caller that runs a loaded unit's routine for the trend's
 * drawing. InstallShiftTrendCalls fills the four seams and UninstallShiftTrendCalls clears them. A
 * hook address is checked against the active loader on every use, so the slot of a unit that has
 * been unloaded calls nothing.
 */
#include "scriptlib/core/shifttrend_calls.h"

#include <cstdint>

#include "objects/shifttrend/shifttrend.h"
#include "scriptlib/core/call_gate.h"
#include "scriptlib/core/loader.h"
#include "scriptlib/core/registration.h"

namespace {

TShiftTrend* LiveTrend(const BuiltinCall& call) {
  // The control arrives as a variable address in argument 0; a null result makes AddPointBody
  // answer False.
  auto* p = call.Var<TShiftTrend>(0);
  // An address that is no trend (or one since destroyed) reaches nothing.
  return TShiftTrend::IsLive(p) ? p : nullptr;
}

void AddPointBody(BuiltinCall& call) {
  TShiftTrend* t = LiveTrend(call);
  // The && short-circuits, so a dead or absent control returns False without calling
  // AddPointRoutine.
  call.ReturnBool(t && TShiftTrend::AddPointRoutine(t, call.Int(1), call.Bool(2), call.Real(3), call.Real(4),
                                                      call.Int(5)));
}

void GetPointBody(BuiltinCall& call) {
  // Start values; whatever GetPointRoutine leaves in them is written back to the caller's VAR
  // arguments.
  long double x = 0, y = 0;
  int32_t flags = -1;
  TShiftTrend::GetPointRoutine(LiveTrend(call), call.Int(1), call.Int(2), x, y, flags);
  // Each VAR argument is written only when its address resolves, so a null reference just skips
  // that output.
  if (auto* v = call.Var<ScriptReal>(3)) v->Set(x);
  if (auto* v = call.Var<ScriptReal>(4)) v->Set(y);
  if (auto* v = call.Var<int32_t>(5)) *v = flags;
}

// Builds a row outside the registration table and fills the parallel arrays the registration
// callback expects, alongside params; the list must hold at most kMaxBuiltinParams entries.
BuiltinRoutine Row(std::string_view name, uint8_t kind, uint8_t result, std::initializer_list<BuiltinParam> params,
                   BuiltinBody body) {
  BuiltinRoutine r;
  r.name = name;
  r.kind = kind;
  r.resultType = result;
  for (const BuiltinParam& p : params) {
    r.byValue[r.paramCount] = p.byValue;
    r.typeCodes[r.paramCount] = p.typeCode;
    r.paramNames[r.paramCount] = p.name;
    r.params[r.paramCount++] = p;
  }
  r.body = body;
  r.built = true;
  return r;
}

// AddPointRoutine(Control, Curve: Integer; Prepend: Boolean; X, Y: Real; Flags: Integer): Boolean
const BuiltinRoutine kAddPointRow =
    Row("AddPointRoutine", kKindFunction, stBoolean,
        {{1, stInteger, "CONTROL"}, {1, stInteger, "CURVE"}, {1, stBoolean, "PREPEND"}, {1, stReal, "X"},
         {1, stReal, "Y"}, {1, stInteger, "FLAGS"}},
        AddPointBody);
// GetPointRoutine(Control, Curve, Index: Integer; VAR X, Y: Real; VAR Flags: Integer)
const BuiltinRoutine kGetPointRow =
    Row("GetPointRoutine", kKindProcedure, stNone,
        {{1, stInteger, "CONTROL"}, {1, stInteger, "CURVE"}, {1, stInteger, "INDEX"}, {0, stReal, "X"},
         {0, stReal, "Y"}, {0, stInteger, "FLAGS"}},
        GetPointBody);

// Widens the 32-bit script address to a slot pointer. The routine is returned only when it belongs
// to the active loader and is a procedure of one parameter, neither an object method nor external.
const LoadedRoutine* HookRoutine(int32_t address) {
  const ScriptLoader* loader = ActiveScriptLoader();
  const void* slot = reinterpret_cast<const void*>(static_cast<uintptr_t>(static_cast<uint32_t>(address)));
  const LoadedRoutine* r = loader ? loader->FindRoutineBySlot(slot) : nullptr;
  // Only a procedure of one argument in EAX leaves the stack as it found it.
  if (!r || r->entry.kind != kKindProcedure || r->entry.params.size() != 1 || r->entry.objectFlag ||
      r->entry.IsExternal())
    return nullptr;
  return r;
}

bool IsHookSlot(int32_t address) { return HookRoutine(address) != nullptr; }

bool CallHook(int32_t address, DrawHookRecord* record) {
  // Looked up again on every call: the unit may have been unloaded since.
  const LoadedRoutine* r = HookRoutine(address);
  ScriptLoader* loader = ActiveScriptLoader();
  if (!r || !loader) return false;
  // The record's address goes in as the routine's single 32-bit argument.
  return loader->CallUnitCode(SlotEntry(r->slot), UnitCallKind::Routine,
                              static_cast<uint32_t>(reinterpret_cast<uintptr_t>(record)), 0);
}

// Keeps the low 32 bits, the width script code uses for addresses.
int32_t EntryAddress(RoutineEntry e) { return static_cast<int32_t>(reinterpret_cast<uintptr_t>(e)); }

}  // namespace

void InstallShiftTrendCalls() {
  // Static, so each gate is made once for the process and every later install reuses the same
  // entries.
  static const int32_t addEntry = EntryAddress(MakeBuiltinGate(kAddPointRow));
  static const int32_t getEntry = EntryAddress(MakeBuiltinGate(kGetPointRow));
  ShiftTrendAddRoutineAddress = addEntry;
  ShiftTrendGetRoutineAddress = getEntry;
  ShiftTrendIsRoutineSlot = IsHookSlot;
  ShiftTrendHookCaller = CallHook;
}

void UninstallShiftTrendCalls() {
  ShiftTrendAddRoutineAddress = 0;
  ShiftTrendGetRoutineAddress = 0;
  ShiftTrendIsRoutineSlot = nullptr;
  ShiftTrendHookCaller = nullptr;
}
