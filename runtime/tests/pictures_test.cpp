/*
 * Tests how LoadFigurePicture searches for a picture by name: first on disk under a fixed order of
 * extensions, then among entries merged into the program file, then as a bitmap resource. It also
 * checks the empty picture given when nothing is found or a file is damaged. The fixture writes a
 * program file holding one zlib-compressed metafile entry and points the merged archive at it.
 */
#include "runtime/figures/pictures.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/system/resources.h"
#include "runtime/stores/archive.h"
#include "platform/tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

void WriteFile(const std::string& path, const std::string& data) { std::ofstream(path, std::ios::binary) << data; }

// Le32 and Le16 give the little-endian bytes of v.
std::string Le32(uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
std::string Le16(uint16_t v) { return std::string{char(v), char(v >> 8)}; }

// A placeable metafile header for a box of w x h inches / 96 at 96 units per inch.
std::string Wmf(int w, int h) {
  std::string d = Le32(0x9AC6CDD7) + Le16(0) + Le16(0) + Le16(0) + Le16(uint16_t(w)) + Le16(uint16_t(h)) + Le16(96) +
                  Le32(0) + Le16(0);
  d += Le16(1) + Le16(9) + Le16(0x300) + Le32(9) + Le16(0) + Le32(3) + Le16(0) + Le16(3) + Le16(0) + Le16(0);
  return d;
}

std::string Bmp(int w, int h) {
  TBitmap b(w, h);
  return std::string(reinterpret_cast<const char*>(EncodeBmp24(b.Pixels()).data()), EncodeBmp24(b.Pixels()).size());
}

// Saves a blank bitmap through SaveToPng into a temporary file, reads the bytes back and removes
// the file.
std::string Png(int w, int h, const std::string& dir) {
  TBitmap b(w, h);
  const std::string p = dir + "/tmp.png";
  b.SaveToPng(p);
  std::ifstream f(p, std::ios::binary);
  std::string d((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  fs::remove(p);
  return d;
}

class PictureLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = tmp_.path();
    // A program file with one merged entry, "Arc.Wmf".
    const std::string wmf = Wmf(48, 24);
    // compress needs n set to the buffer's room and leaves the compressed length in it, which the
    // resize keeps.
    uLongf n = compressBound(wmf.size());
    std::string z(n, '\0');
    compress(reinterpret_cast<Bytef*>(z.data()), &n, reinterpret_cast<const Bytef*>(wmf.data()), wmf.size());
    z.resize(n);
    std::string prog(64, '\xCC');
    // The 12 bytes at 8 become the marker and 64, the length of the head the entry follows. The
    // entry is a 32-bit compressed size, a name-length byte, the name and the data.
    prog.replace(8, 12, "KMX_SIZE" + Le32(64));
    prog += Le32(uint32_t(z.size())) + char(7) + "Arc.Wmf" + z;
    WriteFile(dir_ + "/prog", prog);
    InitMergedArchive(dir_ + "/prog");
  }
  void TearDown() override {
    // Re-initialising from a path that does not exist and removing the resources keep Arc and
    // RESPIC out of later tests.
    InitMergedArchive(dir_ + "/none");
    UninstallAllResources();
  }
  TempDir tmp_;
  std::string dir_;
};

}  // namespace

TEST_F(PictureLookup, ExtensionsTriedInOrderOnDiskThenArchiveThenResource) {
  WriteFile(dir_ + "/Pic.Bmp", Bmp(3, 2));
  WriteFile(dir_ + "/Pic.PNG", Png(5, 4, dir_));
  std::unique_ptr<TGraphic> pic;
  // The text's extension does not count: ".Bmp" comes first.
  LoadFigurePicture(dir_ + "/Pic.PNG", pic);
  ASSERT_NE(dynamic_cast<TBitmap*>(pic.get()), nullptr);
  EXPECT_EQ(pic->Width(), 3);
  fs::remove(dir_ + "/Pic.Bmp");
  LoadFigurePicture(dir_ + "/Pic.xyz", pic);
  ASSERT_NE(dynamic_cast<TPNGImage*>(pic.get()), nullptr);
  EXPECT_EQ(pic->Width(), 5);

  // In the archive only: a metafile, which keeps its header's size.
  LoadFigurePicture("Arc", pic);
  ASSERT_NE(dynamic_cast<TMetafile*>(pic.get()), nullptr);
  EXPECT_EQ(pic->Width(), 48);
  EXPECT_EQ(pic->Height(), 24);

  // Nowhere on disk: the bitmap resource of that name.
  const std::string dib = Bmp(6, 1).substr(14);
  static KovResource table[2];
  table[0] = KovResource{RT_BITMAP, "RESPIC", reinterpret_cast<const unsigned char*>(dib.data()), uint32_t(dib.size())};
  table[1] = KovResource{0, nullptr, nullptr, 0};
  InstallResources(table);
  // The name is matched without its extension and letter case.
  LoadFigurePicture("ResPic.Bmp", pic);
  ASSERT_NE(dynamic_cast<TBitmap*>(pic.get()), nullptr);
  EXPECT_EQ(pic->Width(), 6);

  // Nothing at all: an empty bitmap, except that a JPEG already loaded stays.
  LoadFigurePicture("Missing", pic);
  ASSERT_NE(dynamic_cast<TBitmap*>(pic.get()), nullptr);
  EXPECT_TRUE(pic->Empty());
  pic = std::make_unique<TJPEGImage>();
  LoadFigurePicture("Missing", pic);
  EXPECT_NE(dynamic_cast<TJPEGImage*>(pic.get()), nullptr);
}

TEST_F(PictureLookup, DamagedFileGivesAnEmptyPictureOfItsKind) {
  WriteFile(dir_ + "/Bad.PNG", "\x89PNG\r\n\x1a\n-truncated");
  std::unique_ptr<TGraphic> pic;
  LoadFigurePicture(dir_ + "/Bad", pic);
  ASSERT_NE(dynamic_cast<TPNGImage*>(pic.get()), nullptr);
  EXPECT_TRUE(pic->Empty());
  TMetafile m;
  // 23 is the length of the text, without its NUL.
  EXPECT_THROW(m.LoadFromMemory(reinterpret_cast<const uint8_t*>("nonsense-not-a-metafile"), 23), EInvalidGraphic);
}
