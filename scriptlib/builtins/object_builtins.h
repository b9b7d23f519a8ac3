// The bodies of the built-in routines that are services of the screen
// objects, by registered name.
#pragma once
#include <span>

#include "scriptlib/builtins/figure_builtins.h"

std::span<const FigureBuiltinBody> ObjectBuiltinBodies();
