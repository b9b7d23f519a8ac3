/* An outside library for the loader's tests: routines a unit imports by
   library and entry name and calls with the stdcall convention. */
#define EXPORT __attribute__((visibility("default"), stdcall))

/* Order-sensitive, so swapped arguments show. */
EXPORT int ProbeCombine(int a, int b) { return a * 10 + b; }

static int calls;
EXPORT int ProbeCount(void) { return ++calls; }

/* A real result comes back in ST(0). */
EXPORT double ProbeHalf(int a) { return a / 2.0; }
