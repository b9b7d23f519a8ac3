#include <string>
#include <string_view>

#include "apps/rtengine/unitlist.h"
#include "scriptlib/core/loader.h"
#include "tools/fuzz/fuzzdriver.h"

// The engine's unit list: each name it takes is loaded from the project
// folder as the engine loads it; no name it takes reaches another folder.
void FuzzOne(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  int taken = 0;
  for (const UnitListLine& l : ReadUnitList(text)) {
    if (!l.error.empty()) continue;
    if (l.name.empty() || l.name.find_first_of("/\\") != std::string::npos) __builtin_trap();
    if (++taken > 8) continue;
    ScriptLoader loader;
    loader.LoadQpuFile(FuzzFolder() + "/" + l.name + ".QPU");
    loader.FindProgram(l.name);
  }
}
