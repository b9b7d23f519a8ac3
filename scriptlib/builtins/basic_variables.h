// Built-ins that look at a script variable itself: its address (ADDR and
// @; for a routine's name that is its slot) and the length byte of a String
// (LENGTH). Both are leaves.
#pragma once
#include <span>

#include "scriptlib/core/builtin_call.h"

std::span<const BuiltinLeaf> VariableBuiltinLeaves();
