// The bodies of the built-in routines on the current screen's cycle and
// closing, its popup menus, the printer selection and the message box, by
// registered name.
#pragma once
#include <span>

#include "scriptlib/core/builtin_call.h"

std::span<const FigureBuiltinBody> WindowBuiltinBodies();

// Frees every popup menu script code created and left alive.
void ResetScriptPopupMenus();
