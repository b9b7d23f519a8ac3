// Line-oriented text files and whole-file operations for compiled scripts.
#pragma once
#include <span>

#include "scriptlib/builtins/figure_builtins.h"

std::span<const FigureBuiltinBody> TextFileBuiltinBodies();
