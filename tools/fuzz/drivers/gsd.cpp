#include "platform/system/streams.h"
#include "profibus/gsd_parser.h"
#include "tools/fuzz/fuzz_driver.h"

void FuzzOne(const uint8_t* data, size_t size) {
  TMemoryStream stream(std::string(reinterpret_cast<const char*>(data), size));
  TParGSD p(stream, 64, 1 << 16);
  while (p.Token() != toEOF) {
    p.TokenText();
    p.TokenInt();
    p.NextToken();
  }
}
