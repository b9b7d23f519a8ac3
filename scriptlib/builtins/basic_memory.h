// Raw memory for scripts: GETMEM and FREEMEM, MOVE and FILLCHAR.
#pragma once
#include <span>

#include "scriptlib/core/builtin_call.h"
#include "scriptlib/builtins/figure_builtins.h"

void GetMemBuiltin(BuiltinCall& call);
void FreeMemBuiltin(BuiltinCall& call);

std::span<const FigureBuiltinBody> MemoryBuiltinBodies();
