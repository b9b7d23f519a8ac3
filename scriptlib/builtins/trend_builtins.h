// The bodies of the trend built-ins, by registered name.
#pragma once
#include <span>

#include "scriptlib/builtins/figure_builtins.h"

std::span<const FigureBuiltinBody> TrendBuiltinBodies();
