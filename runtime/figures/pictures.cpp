/*
 * Finds and decodes the pictures that figures show. LoadFigurePicture tries a file for each
 * picture kind in turn, reads the first one that exists into memory and hands the bytes to Decode
 * for that kind. When no file is found, it falls back to a bitmap resource, which
 * LoadBitmapResource unpacks with DibBitsOffset. A decoding failure is absorbed, so callers always
 * get a picture object back, though it may be empty.
 */
#include "runtime/figures/pictures.h"

#include <string>

#include "platform/system/files.h"
#include "platform/system/resources.h"
#include "runtime/stores/archive.h"

namespace {

// Reads a little-endian value byte by byte, so the buffer needs no alignment.
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

template <class T>
std::unique_ptr<TGraphic> Decode(const std::string& bytes) {
  auto g = std::make_unique<T>();
  // An exception from the decoder is swallowed, so a damaged file yields an empty picture of that
  // kind and not a failure.
  try {
    g->LoadFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  } catch (const std::exception&) {
    // Left as far as it was read: empty.
  }
  return g;
}

}  // namespace

bool kov::DibBitsOffset(const uint8_t* d, size_t size, size_t& off) {
  if (size < 16) return false;
  const uint32_t hdr = U32(d);
  // A 12-byte header is the old core header: a 3-byte colour entry for each of 2^bits colours,
  // only up to 8 bits per pixel.
  if (hdr == 12) {
    const uint16_t bits = U16(d + 10);
    off = 12 + (bits <= 8 ? 3u * (1u << bits) : 0u);
    return off <= size;
  }
  if (hdr < 40 || size < 40 || hdr > size) return false;
  const uint16_t bits = U16(d + 14);
  const uint32_t compression = U32(d + 16), used = U32(d + 32);
  // More than 256 colour-table entries are rejected.
  if (used > 256) return false;
  size_t entries = used ? used : (bits <= 8 ? size_t{1} << bits : 0);
  // With a 40-byte header, bitfield compression (3) adds three masks of 4 bytes and compression 6
  // adds four. Example: 8 bits, compression 0, used 0 gives 256 entries, so off = 40 + 1024 =
  // 1064.
  off = hdr + (hdr == 40 && (compression == 3 || compression == 6) ? (compression == 3 ? 12 : 16) : 0) + 4 * entries;
  return off <= size;
}

std::unique_ptr<TBitmap> LoadBitmapResource(std::string_view name) {
  const ResourceData res = FindResourceData(RT_BITMAP, name);
  size_t off = 0;
  if (!res || !kov::DibBitsOffset(res.data, res.size, off)) return nullptr;
  try {
    auto bmp = std::make_unique<TBitmap>();
    // The header and colour table end at off; the pixel rows are the rest of the resource.
    bmp->SetPixels(DecodeDib(res.data, off, res.data + off, res.size - off));
    return bmp;
  } catch (const std::exception&) {
    return nullptr;
  }
}

void LoadFigurePicture(std::string_view text, std::unique_ptr<TGraphic>& picture) {
  // Up to the name's first dot: a dot in a folder name does not count.
  const size_t nameAt = text.find_last_of("\\/:");
  const size_t dot = text.find('.', nameAt == std::string_view::npos ? 0 : nameAt + 1);
  const std::string base(text.substr(0, dot));
  static const char* const kExtensions[] = {".Bmp", ".Wmf", ".JPG", ".PNG"};
  for (int kind = 0; kind < 4; ++kind) {
    const std::string name = base + kExtensions[kind];
    if (!FileExists(name) && !MergedFileExists(ExtractFileName(name))) continue;
    std::unique_ptr<TStream> s = OpenMergedFile(name);
    if (!s) continue;
    s->SetPosition(0);
    const std::string bytes = s->ReadRest();
    switch (kind) {
      case 0: picture = Decode<TBitmap>(bytes); break;
      case 1: picture = Decode<TMetafile>(bytes); break;
      case 2: picture = Decode<TJPEGImage>(bytes); break;
      default: picture = Decode<TPNGImage>(bytes); break;
    }
    return;
  }
  // When no file matched, a JPEG the figure already holds is kept rather than replaced by a
  // resource or an empty bitmap.
  if (dynamic_cast<TJPEGImage*>(picture.get())) return;
  std::unique_ptr<TBitmap> res = LoadBitmapResource(base);
  picture = res ? std::move(res) : std::make_unique<TBitmap>();
}
