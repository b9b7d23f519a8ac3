#include "platform/controls/cursors.h"

#include <gtest/gtest.h>

#include <string>

namespace {

void Put16(std::string& s, unsigned v) { s += {char(v & 0xFF), char(v >> 8)}; }
void Put32(std::string& s, unsigned v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

// A .cur file of one 2x2 picture at 32 bits per pixel, laid out as the file
// format has it: directory, entry (hot spot in the planes and bit-count
// fields), info header of twice the height, pixels bottom-up, AND mask.
std::string CursorFile(unsigned type, unsigned hotX, unsigned hotY) {
  std::string image;
  Put32(image, 40);
  Put32(image, 2);
  Put32(image, 4);
  Put16(image, 1);
  Put16(image, 32);
  for (int i = 0; i < 6; ++i) Put32(image, 0);
  for (unsigned px : {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu}) Put32(image, px);
  for (int row = 0; row < 2; ++row) Put32(image, 0);
  std::string file;
  Put16(file, 0);
  Put16(file, type);
  Put16(file, 1);
  file += {char(2), char(2), char(0), char(0)};
  Put16(file, hotX);
  Put16(file, hotY);
  Put32(file, static_cast<unsigned>(image.size()));
  Put32(file, 22);
  return file + image;
}

CursorRef Decode(const std::string& s) { return DecodeCursor(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }

TEST(Cursors, APictureWithItsHotSpot) {
  CursorRef c = Decode(CursorFile(2, 1, 0));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->Image.width, 2);
  EXPECT_EQ(c->Image.height, 2);
  EXPECT_EQ(c->HotSpot, (TPoint{1, 0}));
}

TEST(Cursors, AnIconAHotSpotOutsideOrACutFileIsNoCursor) {
  EXPECT_EQ(Decode(CursorFile(1, 1, 0)), nullptr);
  EXPECT_EQ(Decode(CursorFile(2, 2, 0)), nullptr);
  const std::string whole = CursorFile(2, 0, 1);
  for (size_t size : {size_t{0}, size_t{5}, size_t{21}, whole.size() - 1})
    EXPECT_EQ(Decode(whole.substr(0, size)), nullptr) << size;
}

TEST(Cursors, TheScreensTableByNumber) {
  CursorRef c = Decode(CursorFile(2, 1, 1));
  SetScreenCursor(1, c);
  EXPECT_EQ(ScreenCursor(1), c);
  EXPECT_EQ(ScreenCursor(2), nullptr);
  SetScreenCursor(1, nullptr);
  EXPECT_EQ(ScreenCursor(1), nullptr);
}

}  // namespace
