// The bodies of the built-in routines on whole screens and windows, by
// registered name.
#pragma once
#include <span>

#include "scriptlib/core/builtin_call.h"

std::span<const FigureBuiltinBody> ScreenBuiltinBodies();
