// The bodies of the built-in routines on the value controls of the current
// figure: buttons, radio buttons, sliders, knobs, track bars and up-downs.
#pragma once
#include <span>

#include "scriptlib/core/builtin_call.h"

std::span<const FigureBuiltinBody> ControlBuiltinBodies();
