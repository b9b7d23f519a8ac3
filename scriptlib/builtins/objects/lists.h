// The bodies of the built-in routines on the tree, check-list and list-view
// objects of the current figure, and the image lists of trees, list views
// and page controls.
#pragma once
#include <span>

#include "scriptlib/core/builtin_call.h"

std::span<const FigureBuiltinBody> ListBuiltinBodies();
