#include "runtime/stores/archive.h"
#include "tools/fuzz/fuzzdriver.h"

// A program file with an archive appended; every lookup walks the entries.
void FuzzOne(const uint8_t* data, size_t size) {
  InitMergedArchive(FuzzInputFile(data, size, "program"));
  for (const char* name : {"Dico.lng", "MAIN.SCR", "missing"}) {
    if (auto s = OpenMergedFile(name)) {
      std::vector<char> buf(4096);
      while (s->Read(buf.data(), static_cast<int32_t>(buf.size())) > 0) {
      }
    }
  }
}
