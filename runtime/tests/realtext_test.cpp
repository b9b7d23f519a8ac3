// Reals as texts against Free Pascal's i386 FloatToStrF, FormatFloat and
// FloatToStr on the same 10-byte values: halves of the last digit shown go
// up, and values beyond the digits a real holds take the general form.
#include "runtime/stores/realtext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

TEST(RealText, FixedTextsRoundAsTheScriptsFormats) {
  struct Case {
    long double v;
    int decimals;
    const char* text;
  };
  const Case cases[] = {
      {2.5L, 0, "3"},
      {-2.5L, 0, "-3"},
      {0.125L, 2, "0.13"},
      {2.675L, 2, "2.68"},
      {3.14159L, 2, "3.14"},
      {0.0078125L, 6, "0.007813"},
      {-0.004L, 2, "0.00"},  // no sign on a value shown as zero
      {0, 3, "0.000"},
      {99999999999999999.0L, 0, "99999999999999999"},
      {99999999999999999.5L, 0, "1E17"},  // rounds to 18 integer digits
      {1e300L, 0, "1E300"},
      {1.7e308L, 255, "1.7E308"},
      {-1e4000L, 2, "-1E4000"},
      {INFINITY, 2, "INF"},
      {NAN, 0, "NAN"},
  };
  for (const Case& c : cases) EXPECT_EQ(FixedRealText(c.v, c.decimals), c.text) << c.text;
}

TEST(RealText, TheGeneralFormKeepsFifteenDigitsRoundedUpAtHalves) {
  struct Case {
    long double v;
    const char* text;
  };
  const Case cases[] = {
      {100000000000000.5L, "100000000000001"},
      {10000000000000.25L, "10000000000000.3"},
      {1.0L / 3, "0.333333333333333"},
      {1e15L, "1E15"},
      {0.00001L, "0.00001"},
      {0.0000015L, "1.5E-6"},
      {-7.0L, "-7"},
      {1e300L, "1E300"},
  };
  for (const Case& c : cases) EXPECT_EQ(RealToText(c.v), c.text) << c.text;
}

}  // namespace
