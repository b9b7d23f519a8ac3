// Memory blocks for scripts: GETMEM and FREEMEM.
#pragma once

#include "scriptlib/builtin_call.h"

void GetMemBuiltin(BuiltinCall& call);
void FreeMemBuiltin(BuiltinCall& call);
