// Loading and unloading of the exchange library, in the order of its units:
// card driver, shared run-time areas, DP master; they end in the opposite
// order.
#include "exchange/lib/kovdp.h"
#include "platform/system/hostreport.h"
#include "profibus/bus/card.h"
#include "runtime/stores/dictionary.h"
#include "runtime/stores/globalvars.h"
#include "runtime/stores/linkarea.h"
#include "runtime/stores/projectskey.h"

namespace {

bool sharedAreasStarted = false;
bool linkAreaMapped = false;

void EndUnits() {
  try {
    LibraryProjectFolder().clear();
    LibraryProjectFolder().shrink_to_fit();
  } catch (...) {
  }
  try {
    if (linkAreaMapped) ReleaseLinkArea();
    if (sharedAreasStarted) StopGlobalStore();
  } catch (...) {
  }
  try {
    CloseCardDriver();
  } catch (...) {
  }
}

// Made once the units have started: the C++ run time destroys static objects
// in the opposite order of their making, on unloading and at the process's
// end alike, so the units end before the objects they use are destroyed.
// (An ELF destructor would run after them when the process ends without
// unloading the library.)
struct UnitEnding {
  ~UnitEnding() { EndUnits(); }
};

__attribute__((constructor)) void LoadExchangeLibrary() {
  // The library is the host of its own copy of the report channel: an
  // engine that takes our reports gets them through its function, any other
  // on its standard error, as it would get its own.
  if (!HostTakesReports()) SetHostReportSink(PrintReportOnStandardError);
  try {
    OpenCardDriver();
  } catch (...) {
  }
  try {
    StartGlobalStore();
    StartDictionary();
    linkAreaMapped = MapLinkArea();
    sharedAreasStarted = true;
  } catch (...) {
  }
  try {
    LibraryProjectFolder() = ReadCurrentProject(true);
  } catch (...) {
  }
  static UnitEnding ending;
}

}  // namespace
