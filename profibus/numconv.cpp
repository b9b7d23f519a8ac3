/*
 * Parses an integer with lenient rules: leading spaces, an optional sign, then decimal digits, or
 * hex digits after $, x, X or 0x, stopping at the first character that is not a digit.
 */
#include "profibus/numconv.h"

namespace kov {

namespace {
int DigitValue(char c, bool hex) {
  if (c >= '0' && c <= '9') return c - '0';
  if (!hex) return -1;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

int32_t TolerantStrToInt(std::string_view s) {
  size_t i = 0;
  const size_t n = s.size();
  while (i < n && s[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (s[i] == '-' || s[i] == '+')) {
    negative = s[i] == '-';
    ++i;
  }
  bool hex = false;
  if (i < n && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < n && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  const uint64_t base = hex ? 16 : 10;
  uint64_t value = 0;
  bool digits = false;
  for (; i < n; ++i) {
    const int d = DigitValue(s[i], hex);
    if (d < 0) break;
    const uint64_t next = value * base + static_cast<uint64_t>(d);
    // A digit that would pass 32 bits ends the scan with the value read so far: "4294967296" reads
    // 429496729.
    if (next > UINT32_MAX) break;
    value = next;
    digits = true;
  }
  const uint32_t bits = static_cast<uint32_t>(value);
  // Stopping early keeps the digits but not the sign, as the platform did.
  const bool complete = digits && i == n;
  // "-12" gives -12, but "-12a" gives 12.
  return static_cast<int32_t>(complete && negative ? 0u - bits : bits);
}

}  // namespace kov
