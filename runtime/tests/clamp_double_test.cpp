/*
 * Checks ClampToDouble. Magnitudes beyond 1.7e308, even 1.75e308, which a double can hold, clamp
 * to 1.7e308 with their sign, and in-range values come back unchanged.
 */
#include "runtime/stores/clampdouble.h"

#include <gtest/gtest.h>

#include <limits>

TEST(ClampToDouble, KeepsTheSignAndTheDoubleRange) {
  const double tiny = std::numeric_limits<double>::denorm_min();
  struct Case {
    long double in;
    double out;
  };
  for (const Case& c : {Case{0, 0}, Case{-0.0L, 0}, Case{4e-324L, tiny}, Case{-4e-324L, tiny}, Case{-5, -5}, Case{-0.25L, -0.25},
                        Case{-1e-300L, -1e-300}, Case{-1.7e308L, -1.7e308}, Case{-1.75e308L, -1.7e308},
                        Case{-1e400L, -1.7e308}, Case{1e400L, 1.7e308}, Case{1.75e308L, 1.7e308},
                        Case{1.7e308L, 1.7e308}, Case{2.5, 2.5}, Case{1e-300L, 1e-300}})
    EXPECT_EQ(ClampToDouble(c.in), c.out) << static_cast<double>(c.in);
  // Rounded to double, not cut.
  EXPECT_EQ(ClampToDouble(1.0L + 0x1p-53L + 0x1p-60L), 1.0 + 0x1p-52);
}
