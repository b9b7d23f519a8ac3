// The bodies of the built-in routines on the current grid, by registered name.
#pragma once
#include <span>

#include "scriptlib/builtins/figure_builtins.h"

std::span<const FigureBuiltinBody> GridBuiltinBodies();
