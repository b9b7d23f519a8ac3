// Raw memory for scripts: GETMEM and FREEMEM, MOVE and FILLCHAR.
#pragma once
#include <span>

#include "scriptlib/core/builtin_call.h"

// The largest block GETMEM gives a script (256 MiB): a larger request would
// take most of a 32-bit process's address space, or kill a sanitized one.
inline constexpr int32_t kMaxScriptBlock = 1 << 28;

// GETMEM and FREEMEM keep the set of blocks handed out: FREEMEM of any
// other address (one never given, or given back already) is a run-time
// error of the unit, and never reaches the allocator.
void GetMemBuiltin(BuiltinCall& call);
void FreeMemBuiltin(BuiltinCall& call);
// Gives back a block as FREEMEM does; false, and nothing freed, for an
// address GETMEM did not hand out or that was given back already.
bool FreeScriptBlock(uint32_t address);

std::span<const FigureBuiltinBody> MemoryBuiltinBodies();
// MOVE and FILLCHAR, which need no gate. What they write stays in memory
// the script owns (a unit's data, its call's frames, a system variable, one
// GETMEM block); a count that runs out of it ends the call with an access
// violation and writes nothing.
std::span<const BuiltinLeaf> MemoryBuiltinLeaves();
