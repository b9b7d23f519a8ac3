// The bodies of the built-in routines of the drive and folder lists, by
// registered name.
#pragma once
#include <span>

#include "scriptlib/core/builtin_call.h"

std::span<const FigureBuiltinBody> FolderBuiltinBodies();
