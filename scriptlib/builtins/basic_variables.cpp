#include "scriptlib/builtins/basic_variables.h"

#include <cstdint>

void AddrBuiltin(BuiltinCall& call) { call.ReturnInt(call.Int(0)); }

void LengthBuiltin(BuiltinCall& call) {
  const uint8_t* text = call.Var<uint8_t>(0);
  call.ReturnInt(text ? text[0] : 0);
}
