/*
 * Hands the raw input bytes straight to the JPEG decoder, ignoring its result.
 */
#include "platform/draw/bitmap.h"
#include "tools/fuzz/fuzzdriver.h"

void FuzzOne(const uint8_t* data, size_t size) { DecodeJpeg(data, size); }
