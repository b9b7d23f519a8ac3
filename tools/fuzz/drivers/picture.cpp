#include "platform/draw/bitmap.h"
#include "tools/fuzz/fuzzdriver.h"

// The picture reader chooses a decoder by the first bytes; anything it does
// not know is refused (an exception), and the old graphic stays.
void FuzzOne(const uint8_t* data, size_t size) {
  TPicture picture;
  try {
    picture.LoadFromMemory(data, size);
  } catch (...) {
  }
  picture.Width();
  picture.Height();
  TBitmap& b = picture.Bitmap();
  b.Width();
}
