// The bodies of the built-in routines that act on the machine around the
// program: other programs' windows and processes, key sending, reboot.
#pragma once
#include <span>
#include <string_view>

#include "scriptlib/core/builtin_call.h"

std::span<const FigureBuiltinBody> ProcessBuiltinBodies();

// SENDKEYS: sends the keys a key string describes to whatever window has the
// keyboard; false for an empty string, an unclosed brace, or keys that would
// reach no window (no display and no window of the program).
bool SendKeyString(std::string_view keys, bool wait);
