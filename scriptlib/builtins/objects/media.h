// The bodies of the media built-ins: a player per figure, made in its
// screen's first cycle, then driven on the current figure's player.
#pragma once
#include <span>

#include "scriptlib/core/builtin_call.h"

std::span<const FigureBuiltinBody> MediaBuiltinBodies();
