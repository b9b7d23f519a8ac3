// Line-oriented text files and whole-file operations for compiled scripts.
#pragma once
#include <span>

#include "scriptlib/core/builtin_call.h"

std::span<const FigureBuiltinBody> TextFileBuiltinBodies();
