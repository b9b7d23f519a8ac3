// Raw memory for scripts: GETMEM and FREEMEM, MOVE and FILLCHAR.
#pragma once
#include <span>

#include "scriptlib/core/builtin_call.h"
#include "scriptlib/builtins/figure_builtins.h"

// The largest block GETMEM gives a script (256 MiB): a larger request would
// take most of a 32-bit process's address space, or kill a sanitized one.
inline constexpr int32_t kMaxScriptBlock = 1 << 28;

void GetMemBuiltin(BuiltinCall& call);
void FreeMemBuiltin(BuiltinCall& call);

std::span<const FigureBuiltinBody> MemoryBuiltinBodies();
