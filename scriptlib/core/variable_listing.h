// The text form of a loaded unit's variables that `qrun` prints and the
// compiler's tests compare: one line per variable of a simple type, in
// declaration order, exported or not; constants, arrays and records left out.
#pragma once
#include <string>
#include <vector>

#include "scriptlib/core/loader.h"

// NAME=value: the name upper case, integers in decimal, Booleans TRUE or
// FALSE, reals as "%.10g" prints them, Strings and Chars between double quotes.
std::vector<std::string> SimpleVariableLines(const TProgRun& unit);
