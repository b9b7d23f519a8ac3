#include "platform/draw/canvas.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <unistd.h>
#include <utility>

#include "platform/draw/bitmap.h"
#include "support/temp_dir.h"

#include <cairo.h>

namespace {

using Pixel = std::pair<int, int>;
using PixelSet = std::set<Pixel>;

// Pixels of the bitmap that differ from the background colour.
PixelSet Painted(const TBitmap& b, TColor background = clWhite) {
  PixelSet s;
  const PixelView v = b.Pixels();
  for (int y = 0; y < v.height; ++y)
    for (int x = 0; x < v.width; ++x)
      if (PixelToColor(v.At(x, y)) != background) s.insert({x, y});
  return s;
}

TColor At(TBitmap& b, int x, int y) { return PixelToColor(b.Pixels().At(x, y)); }

// A picture of the painted pixels, for failure messages.
std::string Art(const TBitmap& b, TColor background = clWhite) {
  std::string s = "\n";
  const PixelView v = b.Pixels();
  for (int y = 0; y < v.height; ++y) {
    for (int x = 0; x < v.width; ++x) s += PixelToColor(v.At(x, y)) == background ? '.' : '#';
    s += '\n';
  }
  return s;
}

struct LineCase {
  const char* name;
  TPoint from, to;
  PixelSet expected;
};

TEST(CanvasLines, EndPointIsLeftOutInEveryDirection) {
  const LineCase cases[] = {
      {"right", {1, 1}, {5, 1}, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}},
      {"left", {5, 1}, {1, 1}, {{5, 1}, {4, 1}, {3, 1}, {2, 1}}},
      {"down", {2, 0}, {2, 3}, {{2, 0}, {2, 1}, {2, 2}}},
      {"up", {2, 3}, {2, 0}, {{2, 3}, {2, 2}, {2, 1}}},
      {"diagonal", {0, 0}, {3, 3}, {{0, 0}, {1, 1}, {2, 2}}},
      {"anti-diagonal", {3, 0}, {0, 3}, {{3, 0}, {2, 1}, {1, 2}}},
      {"zero length", {2, 2}, {2, 2}, {}},
      {"shallow", {0, 0}, {6, 2}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}}},
  };
  for (const auto& c : cases) {
    TBitmap b(8, 8);
    b.Canvas().MoveTo(c.from.x, c.from.y);
    b.Canvas().LineTo(c.to.x, c.to.y);
    EXPECT_EQ(Painted(b), c.expected) << c.name << Art(b);
    EXPECT_EQ(b.Canvas().PenPos(), c.to) << c.name;
  }
}

TEST(CanvasLines, PolylineJointsAreDrawnOnceAndLastPointLeftOut) {
  TBitmap b(8, 8);
  TCanvas& c = b.Canvas();
  c.Pen.Mode = pmNot;
  c.Polyline({{1, 1}, {5, 1}, {5, 5}});
  // An inverting pen that touched the joint twice would leave it white.
  EXPECT_EQ(At(b, 5, 1), clBlack);
  EXPECT_EQ(At(b, 5, 5), clWhite);
  EXPECT_EQ(At(b, 5, 4), clBlack);
}

TEST(CanvasLines, DashedPenFollowsItsPatternAndGapsTakeTheBrush) {
  TBitmap b(40, 3);
  TCanvas& c = b.Canvas();
  c.Pen.Style = psDash;
  c.Brush.Style = bsClear;
  c.MoveTo(0, 1);
  c.LineTo(40, 1);
  for (int x = 0; x < 40; ++x) EXPECT_EQ(At(b, x, 1), (x % 24) < 18 ? clBlack : clWhite) << x;
  c.Brush.Style = bsSolid;
  c.Brush.Color = clRed;
  c.MoveTo(0, 2);
  c.LineTo(40, 2);
  EXPECT_EQ(At(b, 20, 2), clRed);
  EXPECT_EQ(At(b, 10, 2), clBlack);
}

TEST(CanvasLines, WidePenCoversItsWidthAndNothingAtTheClearStyle) {
  TBitmap b(20, 20);
  TCanvas& c = b.Canvas();
  c.Pen.Width = 5;
  c.MoveTo(5, 10);
  c.LineTo(15, 10);
  for (int y = 8; y <= 12; ++y) EXPECT_EQ(At(b, 10, y), clBlack) << y;
  EXPECT_EQ(At(b, 10, 7), clWhite);
  EXPECT_EQ(At(b, 10, 13), clWhite);
  TBitmap e(10, 10);
  e.Canvas().Pen.Style = psClear;
  e.Canvas().MoveTo(0, 0);
  e.Canvas().LineTo(9, 9);
  EXPECT_TRUE(Painted(e).empty());
}

TEST(CanvasLines, InvertingPenTwiceRestoresEveryPixel) {
  TBitmap b(32, 32);
  TCanvas& c = b.Canvas();
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) c.SetPixel(x, y, RGB(x * 8, y * 8, (x ^ y) * 8));
  std::vector<uint32_t> before;
  auto snap = [&] {
    std::vector<uint32_t> v;
    const PixelView p = b.Pixels();
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) v.push_back(p.At(x, y));
    return v;
  };
  before = snap();
  c.Pen.Mode = pmNot;
  for (int width : {1, 3}) {
    c.Pen.Width = width;
    for (int pass = 0; pass < 2; ++pass) {
      c.MoveTo(2, 30);
      c.LineTo(29, 3);
      c.Polyline({{0, 0}, {31, 5}, {10, 31}, {0, 0}});
    }
    EXPECT_EQ(snap(), before) << "width " << width;
  }
  c.Pen.Width = 1;
  c.MoveTo(2, 30);
  c.LineTo(29, 3);
  EXPECT_NE(snap(), before);
  c.DrawFocusRect({3, 3, 20, 17});
  c.DrawFocusRect({3, 3, 20, 17});
  c.MoveTo(2, 30);
  c.LineTo(29, 3);
  EXPECT_EQ(snap(), before);
}

TEST(CanvasFigures, RectangleKeepsThePenInsideAndRightBottomExclusive) {
  TBitmap b(12, 12);
  TCanvas& c = b.Canvas();
  c.Brush.Color = clRed;
  c.Rectangle(1, 2, 7, 8);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) {
      TColor want = clWhite;
      if (x >= 1 && x < 7 && y >= 2 && y < 8) want = (x == 1 || x == 6 || y == 2 || y == 7) ? clBlack : clRed;
      EXPECT_EQ(At(b, x, y), want) << x << "," << y << Art(b);
    }

  TBitmap w(12, 12);
  w.Canvas().Pen.Width = 3;
  w.Canvas().Brush.Color = clRed;
  w.Canvas().Rectangle(8, 9, 1, 0);  // corners in any order
  EXPECT_EQ(At(w, 1, 0), clBlack);
  EXPECT_EQ(At(w, 3, 2), clBlack);
  EXPECT_EQ(At(w, 4, 3), clRed);
  EXPECT_EQ(At(w, 4, 5), clRed);
  EXPECT_EQ(At(w, 5, 5), clBlack);
  EXPECT_EQ(At(w, 7, 8), clBlack);
  EXPECT_EQ(At(w, 8, 8), clWhite);
  EXPECT_EQ(At(w, 0, 0), clWhite);

  // Without a pen the filled area is one pixel smaller, as on Windows.
  TBitmap n(12, 12);
  n.Canvas().Pen.Style = psClear;
  n.Canvas().Brush.Color = clRed;
  n.Canvas().Rectangle(1, 1, 5, 4);
  EXPECT_EQ(Painted(n), (PixelSet{{1, 1}, {2, 1}, {3, 1}, {1, 2}, {2, 2}, {3, 2}}));
}

TEST(CanvasFigures, ClearBrushLeavesTheInsideAndFrameRectUsesTheBrush) {
  TBitmap b(10, 10);
  TCanvas& c = b.Canvas();
  c.Brush.Style = bsClear;
  c.Rectangle(0, 0, 10, 10);
  EXPECT_EQ(Painted(b).size(), 36u);
  c.Brush.Style = bsSolid;
  c.Brush.Color = clBlue;
  c.FrameRect({2, 2, 8, 8});
  EXPECT_EQ(At(b, 2, 2), clBlue);
  EXPECT_EQ(At(b, 7, 7), clBlue);
  EXPECT_EQ(At(b, 5, 5), clWhite);
  c.FillRect({4, 4, 6, 6});
  EXPECT_EQ(At(b, 4, 4), clBlue);
  EXPECT_EQ(At(b, 6, 6), clWhite);
}

TEST(CanvasFigures, EllipseFillsItsBoundsExactlyAndSymmetrically) {
  for (TRect r : {TRect{2, 3, 12, 9}, TRect{1, 1, 16, 12}, TRect{0, 0, 3, 3}}) {
    TBitmap b(20, 16);
    b.Canvas().Brush.Color = clRed;
    b.Canvas().Ellipse(r);
    const PixelSet p = Painted(b);
    int minX = 99, minY = 99, maxX = -1, maxY = -1;
    for (auto [x, y] : p) {
      minX = std::min(minX, x);
      maxX = std::max(maxX, x);
      minY = std::min(minY, y);
      maxY = std::max(maxY, y);
      EXPECT_TRUE(p.count({r.Left + r.Right - 1 - x, y})) << "mirror x of " << x << "," << y << Art(b);
      EXPECT_TRUE(p.count({x, r.Top + r.Bottom - 1 - y})) << "mirror y of " << x << "," << y << Art(b);
    }
    EXPECT_EQ(minX, r.Left) << Art(b);
    EXPECT_EQ(minY, r.Top) << Art(b);
    EXPECT_EQ(maxX, r.Right - 1) << Art(b);
    EXPECT_EQ(maxY, r.Bottom - 1) << Art(b);
    EXPECT_NE(At(b, r.Left, r.Top), clRed);  // corners stay outside
  }
  TBitmap b(20, 16);
  b.Canvas().Brush.Color = clRed;
  b.Canvas().Ellipse(2, 3, 12, 9);
  EXPECT_EQ(At(b, 7, 6), clRed);
  EXPECT_EQ(At(b, 2, 6), clBlack);
}

TEST(CanvasFigures, DashedOutlinesRunRoundEllipsesWhateverTheClip) {
  TBitmap full(40, 30), part(40, 30);
  for (TBitmap* b : {&full, &part}) {
    b->Canvas().Pen.Style = psDot;
    b->Canvas().Brush.Style = bsClear;
  }
  full.Canvas().Ellipse(0, 0, 40, 30);
  part.Canvas().IntersectClipRect({0, 0, 40, 12});
  part.Canvas().Ellipse(0, 0, 40, 30);
  const PixelSet f = Painted(full), p = Painted(part);
  TBitmap solid(40, 30);
  solid.Canvas().Brush.Style = bsClear;
  solid.Canvas().Ellipse(0, 0, 40, 30);
  const PixelSet outline = Painted(solid);
  const size_t ring = outline.size();
  // Dots of 3 with gaps of 3: about half the outline, all of it on the outline.
  EXPECT_GT(f.size(), ring * 2 / 5);
  EXPECT_LT(f.size(), ring * 3 / 5);
  for (auto px : f) EXPECT_TRUE(outline.count(px));
  // The clipped drawing is the same dots, cut.
  for (auto px : p) EXPECT_TRUE(f.count(px));
  for (auto [x, y] : f) {
    if (y < 12) {
      EXPECT_TRUE(p.count({x, y}));
    }
  }
}

TEST(CanvasFigures, RoundRectCutsItsCornersOnly) {
  TBitmap b(20, 20);
  b.Canvas().Brush.Color = clRed;
  b.Canvas().RoundRect(0, 0, 20, 20, 8, 8);
  EXPECT_EQ(At(b, 0, 0), clWhite);
  EXPECT_EQ(At(b, 19, 19), clWhite);
  EXPECT_EQ(At(b, 10, 0), clBlack);
  EXPECT_EQ(At(b, 0, 10), clBlack);
  EXPECT_EQ(At(b, 19, 10), clBlack);
  EXPECT_EQ(At(b, 10, 19), clBlack);
  EXPECT_EQ(At(b, 10, 10), clRed);
}

TEST(CanvasFigures, ArcDrawsTheRequestedHalfCounterClockwise) {
  // Ellipse (0,0)-(20,20), centre row 10: the upper half runs from the right
  // end to the left end, the lower half from the left end to the right end.
  TBitmap up(20, 20), low(20, 20), full(20, 20);
  up.Canvas().Arc(0, 0, 20, 20, 20, 10, 0, 10);
  low.Canvas().Arc(0, 0, 20, 20, 0, 10, 20, 10);
  full.Canvas().Brush.Style = bsClear;
  full.Canvas().Ellipse(0, 0, 20, 20);
  const PixelSet u = Painted(up), l = Painted(low), f = Painted(full);
  ASSERT_FALSE(u.empty());
  ASSERT_FALSE(l.empty());
  for (auto [x, y] : u) EXPECT_LT(y, 10) << Art(up);
  for (auto [x, y] : l) EXPECT_GE(y, 10) << Art(low);
  EXPECT_TRUE(u.count({10, 0}) || u.count({9, 0}));
  EXPECT_TRUE(l.count({10, 19}) || l.count({9, 19}));
  PixelSet both = u;
  both.insert(l.begin(), l.end());
  EXPECT_EQ(both, f);
}

TEST(CanvasFigures, PolygonFillsByTheAlternateRule) {
  TBitmap b(20, 20);
  TCanvas& c = b.Canvas();
  c.Pen.Style = psClear;
  c.Brush.Color = clRed;
  c.Polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  EXPECT_EQ(Painted(b).size(), 100u) << Art(b);
  EXPECT_EQ(At(b, 9, 9), clRed);
  EXPECT_EQ(At(b, 10, 5), clWhite);

  // A five-pointed star: the centre is enclosed twice and stays empty.
  TBitmap s(40, 40);
  s.Canvas().Pen.Style = psClear;
  s.Canvas().Brush.Color = clRed;
  s.Canvas().Polygon({{20, 0}, {32, 38}, {0, 14}, {40, 14}, {8, 38}});
  EXPECT_EQ(At(s, 20, 20), clWhite) << Art(s);
  EXPECT_EQ(At(s, 20, 6), clRed) << Art(s);

  TBitmap o(12, 12);
  o.Canvas().Brush.Color = clRed;
  o.Canvas().Polygon({{1, 1}, {10, 1}, {10, 10}});
  EXPECT_EQ(At(o, 10, 10), clBlack);  // the outline closes the figure
  EXPECT_EQ(At(o, 8, 4), clRed);
}

TEST(CanvasFigures, FloodFillSurfaceAndBorderModes) {
  TBitmap b(20, 20);
  TCanvas& c = b.Canvas();
  c.Brush.Style = bsClear;
  c.Rectangle(2, 2, 12, 12);
  c.Brush.Style = bsSolid;
  c.Brush.Color = clRed;
  c.FloodFill(5, 5, clWhite, fsSurface);
  EXPECT_EQ(At(b, 3, 3), clRed);
  EXPECT_EQ(At(b, 10, 10), clRed);
  EXPECT_EQ(At(b, 2, 2), clBlack);
  EXPECT_EQ(At(b, 15, 15), clWhite);
  // Filling a surface with its own colour ends.
  c.FloodFill(5, 5, clRed, fsSurface);
  EXPECT_EQ(At(b, 5, 5), clRed);
  // Border mode stops at black: the outside fills, the square stays.
  c.Brush.Color = clLime;
  c.FloodFill(15, 15, clBlack, fsBorder);
  EXPECT_EQ(At(b, 0, 0), clLime);
  EXPECT_EQ(At(b, 5, 5), clRed);
  EXPECT_EQ(At(b, 2, 2), clBlack);
  // The clip rectangle bounds the fill.
  TBitmap e(10, 10);
  e.Canvas().Brush.Color = clRed;
  e.Canvas().IntersectClipRect({0, 0, 5, 10});
  e.Canvas().FloodFill(1, 1, clWhite, fsSurface);
  EXPECT_EQ(At(e, 4, 4), clRed);
  EXPECT_EQ(At(e, 5, 4), clWhite);
}

TEST(CanvasState, ClipOriginAndSaveRestore) {
  TBitmap b(20, 20);
  TCanvas& c = b.Canvas();
  c.Brush.Color = clRed;
  const int level = c.SaveDC();
  c.SetOrigin(5, 5);
  c.IntersectClipRect({0, 0, 4, 4});
  EXPECT_EQ(c.ClipRect(), (TRect{0, 0, 4, 4}));
  c.FillRect({-5, -5, 20, 20});
  EXPECT_EQ(At(b, 5, 5), clRed);
  EXPECT_EQ(At(b, 8, 8), clRed);
  EXPECT_EQ(At(b, 9, 9), clWhite);
  EXPECT_EQ(At(b, 4, 4), clWhite);
  EXPECT_EQ(c.GetPixel(10, 10), CLR_INVALID);
  c.Brush.Color = clBlue;
  ASSERT_TRUE(c.RestoreDC(level));
  EXPECT_EQ(c.Brush.Color, clRed);
  EXPECT_EQ(c.ClipRect(), (TRect{0, 0, 20, 20}));
  EXPECT_EQ(c.Origin(), (TPoint{0, 0}));
  EXPECT_FALSE(c.RestoreDC(-1));
  // Figures far outside the surface are clipped, not wrapped.
  c.MoveTo(-100000, 10);
  c.LineTo(100000, 10);
  c.Ellipse(-50, -50, 10, 10);
  EXPECT_EQ(At(b, 19, 10), clBlack);
}

TEST(CanvasState, CanvasOnAnOutsideSurfaceDrawsAChildAtItsOrigin) {
  // A form's surface made elsewhere; a child control draws in its own
  // coordinates through the origin and clip of its bounds.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 30, 20);
  {
    TCanvas form(s);
    EXPECT_EQ(form.Width(), 30);
    form.Brush.Color = clBtnFace;
    form.FillRect({0, 0, 30, 20});
    form.SetOrigin(10, 5);
    form.SetClipRect({0, 0, 8, 6});
    form.Brush.Color = clRed;
    form.Rectangle(0, 0, 100, 100);  // larger than the child: clipped to it
    EXPECT_EQ(PixelToColor(form.Pixels().At(10, 5)), clBlack);
    EXPECT_EQ(PixelToColor(form.Pixels().At(17, 10)), clRed);
    EXPECT_EQ(PixelToColor(form.Pixels().At(18, 10)), ColorToRGB(clBtnFace));
    EXPECT_EQ(PixelToColor(form.Pixels().At(9, 5)), ColorToRGB(clBtnFace));
    EXPECT_EQ(form.GetPixel(0, 0), clBlack);
  }
  cairo_surface_destroy(s);
}

TEST(CanvasState, ExtremeCoordinatesNeitherOverflowNorHang) {
  TBitmap b(16, 16);
  TCanvas& c = b.Canvas();
  const int big = 2147483647, small = -2147483647 - 1;
  c.Pen.Width = 3;
  c.MoveTo(small, 8);
  c.LineTo(big, 8);
  EXPECT_EQ(At(b, 0, 8), clBlack);
  EXPECT_EQ(At(b, 15, 8), clBlack);
  c.Pen.Width = 1;
  c.Polyline({{small, small}, {big, big}, {small, big}});
  c.Polygon({{small, 0}, {big, 0}, {0, big}});
  c.Ellipse(small, small, big, big);
  c.RoundRect(small, small, big, big, big, big);
  c.Arc(small, small, big, big, 0, 0, 1, 1);
  c.FillRect({small, small, big, big});
  c.DrawFocusRect({small, small, big, big});
  c.StretchBlt(small, small, big, big, b.Pixels(), 0, 0, 16, 16, SRCCOPY);
  c.StretchBlt(0, 0, 16, 16, b.Pixels(), small, small, big, big, SRCCOPY);
  c.FloodFill(big, big, clWhite, fsSurface);
  // A dashed line entering from far away keeps its pattern's phase.
  TBitmap d(48, 1);
  d.Canvas().Pen.Style = psDash;
  d.Canvas().Brush.Style = bsClear;
  d.Canvas().MoveTo(-24 * 100000, 0);
  d.Canvas().LineTo(48, 0);
  for (int x = 0; x < 48; ++x) EXPECT_EQ(At(d, x, 0), (x % 24) < 18 ? clBlack : clWhite) << x;
}

// A figure reaching far outside the surface draws, in the visible part, the
// pixels it draws when the surface holds it whole; and it costs what the
// visible part costs (an arc billions wide returns at once).
TEST(CanvasState, FarOutFiguresDrawTheirVisiblePixels) {
  constexpr int kShift = 3000;
  auto same = [&](const char* what, auto draw) {
    SCOPED_TRACE(what);
    TBitmap whole(kShift + 16, 16), part(16, 16);
    draw(whole.Canvas(), kShift);
    draw(part.Canvas(), 0);
    TBitmap crop(16, 16);
    crop.Canvas().CopyRect({0, 0, 16, 16}, whole.Canvas(), {kShift, 0, kShift + 16, 16});
    EXPECT_EQ(Art(crop), Art(part));
    EXPECT_FALSE(Painted(part).empty());
  };
  // Circles of radius 1500 whose right end passes through x = 13.
  same("arc through the right end", [](TCanvas& c, int dx) {
    c.Pen.Width = 2;
    c.Arc(dx - 2986, 8 - 1500, dx + 14, 8 + 1500, dx + 14, 15, dx + 14, 1);
  });
  same("arc round the left", [](TCanvas& c, int dx) {
    c.Pen.Width = 3;
    c.Arc(dx - 2986, 8 - 1500, dx + 14, 8 + 1500, dx + 14, 1, dx + 14, 15);
  });
  same("dashed circle", [](TCanvas& c, int dx) {
    c.Pen.Style = psDash;
    c.Brush.Style = bsClear;
    c.Ellipse(dx - 2986, 8 - 1500, dx + 14, 8 + 1500);
  });
  // A circle as big as coordinates go, its right end through x = 13: the
  // arc through that end draws a column there, the arc round the rest nothing.
  TBitmap right(16, 16), rest(16, 16);
  const int r = 1 << 23;
  right.Canvas().Arc(14 - 2 * r, 8 - r, 14, 8 + r, 14, 16, 14, 0);
  rest.Canvas().Arc(14 - 2 * r, 8 - r, 14, 8 + r, 14, 0, 14, 16);
  EXPECT_EQ(Painted(right), (PixelSet{{13, 0}, {13, 1}, {13, 2}, {13, 3}, {13, 4}, {13, 5}, {13, 6}, {13, 7},
                                      {13, 8}, {13, 9}, {13, 10}, {13, 11}, {13, 12}, {13, 13}, {13, 14}, {13, 15}}))
      << Art(right);
  EXPECT_TRUE(Painted(rest).empty()) << Art(rest);
}

TEST(CanvasColors, SystemColoursComeFromTheTable) {
  EXPECT_EQ(ColorToRGB(clBtnFace), static_cast<TColor>(GetSysColor(COLOR_BTNFACE)));
  EXPECT_EQ(ColorToRGB(clHighlight), static_cast<TColor>(GetSysColor(COLOR_HIGHLIGHT)));
  EXPECT_EQ(ColorToRGB(clWindow), clWhite);
  EXPECT_EQ(ColorToRGB(clRed), clRed);
  EXPECT_EQ(ColorToRGB(0x01000000 | 13), clRed);  // system palette index
  EXPECT_EQ(ColorToRGB(0x02000000 | clTeal), clTeal);
  TBitmap b(2, 2);
  b.Canvas().Brush.Color = clBtnShadow;
  b.Canvas().FillRect({0, 0, 2, 2});
  EXPECT_EQ(At(b, 1, 1), ColorToRGB(clBtnShadow));
  EXPECT_EQ(GetSysColor(1000), 0u);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
  EXPECT_EQ(GetSystemMetrics(-1), 0);
}

// ---- Blits -------------------------------------------------------------------

struct RopCase {
  DWORD rop;
  uint32_t (*expect)(uint32_t p, uint32_t s, uint32_t d);
};

TEST(CanvasBlits, RasterOperationsCombineSourceDestinationAndBrush) {
  const RopCase cases[] = {
      {SRCCOPY, [](uint32_t, uint32_t s, uint32_t) { return s; }},
      {SRCPAINT, [](uint32_t, uint32_t s, uint32_t d) { return s | d; }},
      {SRCAND, [](uint32_t, uint32_t s, uint32_t d) { return s & d; }},
      {SRCINVERT, [](uint32_t, uint32_t s, uint32_t d) { return s ^ d; }},
      {NOTSRCCOPY, [](uint32_t, uint32_t s, uint32_t) { return ~s; }},
      {MERGECOPY, [](uint32_t p, uint32_t s, uint32_t) { return p & s; }},
      {DSTINVERT, [](uint32_t, uint32_t, uint32_t d) { return ~d; }},
      {PATINVERT, [](uint32_t p, uint32_t, uint32_t d) { return p ^ d; }},
      // Not among the common codes: destination where the source is set, else the brush.
      {0x00B8074A, [](uint32_t p, uint32_t s, uint32_t d) { return (s & d) | (~s & p); }},
      {0x00E20746, [](uint32_t p, uint32_t s, uint32_t d) { return (s & p) | (~s & d); }},
  };
  const TColor src[3] = {RGB(0x0F, 0xF0, 0x55), RGB(0xFF, 0x00, 0x81), RGB(0x12, 0x34, 0x56)};
  const TColor dst[3] = {RGB(0x33, 0x33, 0xAA), RGB(0xF0, 0x0F, 0x00), RGB(0xFF, 0xFF, 0xFF)};
  const TColor brush = RGB(0x5A, 0xC3, 0x3C);
  for (const auto& rc : cases) {
    TBitmap s(3, 1), d(3, 1);
    for (int i = 0; i < 3; ++i) {
      s.Canvas().SetPixel(i, 0, src[i]);
      d.Canvas().SetPixel(i, 0, dst[i]);
    }
    d.Canvas().Brush.Color = brush;
    d.Canvas().BitBlt(0, 0, 3, 1, s.Pixels(), 0, 0, rc.rop);
    for (int i = 0; i < 3; ++i) {
      const uint32_t want = rc.expect(ColorToPixel(brush), ColorToPixel(src[i]), ColorToPixel(dst[i]));
      EXPECT_EQ(d.Pixels().At(i, 0) & 0xFFFFFF, want & 0xFFFFFF) << std::hex << rc.rop << " pixel " << i;
    }
  }
}

TEST(CanvasBlits, BlitWithinOneCanvasReadsTheOldPixels) {
  TBitmap b(6, 1);
  for (int x = 0; x < 6; ++x) b.Canvas().SetPixel(x, 0, RGB(x, 0, 0));
  b.Canvas().BitBlt(1, 0, 5, 1, b.Pixels(), 0, 0, SRCCOPY);
  for (int x = 1; x < 6; ++x) EXPECT_EQ(At(b, x, 0), RGB(x - 1, 0, 0));
}

TEST(CanvasBlits, StretchIsNearestNeighbourAndMirrorsOnNegativeSize) {
  TBitmap s(2, 2);
  const TColor q[4] = {clRed, clLime, clBlue, clYellow};
  s.Canvas().SetPixel(0, 0, q[0]);
  s.Canvas().SetPixel(1, 0, q[1]);
  s.Canvas().SetPixel(0, 1, q[2]);
  s.Canvas().SetPixel(1, 1, q[3]);
  TBitmap d(4, 4);
  d.Canvas().StretchDraw({0, 0, 4, 4}, s);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(At(d, x, y), q[(y / 2) * 2 + x / 2]) << x << "," << y;
  TBitmap m(2, 2);
  m.Canvas().StretchBlt(2, 0, -2, 2, s.Pixels(), 0, 0, 2, 2, SRCCOPY);
  EXPECT_EQ(At(m, 0, 0), clLime);
  EXPECT_EQ(At(m, 1, 1), clBlue);
  // Shrinking takes the pixel under each destination pixel's centre.
  TBitmap big(4, 1), small(2, 1);
  for (int x = 0; x < 4; ++x) big.Canvas().SetPixel(x, 0, RGB(x * 10, 0, 0));
  small.Canvas().StretchBlt(0, 0, 2, 1, big.Pixels(), 0, 0, 4, 1, SRCCOPY);
  EXPECT_EQ(At(small, 0, 0), RGB(10, 0, 0));
  EXPECT_EQ(At(small, 1, 0), RGB(30, 0, 0));
}

TEST(CanvasBlits, TransparentBlitSkipsTheKeyColour) {
  TBitmap s(3, 3);
  s.Canvas().Brush.Color = clFuchsia;
  s.Canvas().FillRect({0, 0, 3, 3});
  s.Canvas().SetPixel(1, 1, clBlue);
  TBitmap d(6, 6);
  d.Canvas().Brush.Color = clLime;
  d.Canvas().FillRect({0, 0, 6, 6});
  d.Canvas().TransparentBlt(0, 0, 6, 6, s.Pixels(), 0, 0, 3, 3, clFuchsia);
  EXPECT_EQ(Painted(d, clLime), (PixelSet{{2, 2}, {3, 2}, {2, 3}, {3, 3}}));
  // A bitmap marked transparent keys on its bottom-left pixel.
  s.Transparent = true;
  TBitmap e(3, 3);
  e.Canvas().Draw(0, 0, s);
  EXPECT_EQ(Painted(e), (PixelSet{{1, 1}}));
  s.TransparentMode = tmFixed;
  s.TransparentColorValue = clBlue;
  TBitmap f(3, 3);
  f.Canvas().Draw(0, 0, s);
  EXPECT_EQ(Painted(f).size(), 8u);
}

// ---- Text ------------------------------------------------------------------------

TEST(CanvasText, TestFontHasFixedMetricsWhateverTheHeightRule) {
  TBitmap b(100, 40);
  TCanvas& c = b.Canvas();
  c.Font.Name = kTestBoxFontName;
  c.Font.SetHeight(-10);
  EXPECT_EQ(c.TextExtent("abc"), (TSize{15, 10}));
  c.Font.SetHeight(10);
  EXPECT_EQ(c.TextExtent("abc"), (TSize{15, 10}));
  EXPECT_EQ(c.TextExtent(std::u16string(u"\u00e9t\u00e9")), (TSize{15, 10}));
  EXPECT_EQ(c.TextExtent(std::string("\xE9t\xE9")), (TSize{15, 10}));
  c.Font.SetHeight(-7);
  EXPECT_EQ(c.TextExtent("ab"), (TSize{8, 7}));
  c.Font.Color = clBlack;
  c.Brush.Style = bsClear;
  c.Font.SetHeight(-10);
  c.TextOut(2, 3, "a b");
  // Boxes of 4 x 10 at x 2 and x 12; the space draws nothing.
  PixelSet want;
  for (int y = 3; y < 13; ++y)
    for (int x : {2, 3, 4, 5, 12, 13, 14, 15}) want.insert({x, y});
  EXPECT_EQ(Painted(b), want) << Art(b);
  EXPECT_EQ(c.PenPos(), (TPoint{17, 3}));
}

TEST(CanvasText, OpaqueBrushFillsTheTextCellAndStylesAddLines) {
  TBitmap b(40, 20);
  TCanvas& c = b.Canvas();
  c.Font.Name = kTestBoxFontName;
  c.Font.SetHeight(-8);
  c.Brush.Color = clRed;
  c.TextOut(0, 0, " ");
  EXPECT_EQ(At(b, 0, 0), clRed);
  EXPECT_EQ(At(b, 3, 7), clRed);
  EXPECT_EQ(At(b, 4, 7), clWhite);
  EXPECT_EQ(At(b, 0, 8), clWhite);
  c.Brush.Style = bsClear;
  c.Font.Style = fsUnderline;
  c.TextOut(10, 0, "  ");
  EXPECT_EQ(At(b, 12, 7), clBlack);  // underline row: ascent + 1
  // TextRect fills its whole rectangle and clips the text to it.
  c.Font.Style = 0;
  c.Brush.Style = bsSolid;
  c.Brush.Color = clBlue;
  c.TextRect({20, 10, 30, 20}, 22, 12, "aaaa");
  EXPECT_EQ(At(b, 20, 10), clBlue);
  EXPECT_EQ(At(b, 29, 19), clBlue);
  EXPECT_EQ(At(b, 22, 12), clBlack);
  EXPECT_EQ(At(b, 30, 12), clWhite);
  EXPECT_EQ(c.Brush.Style, bsSolid);
}

TEST(CanvasText, DrawTextWrapsCentresAndMeasures) {
  TBitmap b(60, 60);
  TCanvas& c = b.Canvas();
  c.Font.Name = kTestBoxFontName;
  c.Font.SetHeight(-10);  // 5 pixels a character
  TRect r{0, 0, 40, 0};
  EXPECT_EQ(c.DrawText("aaa bbb ccc", r, DT_WORDBREAK | DT_CALCRECT), 20);
  EXPECT_EQ(r, (TRect{0, 0, 35, 20}));  // "aaa bbb" fills 35 of 40, "ccc" wraps
  TRect r2{0, 0, 40, 0};
  c.DrawText("aaaa bbb\r\ncc", r2, DT_CALCRECT);
  EXPECT_EQ(r2, (TRect{0, 0, 40, 20}));
  TRect r3{0, 0, 10, 0};
  c.DrawText("wordthatislong x", r3, DT_WORDBREAK | DT_CALCRECT);
  EXPECT_EQ(r3.Bottom, 20);  // a long word keeps its own line
  EXPECT_EQ(r3.Right, 70);
  TRect r4{0, 0, 40, 0};
  c.DrawText("&File", r4, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(r4.Right, 20);
  TRect r5{0, 0, 40, 0};
  c.DrawText("&File", r5, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  EXPECT_EQ(r5.Right, 25);

  c.Brush.Style = bsClear;
  TRect box{0, 0, 30, 40};
  const int h = c.DrawText("ab", box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  EXPECT_EQ(h, 25);
  // "ab" is 10 wide: centred at x 10..19, rows 15..24.
  EXPECT_EQ(At(b, 10, 15), clBlack);
  EXPECT_EQ(At(b, 18, 24), clBlack);
  EXPECT_EQ(At(b, 9, 15), clWhite);
  EXPECT_EQ(At(b, 10, 14), clWhite);
  EXPECT_EQ(At(b, 10, 25), clWhite);
  // Without DT_NOCLIP the text stops at the rectangle.
  TBitmap k(40, 20);
  k.Canvas().Font = c.Font;
  k.Canvas().Brush.Style = bsClear;
  TRect narrow{0, 0, 7, 20};
  k.Canvas().DrawText("aaaa", narrow, DT_LEFT);
  EXPECT_EQ(At(k, 6, 1), clBlack);
  EXPECT_EQ(At(k, 7, 1), clWhite);
  EXPECT_EQ(At(k, 8, 1), clWhite);
}

// A date over a time ("dd/mm/yyyy" CR "hh:nn"), as trends label their axis:
// CR LF, a lone CR and a lone LF each break the line once, when drawn as
// when measured.
TEST(CanvasText, DrawTextBreaksTheLineAtCrLfALoneCrAndALoneLf) {
  const struct {
    const char* text;
    int lines;
  } cases[] = {{"ab\r\ncd", 2}, {"ab\rcd", 2}, {"ab\ncd", 2}, {"ab\r\rcd", 3}, {"ab\r\n\r\ncd", 3}};
  for (const auto& k : cases) {
    TBitmap b(60, 40);
    TCanvas& c = b.Canvas();
    c.Font.Name = kTestBoxFontName;
    c.Font.SetHeight(-10);  // 5 pixels a character, 10 a line
    TRect measured{0, 0, 60, 0};
    EXPECT_EQ(c.DrawText(k.text, measured, DT_CENTER | DT_WORDBREAK | DT_CALCRECT), 10 * k.lines) << k.text;
    EXPECT_EQ(measured.Right, 10) << k.text;
    c.Brush.Style = bsClear;
    TRect box{0, 0, 60, 40};
    c.DrawText(k.text, box, DT_LEFT | DT_WORDBREAK);
    // "ab" on the first line, "cd" on the last, nothing beside them.
    const PixelSet p = Painted(b);
    ASSERT_FALSE(p.empty()) << k.text;
    for (auto [x, y] : p) {
      EXPECT_LT(x, 10) << k.text << "\n" << Art(b);
      EXPECT_TRUE(y < 10 || (y >= 10 * (k.lines - 1) && y < 10 * k.lines)) << k.text << "\n" << Art(b);
    }
    EXPECT_EQ(At(b, 0, 10 * (k.lines - 1)), clBlack) << k.text << "\n" << Art(b);
  }
}

TEST(CanvasText, RotatedTextTurnsCounterClockwiseAroundItsOrigin) {
  TBitmap b(40, 40);
  TCanvas& c = b.Canvas();
  c.Font.Name = kTestBoxFontName;
  c.Font.SetHeight(-10);
  c.Brush.Style = bsClear;
  c.Font.Orientation = 900;
  c.TextOut(10, 30, "ab");
  // Upward text: the cells run from y 30 up to 20, the glyph height to the right.
  const PixelSet p = Painted(b);
  ASSERT_FALSE(p.empty());
  for (auto [x, y] : p) {
    EXPECT_GE(x, 10) << Art(b);
    EXPECT_LT(x, 20) << Art(b);
    EXPECT_GE(y, 20) << Art(b);
    EXPECT_LT(y, 31) << Art(b);
  }
  EXPECT_EQ(At(b, 15, 28), clBlack) << Art(b);
  EXPECT_EQ(At(b, 15, 22), clBlack) << Art(b);
}

TEST(CanvasText, RealFontsMapToFixedFacesAndMeasureStably) {
  TBitmap b(200, 60);
  TCanvas& c = b.Canvas();
  c.Font.Name = "MS Sans Serif";
  c.Font.SetSize(8);
  EXPECT_EQ(c.Font.Height(), -11);
  const TSize s1 = c.TextExtent("Hello world");
  EXPECT_GT(s1.cx, 40);
  EXPECT_LT(s1.cx, 80);
  EXPECT_GE(s1.cy, 12);
  EXPECT_LE(s1.cy, 14);
  EXPECT_EQ(c.TextExtent("Hello world"), s1);
  c.Font.Name = "Arial";
  EXPECT_EQ(c.TextExtent("Hello world"), s1);  // same face
  c.Font.Style = fsBold;
  EXPECT_GT(c.TextWidth("Hello world"), s1.cx);
  c.Font.Style = 0;
  c.Font.Name = "Courier New";
  EXPECT_EQ(c.TextWidth("iiii"), c.TextWidth("WWWW"));
  // A positive height is the whole cell.
  c.Font.Name = "Arial";
  c.Font.SetHeight(20);
  EXPECT_EQ(c.TextHeight("X"), 20);
  c.Font.SetHeight(-20);
  EXPECT_GT(c.TextHeight("X"), 20);
  // Text is drawn in one colour, without antialiasing.
  c.Font.Color = clRed;
  c.Brush.Style = bsClear;
  c.TextOut(5, 5, "Mg");
  int red = 0;
  for (auto [x, y] : Painted(b)) {
    EXPECT_EQ(At(b, x, y), clRed);
    ++red;
  }
  EXPECT_GT(red, 20);
  // Rotated by 90 degrees the text is taller than wide.
  TBitmap r(80, 80);
  r.Canvas().Font.Name = "Arial";
  r.Canvas().Font.SetHeight(-12);
  r.Canvas().Brush.Style = bsClear;
  r.Canvas().Font.Orientation = 900;
  r.Canvas().TextOut(20, 70, "Rotated");
  int minX = 99, maxX = -1, minY = 99, maxY = -1;
  for (auto [x, y] : Painted(r)) {
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
  }
  EXPECT_GT(maxY - minY, 2 * (maxX - minX)) << Art(r);
  EXPECT_LE(maxY, 70);
}

// Every letter of bold text is its own: a bold "Y" keeps the stem under the
// point where its arms meet, a third of its height at least, at every size
// the screens use; drawn with the face's own hinting at 11 and 12 pixels its
// arms ran down to the baseline and it read as "V".
TEST(CanvasText, BoldLettersKeepTheirShapeAtEverySize) {
  for (const char* face : {"Courier New", "Arial"}) {
    for (int h = 8; h <= 24; ++h) {
      TBitmap b(40, 40);
      TCanvas& c = b.Canvas();
      c.Font.Name = face;
      c.Font.SetHeight(-h);
      c.Font.Style = fsBold;
      c.Brush.Style = bsClear;
      c.TextOut(5, 5, "Y");
      const PixelSet ink = Painted(b);
      ASSERT_FALSE(ink.empty()) << face << " " << h;
      int top = 99, bottom = -1;
      for (auto [x, y] : ink) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
      // Rows up from the bottom that are one run of the bottom row's width.
      int stem = 0, width = -1;
      for (int y = bottom; y >= top; --y) {
        int runs = 0, w = 0;
        for (int x = 0; x < 40; ++x)
          if (ink.count({x, y})) {
            ++w;
            if (!ink.count({x - 1, y})) ++runs;
          }
        if (width < 0) width = w;
        if (runs != 1 || w != width) break;
        ++stem;
      }
      EXPECT_GE(3 * stem, bottom - top + 1) << face << " bold at " << h << " pixels" << Art(b);
    }
  }
}

// ---- Palettes and PNG output ------------------------------------------------------

TEST(CanvasPalettes, HandlesAreCheckedAndTheSystemPaletteHasTwentyColours) {
  PALETTEENTRY sys[kSystemPaletteSize];
  ASSERT_EQ(GetSystemPaletteEntries(0, 256, sys), 20u);
  // The first and last eight are the sixteen standard colours.
  EXPECT_EQ(sys[0].peRed + sys[0].peGreen + sys[0].peBlue, 0);
  EXPECT_EQ(sys[19].peRed & sys[19].peGreen & sys[19].peBlue, 255);
  EXPECT_EQ(sys[12].peRed, 128);
  EXPECT_EQ(sys[13].peRed, 255);
  const HPALETTE p = CreatePaletteFromEntries({{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}});
  ASSERT_NE(p, 0u);
  PALETTEENTRY e[4];
  EXPECT_EQ(GetPaletteEntries(p, 1, 4, e), 2u);
  EXPECT_EQ(e[0].peGreen, 5);
  TBitmap b(1, 1);
  EXPECT_EQ(b.Canvas().GetDeviceCaps(SIZEPALETTE), kSystemPaletteSize);
  EXPECT_EQ(b.Canvas().GetDeviceCaps(LOGPIXELSX), 96);
  EXPECT_EQ(b.Canvas().SelectPalette(p, false), 0u);
  EXPECT_EQ(b.Canvas().RealizePalette(), 3u);
  EXPECT_TRUE(BitmapFromHandle(p) == nullptr);  // a palette is no bitmap
  EXPECT_TRUE(DeleteObject(p));
  EXPECT_FALSE(DeleteObject(p));
  EXPECT_EQ(GetPaletteEntries(p, 0, 4, e), 0u);
  EXPECT_EQ(CreatePaletteFromEntries({}), 0u);
  HDC dc;
  {
    TBitmap owner(1, 1);
    dc = owner.Canvas().Handle();
    EXPECT_EQ(owner.Canvas().Handle(), dc);
    EXPECT_EQ(CanvasFromHandle(dc), &owner.Canvas());
    EXPECT_TRUE(BitmapFromHandle(dc) == nullptr);
    EXPECT_FALSE(DeleteObject(dc));
    EXPECT_EQ(CanvasFromHandle(dc), &owner.Canvas());
  }
  EXPECT_EQ(CanvasFromHandle(dc), nullptr);  // gone with its canvas
  auto bmp = std::make_shared<TBitmap>(2, 2);
  const HBITMAP h = CreateBitmapHandle(bmp);
  EXPECT_EQ(BitmapFromHandle(h), bmp);
  EXPECT_TRUE(DeleteObject(h));
  EXPECT_EQ(BitmapFromHandle(h), nullptr);
}

// A bitmap whose canvas has a handle of its own: deleting it removes both,
// and bitmaps still held at program end are released without harm.
TEST(CanvasHandles, ABitmapWithACanvasHandleGoesWithItAndAtTheEnd) {
  EXPECT_EXIT(
      {
        alarm(20);  // a removal that waits for its own lock fails the test
        auto bmp = std::make_shared<TBitmap>(2, 2);
        const HDC dc = bmp->Canvas().Handle();
        const HBITMAP h = CreateBitmapHandle(std::move(bmp));
        if (!DeleteObject(h) || CanvasFromHandle(dc) != nullptr) std::_Exit(3);
        for (int i = 0; i < 40; ++i) {
          auto kept = std::make_shared<TBitmap>(1 + i, 1);
          kept->Canvas().Handle();
          CreateBitmapHandle(std::move(kept));
        }
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(CanvasPng, CanvasWrittenToPngReadsBackTheSamePixels) {
  TempDir dir;
  const std::string path = dir / "shot.png";
  TBitmap b(17, 9);
  b.Canvas().Brush.Color = clBtnFace;
  b.Canvas().Ellipse(0, 0, 17, 9);
  b.Canvas().SetPixel(16, 8, RGB(1, 2, 3));
  ASSERT_TRUE(b.Canvas().SaveToPng(path));
  TPNGImage png;
  png.LoadFromFile(path);
  ASSERT_EQ(png.Width(), 17);
  ASSERT_EQ(png.Height(), 9);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 17; ++x) EXPECT_EQ(png.Image().pixels[y * 17 + x], b.Pixels().At(x, y));
}

}  // namespace
