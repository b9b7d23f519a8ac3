// The bodies of the built-in routines that are services of the screen
// objects, by registered name.
#pragma once
#include <span>

#include "scriptlib/core/builtin_call.h"

std::span<const FigureBuiltinBody> ObjectBuiltinBodies();
