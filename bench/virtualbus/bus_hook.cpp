// Built into a bench-only copy of the exchange library: puts the library's
// card on a simulated bus of its own in virtual time, so a benchmark can set
// CPU time against the time the telegrams take on the wire.
#include <memory>
#include <string>

#include "platform/system/clock.h"
#include "profibus/sim/simcard.h"

namespace {
std::unique_ptr<dpsim::SimCard> card;
std::unique_ptr<ScopedClock> installedClock;
}  // namespace

// The slaves of a description text; false when it is refused.
extern "C" __attribute__((visibility("default"))) bool KovBenchVirtualBus(const char* slaves) {
  // The old clock goes first: a clock put in its place would be taken away
  // again by the old one's end, and the bus would run on the system clock.
  installedClock.reset();
  card = std::make_unique<dpsim::SimCard>(1000000000ull);
  installedClock = std::make_unique<ScopedClock>(card->Clock());
  dpsim::InstallSimCard(card.get());
  std::string error;
  return card->Bus().LoadSlaves(slaves, error);
}

// Lets virtual time pass, as a real bus would between two engine cycles.
extern "C" __attribute__((visibility("default"))) void KovBenchAdvanceMillis(unsigned ms) {
  card->Clock().StepMillis(ms);
}

// Line time of the frames logged since the last call, in nanoseconds, and
// how many frames they were.
extern "C" __attribute__((visibility("default"))) double KovBenchTakeWireNanos(int* frames) {
  double nanos = 0;
  *frames = int(card->Bus().Log().size());
  for (const dpsim::BusFrame& f : card->Bus().Log()) nanos += double(f.End() - f.start);
  card->Bus().ClearLog();
  return nanos;
}
