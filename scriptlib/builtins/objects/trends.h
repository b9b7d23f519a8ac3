// The bodies of the trend built-ins, by registered name.
#pragma once
#include <span>

#include "scriptlib/core/builtin_call.h"

std::span<const FigureBuiltinBody> TrendBuiltinBodies();
