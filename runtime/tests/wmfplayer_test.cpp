// Metafile pictures played through the canvas. The fixtures come from
// data/make_wmf.py, record by record; every one maps its (0,0)-(100,100)
// window onto a 200 x 200 rectangle at (10,10), so logical (x, y) lands on
// device (10 + 2x, 10 + 2y).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/draw/bitmap.h"
#include "runtime/figures/pictures.h"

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
std::unique_ptr<TBitmap> Play(const std::vector<uint8_t>& data, const TRect& at = TRect{10, 10, 210, 210}) {
  auto bmp = std::make_unique<TBitmap>(220, 220);
  TMetafile m;
  m.LoadFromMemory(data.data(), data.size());
  m.Draw(bmp->Canvas(), at);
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
      // The text mode counts picture pixels whatever the window extent:
      // (10,10)-(50,40) lands on device (30,30)-(110,90).
      {"map_text.wmf", {{100, 80, clRed}, {115, 80, clWhite}, {25, 25, clWhite}}},
      // Half an inch (48 picture pixels, 96 device pixels) downwards in every
      // metric mode: device (10,10)-(106,106).
      {"map2.wmf", {{100, 100, clRed}, {112, 100, clWhite}, {100, 112, clWhite}}},
      {"map3.wmf", {{100, 100, clRed}, {112, 100, clWhite}, {100, 112, clWhite}}},
      {"map4.wmf", {{100, 100, clRed}, {112, 100, clWhite}, {100, 112, clWhite}}},
      {"map5.wmf", {{100, 100, clRed}, {112, 100, clWhite}, {100, 112, clWhite}}},
      {"map6.wmf", {{100, 100, clRed}, {112, 100, clWhite}, {100, 112, clWhite}}},
      // The viewport (50,0) 50 x 50 in picture pixels: device (110,10)-(210,110).
      {"viewport.wmf", {{150, 50, clRed}, {50, 50, clWhite}, {150, 150, clWhite}}},
      // Pattern brushes tile from the device origin: even rows red, odd rows
      // blue; the 2 x 2 bitmap red, white over blue, green.
      {"pattern.wmf", {{100, 100, clRed}, {100, 101, clBlue}, {151, 60, clRed}, {151, 61, clBlue}, {20, 20, clWhite}}},
      {"dibpattern.wmf", {{100, 100, clRed}, {101, 100, clWhite}, {100, 101, clBlue}, {101, 101, kGreen}}},
      // A pattern that cannot be read paints nothing, not the brush before it.
      {"badpattern.wmf", {{100, 100, clWhite}}},
      // The star's centre (110,110) is a hole under the alternate rule only;
      // its top arm is inside under both.
      {"alternate.wmf", {{110, 110, clWhite}, {110, 70, clRed}}},
      {"winding.wmf", {{110, 110, clRed}, {110, 70, clRed}}},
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

TEST(Metafile, AnIsotropicPictureKeepsItsAspectInAWiderRectangle) {
  // The square window over (10,10)-(210,110): 100 x 100 at the left, not 200 x 100.
  auto iso = Play(Fixture("isotropic.wmf"), TRect{10, 10, 210, 110});
  EXPECT_EQ(At(*iso, 100, 50), clRed);
  EXPECT_EQ(At(*iso, 115, 50), clWhite);
  auto aniso = Play(Fixture("rect.wmf"), TRect{10, 10, 210, 110});
  EXPECT_EQ(At(*aniso, 100, 40), clRed) << "the anisotropic one stretches";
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
  // under a memory checker, a loop for ever would hang the test. A prefix
  // that loads has the placeable box's size and draws the text only once its
  // record is whole (the end record is the last 6 bytes).
  const std::vector<uint8_t> whole = Fixture("text.wmf");
  const size_t textEnd = whole.size() - 6;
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
    EXPECT_EQ(m.Width(), 100) << n;
    EXPECT_EQ(m.Height(), 100) << n;
    m.Draw(bmp.Canvas(), TRect{0, 0, 40, 40});
    bool inked = false;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) inked |= At(bmp, x, y) != clWhite;
    EXPECT_EQ(inked, n >= textEnd) << n;
  }
}
