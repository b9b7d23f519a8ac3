// Built-ins that look at a script variable itself: its address, and the
// length of a String.
#pragma once

#include "scriptlib/core/builtin_call.h"

// ADDR and @: the address the call passed; for a routine's name that is its slot.
void AddrBuiltin(BuiltinCall& call);
// LENGTH: the length byte of a String variable.
void LengthBuiltin(BuiltinCall& call);
