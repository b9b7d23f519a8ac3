#include <string_view>

#include "platform/draw/rtf.h"
#include "tools/fuzz/fuzzdriver.h"

// The rich edit's reader, and its writer over what the reader gave.
void FuzzOne(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  IsRtf(bytes);
  const std::u16string text = RtfToText(bytes);
  RtfToText(TextToRtf(text));
}
