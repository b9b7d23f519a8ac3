// The bodies of the built-in routines on the current grid, by registered name.
#pragma once
#include <span>

#include "scriptlib/core/builtin_call.h"

std::span<const FigureBuiltinBody> GridBuiltinBodies();
