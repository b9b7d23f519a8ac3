/*
 * ScanInteger turns text into a sign, a magnitude capped at a given limit, and whether the digits
 * reached the end of the text. The three public readers differ only in that cap and in what they
 * do with a scan that is not complete.
 */
#include "runtime/stores/numconv.h"

namespace kov {

namespace {
// Hex letters count only after a hex prefix, so an "A" in decimal text ends the reading.
int DigitValue(char c, bool hex) {
  if (c >= '0' && c <= '9') return c - '0';
  if (!hex) return -1;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

namespace {

struct Scan {
  uint64_t magnitude = 0;
  bool negative = false;
  bool complete = false;  // digits, and nothing after them
};

// Reads a magnitude up to `most`; a digit that would pass it ends the reading.
Scan ScanInteger(std::string_view s, uint64_t most) {
  size_t i = 0;
  const size_t n = s.size();
  while (i < n && s[i] == ' ') ++i;
  Scan r;
  if (i < n && (s[i] == '-' || s[i] == '+')) {
    r.negative = s[i] == '-';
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
  // This tests the cap without overflow. For decimal UINT32_MAX, cut is 429496729 and lastDigit is
  // 5, so "4294967296" stops before its last 6, leaving 429496729 and complete false.
  const uint64_t cut = most / base, lastDigit = most % base;
  uint64_t value = 0;
  bool digits = false;
  for (; i < n; ++i) {
    const int d = DigitValue(s[i], hex);
    if (d < 0) break;
    if (value > cut || (value == cut && static_cast<uint64_t>(d) > lastDigit)) break;
    value = value * base + static_cast<uint64_t>(d);
    digits = true;
  }
  r.magnitude = value;
  // A text of only a sign or a prefix ("-", "0x") reads no digits, giving magnitude 0 and not
  // complete.
  r.complete = digits && i == n;
  return r;
}

}  // namespace

int32_t TolerantStrToInt(std::string_view s) {
  const Scan r = ScanInteger(s, UINT32_MAX);
  const auto magnitude = static_cast<uint32_t>(r.magnitude);
  // Stopping early keeps the digits but not the sign, as the platform did.
  return static_cast<int32_t>(r.complete && r.negative ? 0u - magnitude : magnitude);
}

std::optional<int64_t> WholeStrToInt(std::string_view s) {
  const Scan r = ScanInteger(s, UINT32_MAX);
  if (!r.complete) return std::nullopt;
  // The magnitude is at most 2^32 - 1 here, so negating it as int64 cannot overflow.
  return r.negative ? -static_cast<int64_t>(r.magnitude) : static_cast<int64_t>(r.magnitude);
}

std::optional<int64_t> WholeStrToInt64(std::string_view s) {
  const Scan r = ScanInteger(s, UINT64_MAX);
  if (!r.complete) return std::nullopt;
  // This wraps modulo 2^64: "-1" gives 2^64 - 1 before the cast, which then reads -1.
  return static_cast<int64_t>(r.negative ? 0u - r.magnitude : r.magnitude);
}

}  // namespace kov
