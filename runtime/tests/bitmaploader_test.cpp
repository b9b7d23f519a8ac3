/*
 * Checks the palette-bitmap loader against fixture BMP files and against byte-patched copies of
 * them. Each load goes through Load, which fills a Loaded holder; the holder's destructor deletes
 * whatever bitmap and palette handles came back, so refused cases need no cleanup. Pixels are
 * checked by reading colours back from the loaded handle and comparing them with kColours entries
 * chosen per pixel. Later tests cover header checks, the fallback from a missing file to an
 * installed resource, and stretched printing, which is checked by rasterising the printed PDF with
 * pdftoppm.
 */
#include "runtime/figures/bitmaploader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/draw/bitmap.h"
#include "platform/draw/printer.h"
#include "platform/system/resources.h"
#include "platform/tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Joins the build-supplied test data folder and a file name; it does not check that the file
// exists.
std::string Fixture(const std::string& name) { return std::string(KOV_TEST_DATA) + "/" + name; }

std::vector<uint8_t> Bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  // Reads the whole file as raw bytes. If the file cannot be opened, the stream buffer is at end
  // of file at once, so the result is an empty vector.
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

struct TempFolder : TempDir {
  std::string Write(const std::string& name, const std::vector<uint8_t>& data) const {
    // Opening the output stream truncates any earlier file of the same name, so one name can be
    // reused from case to case.
    const std::string p = *this / name;
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size());
    return p;
  }
};

void PutU32(std::vector<uint8_t>& d, size_t at, uint32_t v) {
  // Stores v little-endian, lowest byte first, in four bytes starting at offset at. For example,
  // 0x80000000 is written as 00 00 00 80. The caller must make sure at+4 fits in d, because
  // operator[] does no range check.
  for (int i = 0; i < 4; ++i) d[at + i] = uint8_t(v >> (8 * i));
}

// Converts the pixel at (x, y) of a loaded bitmap to a TColor. y is counted the same way for files
// stored bottom-up and top-down, which is why pal8used and pal8top share one expected table.
TColor At(HBITMAP h, int x, int y) { return PixelToColor(BitmapFromHandle(h)->Pixels().At(x, y)); }

// Width and height start at -1, so a load that never writes them is visible. The destructor frees
// each handle that is nonzero when the holder leaves scope.
struct Loaded {
  HBITMAP bitmap = 0;
  int32_t width = -1, height = -1;
  HPALETTE palette = 0;
  ~Loaded() {
    if (bitmap) DeleteObject(bitmap);
    if (palette) DeleteObject(palette);
  }
};

void Load(const std::string& name, Loaded& out) {
  // Width, height and palette are passed by reference and filled in place. The returned bitmap
  // handle is 0 when the file is refused.
  out.bitmap = LoadPaletteBitmap(name, out.width, out.height, out.palette);
}

// The palette colours the fixtures are expected to hold; each expected index table selects from
// these four.
const TColor kColours[] = {RGB(10, 20, 30), RGB(200, 100, 50), RGB(1, 2, 3), RGB(250, 240, 230)};

}  // namespace

TEST(PaletteBitmaps, ColorsForBits) {
  // Bit depths 1, 4 and 8 give 2 to the power of the depth, for example 4 bits gives 16. Every
  // other depth listed, including 0 and 2, gives 0.
  const std::pair<int, int> cases[] = {{1, 2}, {4, 16}, {8, 256}, {0, 0}, {2, 0}, {16, 0}, {24, 0}, {32, 0}};
  for (auto [bits, n] : cases) EXPECT_EQ(ColorsForBits(bits), n) << bits;
}

// Fixtures of every depth, written by make_bitmaps.py: palette depths load
// with their own pixels, rows stored either way up; deeper ones are refused.
TEST(PaletteBitmaps, EveryDepthFromIndependentFiles) {
  struct Case {
    const char* file;
    int idx[2][3];
    bool palette;
  };
  // idx[y][x] is the expected kColours index for each pixel. The palette field says whether a
  // palette handle is returned; the two-colour pal1.bmp returns none.
  const Case cases[] = {
      {"pal1.bmp", {{0, 1, 1}, {1, 0, 1}}, false},
      {"pal4.bmp", {{0, 1, 1}, {1, 0, 1}}, true},
      {"pal8.bmp", {{0, 1, 3}, {2, 0, 1}}, true},
      {"pal8used.bmp", {{3, 2, 1}, {0, 1, 2}}, true},
      {"pal8top.bmp", {{3, 2, 1}, {0, 1, 2}}, true},
  };
  for (const Case& c : cases) {
    Loaded l;
    Load(Fixture(c.file), l);
    ASSERT_NE(l.bitmap, 0u) << c.file;
    EXPECT_EQ(l.width, 3) << c.file;
    EXPECT_EQ(l.height, 2) << c.file;
    EXPECT_EQ(l.palette != 0, c.palette) << c.file;
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) EXPECT_EQ(At(l.bitmap, x, y), kColours[c.idx[y][x]]) << c.file << " " << x << "," << y;
  }
  // 24- and 32-bit files carry no colour table. They are refused, with neither handle set.
  for (const char* deep : {"rgb24.bmp", "rgb32.bmp"}) {
    Loaded l;
    Load(Fixture(deep), l);
    EXPECT_EQ(l.bitmap, 0u) << deep;
    EXPECT_EQ(l.palette, 0u) << deep;
  }
}

// The 8-bit file's palette has as many entries as the file declares in use, four here, with the
// file's own colours. A 4-bit file instead gets 16 entries built from the system palette.
TEST(PaletteBitmaps, PaletteTakesFileColoursExceptSixteenColourImages) {
  Loaded l8;
  Load(Fixture("pal8used.bmp"), l8);
  const std::vector<PALETTEENTRY>* e8 = PaletteEntries(l8.palette);
  ASSERT_NE(e8, nullptr);
  ASSERT_EQ(e8->size(), 4u);
  EXPECT_EQ((*e8)[1].peRed, 200);
  EXPECT_EQ((*e8)[1].peGreen, 100);
  EXPECT_EQ((*e8)[1].peBlue, 50);

  Loaded l4;
  Load(Fixture("pal4.bmp"), l4);
  const std::vector<PALETTEENTRY>* e4 = PaletteEntries(l4.palette);
  ASSERT_NE(e4, nullptr);
  ASSERT_EQ(e4->size(), 16u);
  PALETTEENTRY sys[kSystemPaletteSize];
  GetSystemPaletteEntries(0, kSystemPaletteSize, sys);
  // Entry i copies system entry i, and entry 8+i copies the i-th of the last eight system entries.
  // The upper half is compared on red and blue only.
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ((*e4)[i].peRed, sys[i].peRed) << i;
    EXPECT_EQ((*e4)[8 + i].peRed, sys[kSystemPaletteSize - 8 + i].peRed) << i;
    EXPECT_EQ((*e4)[8 + i].peBlue, sys[kSystemPaletteSize - 8 + i].peBlue) << i;
  }
}

// Headers that lie are refused; nothing is read past the data.
TEST(PaletteBitmaps, LyingHeadersAreRefused) {
  // Offsets count past the 14-byte file header. So 14 is the info header's size field, 14+4 the
  // width, 14+8 the height and 14+32 the used-colour count.
  const std::vector<uint8_t> good = Bytes(Fixture("pal8used.bmp"));
  struct Case {
    const char* name;
    size_t at;
    uint32_t value;
    size_t keep;  // bytes kept (0: all)
  };
  // 0x80000000 is the most negative 32-bit height and has no positive counterpart. Keeping 30
  // bytes leaves only 16 bytes of the info header. Keeping 14+40+6 bytes cuts the colour table
  // inside its second four-byte entry.
  const Case cases[] = {
      {"header size 12", 14, 12, 0},
      {"header size 124", 14, 124, 0},
      {"more colours than 8 bits allow", 14 + 32, 257, 0},
      {"more colours than the file holds", 14 + 32, 200, 0},
      {"most negative height", 14 + 8, 0x80000000u, 0},
      {"zero width", 14 + 4, 0, 0},
      {"huge size", 14 + 4, 0x7FFFFFFF, 0},
      {"truncated header", 0, 0, 30},
      {"truncated colour table", 0, 0, 14 + 40 + 6},
  };
  TempFolder dir;
  for (const Case& c : cases) {
    std::vector<uint8_t> d = good;
    // A nonzero keep only truncates the file; otherwise one field is patched and the full length
    // is kept.
    if (c.keep) d.resize(c.keep);
    else PutU32(d, c.at, c.value);
    Loaded l;
    Load(dir.Write("lie.bmp", d), l);
    EXPECT_EQ(l.bitmap, 0u) << c.name;
    EXPECT_EQ(l.palette, 0u) << c.name;
  }
  // Short pixel rows read as index 0 rather than failing.
  std::vector<uint8_t> shortRows = good;
  // Dropping the last four bytes cuts only pixel data, so the header still checks out. Pixel
  // (0,0), which the fixture table gives as colour 3, must now read as colour 0.
  shortRows.resize(shortRows.size() - 4);
  Loaded l;
  Load(dir.Write("short.bmp", shortRows), l);
  ASSERT_NE(l.bitmap, 0u);
  EXPECT_EQ(At(l.bitmap, 0, 0), kColours[0]);
  EXPECT_EQ(At(l.bitmap, 0, 1), kColours[0]);
}

TEST(PaletteBitmaps, FileComesBeforeResourceOfItsUpperCasedBaseName) {
  // The resource holds pal8used without its file header, under "PAL8USED".
  static std::vector<uint8_t> dib;
  // Static storage keeps the bytes and the table at fixed addresses while InstallResources holds
  // pointers into them.
  dib = Bytes(Fixture("pal8used.bmp"));
  dib.erase(dib.begin(), dib.begin() + 14);
  // The colour table starts right after the 40-byte info header, and its four-byte entries are
  // stored blue, green, red. So byte 2 of entry 2 is that colour's red.
  dib[40 + 4 * 2 + 2] = 99;  // the resource's colour 2 gets red 99
  static KovResource table[2];
  table[0] = KovResource{RT_BITMAP, "PAL8USED", dib.data(), uint32_t(dib.size())};
  table[1] = KovResource{0, nullptr, nullptr, 0};
  InstallResources(table);

  Loaded fromFile;
  Load(Fixture("pal8used.bmp"), fromFile);
  ASSERT_NE(fromFile.bitmap, 0u);
  // The file exists, so its own colour 2, (1,2,3), is used rather than the patched resource.
  EXPECT_EQ(At(fromFile.bitmap, 1, 0), kColours[2]);

  Loaded fromRes;
  // There is no such file, so the loader uses the resource named after the upper-cased base name
  // without its extension, PAL8USED.
  Load("/no/such/folder/pal8used.xyz", fromRes);
  ASSERT_NE(fromRes.bitmap, 0u);
  EXPECT_EQ(fromRes.width, 3);
  EXPECT_EQ(At(fromRes.bitmap, 1, 0), RGB(99, 2, 3));
  UninstallAllResources();

  Loaded none;
  Load("/no/such/folder/pal8used.xyz", none);
  EXPECT_EQ(none.bitmap, 0u);
}

TEST(PaletteBitmaps, PrintedStretchedOnThePage) {
  // The test is skipped where pdftoppm is not installed, because the page can only be checked by
  // rasterising the PDF.
  if (std::system("command -v pdftoppm >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftoppm missing";
  TempFolder dir;
  Loaded l;
  Load(Fixture("pal1.bmp"), l);
  ASSERT_NE(l.bitmap, 0u);
  TPrinter p(dir.path() + "/print", "pdf");
  // A resolution of 72, matched by pdftoppm -r 72, lets the drawn coordinates be read back
  // directly as PNG pixel coordinates.
  p.SetResolution(72);
  p.BeginDoc();
  // The 3x2 image is drawn at (60,60) and spans 60 to 360 across and 60 to 260 down.
  PrintBitmapStretched(l.bitmap, 60, 60, 300, 200, p);
  PrintBitmapStretched(0xDEAD, 0, 0, 10, 10, p);  // unknown handle: nothing
  p.EndDoc();
  const std::string out = dir.path() + "/page";
  ASSERT_EQ(std::system(("pdftoppm -r 72 -png -singlefile '" + p.LastFile() + "' '" + out + "'").c_str()), 0);
  const std::vector<uint8_t> png = Bytes(out + ".png");
  const DecodedImage page = DecodePng(png.data(), png.size());
  // Each source pixel covers 100 x 100 page pixels.
  const auto px = [&](int x, int y) { return PixelToColor(page.pixels[size_t(y) * page.width + x]); };
  // (110,110) falls in source pixel (0,0) and (210,110) in (1,0). Their colours follow pal1's
  // index rows {0,1,1} and {1,0,1}.
  EXPECT_EQ(px(110, 110), kColours[0]);
  EXPECT_EQ(px(210, 110), kColours[1]);
  EXPECT_EQ(px(110, 210), kColours[1]);
  EXPECT_EQ(px(210, 210), kColours[0]);
  // (40,40) lies above and to the left of the image, and (365,110) lies just past its right edge
  // at 360, so both must be blank page.
  EXPECT_EQ(px(40, 40), clWhite);
  EXPECT_EQ(px(365, 110), clWhite);
}
