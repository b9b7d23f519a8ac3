// Script reals kept in double-precision properties (slider and knob positions).
#pragma once

// Keeps the sign: beyond +-1.7e308 gives +-1.7e308; a magnitude below 5e-324
// (zero included) gives the smallest positive double; anything else is
// rounded to double.
double ClampToDouble(long double x);
