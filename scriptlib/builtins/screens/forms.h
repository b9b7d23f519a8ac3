// The bodies of the built-in routines that act on whole screens by name
// (close, bounds, handles, numbered copies) and on the current form (its
// background, cycle count and form settings file).
#pragma once
#include <span>

#include "scriptlib/core/builtin_call.h"

std::span<const FigureBuiltinBody> FormBuiltinBodies();
