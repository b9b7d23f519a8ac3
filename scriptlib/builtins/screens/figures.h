// The bodies of the built-in routines on the current figure, by registered name.
#pragma once
#include <span>
#include <string_view>

#include "scriptlib/core/builtin_call.h"

std::span<const FigureBuiltinBody> FigureBuiltinBodies();
