// The default bus description and its stations' GSD file, embedded by the
// build from data/, so the program carries its simulated bus wherever it runs.
#include <cstring>

#include "platform/system/resources.h"
#include "profibus/sim/simcard.h"

KOV_DECLARE_RESOURCES(simbus);

namespace dpsim {

namespace {

// Read from the table itself rather than the installed ones: the simulated
// bus exists before, and without, any program installing its resources.
const char* EmbeddedText(const char* name) {
  for (const KovResource* r = kov_resources_simbus; r->type != 0; ++r)
    if (std::strcmp(r->name, name) == 0) return reinterpret_cast<const char*>(r->data);
  return "";
}

}  // namespace

const char* DefaultBusText() { return EmbeddedText("default-bus.txt"); }

const char* DefaultGsdText() { return EmbeddedText(kDefaultGsdFileName); }

}  // namespace dpsim
