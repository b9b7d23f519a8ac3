// The string and conversion built-ins of the basic library: substrings,
// search, characters, and the conversions between numbers and texts.
#pragma once
#include <span>
#include <string>
#include <string_view>

#include "scriptlib/builtins/figure_builtins.h"

std::span<const FigureBuiltinBody> StringBuiltinBodies();
// The ones that need no gate: COPY, POS, DELETE, INSERT, CHR, ORD, and the
// integer texts.
std::span<const BuiltinLeaf> StringBuiltinLeaves();

// The tolerant integer reading of STRTOINT: leading blanks, a sign, decimal
// digits or hexadecimal ones after "$", "x" or "0x"; it stops at the first
// character that does not fit, and before a digit once the value passed
// 214748364. Other readers of integer texts share it.
int32_t ScriptStrToInt(std::string_view text);

// VAL's reading: "." as the decimal point whatever the locale. Status is 0,
// or the position (from 1) where the text stopped fitting.
long double ScriptVal(std::string_view text, int32_t& status);

// FLOATTOSTR and STRTOFLOAT, with the program's decimal separator.
std::string ScriptFloatToStr(long double value);
long double ScriptStrToFloat(std::string_view text);
