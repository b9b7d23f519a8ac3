// Reals as texts with "." as separator, rounded the way the scripts' number
// formats round: from the 18 significant digits a 10-byte real holds, half
// away from zero (2.5 with no decimals gives 3, 0.125 with two 0.13), never
// by the binary value's ties as the C library does. Value figures,
// FLOATTOSTR and FORMATFLOAT share them, so one value reads the same
// wherever it is shown.
#pragma once
#include <string>

// |value| as 0.d1d2...dn times 10 to the exponent: at most 18 significant
// digits, no trailing zeros, no digits for zero.
struct RealDigits {
  std::string digits;
  int exponent = 0;

  explicit RealDigits(long double value);
  bool Zero() const { return digits.empty(); }
  // Keeps `keep` significant digits, rounding half away from zero; none
  // when keep is below 0 (the value rounds to zero).
  void Round(int keep);

 private:
  void Trim();
};

// A value whose integer part takes this many digits or more once rounded is
// shown in the general form: a real holds no more digits than that.
inline constexpr int kFixedIntegerDigits = 18;

// The general form (FLOATTOSTR): at most 15 significant digits, fixed while
// the value is at least 0.00001 and its integer part takes at most 15
// digits, else scientific ("1E300", "1.5E-7"); "NAN", "INF", "-INF".
std::string RealToText(long double v);

// The value with `decimals` decimals (0 to 255), or in the general form when
// it is no finite number or, rounded, takes kFixedIntegerDigits or more
// integer digits. A value that rounds to zero shows no sign.
std::string FixedRealText(long double v, int decimals);
