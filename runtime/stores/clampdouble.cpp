#include "runtime/stores/clampdouble.h"

#include <cmath>
#include <limits>

double ClampToDouble(long double x) {
  if (x > 1.7e308L) return 1.7e308;
  if (x < -1.7e308L) return -1.7e308;
  // Zero is a position like any other; only what a double cannot tell from
  // zero is lifted to the smallest one.
  if (x == 0) return 0;
  if (x < 5e-324L && x > -5e-324L) return std::numeric_limits<double>::denorm_min();
  return static_cast<double>(x);
}

std::optional<long double> HeldReal(long double x) {
  if (std::isnan(x)) return std::nullopt;
  if (x > 1.7e308L) return 1.7e308L;
  if (x < -1.7e308L) return -1.7e308L;
  return x;
}

int32_t HeldRound(long double x) {
  if (std::isnan(x)) return 0;
  const long double r = std::nearbyintl(x);
  if (r >= 2147483647.0L) return INT32_MAX;
  if (r <= -2147483648.0L) return INT32_MIN;
  return static_cast<int32_t>(r);
}
