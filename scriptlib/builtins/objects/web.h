// The bodies of the web browser built-ins: a browser in place of the current
// figure, then its pages by the handle its creation returned.
#pragma once
#include <span>

#include "scriptlib/core/builtin_call.h"

std::span<const FigureBuiltinBody> WebBuiltinBodies();
