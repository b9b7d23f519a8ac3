/* An outside library for the loader's tests: routines a unit imports by
   library and entry name and calls with the stdcall convention. */
#include <time.h>

#define EXPORT __attribute__((visibility("default"), stdcall))

/* Order-sensitive, so swapped arguments show. */
EXPORT int ProbeCombine(int a, int b) { return a * 10 + b; }

static int calls;
EXPORT int ProbeCount(void) { return ++calls; }

/* A real result comes back in ST(0). */
EXPORT double ProbeHalf(int a) { return a / 2.0; }

/* Busy in the library for ms milliseconds, whatever signals arrive. */
EXPORT void ProbeSleep(int ms) {
  struct timespec start, now;
  clock_gettime(CLOCK_MONOTONIC, &start);
  do {
    struct timespec step = {0, 10000000};
    nanosleep(&step, 0);
    clock_gettime(CLOCK_MONOTONIC, &now);
  } while ((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000 < ms);
}
