// Script reals kept in double-precision properties (slider and knob
// positions), and the values scripts hand to objects.
#pragma once
#include <cstdint>
#include <optional>

// Keeps the sign: beyond +-1.7e308 gives +-1.7e308; zero stays zero; any
// other magnitude below 5e-324 gives the smallest positive double; anything
// else is rounded to double.
double ClampToDouble(long double x);

// A value handed to an object: none for NaN (the object keeps its value);
// infinities and magnitudes beyond +-1.7e308 held to +-1.7e308, so that
// every later sum and scaling stays finite.
std::optional<long double> HeldReal(long double x);

// Rounded to the nearest integer (halves to even) and held to the Integer
// range; NaN gives 0. For pixel positions computed from stored values.
int32_t HeldRound(long double x);
