// The maths built-ins are assembly leaves that compiled code calls directly;
// the sun times and the real-to-double clamp are C++.
#pragma once
#include <span>
#include <string_view>

#include "scriptlib/core/builtin_call.h"
#include "scriptlib/core/registration.h"

// The leaf of a maths built-in, by registered name; null for any other name.
RoutineEntry MathLeafEntry(std::string_view name);

// GetSunrise and GetSunSet.
std::span<const FigureBuiltinBody> SunBuiltinBodies();
