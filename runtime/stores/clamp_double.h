// Script reals kept in double-precision properties (slider and knob positions).
#pragma once

// Above 1.7e308 gives 1.7e308; below 5e-324 (zero and negatives included)
// gives the smallest positive double; anything else is rounded to double.
double ClampToDouble(long double x);
