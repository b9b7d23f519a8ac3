// The tolerant text-to-integer conversion of the configurator: registry
// values, grid cells, parameter lists and GSD numbers all read numbers this
// way, so one text gives one number wherever it is typed or stored.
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

}  // namespace kov
