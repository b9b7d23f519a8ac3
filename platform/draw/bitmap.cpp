/*
 * Decodes BMP, DIB, ICO, PNG and JPEG data into DecodedImage, whose 32-bit ARGB pixels are
 * premultiplied when the image has alpha. It encodes pixels as 24-bit BMP or PNG and implements
 * TBitmap on a cairo ARGB32 image surface. TPicture::LoadFromMemory picks a graphic class from the
 * leading bytes, and that class's LoadFromMemory calls the matching decoder. TBitmap then copies
 * the result into its surface through SetPixels. Every decoding failure is thrown as
 * EInvalidGraphic, and sizes are capped by kMaxPicturePixels. Bitmap handles are entries in the
 * shared gdi object table.
 */
#include "platform/draw/bitmap.h"

#include <cairo.h>
#include <jerror.h>
#include <png.h>
#include <stdio.h>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <iterator>

#include "platform/draw/gdiobjects.h"
#include "platform/system/files.h"

namespace {

// Every decoding error path ends here, so callers only ever see EInvalidGraphic.
[[noreturn]] void Bad(const std::string& what) { throw EInvalidGraphic(what); }

// Little-endian reads; the caller must already have checked that the bytes exist.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
int32_t I32(const uint8_t* p) { return static_cast<int32_t>(U32(p)); }

// Each side may be at most 65535, and the 64-bit product is checked against the pixel cap; 65535 ×
// 65535 (about 4.3e9) fits in int64_t without overflow.
void CheckDimensions(int64_t w, int64_t h) {
  if (w <= 0 || h <= 0) Bad("picture has no pixels");
  if (w > 65535 || h > 65535 || w * h > kMaxPicturePixels) Bad("picture too large");
}

// Channels are scaled by alpha with rounding: 0x80FF0000 gives red (255×128+127)/255 = 128, so the
// result is 0x80800000. Fully transparent pixels become 0 and opaque ones stay as they are.
uint32_t Premultiply(uint32_t argb) {
  const uint32_t a = argb >> 24;
  if (a == 255) return argb;
  if (a == 0) return 0;
  uint32_t out = a << 24;
  for (int s = 0; s < 24; s += 8) out |= ((((argb >> s) & 0xFF) * a + 127) / 255) << s;
  return out;
}

// One channel of a bit-field pixel, scaled to 8 bits.
struct Field {
  int shift = 0, bits = 0;
  uint32_t mask = 0;
  // shift is the lowest set bit of the mask and bits is the length of the run of set bits above
  // it: 0x7C00 gives shift 10 and bits 5. A zero mask leaves bits at 0, so Get returns 0.
  explicit Field(uint32_t m = 0) : mask(m) {
    if (!m) return;
    while (!((m >> shift) & 1)) ++shift;
    while (shift + bits < 32 && ((m >> (shift + bits)) & 1)) ++bits;
  }
  uint32_t Get(uint32_t v) const {
    if (!bits) return 0;
    const uint32_t x = (v & mask) >> shift;
    // Fields of 8 bits or more keep their top 8 bits. Narrower fields are scaled to 0..255 with
    // rounding: a 5-bit 16 gives (4080+15)/31 = 132, and 31 gives 255.
    if (bits >= 8) return x >> (bits - 8);
    const uint32_t max = (1u << bits) - 1;
    return (x * 255 + max / 2) / max;
  }
};

// Run-length coded rows (RLE8, or RLE4 when nibbles): colour indexes, bottom
// row first. Pixels the codes skip keep index 0.
std::vector<uint8_t> DecodeRle(const uint8_t* p, size_t n, int w, int h, bool nibbles) {
  std::vector<uint8_t> out(static_cast<size_t>(w) * h, 0);
  size_t i = 0;
  int x = 0, y = 0;
  // Throws when fewer than k bytes remain.
  auto need = [&](size_t k) {
    if (n - i < k) Bad("bitmap run-length data truncated");
  };
  auto put = [&](uint8_t v) {
    // Positions outside the picture are dropped but x still advances, so runs and deltas past the
    // edge write nothing.
    if (x < w && y < h) out[static_cast<size_t>(y) * w + x] = v;
    ++x;
  };
  for (;;) {
    need(2);
    const uint8_t count = p[i], value = p[i + 1];
    i += 2;
    // An encoded run repeats value count times; in RLE4 it alternates the high and low nibble, so
    // count 3 with value 0x12 gives 1, 2, 1.
    if (count > 0) {
      for (int k = 0; k < count; ++k) put(nibbles ? ((k & 1) ? (value & 15) : (value >> 4)) : value);
      continue;
    }
    // Escape codes: 0 ends the row, 1 ends the bitmap, 2 moves by a delta, and any larger value
    // starts an absolute run of that many pixels.
    if (value == 0) {
      x = 0;
      ++y;
    } else if (value == 1) {
      break;
    } else if (value == 2) {
      need(2);
      x += p[i];
      y += p[i + 1];
      i += 2;
    } else {
      // Absolute runs are padded to an even byte count: RLE4 with value 5 needs 3 bytes, padded to
      // 4.
      const size_t bytes = nibbles ? (value + 1) / 2 : value;
      const size_t padded = (bytes + 1) & ~size_t{1};
      need(padded);
      for (int k = 0; k < value; ++k) {
        const uint8_t b = p[i + (nibbles ? k / 2 : k)];
        put(nibbles ? ((k & 1) ? (b & 15) : (b >> 4)) : b);
      }
      i += padded;
    }
    // Decoding also stops once the rows run past the height, even without an end-of-bitmap code.
    if (y >= h) break;
  }
  return out;
}

// The common DIB decoder. `block` holds the information header, masks and
// colour table; `bits` the rows. For icons the height counts the mask too.
DecodedImage DibCore(const uint8_t* block, size_t blockSize, const uint8_t* bits, size_t bitsSize, bool icon,
                     size_t* headerAndTableSize) {
  if (blockSize < 4) Bad("bitmap header truncated");
  const uint32_t hsize = U32(block);
  int64_t w, h;
  int bpp, planes;
  uint32_t compression = 0, clrUsed = 0;
  size_t entry = 4;
  // A header size of 12 is the core layout with 16-bit fields and 3-byte colour entries; the other
  // accepted sizes share the 40-byte layout and 4-byte entries.
  if (hsize == 12) {
    if (blockSize < 12) Bad("bitmap header truncated");
    w = U16(block + 4);
    h = static_cast<int16_t>(U16(block + 6));
    planes = U16(block + 8);
    bpp = U16(block + 10);
    entry = 3;
  } else if (hsize == 40 || hsize == 52 || hsize == 56 || hsize == 108 || hsize == 124) {
    if (blockSize < hsize) Bad("bitmap header truncated");
    w = I32(block + 4);
    h = I32(block + 8);
    planes = U16(block + 12);
    bpp = U16(block + 14);
    compression = U32(block + 16);
    clrUsed = U32(block + 32);
  } else {
    Bad("unknown bitmap header size");
  }
  if (planes != 1) Bad("bitmap plane count is not 1");
  // A negative height means the rows are stored top row first.
  const bool topDown = h < 0;
  if (topDown) h = -h;
  if (icon) {
    if (h % 2) Bad("icon height is odd");
    // An icon's height covers both the colour rows and the AND mask, so only half of it is
    // picture.
    h /= 2;
  }
  CheckDimensions(w, h);
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) Bad("unsupported bits per pixel");
  // BI_RGB, BI_BITFIELDS (16 and 32 bits), BI_ALPHABITFIELDS.
  const bool rle = (compression == 1 && bpp == 8) || (compression == 2 && bpp == 4);
  if (compression != 0 && !rle && !((compression == 3 || compression == 6) && (bpp == 16 || bpp == 32)))
    Bad("unsupported bitmap compression");
  // The run-length decoder only writes bottom-up rows, and icons never use it.
  if (rle && (topDown || icon)) Bad("run-length bitmap cannot be top-down");

  // pos advances past the header, any separate masks and the colour table, and ends as the offset
  // where pixels may start.
  size_t pos = hsize;
  uint32_t masks[4] = {0, 0, 0, 0};
  if (compression == 3 || compression == 6) {
    const size_t n = compression == 6 ? 4 : 3;
    // With a header of at least 52 bytes (56 for four masks) the masks sit inside it at offset 40;
    // otherwise they follow the header and count towards pos.
    if (hsize >= 52 + (n == 4 ? 4 : 0)) {
      for (size_t i = 0; i < n; ++i) masks[i] = U32(block + 40 + 4 * i);
    } else {
      if (blockSize < pos + 4 * n) Bad("bitmap masks truncated");
      for (size_t i = 0; i < n; ++i) masks[i] = U32(block + pos + 4 * i);
      pos += 4 * n;
    }
    // A header of 56 bytes or more also carries an alpha mask at offset 52.
    if (hsize >= 56) masks[3] = U32(block + 52);
  } else if (bpp == 16) {
    // Default 16-bit masks give Field 5 bits per channel at shifts 10, 5 and 0.
    masks[0] = 0x7C00;
    masks[1] = 0x03E0;
    masks[2] = 0x001F;
  } else if (bpp == 32) {
    // The 32-bit default has no alpha mask, so fa.bits is 0 and alpha comes from the icon rule or
    // stays 255.
    masks[0] = 0x00FF0000;
    masks[1] = 0x0000FF00;
    masks[2] = 0x000000FF;
  }

  DecodedImage img;
  img.bitsPerPixel = bpp;
  if (bpp <= 8) {
    const uint32_t max = 1u << bpp;
    if (clrUsed > max) Bad("bitmap colour count larger than its bits allow");
    // A count of 0 means the full table: 4 bpp gives 16 entries, which is 64 bytes with 4-byte
    // entries. Entries are stored blue, green, red and are kept as red, green, blue.
    const uint32_t n = clrUsed ? clrUsed : max;
    if (pos + static_cast<size_t>(n) * entry > blockSize) Bad("bitmap colour table truncated");
    img.palette.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
      const uint8_t* e = block + pos + i * entry;
      img.palette[i] = {e[2], e[1], e[0], 0};
    }
    pos += n * entry;
  } else if (clrUsed) {
    // An optional table before true-colour pixels; only its size matters.
    if (clrUsed > 256) Bad("bitmap colour count too large");
    pos += static_cast<size_t>(clrUsed) * entry;
    if (pos > blockSize) Bad("bitmap colour table truncated");
  }
  // Called with null bits, the decoder stops here; DecodeBmp and DecodeIco use this first pass
  // only to learn where the pixels begin.
  if (headerAndTableSize) *headerAndTableSize = pos;
  if (!bits) return img;

  // Rows are padded to whole 4-byte words: w = 10 at 24 bpp gives (240+31)/32 = 8 words, which is
  // 32 bytes.
  const uint64_t row = ((static_cast<uint64_t>(w) * bpp + 31) / 32) * 4;
  const uint64_t need = row * static_cast<uint64_t>(h);
  if (!rle && need > bitsSize) Bad("bitmap pixel data truncated");
  const uint64_t maskRow = ((static_cast<uint64_t>(w) + 31) / 32) * 4;
  // The AND mask is applied only when all of its 1-bit rows fit after the colour rows; otherwise
  // the icon is decoded without one.
  const bool haveMask = icon && need + maskRow * h <= bitsSize;

  const int W = static_cast<int>(w), H = static_cast<int>(h);
  img.width = W;
  img.height = H;
  try {
    // Every pixel starts as opaque black, which is also what out-of-palette indexes map to.
    img.pixels.assign(static_cast<size_t>(W) * H, 0xFF000000u);
  } catch (const std::bad_alloc&) {
    Bad("not enough memory for the picture");
  }
  std::vector<uint32_t> lut(img.palette.size());
  for (size_t i = 0; i < lut.size(); ++i)
    lut[i] = 0xFF000000u | (img.palette[i].peRed << 16) | (img.palette[i].peGreen << 8) | img.palette[i].peBlue;
  const Field fr(masks[0]), fg(masks[1]), fb(masks[2]), fa(masks[3]);
  bool anyAlpha = false;
  if (rle) {
    const std::vector<uint8_t> idx = DecodeRle(bits, bitsSize, W, H, bpp == 4);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const unsigned i = idx[static_cast<size_t>(y) * W + x];
        // The decoded index rows are bottom row first, so row y lands at H-1-y.
        img.pixels[static_cast<size_t>(H - 1 - y) * W + x] = i < lut.size() ? lut[i] : 0xFF000000u;
      }
    return img;
  }
  for (int y = 0; y < H; ++y) {
    const uint8_t* src = bits + row * static_cast<uint64_t>(y);
    const int outY = topDown ? y : H - 1 - y;
    uint32_t* out = &img.pixels[static_cast<size_t>(outY) * W];
    for (int x = 0; x < W; ++x) {
      uint32_t v;
      switch (bpp) {
        case 1: {
          // 1-bit pixels are read from the most significant bit first, and 4-bit pixels from the
          // high nibble first.
          const unsigned i = (src[x >> 3] >> (7 - (x & 7))) & 1;
          v = i < lut.size() ? lut[i] : 0xFF000000u;
          break;
        }
        case 4: {
          const unsigned i = (src[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
          v = i < lut.size() ? lut[i] : 0xFF000000u;
          break;
        }
        case 8: {
          const unsigned i = src[x];
          v = i < lut.size() ? lut[i] : 0xFF000000u;
          break;
        }
        case 24:
          v = 0xFF000000u | (src[3 * x + 2] << 16) | (src[3 * x + 1] << 8) | src[3 * x];
          break;
        default: {
          const uint32_t p = bpp == 16 ? U16(src + 2 * x) : U32(src + 4 * x);
          uint32_t a = 255;
          // Alpha comes from an alpha mask when there is one. Without a mask, only 32-bit icons
          // use the top byte; every other format stays at 255.
          if (fa.bits) {
            a = fa.Get(p);
          } else if (icon && bpp == 32) {
            a = p >> 24;
          }
          // For bitmaps only partial alpha (neither 0 nor 255) counts; for icons any value other
          // than 255 does.
          if (a != 255) anyAlpha = anyAlpha || a != 0 || icon;
          v = (a << 24) | (fr.Get(p) << 16) | (fg.Get(p) << 8) | fb.Get(p);
        }
      }
      out[x] = v;
    }
  }
  // An icon's alpha channel counts only when it holds something; else the
  // AND mask says which pixels are transparent.
  bool alphaUsed = false;
  if (icon && bpp == 32)
    for (uint32_t p : img.pixels)
      if (p >> 24) { alphaUsed = true; break; }
  // An icon whose alpha is zero everywhere is made opaque, and then each pixel whose AND-mask bit
  // is 1 becomes 0, fully transparent.
  if (icon && !alphaUsed) {
    for (auto& p : img.pixels) p |= 0xFF000000u;
    if (haveMask) {
      const uint8_t* mbits = bits + need;
      for (int y = 0; y < H; ++y) {
        const uint8_t* m = mbits + maskRow * static_cast<uint64_t>(y);
        const int outY = topDown ? y : H - 1 - y;
        for (int x = 0; x < W; ++x)
          if ((m[x >> 3] >> (7 - (x & 7))) & 1) img.pixels[static_cast<size_t>(outY) * W + x] = 0;
      }
    }
    img.hasAlpha = true;
  } else if (icon || (fa.bits && anyAlpha)) {
    img.hasAlpha = true;
  } else {
    for (auto& p : img.pixels) p |= 0xFF000000u;
  }
  // Only images marked with alpha are premultiplied, and their opaque pixels come through
  // unchanged.
  if (img.hasAlpha)
    for (auto& p : img.pixels) p = Premultiply(p);
  return img;
}

// The error manager must be the first member, so that the cinfo->err pointer libjpeg holds can be
// cast back to the whole struct.
struct JpegError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// Jumps back to the setjmp in DecodeJpegInto and never returns to libjpeg.
void JpegErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  longjmp(err->jump, 1);
}

// Corrupt or short data is a warning to libjpeg (it pads with grey); here it
// is an error, so a damaged file never passes for a good one.
void JpegEmit(j_common_ptr cinfo, int level) {
  // Negative levels are warnings; all of them except trailing extraneous data abort the decode.
  if (level < 0 && cinfo->err->msg_code != JWRN_EXTRANEOUS_DATA) JpegErrorExit(cinfo);
}

// A progressive file may hold thousands of tiny scans, each a pass over the
// whole coefficient buffer; real pictures have a dozen or so.
constexpr int kMaxJpegScans = 500;

void JpegProgress(j_common_ptr cinfo) {
  // libjpeg calls this as it works; once the scan number passes the cap, the decode is aborted
  // with its own message.
  if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number <= kMaxJpegScans) return;
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  std::snprintf(err->message, sizeof err->message, "more than %d scans", kMaxJpegScans);
  longjmp(err->jump, 1);
}

bool DecodeJpegInto(const uint8_t* data, size_t size, DecodedImage& img, std::string& error) {
  jpeg_decompress_struct cinfo;
  JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegErrorExit;
  err.mgr.emit_message = JpegEmit;
  jpeg_progress_mgr progress{};
  progress.progress_monitor = JpegProgress;
  err.message[0] = 0;
  std::vector<uint8_t> rowBuf;
  // setjmp returns nonzero when an error handler jumps back here, and the decompressor is then
  // destroyed before reporting.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    error = err.message;
    return false;
  }
  jpeg_create_decompress(&cinfo);
  cinfo.progress = &progress;
  // Coefficient buffers of a picture at the pixel cap, and no more.
  cinfo.mem->max_memory_to_use = static_cast<long>(kMaxPicturePixels * 8);
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  const int64_t w = cinfo.image_width, h = cinfo.image_height;
  // The size is checked after the header is read but before jpeg_start_decompress, so no buffers
  // are allocated for an oversized picture.
  if (w <= 0 || h <= 0 || w * h > kMaxPicturePixels) {
    jpeg_destroy_decompress(&cinfo);
    error = "picture too large";
    return false;
  }
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  // Every other colour space is asked for as RGB, and the loop below still handles
  // single-component output.
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(&cinfo);
  const int comps = cinfo.output_components;
  img.width = static_cast<int>(cinfo.output_width);
  img.height = static_cast<int>(cinfo.output_height);
  try {
    img.pixels.resize(static_cast<size_t>(img.width) * img.height);
    rowBuf.resize(static_cast<size_t>(img.width) * comps);
  } catch (const std::bad_alloc&) {
    jpeg_destroy_decompress(&cinfo);
    error = "not enough memory for the picture";
    return false;
  }
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW rowp = rowBuf.data();
    // The row index is taken before the read, because jpeg_read_scanlines advances
    // output_scanline.
    const unsigned y = cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, &rowp, 1);
    uint32_t* out = &img.pixels[static_cast<size_t>(y) * img.width];
    for (int x = 0; x < img.width; ++x) {
      const uint8_t* p = &rowBuf[static_cast<size_t>(x) * comps];
      uint32_t r, g, b;
      if (comps == 4) {
        // Adobe writes inverted CMYK.
        r = p[0] * p[3] / 255;
        g = p[1] * p[3] / 255;
        b = p[2] * p[3] / 255;
      } else if (comps == 3) {
        r = p[0]; g = p[1]; b = p[2];
      } else {
        r = g = b = p[0];
      }
      out[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

// libpng lets an oversized ancillary chunk pass as a warning and then
// allocates the length it claims, so a few bytes could ask for a gigabyte:
// every chunk must fit in the bytes that are left before libpng sees it.
void CheckPngChunks(const uint8_t* data, size_t size) {
  // Starts after the 8-byte signature. Each chunk takes 4 bytes of length, 4 of type, its data and
  // a 4-byte CRC; checking ends at IEND or when fewer than 8 bytes remain.
  size_t pos = 8;
  while (size - pos >= 8) {
    const uint32_t len = (static_cast<uint32_t>(data[pos]) << 24) | (data[pos + 1] << 16) | (data[pos + 2] << 8) |
                         data[pos + 3];
    // The data must fit in what follows the 8-byte chunk head and still leave 4 bytes for the CRC.
    if (len > size - pos - 8 || size - pos - 8 - len < 4) Bad("bad PNG: chunk longer than the data left");
    if (std::memcmp(data + pos + 4, "IEND", 4) == 0) return;
    pos += 12 + static_cast<size_t>(len);
  }
}

}  // namespace

DecodedImage DecodeDib(const uint8_t* header, size_t headerSize, const uint8_t* bits, size_t bitsSize) {
  if (!header) Bad("no bitmap header");
  // A null bits pointer is passed as an empty buffer, so DibCore still checks the pixel data
  // against a size of 0 instead of returning the header alone.
  return DibCore(header, headerSize, bits ? bits : reinterpret_cast<const uint8_t*>(""), bits ? bitsSize : 0,
                 false, nullptr);
}

DecodedImage DecodeBmp(const uint8_t* data, size_t size) {
  // There must be room for the 14-byte file header plus at least the 12-byte core header.
  if (!data || size < 14 + 12) Bad("bitmap file truncated");
  if (data[0] != 'B' || data[1] != 'M') Bad("not a bitmap file");
  // Bytes 10..13 hold the offset of the pixels; 0 means they follow the colour table directly.
  const uint32_t off = U32(data + 10);
  size_t tableEnd = 0;
  DibCore(data + 14, size - 14, nullptr, 0, false, &tableEnd);
  tableEnd += 14;
  size_t pixelStart = tableEnd;
  if (off != 0) {
    // A nonzero offset may not point into the headers or the table, or past the end of the file.
    if (off < tableEnd || off >= size) Bad("bitmap pixel offset outside the file");
    pixelStart = off;
  }
  if (pixelStart > size) Bad("bitmap pixel data missing");
  return DibCore(data + 14, size - 14, data + pixelStart, size - pixelStart, false, nullptr);
}

DecodedImage DecodeIco(const uint8_t* data, size_t size) {
  if (!data || size < 6) Bad("icon file truncated");
  const uint16_t type = U16(data + 2), count = U16(data + 4);
  if (U16(data) != 0 || (type != 1 && type != 2) || count == 0) Bad("not an icon file");
  if (6 + static_cast<size_t>(count) * 16 > size) Bad("icon directory truncated");
  int best = -1;
  int64_t bestScore = 0;
  for (int i = 0; i < count; ++i) {
    const uint8_t* e = data + 6 + 16 * i;
    const int w = e[0] ? e[0] : 256, h = e[1] ? e[1] : 256;
    const int bits = type == 1 ? U16(e + 6) : 0;
    // Entries are ranked by closeness to 32×32, each pixel of difference costing 1000, and then by
    // bit depth: 48×48 at 32 bpp scores -31968, 32×32 at 8 bpp scores 8. Ties keep the earlier
    // entry, and cursors (type 2) count 0 bits.
    const int64_t score = -int64_t{std::abs(w - 32) + std::abs(h - 32)} * 1000 + bits;
    if (best < 0 || score > bestScore) {
      best = i;
      bestScore = score;
    }
  }
  const uint8_t* e = data + 6 + 16 * best;
  const uint32_t bytes = U32(e + 8), off = U32(e + 12);
  // The chosen image must lie wholly inside the file and hold at least 4 bytes.
  if (off >= size || bytes > size - off || bytes < 4) Bad("icon image outside the file");
  const uint8_t* img = data + off;
  if (bytes >= 8 && std::memcmp(img, "\x89PNG", 4) == 0) return DecodePng(img, bytes);
  size_t tableEnd = 0;
  DibCore(img, bytes, nullptr, 0, true, &tableEnd);
  // An icon's DIB block holds the header, the table, the colour rows and the AND mask; the first
  // pass finds where the rows begin.
  return DibCore(img, bytes, img + tableEnd, bytes - tableEnd, true, nullptr);
}

DecodedImage DecodePng(const uint8_t* data, size_t size) {
  if (!data || size < 8) Bad("PNG file truncated");
  // The chunk lengths are checked before libpng sees any byte.
  CheckPngChunks(data, size);
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) Bad(std::string("bad PNG: ") + image.message);
  if (image.width == 0 || image.height == 0 ||
      static_cast<int64_t>(image.width) * image.height > kMaxPicturePixels || image.width > 65535 ||
      image.height > 65535) {
    png_image_free(&image);
    Bad("PNG picture too large");
  }
  // The output format is set after the header is read; png_image_finish_read then converts any PNG
  // colour type to BGRA.
  image.format = PNG_FORMAT_BGRA;
  DecodedImage img;
  img.width = static_cast<int>(image.width);
  img.height = static_cast<int>(image.height);
  img.bitsPerPixel = 32;
  try {
    img.pixels.resize(static_cast<size_t>(img.width) * img.height);
  } catch (const std::bad_alloc&) {
    png_image_free(&image);
    Bad("not enough memory for the picture");
  }
  if (!png_image_finish_read(&image, nullptr, img.pixels.data(), img.width * 4, nullptr)) {
    const std::string msg = image.message;
    png_image_free(&image);
    Bad("bad PNG: " + msg);
  }
  // BGRA bytes on a little-endian machine are 0xAARRGGBB.
  for (auto& p : img.pixels) {
    // hasAlpha is set by any pixel that is not fully opaque; every pixel goes through Premultiply,
    // and opaque ones stay unchanged.
    if ((p >> 24) != 255) img.hasAlpha = true;
    p = Premultiply(p);
  }
  return img;
}

DecodedImage DecodeJpeg(const uint8_t* data, size_t size) {
  // Requires the two JPEG start-of-image bytes before libjpeg is involved.
  if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8) Bad("not a JPEG file");
  DecodedImage img;
  std::string error;
  if (!DecodeJpegInto(data, size, img, error)) Bad("bad JPEG: " + error);
  return img;
}

bool WritePngFile(const PixelView& px, const std::string& path) {
  if (!px.data || px.width <= 0 || px.height <= 0) return false;
  std::vector<uint32_t> buf(static_cast<size_t>(px.width) * px.height);
  for (int y = 0; y < px.height; ++y)
    for (int x = 0; x < px.width; ++x) {
      uint32_t p = px.At(x, y);
      const uint32_t a = p >> 24;
      if (a != 255 && a != 0) {
        uint32_t o = a << 24;
        // Premultiplied pixels are turned back into straight alpha, rounded and clamped: 128 at a
        // = 128 gives (32640+64)/128 = 255. Pixels with alpha 0 or 255 are written unchanged.
        for (int s = 0; s < 24; s += 8) o |= std::min<uint32_t>(255, (((p >> s) & 0xFF) * 255 + a / 2) / a) << s;
        p = o;
      }
      buf[static_cast<size_t>(y) * px.width + x] = p;
    }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(px.width);
  image.height = static_cast<png_uint_32>(px.height);
  image.format = PNG_FORMAT_BGRA;
  // Made in memory and saved whole (SaveHostFileAtomic), so a reader never sees
  // half a file.
  png_alloc_size_t size = 0;
  std::string bytes;
  // The first call with a null buffer only reports the size needed; the second call encodes into a
  // buffer of that size.
  bool ok = png_image_write_to_memory(&image, nullptr, &size, 0, buf.data(), px.width * 4, nullptr) != 0;
  if (ok) {
    bytes.resize(size);
    ok = png_image_write_to_memory(&image, bytes.data(), &size, 0, buf.data(), px.width * 4, nullptr) != 0;
  }
  png_image_free(&image);
  // False when encoding or the atomic save fails.
  return ok && SaveHostFileAtomic(path, std::string_view(bytes.data(), size));
}

std::vector<uint8_t> EncodeBmp24(const PixelView& px) {
  // 24-bit rows are padded to 4 bytes: width 3 gives 9 bytes of pixels in a 12-byte row.
  const uint32_t row = ((static_cast<uint32_t>(px.width) * 24 + 31) / 32) * 4;
  const uint32_t image = row * static_cast<uint32_t>(px.height);
  // 54 bytes cover the 14-byte file header and the 40-byte information header; the zero fill
  // leaves compression at 0 and the row padding at 0.
  std::vector<uint8_t> out(54 + image, 0);
  auto put16 = [&](size_t at, uint32_t v) { out[at] = v & 0xFF; out[at + 1] = (v >> 8) & 0xFF; };
  auto put32 = [&](size_t at, uint32_t v) { put16(at, v & 0xFFFF); put16(at + 2, v >> 16); };
  out[0] = 'B';
  out[1] = 'M';
  put32(2, 54 + image);
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(px.width));
  put32(22, static_cast<uint32_t>(px.height));
  put16(26, 1);
  put16(28, 24);
  put32(34, image);
  put32(38, 3780);  // 96 pixels per inch
  put32(42, 3780);
  for (int y = 0; y < px.height; ++y) {
    // Rows are written bottom-up, so y = 0 lands in the last row; alpha is dropped.
    uint8_t* dst = &out[54 + static_cast<size_t>(px.height - 1 - y) * row];
    for (int x = 0; x < px.width; ++x) {
      const uint32_t p = px.At(x, y);
      dst[3 * x] = p & 0xFF;
      dst[3 * x + 1] = (p >> 8) & 0xFF;
      dst[3 * x + 2] = (p >> 16) & 0xFF;
    }
  }
  return out;
}

std::vector<uint8_t> ReadPictureFile(const std::string& path) {
  std::vector<uint8_t> data;
  // A file larger than kMaxPictureFileBytes or an unreadable one is reported with the path and the
  // system error.
  if (!LoadHostFileBytes(path, data, kMaxPictureFileBytes)) Bad(path + " " + WholeFileError(GetLastError(), kMaxPictureFileBytes));
  return data;
}

void TGraphic::LoadFromFile(const std::string& path) {
  const std::vector<uint8_t> data = ReadPictureFile(path);
  LoadFromMemory(data.data(), data.size());
}

// ---- TBitmap -------------------------------------------------------------------

TBitmap::TBitmap() = default;

TBitmap::TBitmap(int width, int height) { SetSize(width, height); }

TBitmap::~TBitmap() {
  // The canvas is detached before the surface is destroyed, so it never points at a freed surface.
  canvas_.Attach(nullptr);
  if (surface_) cairo_surface_destroy(surface_);
}

void TBitmap::SetSize(int width, int height) {
  width = std::max(0, width);
  height = std::max(0, height);
  // Negative sizes clamp to 0; an unchanged size returns at once and keeps the contents.
  if (width == width_ && height == height_) return;
  cairo_surface_t* s = nullptr;
  // A zero width or height leaves s null, so the canvas is attached to no surface.
  if (width > 0 && height > 0) {
    if (static_cast<int64_t>(width) * height > kMaxPicturePixels) throw EInvalidGraphic("bitmap too large");
    s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(s);
      throw EInvalidGraphic("not enough memory for the bitmap");
    }
    auto* px = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s));
    const int stride = cairo_image_surface_get_stride(s) / 4;
    // New pixels start opaque white, and the overlap with the old surface is copied from the top
    // left: going from 10×10 to 20×5 keeps the old 10×5 top rows.
    for (int y = 0; y < height; ++y) std::fill(px + y * stride, px + y * stride + width, 0xFFFFFFFFu);
    if (surface_) {
      // The old surface is flushed before its memory is read, and the new one is marked dirty
      // after the direct writes.
      cairo_surface_flush(surface_);
      const auto* old = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface_));
      const int ostride = cairo_image_surface_get_stride(surface_) / 4;
      for (int y = 0; y < std::min(height, height_); ++y)
        std::memcpy(px + y * stride, old + y * ostride, 4 * std::min(width, width_));
    }
    cairo_surface_mark_dirty(s);
  }
  // The canvas moves to the new surface before the old one is destroyed.
  canvas_.Attach(s);
  if (surface_) cairo_surface_destroy(surface_);
  surface_ = s;
  width_ = width;
  height_ = height;
}

uint32_t* TBitmap::ScanLine(int y) {
  // Returns null for an empty bitmap or a row out of range; the pointer is valid only until the
  // next SetSize.
  if (!surface_ || y < 0 || y >= height_) return nullptr;
  cairo_surface_flush(surface_);
  // The caller writes; the surface is marked changed on the next drawing call.
  cairo_surface_mark_dirty(surface_);
  return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface_) +
                                     y * cairo_image_surface_get_stride(surface_));
}

TColor TBitmap::TransparentColor() const {
  // A fixed colour is used unless it is clNone; otherwise the colour is the bottom-left pixel, at
  // x 0 and row height_-1.
  if (TransparentMode == tmFixed && TransparentColorValue != clNone) return TransparentColorValue;
  if (!surface_) return clDefault;
  return PixelToColor(Pixels().At(0, height_ - 1));
}

void TBitmap::Assign(const TBitmap& other) {
  // Resizing to zero first forces a fresh white surface even when the sizes already match, because
  // SetSize returns early on an equal size.
  SetSize(0, 0);
  SetSize(other.width_, other.height_);
  if (surface_) canvas_.BitBlt(0, 0, width_, height_, other.Pixels(), 0, 0, SRCCOPY);
  PixelFormat = other.PixelFormat;
  Colors = other.Colors;
  Transparent = other.Transparent;
  TransparentMode = other.TransparentMode;
  TransparentColorValue = other.TransparentColorValue;
}

void TBitmap::SetPixels(const DecodedImage& img) {
  // Resizing to zero first, as in Assign, keeps SetSize from returning early and reusing the old
  // surface.
  SetSize(0, 0);
  SetSize(img.width, img.height);
  for (int y = 0; y < img.height; ++y)
    std::memcpy(ScanLine(y), &img.pixels[static_cast<size_t>(y) * img.width], 4 * static_cast<size_t>(img.width));
  if (surface_) cairo_surface_mark_dirty(surface_);
  switch (img.bitsPerPixel) {
    case 1: PixelFormat = pf1bit; break;
    case 4: PixelFormat = pf4bit; break;
    case 8: PixelFormat = pf8bit; break;
    case 16: PixelFormat = pf16bit; break;
    case 32: PixelFormat = pf32bit; break;
    // 24 bits and every unlisted depth become pf24bit.
    default: PixelFormat = pf24bit;
  }
  Colors = img.palette;
}

void TBitmap::Draw(TCanvas& canvas, const TRect& r) {
  if (Empty()) return;
  // A transparent bitmap is drawn with TransparentBlt and its transparent colour as the key;
  // otherwise StretchBlt uses the target canvas's CopyMode.
  if (Transparent)
    canvas.TransparentBlt(r.Left, r.Top, r.Width(), r.Height(), Pixels(), 0, 0, width_, height_,
                          TransparentColor());
  else
    canvas.StretchBlt(r.Left, r.Top, r.Width(), r.Height(), Pixels(), 0, 0, width_, height_, canvas.CopyMode);
}

// TBitmap accepts only the BMP file format; other formats go through TPicture.
void TBitmap::LoadFromMemory(const uint8_t* data, size_t size) { SetPixels(DecodeBmp(data, size)); }

void TBitmap::SaveToFile(const std::string& path) const {
  const std::vector<uint8_t> bytes = EncodeBmp24(Pixels());
  if (!SaveHostFileAtomic(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())))
    throw EInvalidGraphic("cannot write " + path);
}

// ---- Alpha pictures --------------------------------------------------------------

namespace {
// The view's stride equals the width, because DecodedImage rows are packed.
PixelView View(const DecodedImage& img) { return {img.pixels.data(), img.width, img.height, img.width}; }
}  // namespace

void TIcon::Draw(TCanvas& c, const TRect& r) {
  if (!Empty()) c.AlphaBlt(r.Left, r.Top, r.Width(), r.Height(), View(img_), 0, 0, img_.width, img_.height);
}

void TPNGImage::Draw(TCanvas& c, const TRect& r) {
  if (!Empty()) c.AlphaBlt(r.Left, r.Top, r.Width(), r.Height(), View(img_), 0, 0, img_.width, img_.height);
}

// JPEG pixels are always opaque, so they are copied without alpha blending.
void TJPEGImage::Draw(TCanvas& c, const TRect& r) {
  if (!Empty())
    c.StretchBlt(r.Left, r.Top, r.Width(), r.Height(), View(img_), 0, 0, img_.width, img_.height, SRCCOPY);
}

// ---- TPicture --------------------------------------------------------------------

void TPicture::LoadFromFile(const std::string& path) {
  const std::vector<uint8_t> data = ReadPictureFile(path);
  LoadFromMemory(data.data(), data.size());
}

void TPicture::LoadFromMemory(const uint8_t* data, size_t size) {
  std::unique_ptr<TGraphic> g;
  // The format is chosen from the leading bytes in this order; the icon test only needs a zero
  // word followed by type 1 or 2. Data too short for any test ends in Bad.
  if (size >= 2 && data[0] == 'B' && data[1] == 'M')
    g = std::make_unique<TBitmap>();
  else if (size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0)
    g = std::make_unique<TPNGImage>();
  else if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
    g = std::make_unique<TJPEGImage>();
  else if (size >= 4 && U16(data) == 0 && (U16(data + 2) == 1 || U16(data + 2) == 2))
    g = std::make_unique<TIcon>();
  else
    Bad("unknown picture format");
  g->LoadFromMemory(data, size);
  // The graphic is replaced only after a successful load, so a failed load leaves the previous
  // picture in place.
  graphic_ = std::move(g);
}

TBitmap& TPicture::Bitmap() {
  // Any non-bitmap graphic is discarded and replaced with an empty TBitmap.
  if (!dynamic_cast<TBitmap*>(graphic_.get())) graphic_ = std::make_unique<TBitmap>();
  return *static_cast<TBitmap*>(graphic_.get());
}

HBITMAP CreateBitmapHandle(std::shared_ptr<TBitmap> bmp) {
  // A null bitmap gives handle 0; otherwise the gdi table holds a shared reference to it.
  if (!bmp) return 0;
  return kov::gdi::AddObject(kov::gdi::Kind::Bitmap, std::move(bmp));
}

std::shared_ptr<TBitmap> BitmapFromHandle(HBITMAP h) {
  // The lookup is limited to Kind::Bitmap, the kind CreateBitmapHandle registers TBitmap objects
  // under, and the static cast relies on that.
  return std::static_pointer_cast<TBitmap>(kov::gdi::FindObject(h, kov::gdi::Kind::Bitmap));
}
