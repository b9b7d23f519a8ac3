// The bodies of the built-in routines that read and change the text, the
// list items, the page and the font of the current figure, choosing between
// the screen object it carries and the figure itself.
#pragma once
#include <span>

#include "scriptlib/core/builtin_call.h"

std::span<const FigureBuiltinBody> ScreenTextBuiltinBodies();
