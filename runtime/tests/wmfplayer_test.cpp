// Metafile pictures played through the canvas. The fixtures come from
// data/make_wmf.py, record by record; every one maps its (0,0)-(100,100)
// window onto a 200 x 200 rectangle at (10,10), so logical (x, y) lands on
// device (10 + 2x, 10 + 2y).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/bitmap.h"
#include "runtime/pictures.h"

namespace {

std::vector<uint8_t> Fixture(const std::string& name) {
  std::ifstream f(std::string(KOV_TEST_DATA) + "/wmf/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

struct Probe {
  int x, y;
  TColor colour;
};

// Plays the metafile data into a white 220 x 220 bitmap at (10,10)-(210,210).
std::unique_ptr<TBitmap> Play(const std::vector<uint8_t>& data) {
  auto bmp = std::make_unique<TBitmap>(220, 220);
  TMetafile m;
  m.LoadFromMemory(data.data(), data.size());
  m.Draw(bmp->Canvas(), TRect{10, 10, 210, 210});
  return bmp;
}

TColor At(TBitmap& b, int x, int y) { return b.Canvas().GetPixel(x, y); }

// The first colour other than white met from (x, y) going right.
TColor FirstInk(TBitmap& b, int x, int y) {
  for (; x < b.Width(); ++x)
    if (At(b, x, y) != clWhite) return At(b, x, y);
  return clWhite;
}

struct Case {
  const char* file;
  std::vector<Probe> probes;
};

const TColor kGreen = RGB(0, 128, 0);

}  // namespace

TEST(Metafile, FixturesDrawStretchedOverTheRectangle) {
  const std::vector<Case> cases = {
      // Rectangle (10,10)-(50,40): device (30,30)-(110,90), red inside.
      {"rect.wmf", {{70, 60, clRed}, {20, 60, clWhite}, {130, 60, clWhite}, {70, 100, clWhite}}},
      // Ellipse (20,20)-(80,60): device (50,50)-(170,130); the corners stay white.
      {"ellipse.wmf", {{110, 90, kGreen}, {55, 55, clWhite}, {165, 125, clWhite}, {110, 55, kGreen}}},
      // Polyline (10,90) (90,90) (90,10), 2 units wide: 4 pixels.
      {"polyline.wmf", {{110, 190, clBlue}, {190, 110, clBlue}, {110, 110, clWhite}, {110, 196, clWhite}}},
      // "AB" in 40-pixel boxes 20 apart from (30,70), transparent.
      {"text.wmf", {{39, 90, clRed}, {49, 90, clWhite}, {59, 90, clRed}, {75, 90, clWhite}, {39, 65, clWhite}}},
      // Yellow box (30,130)-(190,190); "AB" 20 wide centred on 110: boxes at 100 and 110.
      {"exttext.wmf", {{104, 150, clRed}, {109, 150, clYellow}, {114, 150, clRed}, {95, 150, clYellow},
                       {40, 135, clYellow}, {20, 150, clWhite}, {104, 162, clYellow}}},
      // Slot reuse and a restored state: first rectangle green, second red.
      {"state.wmf", {{50, 50, kGreen}, {150, 150, clRed}}},
      // A 2 x 2 bottom-up bitmap stretched over device (130,130)-(210,210).
      {"dib.wmf", {{150, 150, clRed}, {190, 150, clWhite}, {150, 190, clBlue}, {190, 190, kGreen}, {120, 120, clWhite}}},
      // Pie from east to north: only the upper right quarter.
      {"pie.wmf", {{150, 70, clRed}, {70, 70, clWhite}, {150, 150, clWhite}, {70, 150, clWhite}}},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> data = Fixture(c.file);
    ASSERT_FALSE(data.empty()) << c.file;
    auto bmp = Play(data);
    for (const Probe& p : c.probes)
      EXPECT_EQ(At(*bmp, p.x, p.y), p.colour) << c.file << " at " << p.x << "," << p.y;
  }
}

TEST(Metafile, OutlinesUseThePenAndScaleItsWidth) {
  auto rect = Play(Fixture("rect.wmf"));
  // Coming in from the left the border is met before the fill.
  EXPECT_EQ(FirstInk(*rect, 0, 60), clBlue);
  // A shape with a null pen has no outline.
  auto ellipse = Play(Fixture("ellipse.wmf"));
  EXPECT_EQ(FirstInk(*ellipse, 0, 90), kGreen);
  // Two logical units wide at scale 2: as thick as a 4-pixel pen.
  auto line = Play(Fixture("polyline.wmf"));
  TBitmap ref(220, 220);
  ref.Canvas().Pen.Width = 4;
  ref.Canvas().MoveTo(30, 190);
  ref.Canvas().LineTo(190, 190);
  int thick = 0, refThick = 0;
  for (int y = 180; y < 200; ++y) {
    thick += At(*line, 110, y) == clBlue;
    refThick += At(ref, 110, y) == clBlack;
  }
  EXPECT_GE(refThick, 4);
  EXPECT_EQ(thick, refThick);
}

TEST(Metafile, SizeFromThePlaceableBoxOrElseTheWindow) {
  const std::vector<uint8_t> placeable = Fixture("rect.wmf");
  TMetafile m;
  m.LoadFromMemory(placeable.data(), placeable.size());
  EXPECT_EQ(m.Width(), 100);
  EXPECT_EQ(m.Height(), 100);
  // Without the placeable header: the window extent, and the same picture.
  const std::vector<uint8_t> plain(placeable.begin() + 22, placeable.end());
  m.LoadFromMemory(plain.data(), plain.size());
  EXPECT_EQ(m.Width(), 100);
  EXPECT_EQ(m.Height(), 100);
  auto bmp = Play(plain);
  EXPECT_EQ(At(*bmp, 70, 60), clRed);
  EXPECT_EQ(FirstInk(*bmp, 0, 60), clBlue);
}

TEST(Metafile, DrawingStaysInsideTheRectangleAndLeavesTheCanvasAsItWas) {
  const std::vector<uint8_t> data = Fixture("outside.wmf");
  TBitmap bmp(220, 220);
  TCanvas& c = bmp.Canvas();
  c.Brush.Color = clYellow;
  c.Pen.Color = clLime;
  c.Font.Name = "Arial";
  TMetafile m;
  m.LoadFromMemory(data.data(), data.size());
  m.Draw(c, TRect{10, 10, 210, 210});
  EXPECT_EQ(At(bmp, 10, 10), clRed);
  EXPECT_EQ(At(bmp, 209, 209), clRed);
  EXPECT_EQ(At(bmp, 9, 100), clWhite);
  EXPECT_EQ(At(bmp, 100, 210), clWhite);
  EXPECT_EQ(c.Brush.Color, clYellow);
  EXPECT_EQ(c.Pen.Color, clLime);
  EXPECT_EQ(c.Font.Name, "Arial");
  EXPECT_EQ(c.ClipRect(), (TRect{0, 0, 220, 220}));
}

TEST(Metafile, DamagedRecordsEndThePlayWhereTheyStart) {
  // Each keeps the rectangle drawn before the damage and loses the ellipse.
  for (const char* file : {"cut.wmf", "lying.wmf", "badcount.wmf", "zerosize.wmf"}) {
    auto bmp = Play(Fixture(file));
    EXPECT_EQ(At(*bmp, 70, 60), clRed) << file;
    EXPECT_EQ(At(*bmp, 160, 160), clWhite) << file;
  }
  auto whole = Play(Fixture("shapes.wmf"));
  EXPECT_EQ(At(*whole, 160, 160), clRed);
}

TEST(Metafile, EveryCutOfAFileLoadsOrFailsCleanly) {
  // Each prefix in a buffer of exactly its size: a read past it would show
  // under a memory checker, a loop for ever would hang the test.
  const std::vector<uint8_t> whole = Fixture("text.wmf");
  for (size_t n = 0; n <= whole.size(); ++n) {
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + n);
    TBitmap bmp(40, 40);
    TMetafile m;
    try {
      m.LoadFromMemory(cut.data(), cut.size());
    } catch (const EInvalidGraphic&) {
      EXPECT_LT(n, 22u + 18u) << n;
      continue;
    }
    m.Draw(bmp.Canvas(), TRect{0, 0, 40, 40});
  }
}
