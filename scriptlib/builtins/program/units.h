// The bodies of the built-in routines that look up the current figure and
// its form, reach variables of loaded units and of the global-variables
// store by name, load and list units, and offer a few run-time services
// (palette bitmaps, the link area, pending messages, speech).
#pragma once
#include <span>

#include "scriptlib/core/builtin_call.h"

std::span<const FigureBuiltinBody> UnitBuiltinBodies();
