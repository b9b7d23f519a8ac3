#include "runtime/stores/clampdouble.h"

#include <limits>

double ClampToDouble(long double x) {
  if (x > 1.7e308L) return 1.7e308;
  if (x < -1.7e308L) return -1.7e308;
  if (x < 5e-324L && x > -5e-324L) return std::numeric_limits<double>::denorm_min();
  return static_cast<double>(x);
}
