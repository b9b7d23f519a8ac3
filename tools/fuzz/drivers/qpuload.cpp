#include "scriptlib/core/loader.h"
#include "tools/fuzz/fuzzdriver.h"

// Loading links and runs the unit's entries under the guard.
void FuzzOne(const uint8_t* data, size_t size) {
  static ScriptLoader loader;
  loader.LoadQpuFile(FuzzInputFile(data, size, "FUZZ.QPU"));
  loader.QPUNLOAD("FUZZ");
}
