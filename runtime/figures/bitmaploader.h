// Palette bitmaps (BMP of at most 8 bits per pixel) loaded with a palette of
// their own, and bitmaps printed stretched.
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/draw/graphics.h"

class TPrinter;

// 2 for 1, 16 for 4, 256 for 8 bits per pixel, 0 for any other value.
int32_t ColorsForBits(int bits);

// The palette of an information header followed by its colour table
// (headerSize bytes in all); 0 when the image gets none (fewer than 3
// colours) or the table is not all there.
HPALETTE PaletteFromHeader(const uint8_t* header, size_t headerSize);

// Loads the named BMP from the merged archive or the disk, else the bitmap
// resource named by its upper-cased base name. Returns the bitmap handle and
// sets width, height and palette (0 when none), or returns 0 when there is
// no source or the header is not a 40-byte one of at most 8 bits per pixel,
// or when any size in it does not fit the data.
HBITMAP LoadPaletteBitmap(std::string_view name, int32_t& width, int32_t& height, HPALETTE& palette);

// Draws the bitmap's pixels on the printer's canvas at (x, y) stretched to
// width x height. Unknown handles draw nothing.
void PrintBitmapStretched(HBITMAP bitmap, int x, int y, int width, int height, TPrinter& printer);
