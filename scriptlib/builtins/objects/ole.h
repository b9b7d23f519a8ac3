// The bodies of the automation built-ins on hosted controls: reads, writes
// and calls through the control's host, and the Variants' conversions.
#pragma once
#include <span>

#include "scriptlib/core/builtin_call.h"

std::span<const FigureBuiltinBody> OleBuiltinBodies();
