/*
 * Turns a long double into text by taking its decimal digits and exponent through RealDigits,
 * rounding those digits half away from zero, then writing them either around a point or in
 * scientific form. RealToText gives the general form with 15 significant digits. FixedRealText
 * gives a fixed number of decimals and falls back to the general form for non-finite or very large
 * values. Placed is the step both share.
 */
#include "runtime/stores/realtext.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kGeneralDigits = 15;

// The digits of d placed around the point: the integer part (at least "0")
// and `decimals` decimals, padded with zeros.
std::string Placed(const RealDigits& d, int decimals) {
  // Example: digits "125" with exponent 1 (1.25) and 3 decimals gives integer "1" and fraction
  // "25", padded to "1.250"; digits "5" with exponent -2 gives fraction "005".
  std::string integer, fraction;
  if (!d.Zero() && d.exponent > 0) {
    integer = d.digits.substr(0, std::min<size_t>(d.digits.size(), static_cast<size_t>(d.exponent)));
    integer.resize(static_cast<size_t>(d.exponent), '0');
    if (d.digits.size() > static_cast<size_t>(d.exponent)) fraction = d.digits.substr(static_cast<size_t>(d.exponent));
  } else if (!d.Zero()) {
    fraction = std::string(static_cast<size_t>(-d.exponent), '0') + d.digits;
  }
  if (integer.empty()) integer = "0";
  // Pads or cuts the fraction to exactly `decimals`; callers round to that many places first.
  fraction.resize(static_cast<size_t>(decimals), '0');
  return decimals > 0 ? integer + "." + fraction : integer;
}

}  // namespace

RealDigits::RealDigits(long double value) {
  if (value == 0 || !std::isfinite(value)) return;
  char buf[64];
  // One digit, the point and 17 more: 18 significant digits, e.g. 2.5 gives
  // "2.50000000000000000e+00".
  std::snprintf(buf, sizeof buf, "%.17Le", std::fabs(value));
  const char* e = std::strchr(buf, 'e');
  // The C library writes the locale's point: only the digits are taken.
  for (const char* p = buf; p < e; ++p)
    if (*p >= '0' && *p <= '9') digits += *p;
  // Moves from d.ddd times 10^e to 0.ddd times 10^(e+1): 2.5 gets exponent 1 and, once trimmed,
  // digits "25".
  exponent = std::atoi(e + 1) + 1;
  Trim();
}

void RealDigits::Round(int keep) {
  if (keep < 0) {
    digits.clear();
  } else if (static_cast<size_t>(keep) < digits.size()) {
    const bool up = digits[static_cast<size_t>(keep)] >= '5';
    digits.resize(static_cast<size_t>(keep));
    if (up) {
      int i = keep - 1;
      while (i >= 0 && digits[static_cast<size_t>(i)] == '9') digits[static_cast<size_t>(i--)] = '0';
      if (i >= 0) {
        ++digits[static_cast<size_t>(i)];
      } else {
        // The carry ran out of digits, so a leading 1 is added and the value gains a place: "00"
        // becomes "100" with exponent + 1, then trims to "1".
        digits.insert(digits.begin(), '1');
        ++exponent;
      }
    }
  }
  Trim();
}

void RealDigits::Trim() {
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  if (digits.empty()) exponent = 0;
}

std::string RealToText(long double v) {
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
  RealDigits d(v);
  d.Round(kGeneralDigits);
  if (d.Zero()) return "0";
  const std::string sign = v < 0 ? "-" : "";
  const int exp = d.exponent - 1;  // of the first digit
  // Fixed only while the first digit's power lies from -5 to 14: 0.00001 (digits "1", exponent -4)
  // stays fixed, while 1.5E-7 (exponent -6) does not.
  if (exp < kGeneralDigits && exp >= -5) {
    const int decimals = std::max(0, static_cast<int>(d.digits.size()) - d.exponent);
    return sign + Placed(d, decimals);
  }
  std::string m = d.digits.substr(0, 1);
  if (d.digits.size() > 1) m += "." + d.digits.substr(1);
  return sign + m + "E" + std::to_string(exp);
}

std::string FixedRealText(long double v, int decimals) {
  if (!std::isfinite(v)) return RealToText(v);
  decimals = std::clamp(decimals, 0, 255);
  RealDigits d(v);
  // Keeps the digits up to the wanted decimal: 0.125 (exponent 0) with 2 decimals keeps 2 and
  // rounds to "13". A value far below the last decimal gives keep < 0 and becomes zero.
  d.Round(d.exponent + decimals);
  if (!d.Zero() && d.exponent >= kFixedIntegerDigits) return RealToText(v);
  // Takes the sign from the rounded digits, so -0.001 with 2 decimals reads "0.00".
  return (v < 0 && !d.Zero() ? "-" : "") + Placed(d, decimals);
}
