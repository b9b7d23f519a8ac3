// The bit accumulator built-ins: COMPUTE2 to COMPUTE16 narrow POTENTIEL to
// the bits whose inputs are all true, DIFFUSE spreads bits, ISET tests and
// consumes them.
#pragma once
#include "scriptlib/core/builtin_call.h"

void Compute2(BuiltinCall& call);
void Compute3(BuiltinCall& call);
// COMPUTE4 to COMPUTE16: the count comes from the call's row.
void ComputeN(BuiltinCall& call);
void Diffuse(BuiltinCall& call);
void Iset(BuiltinCall& call);
