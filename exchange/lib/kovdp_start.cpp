// Loading and unloading of the exchange library, in the order of its units:
// card driver, shared run-time areas, DP master.
#include "profibus/card.h"
#include "profibus/dpmaster.h"
#include "runtime/dictionary.h"
#include "runtime/globalvars.h"
#include "runtime/linkarea.h"

namespace {

bool sharedAreasStarted = false;
bool linkAreaMapped = false;

__attribute__((constructor)) void LoadExchangeLibrary() {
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
    InitDpMasterUnit();
  } catch (...) {
  }
}

__attribute__((destructor)) void UnloadExchangeLibrary() {
  try {
    MasterFolder.clear();
    MasterFolder.shrink_to_fit();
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

}  // namespace
