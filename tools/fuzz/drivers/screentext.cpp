/*
 * Parses the input as a screen's text form, then writes the screen it gives back out.
 */
#include "tools/fuzz/fuzzdriver.h"
#include "tools/screenwriter/screentext.h"

void FuzzOne(const uint8_t* data, size_t size) {
  const ScreenFile f = ScreenFromText(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz",
                                      "/nonexistent");
  WriteScreen(f);
}
