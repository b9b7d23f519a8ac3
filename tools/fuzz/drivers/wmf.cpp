#include "runtime/figures/pictures.h"
#include "tools/fuzz/fuzzdriver.h"

// Playing reads the records; loading alone only checks the header.
void FuzzOne(const uint8_t* data, size_t size) {
  TMetafile m;
  m.LoadFromMemory(data, size);
  TBitmap target(64, 64);
  m.Draw(target.Canvas(), TRect{0, 0, 64, 64});
}
