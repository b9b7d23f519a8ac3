// The date, time and number-format built-ins: date-time values (days since
// 30 December 1899, the time of day as the fraction) to and from texts in
// the program's FormatSettings, and FORMATFLOAT's number formats.
#pragma once
#include <span>
#include <string>
#include <string_view>

#include "scriptlib/core/builtin_call.h"

std::span<const FigureBuiltinBody> DateBuiltinBodies();

// The readings of STRTODATETIME and STRTOTIME: 0 for a text that is not a
// date (optionally followed by a time) or not a time.
long double ScriptStrToDateTime(std::string_view text);
long double ScriptStrToTime(std::string_view text);
// A date alone (no time after it); 0 for a text that is none.
long double ScriptStrToDate(std::string_view text);

// FORMATDATETIME; the empty text for a value no calendar day has.
std::string ScriptFormatDateTime(std::string_view format, long double value);

// FORMATFLOAT.
std::string ScriptFormatFloat(std::string_view format, long double value);
