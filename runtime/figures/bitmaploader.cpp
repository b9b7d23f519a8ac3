/*
 * Reads BMP images of at most 8 bits per pixel, from a merged file or a bitmap resource, builds a
 * logical palette from their colour table and decodes them into bitmap handles. It also prints a
 * handle's bitmap stretched. LoadPaletteBitmap checks the 40-byte information header and copies
 * that header and its colour table into a block of its own. It rewrites the block's image-size
 * field and pads the pixel rows with zeros. PaletteFromHeader reads that same block, so the
 * palette and the decoder use one table.
 */
#include "runtime/figures/bitmaploader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/draw/bitmap.h"
#include "platform/system/files.h"
#include "platform/draw/printer.h"
#include "platform/system/resources.h"
#include "runtime/stores/archive.h"

namespace {

constexpr size_t kInfoHeaderSize = 40;
// A palette bitmap file larger than this is refused before it is read whole.
constexpr uint64_t kMaxBitmapFile = uint64_t{64} << 20;

// Little-endian reads byte by byte, whatever the host's byte order or the data's alignment.
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// The colour-table entries the header announces, 0 when it lies (more than
// its bits allow) or its bits are not a palette depth.
uint32_t TableEntries(const uint8_t* header) {
  // Bit count at offset 14 and colours used at offset 32 of the information header. For example, 8
  // bits with 0 used gives 256, and 4 bits with 20 used gives 0.
  const uint32_t max = static_cast<uint32_t>(ColorsForBits(U16(header + 14)));
  const uint32_t used = U32(header + 32);
  if (max == 0 || used > max) return 0;
  return used ? used : max;
}

}  // namespace

int32_t ColorsForBits(int bits) {
  switch (bits) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
  }
}

HPALETTE PaletteFromHeader(const uint8_t* header, size_t headerSize) {
  if (!header || headerSize < kInfoHeaderSize) return 0;
  const uint32_t n = TableEntries(header);
  // One- and two-colour images get no palette.
  if (n < 3) return 0;
  const uint32_t size = U32(header);
  // size is the header's own length, and the whole table must follow it. With a 40-byte header and
  // 256 entries, headerSize must be at least 40 + 1024.
  if (size < kInfoHeaderSize || headerSize < size || (headerSize - size) / 4 < n) return 0;
  std::vector<PALETTEENTRY> entries(n);
  // Asked with no buffer, the call gives the system palette's size. The first eight and the last
  // eight system entries make up the sixteen.
  if (n == 16 && GetSystemPaletteEntries(0, 0, nullptr) >= 16) {
    // Sixteen-colour images show in the display's standard colours.
    PALETTEENTRY sys[kSystemPaletteSize];
    const UINT count = GetSystemPaletteEntries(0, kSystemPaletteSize, sys);
    for (int i = 0; i < 8; ++i) {
      entries[i] = sys[i];
      entries[8 + i] = sys[count - 8 + i];
    }
  } else {
    const uint8_t* table = header + size;
    // Table entries are stored blue, green, red, reserved, while PALETTEENTRY takes red, green,
    // blue, flags.
    for (uint32_t i = 0; i < n; ++i) entries[i] = PALETTEENTRY{table[4 * i + 2], table[4 * i + 1], table[4 * i], 0};
  }
  for (PALETTEENTRY& e : entries) e.peFlags = 0;
  return CreatePaletteFromEntries(entries);
}

HBITMAP LoadPaletteBitmap(std::string_view name, int32_t& width, int32_t& height, HPALETTE& palette) {
  palette = 0;
  std::string bytes;
  size_t headerAt = 0;
  if (std::unique_ptr<TStream> s = OpenMergedFile(name, kMaxBitmapFile)) {
    s->SetPosition(0);
    bytes = s->ReadRest();
    // A file begins with the 14-byte file header, which a bitmap resource lacks.
    headerAt = 14;
  } else {
    std::string base = ExtractFileName(name);
    if (const size_t dot = base.rfind('.'); dot != std::string::npos) base.resize(dot);
    // The resource is looked up by the upper-cased base name, e.g. "pics\Logo.bmp" looks for LOGO.
    std::transform(base.begin(), base.end(), base.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    const ResourceData res = FindResourceData(RT_BITMAP, base);
    if (!res) return 0;
    bytes.assign(reinterpret_cast<const char*>(res.data), res.size);
  }
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  if (bytes.size() < headerAt + kInfoHeaderSize) return 0;
  const uint8_t* info = data + headerAt;
  if (U32(info) != kInfoHeaderSize || U16(info + 14) > 8) return 0;
  const int bits = U16(info + 14);
  const int32_t w = static_cast<int32_t>(U32(info + 4));
  // A negative height marks rows stored top row first; the image is as tall.
  const int64_t storedHeight = static_cast<int32_t>(U32(info + 8));
  const int64_t h64 = storedHeight < 0 ? -storedHeight : storedHeight;
  const uint32_t entries = TableEntries(info);
  // The pixel count is checked in 64 bits before any size is worked out from it.
  if (entries == 0 || w <= 0 || h64 <= 0 || int64_t{w} * h64 > kMaxPicturePixels) return 0;
  const auto h = static_cast<int32_t>(h64);
  const size_t blockSize = kInfoHeaderSize + 4 * size_t{entries};
  if (bytes.size() - headerAt < blockSize) return 0;

  std::vector<uint8_t> block(info, info + blockSize);
  width = w;
  height = h;
  palette = PaletteFromHeader(block.data(), block.size());

  // Rows come right after the colour table; missing bytes read as 0.
  const size_t imageSize = size_t(h) * ((size_t(w) * bits + 31) / 32 * 4);
  // The copied header's image-size field (offset 20) is set to the padded size, so the decoder
  // gets exactly the buffer passed with it.
  PutU32(block.data() + 20, static_cast<uint32_t>(imageSize));
  std::vector<uint8_t> pixels(imageSize, 0);
  const size_t pixelAt = headerAt + blockSize;
  std::memcpy(pixels.data(), data + pixelAt, std::min(imageSize, bytes.size() - pixelAt));

  try {
    auto bmp = std::make_shared<TBitmap>();
    bmp->SetPixels(DecodeDib(block.data(), block.size(), pixels.data(), pixels.size()));
    return CreateBitmapHandle(std::move(bmp));
  } catch (const std::exception&) {
    // A failed decode frees the palette made above, so the caller is left with neither.
    if (palette) DeleteObject(palette);
    palette = 0;
    return 0;
  }
}

void PrintBitmapStretched(HBITMAP bitmap, int x, int y, int width, int height, TPrinter& printer) {
  const std::shared_ptr<TBitmap> bmp = BitmapFromHandle(bitmap);
  if (!bmp || bmp->Empty()) return;
  printer.Canvas().StretchBlt(x, y, width, height, bmp->Pixels(), 0, 0, bmp->Width(), bmp->Height(), SRCCOPY);
}
