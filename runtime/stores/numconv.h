// The system's one reading of integers from text: registry values, grid
// cells, parameter lists, GSD numbers, the exchange library's card address,
// the global variables set from text and the simulated stations' descriptions
// all read numbers this way, so one text gives one number wherever it is
// typed or stored.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace kov {

// Reads an integer the forgiving way the platform's conversion does:
//   - leading blanks (spaces) are skipped;
//   - an optional "-" or "+";
//   - "$", "x", "X", "0x" or "0X" start hexadecimal digits, else decimal;
//   - the first character that does not belong to the number ends the
//     reading, and the value read so far is the result, without its sign
//     ("-5.5" gives 5, "-5" gives -5);
//   - an empty text, or one with no digits, gives 0.
// The magnitude is read as an unsigned 32-bit number and its bits are
// returned, so an unsigned address written in decimal ("4294967295") reads
// back unchanged when cast to uint32_t. A digit that would take the magnitude
// past 2^32 - 1 ends the reading like any other unfit character.
int32_t TolerantStrToInt(std::string_view text);

// The same reading, but only a text that is one whole number gives one:
// anything after the digits, or a magnitude past 2^32 - 1, gives nothing.
// The sign is kept, so "-5" gives -5 and "4294967295" stays positive.
std::optional<int64_t> WholeStrToInt(std::string_view text);

// The whole-number reading of a 64-bit integer: a magnitude up to 2^64 - 1,
// negated in two's complement when it has a "-", so "18446744073709551615"
// and "-1" both give -1. Callers keep the low bits their value has room for.
std::optional<int64_t> WholeStrToInt64(std::string_view text);

}  // namespace kov
