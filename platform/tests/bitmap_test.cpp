/*
 * Tests the picture decoders. BMP files that ImageMagick writes at several depths must decode to
 * the pixels given. Saved and hand-built BMP, DIB and icon data must decode with the expected row
 * order and palette. PNG and JPEG results are checked against the external tools' own output, and
 * a long list of corrupted inputs must each raise EInvalidGraphic. Test images are exchanged with
 * the convert and djpeg commands as binary PPM files. A test that needs a missing tool is skipped
 * from that point on. Pixels are compared as 0xAARRGGBB words.
 */
#include "platform/draw/bitmap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/temp_dir.h"

namespace {

// command -v exits with zero only when the shell finds the name, so system returns zero just then.
bool HaveTool(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// The command's output is discarded; success means a zero exit status.
bool RunTool(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

struct Rgb {
  int r, g, b;
};

// Writes a text header "P6 w h 255", then three bytes per pixel, row by row from the top; px must
// hold w*h entries.
void WritePpm(const std::string& path, int w, int h, const std::vector<Rgb>& px) {
  std::ofstream f(path, std::ios::binary);
  f << "P6\n" << w << " " << h << "\n255\n";
  for (const Rgb& p : px) f << static_cast<char>(p.r) << static_cast<char>(p.g) << static_cast<char>(p.b);
}

// Reads only the plain P6 layout that WritePpm and djpeg produce. It takes no header comments and
// treats every sample as one byte.
std::vector<Rgb> ReadPpm(const std::string& path, int& w, int& h) {
  std::ifstream f(path, std::ios::binary);
  std::string magic;
  int max = 0;
  f >> magic >> w >> h >> max;
  // Skips the single whitespace byte that ends the header, so the pixel bytes start right after
  // it.
  f.get();
  std::vector<Rgb> px(static_cast<size_t>(w) * h);
  for (Rgb& p : px) {
    p.r = static_cast<unsigned char>(f.get());
    p.g = static_cast<unsigned char>(f.get());
    p.b = static_cast<unsigned char>(f.get());
  }
  return px;
}

// Alpha is always opaque. For example, {255, 0, 0} gives 0xFFFF0000.
uint32_t Argb(const Rgb& p) { return 0xFF000000u | (p.r << 16) | (p.g << 8) | p.b; }

std::vector<uint8_t> Bytes(const std::string& path) { return ReadPictureFile(path); }

// 7 x 3 in 21 colours (needs 8 bits), 5 x 3 in 13 colours, 5 x 3 black and white.
std::vector<Rgb> Colourful() {
  std::vector<Rgb> v;
  // Colour i is computed from i; for example, i = 1 gives {37, 104, 244}. There are 21 entries,
  // one per pixel of a 7 x 3 image.
  for (int i = 0; i < 21; ++i) v.push_back({(i * 37) % 256, (i * 91 + 13) % 256, 255 - i * 11});
  return v;
}
std::vector<Rgb> Sixteen() {
  // The 15 pixels of a 5 x 3 image. Black and white each appear twice, which leaves 13 distinct
  // colours, few enough for a 4-bit palette.
  const Rgb c[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}, {0, 0, 0}, {128, 128, 128}, {255, 255, 0},
                   {0, 255, 255}, {255, 0, 255}, {10, 20, 30}, {0, 0, 0}, {255, 255, 255}, {200, 0, 0}, {0, 0, 90},
                   {40, 80, 120}};
  return {std::begin(c), std::end(c)};
}
std::vector<Rgb> BlackWhite() {
  std::vector<Rgb> v;
  // (i*7)%3 is zero for i = 0, 3, 6, 9 and 12; those pixels are black and the rest white.
  for (int i = 0; i < 15; ++i) v.push_back((i * 7) % 3 == 0 ? Rgb{0, 0, 0} : Rgb{255, 255, 255});
  return v;
}

// args is the convert output spec placed before the file name; bits is the depth the written file
// must report.
struct BmpCase {
  const char* name;
  int w, h;
  std::vector<Rgb> px;
  const char* args;
  int bits;
};

TEST(BitmapFiles, BmpMadeByImageMagickDecodesToTheSamePixels) {
  if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick convert not installed";
  TempDir dir;
  const BmpCase cases[] = {
      {"24 bits", 7, 3, Colourful(), "-type TrueColor BMP3:", 24},
      {"8 bits", 7, 3, Colourful(), "-type Palette -compress none BMP3:", 8},
      {"8 bits run-length", 7, 3, Colourful(), "-type Palette -compress RLE BMP3:", 8},
      {"4 bits", 5, 3, Sixteen(), "-type Palette -compress none BMP3:", 4},
      {"1 bit", 5, 3, BlackWhite(), "-type Bilevel BMP3:", 1},
      {"32 bits", 5, 3, Sixteen(), "-alpha on -define bmp:format=bmp4 BMP:", 32},
  };
  for (const BmpCase& c : cases) {
    const std::string ppm = dir / "in.ppm", bmp = dir / "out.bmp";
    WritePpm(ppm, c.w, c.h, c.px);
    // Each args ends with a format prefix such as BMP3:, so it joins the path without a space.
    ASSERT_TRUE(RunTool("convert " + ppm + " " + c.args + bmp)) << c.name;
    const std::vector<uint8_t> data = Bytes(bmp);
    ASSERT_GE(data.size(), 30u);
    // Byte 28 is the bits-per-pixel field: 14 bytes of file header plus 14 into the info header.
    // Checking it makes sure each case really exercises the depth it names.
    ASSERT_EQ(data[28], c.bits) << c.name << ": the tool wrote another depth";
    TBitmap b;
    b.LoadFromFile(bmp);
    ASSERT_EQ(b.Width(), c.w) << c.name;
    ASSERT_EQ(b.Height(), c.h) << c.name;
    // The pixel at (x, y) is px[y*w + x], top row first, the same order WritePpm wrote.
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x)
        EXPECT_EQ(b.Pixels().At(x, y), Argb(c.px[y * c.w + x])) << c.name << " at " << x << "," << y;
    // Only palette depths are expected to keep a colour table and a matching pixel format.
    if (c.bits <= 8) {
      EXPECT_EQ(b.PixelFormat, c.bits == 8 ? pf8bit : c.bits == 4 ? pf4bit : pf1bit);
      EXPECT_FALSE(b.Colors.empty());
    }
  }
}

TEST(BitmapFiles, SavedBmpReadsBackAndTopDownRowsAreHonoured) {
  TempDir dir;
  TBitmap b(5, 2);
  b.Canvas().SetPixel(0, 0, clRed);
  b.Canvas().SetPixel(4, 1, clBlue);
  b.SaveToFile(dir / "x.bmp");
  TBitmap r;
  r.LoadFromFile(dir / "x.bmp");
  EXPECT_EQ(PixelToColor(r.Pixels().At(0, 0)), clRed);
  EXPECT_EQ(PixelToColor(r.Pixels().At(4, 1)), clBlue);
  // (1,1) was never painted and must read back as white.
  EXPECT_EQ(PixelToColor(r.Pixels().At(1, 1)), clWhite);

  // Offset 22 is the height field (14 + 8). The saved file stores its rows bottom-up, so making
  // the height negative makes the same rows read top-down.
  std::vector<uint8_t> data = Bytes(dir / "x.bmp");
  // Negative height: the first row in the file is the top row.
  const int32_t neg = -2;
  std::memcpy(&data[22], &neg, 4);
  // pixels is row-major with the top row first. At width 5, pixels[4] is (4,0) and pixels[5] is
  // (0,1).
  const DecodedImage img = DecodeBmp(data.data(), data.size());
  // The file's first row (the old bottom row) is now on top.
  EXPECT_EQ(img.pixels[4], 0xFF0000FFu);
  EXPECT_EQ(img.pixels[5], 0xFFFF0000u);
  // (0,0) now holds what the saved image had at (0,1), an unpainted white pixel.
  EXPECT_EQ(img.pixels[0], 0xFFFFFFFFu);
}

TEST(BitmapFiles, DibFromSeparateHeaderAndRows) {
  // 2 x 2, 8 bits, a three-colour table and zero-padded rows.
  std::vector<uint8_t> hdr(40 + 12, 0);
  // Fields used: 0 header size, 4 width, 8 height, 12 planes, 14 bits per pixel, 16 compression,
  // 32 colours used. The table follows at 40.
  const uint32_t v40 = 40, w = 2, h = 2, used = 3;
  std::memcpy(&hdr[0], &v40, 4);
  std::memcpy(&hdr[4], &w, 4);
  std::memcpy(&hdr[8], &h, 4);
  hdr[12] = 1;
  hdr[14] = 8;
  std::memcpy(&hdr[32], &used, 4);
  // Entries are blue, green, red, reserved: entry 0 is red, 1 green and 2 blue.
  const uint8_t table[12] = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0};
  std::memcpy(&hdr[40], table, 12);
  // Two one-byte pixels per row, padded to four bytes, make 8 bytes for two rows.
  const uint8_t bits[8] = {0, 1, 0, 0, 2, 7, 0, 0};  // index 7 is past the table
  const DecodedImage img = DecodeDib(hdr.data(), hdr.size(), bits, sizeof bits);
  ASSERT_EQ(img.palette.size(), 3u);
  EXPECT_EQ(img.pixels[2], 0xFFFF0000u);  // bottom-up: the first row is the bottom
  EXPECT_EQ(img.pixels[3], 0xFF00FF00u);
  EXPECT_EQ(img.pixels[0], 0xFF0000FFu);
  // An index with no table entry gives opaque black rather than an error.
  EXPECT_EQ(img.pixels[1], 0xFF000000u);
  // Seven bytes fall one short of two padded rows, so the data must be refused.
  EXPECT_THROW(DecodeDib(hdr.data(), hdr.size(), bits, 7), EInvalidGraphic);

  // The same header as 4 bits, run-length coded: a run, an absolute run, a skip.
  hdr[14] = 4;
  // Compression 2 is 4-bit run-length coding.
  hdr[16] = 2;
  // 3, 0x12 is a run of three pixels alternating 1 and 2, and 0, 0 ends the row. Then 0, 3 with
  // 0x21 0x00 gives three literal nibbles 2, 1, 0, and 0, 1 ends the image.
  const uint8_t rle4[] = {3, 0x12, 0, 0, 0, 3, 0x21, 0x00, 0, 1};
  std::vector<uint8_t> hdr4 = hdr;
  const uint32_t w4 = 3;
  // Only the run-length copy is three wide; hdr keeps width 2 for the check below.
  std::memcpy(&hdr4[4], &w4, 4);
  const DecodedImage r4 = DecodeDib(hdr4.data(), hdr4.size(), rle4, sizeof rle4);
  // Bottom row 1 2 1 (green blue green), top row 2 1 0 (blue green red).
  EXPECT_EQ(r4.pixels[3], 0xFF00FF00u);
  EXPECT_EQ(r4.pixels[4], 0xFF0000FFu);
  EXPECT_EQ(r4.pixels[5], 0xFF00FF00u);
  EXPECT_EQ(r4.pixels[0], 0xFF0000FFu);
  EXPECT_EQ(r4.pixels[1], 0xFF00FF00u);
  EXPECT_EQ(r4.pixels[2], 0xFFFF0000u);
  // Without its closing 0, 1 the code stream is incomplete and must be refused.
  EXPECT_THROW(DecodeDib(hdr4.data(), hdr4.size(), rle4, sizeof rle4 - 2), EInvalidGraphic);
  // A header length of 48 holds only two of the three table entries the colours-used field
  // promises.
  EXPECT_THROW(DecodeDib(hdr.data(), 40 + 8, bits, 8), EInvalidGraphic);
}

TEST(BitmapFiles, PngDecodesWithAlphaAndJpegMatchesDjpeg) {
  if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick convert not installed";
  TempDir dir;
  const std::vector<Rgb> px = Colourful();
  WritePpm(dir / "in.ppm", 7, 3, px);
  // In -fx, i is the column, so column 0 gets alpha 0 and every other column alpha 1.
  ASSERT_TRUE(RunTool("convert " + (dir / "in.ppm") + " -alpha on -channel A -fx 'i==0?0:1' +channel " +
                  (dir / "a.png")));
  TPicture pic;
  pic.LoadFromFile(dir / "a.png");
  auto* png = dynamic_cast<TPNGImage*>(pic.Graphic());
  ASSERT_NE(png, nullptr);
  ASSERT_EQ(png->Width(), 7);
  for (int i = 0; i < 21; ++i) {
    const uint32_t got = png->Image().pixels[i];
    // i % 7 == 0 is column 0 of each 7-wide row. A fully transparent pixel is expected as 0,
    // colour bytes included.
    if (i % 7 == 0)
      EXPECT_EQ(got, 0u) << i;  // transparent column
    else
      EXPECT_EQ(got, Argb(px[i])) << i;
  }
  // Drawn over red, the transparent column keeps the red.
  TBitmap b(7, 3);
  b.Canvas().Brush.Color = clRed;
  b.Canvas().FillRect({0, 0, 7, 3});
  // Draw blends by alpha, so transparent pixels leave the red fill showing.
  b.Canvas().Draw(0, 0, *png);
  EXPECT_EQ(PixelToColor(b.Pixels().At(0, 1)), clRed);
  // px[10] is column 3 of row 1.
  EXPECT_EQ(b.Pixels().At(3, 1), Argb(px[10]));

  // Skipping here still counts the PNG checks above as run.
  if (!HaveTool("djpeg")) GTEST_SKIP() << "djpeg not installed";
  std::vector<Rgb> photo;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 31; ++x) photo.push_back({x * 8, y * 10, (x * y) % 256});
  WritePpm(dir / "p.ppm", 31, 24, photo);
  ASSERT_TRUE(RunTool("convert " + (dir / "p.ppm") + " -quality 85 " + (dir / "p.jpg")));
  ASSERT_TRUE(RunTool("djpeg -ppm -outfile " + (dir / "ref.ppm") + " " + (dir / "p.jpg")));
  int w = 0, h = 0;
  const std::vector<Rgb> ref = ReadPpm(dir / "ref.ppm", w, h);
  TPicture jp;
  jp.LoadFromFile(dir / "p.jpg");
  auto* jpeg = dynamic_cast<TJPEGImage*>(jp.Graphic());
  ASSERT_NE(jpeg, nullptr);
  ASSERT_EQ(jpeg->Width(), w);
  ASSERT_EQ(jpeg->Height(), h);
  int worst = 0;
  // ref holds w*h pixels in the same order as Image().pixels. Any channel of any pixel may differ
  // from djpeg's by at most 2.
  for (size_t i = 0; i < ref.size(); ++i) {
    const uint32_t p = jpeg->Image().pixels[i];
    worst = std::max({worst, std::abs(static_cast<int>((p >> 16) & 0xFF) - ref[i].r),
                      std::abs(static_cast<int>((p >> 8) & 0xFF) - ref[i].g),
                      std::abs(static_cast<int>(p & 0xFF) - ref[i].b)});
  }
  EXPECT_LE(worst, 2);
}

// A 2 x 2 icon with a 24-bit image and an AND mask that hides one pixel.
std::vector<uint8_t> MaskedIcon() {
  // Bytes 14 to 17 hold the image size, filled in below. The image begins at offset 22, right
  // after this 22-byte directory.
  std::vector<uint8_t> d = {0, 0, 1, 0, 1, 0,                                     // directory
                            2, 2, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 22, 0, 0, 0};  // entry
  std::vector<uint8_t> dib(40, 0);
  dib[0] = 40;
  dib[4] = 2;
  dib[8] = 4;  // image and mask
  dib[12] = 1;
  dib[14] = 24;
  // Rows bottom-up, 8 bytes each (6 + padding).
  const uint8_t rows[16] = {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0};
  dib.insert(dib.end(), rows, rows + 16);
  // One bit per pixel, high bit first, rows padded to four bytes. A set bit hides the pixel, so
  // 0x40 marks the second pixel.
  const uint8_t mask[8] = {0x40, 0, 0, 0, 0, 0, 0, 0};  // bottom row, second pixel hidden
  dib.insert(dib.end(), mask, mask + 8);
  // Written at offset 14, the size field of the directory entry.
  const uint32_t size = static_cast<uint32_t>(dib.size());
  std::memcpy(&d[14], &size, 4);
  d.insert(d.end(), dib.begin(), dib.end());
  return d;
}

TEST(BitmapFiles, IconsKeepTheirTransparency) {
  const std::vector<uint8_t> ico = MaskedIcon();
  TIcon icon;
  icon.LoadFromMemory(ico.data(), ico.size());
  ASSERT_EQ(icon.Width(), 2);
  ASSERT_EQ(icon.Height(), 2);
  EXPECT_EQ(icon.Image().pixels[2], 0xFFFF0000u);  // bottom-left: red
  // A masked pixel becomes all zero, fully transparent.
  EXPECT_EQ(icon.Image().pixels[3], 0u);           // masked
  EXPECT_EQ(icon.Image().pixels[0], 0xFF0000FFu);
  TBitmap b(2, 2);
  b.Canvas().Brush.Color = clLime;
  b.Canvas().FillRect({0, 0, 2, 2});
  b.Canvas().Draw(0, 0, icon);
  // (1,1) is the masked bottom-right pixel, so the lime fill shows through.
  EXPECT_EQ(PixelToColor(b.Pixels().At(1, 1)), clLime);
  EXPECT_EQ(PixelToColor(b.Pixels().At(0, 1)), clRed);
  EXPECT_EQ(PixelToColor(b.Pixels().At(0, 0)), clBlue);

  if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick convert not installed";
  TempDir dir;
  const std::vector<Rgb> px = Sixteen();
  WritePpm(dir / "in.ppm", 5, 3, px);
  ASSERT_TRUE(RunTool("convert " + (dir / "in.ppm") + " -alpha on -channel A -fx 'i==0?0:1' +channel " +
                  (dir / "i.ico")));
  TPicture pic;
  pic.LoadFromFile(dir / "i.ico");
  auto* ic = dynamic_cast<TIcon*>(pic.Graphic());
  ASSERT_NE(ic, nullptr);
  // Column 0 is transparent again; pixels[14] is (4,2), the last pixel.
  EXPECT_EQ(ic->Image().pixels[0], 0u);
  EXPECT_EQ(ic->Image().pixels[1], Argb(px[1]));
  EXPECT_EQ(ic->Image().pixels[14], Argb(px[14]));
}

// A valid 8-bit BMP, 3 x 2, four colours used.
std::vector<uint8_t> SmallBmp() {
  // 78 bytes: file header, info header, four table entries, then two rows of three pixels padded
  // to four bytes.
  std::vector<uint8_t> d(14 + 40 + 16 + 8, 0);
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&d[at], &v, 4); };
  d[0] = 'B';
  d[1] = 'M';
  put32(2, static_cast<uint32_t>(d.size()));
  // The pixels start at 70, right after the table.
  put32(10, 14 + 40 + 16);
  put32(14, 40);
  put32(18, 3);
  put32(22, 2);
  d[26] = 1;
  d[28] = 8;
  // Offset 46 is the colours-used field.
  put32(46, 4);
  // Entry i has blue 0, green 0 and red i*60.
  for (int i = 0; i < 4; ++i) d[54 + 4 * i + 2] = static_cast<uint8_t>(i * 60);
  // Each row reads 0, 1, 2, and the padding byte gets 3.
  for (int i = 0; i < 8; ++i) d[70 + i] = static_cast<uint8_t>(i % 4);
  return d;
}

struct Corruption {
  const char* name;
  std::function<void(std::vector<uint8_t>&)> apply;
};

void Put32(std::vector<uint8_t>& d, size_t at, uint32_t v) { std::memcpy(&d[at], &v, 4); }

TEST(BitmapFiles, CorruptBmpHeadersAreRefused) {
  {
    const std::vector<uint8_t> ok = SmallBmp();
    const DecodedImage img = DecodeBmp(ok.data(), ok.size());
    EXPECT_EQ(img.width, 3);
    // The top-left pixel uses index 0, whose red is 0, so it is opaque black.
    EXPECT_EQ(img.pixels[0], 0xFF000000u | (0 << 16));
  }
  const Corruption cases[] = {
      {"empty", [](auto& d) { d.clear(); }},
      {"cut in the file header", [](auto& d) { d.resize(10); }},
      {"cut in the info header", [](auto& d) { d.resize(30); }},
      {"cut in the colour table", [](auto& d) { d.resize(60); }},
      {"cut in the pixels", [](auto& d) { d.resize(d.size() - 1); }},
      {"wrong magic", [](auto& d) { d[0] = 'X'; }},
      {"header size 41", [](auto& d) { Put32(d, 14, 41); }},
      {"header size huge", [](auto& d) { Put32(d, 14, 0x7FFFFFFF); }},
      {"zero width", [](auto& d) { Put32(d, 18, 0); }},
      {"negative width", [](auto& d) { Put32(d, 18, static_cast<uint32_t>(-3)); }},
      {"huge width", [](auto& d) { Put32(d, 18, 0x40000000); }},
      {"huge height", [](auto& d) { Put32(d, 22, 0x40000000); }},
      {"most negative height", [](auto& d) { Put32(d, 22, 0x80000000u); }},
      {"height beyond the data", [](auto& d) { Put32(d, 22, 3); }},
      {"width beyond the data", [](auto& d) { Put32(d, 18, 5); }},
      {"7 bits per pixel", [](auto& d) { d[28] = 7; }},
      {"2 planes", [](auto& d) { d[26] = 2; }},
      {"run-length codes cut short", [](auto& d) {
         // Compression 1 is 8-bit run-length coding; the eight bytes at 70 become its codes.
         Put32(d, 30, 1);
         const uint8_t codes[8] = {2, 1, 0, 0, 2, 3, 0, 3};  // the last run wants 4 more bytes
         std::memcpy(&d[70], codes, 8);
       }},
      {"run-length on 24 bits", [](auto& d) { Put32(d, 30, 1); d[28] = 24; }},
      {"unknown compression", [](auto& d) { Put32(d, 30, 99); }},
      {"more colours than 8 bits allow", [](auto& d) { Put32(d, 46, 300); }},
      {"colour count beyond the data", [](auto& d) { Put32(d, 46, 200); }},
      {"pixel offset beyond the file", [](auto& d) { Put32(d, 10, 5000); }},
      {"pixel offset into the header", [](auto& d) { Put32(d, 10, 20); }},
      {"pixel offset near the end", [](auto& d) { Put32(d, 10, static_cast<uint32_t>(d.size() - 2)); }},
  };
  for (const Corruption& c : cases) {
    std::vector<uint8_t> d = SmallBmp();
    c.apply(d);
    // A copy of exactly the bytes, so a read past them trips the sanitizer.
    std::vector<uint8_t> exact(d.begin(), d.end());
    // Both the decoder alone and TPicture's format detection must refuse every case.
    EXPECT_THROW(DecodeBmp(exact.data(), exact.size()), EInvalidGraphic) << c.name;
    TPicture pic;
    EXPECT_THROW(pic.LoadFromMemory(exact.data(), exact.size()), EInvalidGraphic) << c.name;
  }
}

// A PNG made and saved by the library itself, so each corruption starts from data known to load.
std::vector<uint8_t> MakePng(TempDir& dir) {
  TBitmap b(6, 4);
  b.Canvas().Brush.Color = clRed;
  b.Canvas().Ellipse(0, 0, 6, 4);
  EXPECT_TRUE(b.SaveToPng(dir / "s.png"));
  return Bytes(dir / "s.png");
}

TEST(BitmapFiles, CorruptPngJpegAndIconAreRefused) {
  TempDir dir;
  const std::vector<uint8_t> png = MakePng(dir);
  {
    TPNGImage ok;
    ok.LoadFromMemory(png.data(), png.size());
    EXPECT_EQ(ok.Width(), 6);
  }
  const Corruption pngCases[] = {
      {"signature only", [](auto& d) { d.resize(8); }},
      {"cut in IHDR", [](auto& d) { d.resize(20); }},
      {"cut in the data", [](auto& d) { d.resize(d.size() - 20); }},
      {"width changed (CRC wrong)", [](auto& d) { d[19] = 200; }},
      {"bad signature", [](auto& d) { d[1] = 'X'; }},
  };
  for (const Corruption& c : pngCases) {
    std::vector<uint8_t> d = png;
    c.apply(d);
    std::vector<uint8_t> exact(d.begin(), d.end());
    TPNGImage img;
    EXPECT_THROW(img.LoadFromMemory(exact.data(), exact.size()), EInvalidGraphic) << c.name;
  }

  if (HaveTool("convert")) {
    std::vector<Rgb> photo;
    for (int i = 0; i < 16 * 16; ++i) photo.push_back({i % 256, (i * 3) % 256, (i * 7) % 256});
    WritePpm(dir / "p.ppm", 16, 16, photo);
    ASSERT_TRUE(RunTool("convert " + (dir / "p.ppm") + " " + (dir / "p.jpg")));
    const std::vector<uint8_t> jpg = Bytes(dir / "p.jpg");
    // Find the frame header to lie about the size.
    size_t sof = 0;
    for (size_t i = 2; i + 9 < jpg.size(); ++i)
      if (jpg[i] == 0xFF && jpg[i + 1] == 0xC0) { sof = i; break; }
    // Zero means no 0xFF 0xC0 frame marker was found after the first two bytes.
    ASSERT_NE(sof, 0u);
    // After the marker, the length and the precision byte, sof+5 and sof+6 hold the height and
    // sof+7 and sof+8 the width, each big-endian.
    const Corruption jpgCases[] = {
        {"cut in half", [](auto& d) { d.resize(d.size() / 2); }},
        {"cut before the frame", [sof](auto& d) { d.resize(sof); }},
        {"no SOI", [](auto& d) { d[1] = 0; }},
        {"height zero", [sof](auto& d) { d[sof + 5] = 0; d[sof + 6] = 0; }},
        {"huge size", [sof](auto& d) { d[sof + 5] = 0xFF; d[sof + 6] = 0xFF; d[sof + 7] = 0xFF; d[sof + 8] = 0xFF; }},
        {"two bytes", [](auto& d) { d.resize(2); }},
    };
    for (const Corruption& c : jpgCases) {
      std::vector<uint8_t> d = jpg;
      c.apply(d);
      std::vector<uint8_t> exact(d.begin(), d.end());
      TJPEGImage img;
      EXPECT_THROW(img.LoadFromMemory(exact.data(), exact.size()), EInvalidGraphic) << c.name;
    }
  }

  const std::vector<uint8_t> ico = MaskedIcon();
  // Offsets used: 2 type, 4 image count, 14 image size, 18 image offset, and 22 onward the inner
  // header (22+8 height, 22+14 bits, 22+32 colours used).
  const Corruption icoCases[] = {
      {"cut in the directory", [](auto& d) { d.resize(12); }},
      {"count beyond the data", [](auto& d) { d[4] = 200; }},
      {"zero images", [](auto& d) { d[4] = 0; }},
      {"image offset beyond the file", [](auto& d) { Put32(d, 18, 5000); }},
      {"image size beyond the file", [](auto& d) { Put32(d, 14, 5000); }},
      {"image size wraps", [](auto& d) { Put32(d, 14, 0xFFFFFFF0u); }},
      {"inner header size wrong", [](auto& d) { d[22] = 41; }},
      {"inner height beyond the data", [](auto& d) { d[22 + 8] = 40; }},
      {"inner colour count lies", [](auto& d) { d[22 + 14] = 8; Put32(d, 22 + 32, 1000); }},
      {"type 3", [](auto& d) { d[2] = 3; }},
  };
  for (const Corruption& c : icoCases) {
    std::vector<uint8_t> d = ico;
    c.apply(d);
    std::vector<uint8_t> exact(d.begin(), d.end());
    TIcon img;
    EXPECT_THROW(img.LoadFromMemory(exact.data(), exact.size()), EInvalidGraphic) << c.name;
  }
}

// 1 x 1 RGB header, then a text chunk that claims 1 GiB and holds 13 bytes:
// libpng would allocate the claimed length before finding the data short.
TEST(BitmapFiles, PngChunkClaimingMoreThanTheFileIsRefusedUnread) {
  const uint8_t png[54] = {
      0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
      0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x90, 0x77, 0x53, 0xDE, 0x40, 0x00, 0x00,
      0x00, 0x74, 0x45, 0x58, 0x74, 0x43, 0x6F, 0x6D, 0x6D, 0x65, 0x6E, 0x74, 0x00, 0x68, 0x65, 0x6C, 0x6C, 0x6F};
  // One claim is huge and one is 14, a single byte more than the 13 held. Both must be refused
  // with the same message.
  for (size_t claim : {size_t{1} << 30, size_t{14}}) {
    std::vector<uint8_t> d(png, png + sizeof png);
    // PNG chunk lengths are big-endian; the swap stores claim in that order on the little-endian
    // i386 target.
    Put32(d, 33, __builtin_bswap32(static_cast<uint32_t>(claim)));
    try {
      DecodePng(d.data(), d.size());
      ADD_FAILURE() << "decoded a PNG whose chunk claims " << claim << " bytes";
    } catch (const EInvalidGraphic& e) {
      // The exact message shows the length check refused the chunk, not a later failure.
      EXPECT_STREQ(e.what(), "bad PNG: chunk longer than the data left") << claim;
    }
  }
}

TEST(BitmapFiles, PictureKeepsItsGraphicWhenALoadFails) {
  const std::vector<uint8_t> ok = SmallBmp();
  TPicture pic;
  pic.LoadFromMemory(ok.data(), ok.size());
  ASSERT_NE(dynamic_cast<TBitmap*>(pic.Graphic()), nullptr);
  // Six bytes that TPicture cannot decode.
  const uint8_t junk[] = {'G', 'I', 'F', '8', '9', 'a'};
  EXPECT_THROW(pic.LoadFromMemory(junk, sizeof junk), EInvalidGraphic);
  // Width 3 still comes from the BMP loaded before the failed attempt.
  EXPECT_EQ(pic.Width(), 3);
  EXPECT_THROW(pic.LoadFromFile("/nonexistent/file.bmp"), EInvalidGraphic);
  // Bitmap() still returns the graphic kept after both failures.
  EXPECT_EQ(&pic.Bitmap(), pic.Graphic());
}

}  // namespace
