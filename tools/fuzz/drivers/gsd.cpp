/*
 * Runs the GSD tokenizer over an in-memory copy of the input to its end, asking every token for
 * its text and integer.
 */
#include "platform/system/streams.h"
#include "profibus/gsd/gsdparser.h"
#include "tools/fuzz/fuzzdriver.h"

void FuzzOne(const uint8_t* data, size_t size) {
  TMemoryStream stream(std::string(reinterpret_cast<const char*>(data), size));
  TParGSD p(stream, 64, 1 << 16);
  while (p.Token() != toEOF) {
    p.TokenText();
    p.TokenInt();
    p.NextToken();
  }
}
