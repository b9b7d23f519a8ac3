/*
 * Tests how a button glyph and its caption are placed and drawn. MakeGlyph builds a strip of 8 x 8
 * coloured images, and Face draws it with a caption that measures 8 x 8 onto a 100 x 40 white
 * bitmap. Each test then finds where the glyph and the text landed from the bounding box of each
 * colour.
 */
#include "platform/draw/buttonglyph.h"

#include <gtest/gtest.h>

#include "platform/draw/graphics.h"

namespace {

TColor At(const TBitmap& b, int x, int y) { return PixelToColor(b.Pixels().At(x, y)); }

// The smallest rectangle holding every pixel of colour c (empty when none).
TRect Ink(const TBitmap& b, TColor c) {
  // Starts inverted so the first hit sets every edge; with no hit, Right stays 0, which the tests
  // read as "nothing of that colour drawn".
  TRect r{b.Width(), b.Height(), 0, 0};
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x)
      if (At(b, x, y) == c) {
        r.Left = std::min(r.Left, x), r.Top = std::min(r.Top, y);
        r.Right = std::max(r.Right, x + 1), r.Bottom = std::max(r.Bottom, y + 1);
      }
  return r;
}

// An 8 x 8 red image per colour given after the first, side by side; the
// bottom-left pixel is the lime key colour.
void MakeGlyph(TButtonGlyph& g, std::initializer_list<TColor> images) {
  // One 8-pixel column per image: {clRed, clBlue} gives a 16 x 8 strip, red at x 0..7 and blue at
  // x 8..15.
  TBitmap pic(8 * static_cast<int>(images.size()), 8);
  int x = 0;
  for (TColor c : images) {
    pic.Canvas().Brush.Color = c;
    pic.Canvas().FillRect(TRect{x, 0, x + 8, 8});
    x += 8;
  }
  pic.Canvas().SetPixel(0, 7, clLime);
  g.SetGlyph(pic);
  g.SetNumGlyphs(static_cast<int>(images.size()));
}

// A 100 x 40 face drawn with the box font: "AB" measures 8 x 8.
struct Face {
  TBitmap bmp{100, 40};
  Face() {
    bmp.Canvas().Font.Name = kTestBoxFontName;
    bmp.Canvas().Font.SetHeight(-8);
    bmp.Canvas().Font.Color = clBlack;
  }
  TRect Draw(TButtonGlyph& g, TButtonLayout layout, TButtonState state, const std::u16string& caption = u"AB") {
    // The down state is expected one pixel right and down; the bsDown cases below add 1 to both
    // coordinates.
    const TPoint offset = state == bsDown ? TPoint{1, 1} : TPoint{0, 0};
    return g.Draw(bmp.Canvas(), TRect{0, 0, 100, 40}, offset, caption, layout, -1, 4, state, true);
  }
};

// With glyphLeft the pair is 8 + 4 + 8 = 20 wide, so it starts at (100 - 20) / 2 = 40: glyph at 40
// and text at 52, both at y (40 - 8) / 2 = 16. With glyphTop it is 20 tall: y 10 and 22, at x 46.
TEST(ButtonGlyph, LayoutsPlaceGlyphAndCaptionCentredWithFourPixelsBetween) {
  struct Case {
    TButtonLayout layout;
    TButtonState state;
    TPoint glyph, text;
  } cases[] = {
      {blGlyphLeft, bsUp, {40, 16}, {52, 16}},
      {blGlyphRight, bsUp, {52, 16}, {40, 16}},
      {blGlyphTop, bsUp, {46, 10}, {46, 22}},
      {blGlyphBottom, bsUp, {46, 22}, {46, 10}},
      {blGlyphLeft, bsDown, {41, 17}, {53, 17}},
      {blGlyphTop, bsDown, {47, 11}, {47, 23}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "layout " << c.layout << " state " << c.state);
    Face f;
    TButtonGlyph g;
    MakeGlyph(g, {clRed});
    const TRect textRect = f.Draw(g, c.layout, c.state);
    EXPECT_EQ(Ink(f.bmp, clRed), (TRect{c.glyph.x, c.glyph.y, c.glyph.x + 8, c.glyph.y + 8}));
    // Transparent: the key pixel leaves the face as it was.
    EXPECT_EQ(At(f.bmp, c.glyph.x, c.glyph.y + 7), clWhite);
    EXPECT_EQ(textRect, (TRect{c.text.x, c.text.y, c.text.x + 8, c.text.y + 8}));
    const TRect ink = Ink(f.bmp, clBlack);
    EXPECT_EQ(ink.Left, c.text.x);
    EXPECT_EQ(ink.Top, c.text.y);
    EXPECT_LE(ink.Right, c.text.x + 8);
  }
}

TEST(ButtonGlyph, StatesPickTheirImageAndAloneTheGlyphIsCentred) {
  TButtonGlyph two;
  MakeGlyph(two, {clRed, clBlue});
  EXPECT_EQ(two.ImageWidth(), 8);
  Face disabled;
  disabled.Draw(two, blGlyphLeft, bsDisabled);
  EXPECT_EQ(Ink(disabled.bmp, clBlue), (TRect{40, 16, 48, 24}));
  // Right of 0 means no red pixel: the disabled state used the second image only.
  EXPECT_EQ(Ink(disabled.bmp, clRed).Right, 0);
  EXPECT_EQ(Ink(disabled.bmp, clBlack).Right, 0) << "a disabled caption is etched, not black";

  // Down without an image of its own uses the first.
  Face down;
  down.Draw(two, blGlyphLeft, bsDown);
  EXPECT_EQ(Ink(down.bmp, clRed), (TRect{41, 17, 49, 25}));

  Face alone;
  TButtonGlyph one;
  MakeGlyph(one, {clRed});
  alone.Draw(one, blGlyphRight, bsUp, u"");
  // With an empty caption no gap is added, so the glyph alone centres at 46, 16.
  EXPECT_EQ(Ink(alone.bmp, clRed), (TRect{46, 16, 54, 24}));

  Face textOnly;
  TButtonGlyph none;
  EXPECT_EQ(textOnly.Draw(none, blGlyphLeft, bsUp), (TRect{46, 16, 54, 24}));
}

TEST(ButtonGlyph, LayoutNames) {
  EXPECT_EQ(ButtonLayoutFromName("Left"), blGlyphLeft);
  EXPECT_EQ(ButtonLayoutFromName("Right"), blGlyphRight);
  EXPECT_EQ(ButtonLayoutFromName("Top"), blGlyphTop);
  EXPECT_EQ(ButtonLayoutFromName("Bottom"), blGlyphBottom);
  // The match is case-sensitive, and an unmatched name gives blGlyphLeft.
  EXPECT_EQ(ButtonLayoutFromName("bottom"), blGlyphLeft);
}

}  // namespace
