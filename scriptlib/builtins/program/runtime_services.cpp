/*
 * Thin built-in bodies that read their arguments and call a run-time service directly, returning
 * the service's result where it has one.
 */
#include "scriptlib/builtins/program/runtime_services.h"

#include "runtime/stores/archive.h"
#include "runtime/stores/dictionary.h"
#include "runtime/stores/globalvars.h"
#include "runtime/loader/screenloader.h"
#include "runtime/api/touchsetup.h"

void ActiveDveBuiltin(BuiltinCall&) {
  if (ActiveDveProc) ActiveDveProc();
}

void EnableTouchBuiltin(BuiltinCall&) { EnableTouch(); }

void TranslateTextBuiltin(BuiltinCall& call) { call.ReturnString(TranslateBuiltin(call.Str(0))); }

void AddToDicoBuiltin(BuiltinCall& call) { call.ReturnBool(AddToDictionary(call.Str(0))); }

void GetVarLenBuiltin(BuiltinCall& call) {
  int32_t* addr = call.Var<int32_t>(0);
  int32_t* start = call.Var<int32_t>(1);
  int32_t* type = call.Var<int32_t>(2);
  // All three arguments must be variable references. If any one is missing, 0 is returned and
  // GetVarLen is never called.
  if (!addr || !start || !type) return call.ReturnInt(0);
  call.ReturnInt(GetVarLen(*addr, *start, *type));
}

void ExtractResBuiltin(BuiltinCall& call) { call.ReturnBool(ExtractMergedFile(call.Str(0), call.Str(1))); }
