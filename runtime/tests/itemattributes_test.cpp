/*
 * Tests items whose text carries fields split by a separator character. ParseItemText splits a
 * text into picture, text, colour and indent. ItemAttributeList, hooked into a list box's items,
 * keeps one attribute line per item through adds, inserts, deletes and replacements.
 * DrawAttributedItem and MeasureAttributedItem paint and size an item from its line. The
 * ItemDrawing fixture installs a small bitmap resource and a white canvas whose font draws solid
 * boxes, so single pixels give exact positions.
 */
#include "runtime/figures/itemattributes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/draw/bitmap.h"
#include "platform/system/resources.h"

namespace {

// A list box of the owner-draw-variable style keeping attribute lines.
struct AttributedList {
  // The predicate reads box.Style on each call, so lines are kept only while the box is
  // owner-draw-variable; false leaves NUL as ordinary text. The lambda's this and the hook both
  // point into this object, so it must not be copied or moved.
  AttributedList() : box(nullptr), attrs([this] { return box.Style == lbOwnerDrawVariable; }, false) {
    box.Style = lbOwnerDrawVariable;
    // From here on, each item change the box makes passes through attrs, which takes the fields
    // out of the stored text.
    box.Items.ItemHook = &attrs;
  }
  TListBox box;
  ItemAttributeList attrs;
};

std::string Hex(const std::string& s) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) out += std::string{d[c >> 4], d[c & 15]};
  return out;
}

// A 4 x 3 bitmap resource: blue (transparent) except a red 2 x 1 bar at (1, 1).
std::vector<uint8_t> RedBarDib() {
  // put writes the low n bytes of v little-endian. After the 40-byte header, pixel rows follow
  // bottom row first, three bytes a pixel in blue, green, red order; a row is 12 bytes, so no
  // padding is needed.
  std::vector<uint8_t> d(40, 0);
  auto put = [&](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) d[at + i] = uint8_t(v >> (8 * i));
  };
  put(0, 40, 4);
  put(4, 4, 4);
  put(8, 3, 4);
  put(12, 1, 2);
  put(14, 24, 2);
  for (int y = 2; y >= 0; --y)
    for (int x = 0; x < 4; ++x) {
      const bool red = y == 1 && (x == 1 || x == 2);
      d.push_back(red ? 0 : 255);  // blue
      d.push_back(0);
      d.push_back(red ? 255 : 0);  // red
    }
  return d;
}

}  // namespace

TEST(ItemText, FieldsSplitAtTheSeparator) {
  struct Case {
    std::u16string in;
    bool attributed;
    std::u16string bitmap, text, colour, indent;
  };
  // Colour and indent are read only when a third separator follows, and the indent keeps any later
  // ones. \0010 is character 1 followed by the digit 0, and \0014 is character 1 followed by 4.
  const Case cases[] = {
      {u"plain", false, u"", u"plain", u"", u""},
      {u"BMP\1text", true, u"BMP", u"text", u"", u""},
      {u"QPCDROM\1d:\0010", true, u"QPCDROM", u"d:", u"", u""},  // after the second: dropped
      {u"\1t\001255\0014", true, u"", u"t", u"255", u"4"},
      {u"B\1t\1\1", true, u"B", u"t", u"", u""},
      {u"B\1t\1c\1i\1j", true, u"B", u"t", u"c", u"i\1j"},
  };
  for (const Case& c : cases) {
    const ItemFields f = ParseItemText(c.in);
    EXPECT_EQ(f.attributed, c.attributed);
    EXPECT_EQ(f.bitmap, c.bitmap);
    EXPECT_EQ(f.text, c.text);
    EXPECT_EQ(f.colour, c.colour);
    EXPECT_EQ(f.indent, c.indent);
  }
  // Combo boxes: NUL separates when present, else the character 1.
  const std::u16string withNul(u"A\0b\1c\0003\0002", 9);
  const ItemFields n = ParseItemText(withNul, true);
  EXPECT_EQ(n.bitmap, u"A");
  EXPECT_EQ(n.text, u"b\1c");
  EXPECT_EQ(n.colour, u"3");
  EXPECT_EQ(n.indent, u"2");
  EXPECT_EQ(ParseItemText(u"A\1b", true).text, u"b");
  // Without acceptNul, NUL is plain text, so the first field runs to the character 1.
  EXPECT_EQ(ParseItemText(withNul, false).bitmap, std::u16string(u"A\0b", 3));

  // A list keeps the same text and line as the fields give.
  for (const bool acceptNul : {false, true}) {
    std::vector<std::u16string> texts{withNul, u"A\1b"};
    for (const Case& c : cases) texts.push_back(c.in);
    for (const std::u16string& in : texts) {
      ItemAttributeList list([] { return true; }, acceptNul);
      const ItemFields f = ParseItemText(in, acceptNul);
      EXPECT_EQ(list.Accept(in), f.text);
      list.Stored(0, true);
      ASSERT_EQ(list.Lines().size(), 1u);
      EXPECT_EQ(list.Lines()[0], ItemAttributeLine(f));
    }
  }
}

TEST(ItemAttributes, LinesAreByteExactAndFollowTheItems) {
  AttributedList l;
  l.box.Items.Add(u"QPCDROM\1d:\0010");
  l.box.Items.Add(u"plain");
  l.box.Items.Add(u"\1blue\00116711680\0017");
  l.box.Items.Add(u"X\1t\1\1");
  ASSERT_EQ(l.box.Items.Count(), 4);
  EXPECT_EQ(l.box.Items.Strings(0), u"d:");
  EXPECT_EQ(l.box.Items.Strings(2), u"blue");
  std::vector<std::string> hex;
  for (const std::string& s : l.attrs.Lines()) hex.push_back(Hex(s));
  // A plain item's line is one space. An attributed line joins picture, colour and indent with
  // vertical tabs and leaves out the text, which the box keeps.
  EXPECT_EQ(hex, (std::vector<std::string>{"51504344524f4d0b0b", "20",
                                           "0b31363731313638300b37", "580b0b"}));

  // Inserting at 0 keeps every other item's line on its own item.
  l.box.Items.Insert(0, u"F\1first\0011\0012");
  ASSERT_EQ(l.attrs.Lines().size(), 5u);
  EXPECT_EQ(l.attrs.Lines()[0], "F\v1\v2");
  EXPECT_EQ(l.attrs.Lines()[1], "QPCDROM\v\v");
  EXPECT_EQ(l.attrs.Lines()[3], "\v16711680\v7");
  // Deleting index 1 drops the QPCDROM item, so the plain item and its line move up to 1.
  l.box.Items.Delete(1);
  EXPECT_EQ(l.attrs.Lines()[1], " ");
  EXPECT_EQ(l.box.Items.Strings(1), u"plain");
  l.box.Items.SetStrings(1, u"B\1changed");
  EXPECT_EQ(l.attrs.Lines()[1], "B\v\v");
  EXPECT_EQ(l.box.Items.Strings(1), u"changed");
  l.box.Items.Clear();
  EXPECT_TRUE(l.attrs.Empty());

  // Other styles store the text as given and keep no lines.
  l.box.Style = lbStandard;
  l.box.Items.Add(u"a\1b");
  EXPECT_EQ(l.box.Items.Strings(0), u"a\1b");
  EXPECT_TRUE(l.attrs.Empty());
}

class ItemDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    dib_ = RedBarDib();
    // dib_ and table_ live in the fixture so the data pointer in the table stays valid for the
    // whole test.
    table_[0] = KovResource{RT_BITMAP, "REDBAR", dib_.data(), uint32_t(dib_.size())};
    table_[1] = KovResource{0, nullptr, nullptr, 0};
    InstallResources(table_);
    c().Font.Name = kTestBoxFontName;
    c().Font.SetHeight(8);  // cell 8 pixels: ascent 6, every character 4 wide
    c().Font.Color = clBlack;
    c().Brush.Color = clWhite;
    c().FillRect(TRect{0, 0, 60, 20});
  }
  void TearDown() override { UninstallAllResources(); }
  TCanvas& c() { return canvas_.Canvas(); }
  TColor At(int x, int y) { return PixelToColor(canvas_.Pixels().At(x, y)); }
  std::vector<uint8_t> dib_;
  KovResource table_[2];
  TBitmap canvas_{60, 20};
};

TEST_F(ItemDrawing, PictureColourAndIndentFromTheLine) {
  AttributedList l;
  l.box.Items.Add(u"REDBAR\1ab\001255\0013");
  const ItemPaint how{clYellow, false, false};
  DrawAttributedItem(c(), l.attrs, 0, l.box.Items.Strings(0), TRect{0, 0, 60, 12}, false, how);
  EXPECT_EQ(At(0, 0), clYellow);  // background: the figure's fill colour
  // Bitmap at x = indent + 1 = 4; bitmap height + 2 is below the font height
  // 8, so y = (8 - 3 + 2) / 2 = 3. Blue pixels stay transparent.
  EXPECT_EQ(At(4, 3), clYellow);
  // The bar's pixels (1, 1) and (2, 1) land at x = 4 + 1 and 4 + 2, y = 3 + 1.
  EXPECT_EQ(At(5, 4), clRed);
  EXPECT_EQ(At(6, 4), clRed);
  // Text at x = 3 + 4 + 6 = 13 in the item colour (red): a box glyph from the cell top.
  EXPECT_EQ(At(12, 3), clYellow);
  EXPECT_EQ(At(14, 3), clRed);

  // Selected: highlight colours; with Pressed a list box keeps its own.
  DrawAttributedItem(c(), l.attrs, 0, l.box.Items.Strings(0), TRect{0, 0, 60, 12}, true, how);
  EXPECT_EQ(At(0, 0), ColorToRGB(clHighlight));
  DrawAttributedItem(c(), l.attrs, 0, l.box.Items.Strings(0), TRect{0, 0, 60, 12}, true, ItemPaint{clYellow, true, false});
  EXPECT_EQ(At(0, 0), clYellow);
  DrawAttributedItem(c(), l.attrs, 0, l.box.Items.Strings(0), TRect{0, 0, 60, 12}, true, ItemPaint{clYellow, true, true});
  EXPECT_EQ(At(0, 0), ColorToRGB(clHighlight)) << "a combo box always highlights";
}

TEST_F(ItemDrawing, MissingPictureAndPlainItemsStartAtTheIndent) {
  AttributedList l;
  // Fields: picture NOSUCH, text ab, empty colour, indent 5 (\0015 is character 1 then 5). There
  // is no such resource, so no room is kept for a picture, and the empty colour draws black.
  l.box.Items.Add(u"NOSUCH\1ab\1\0015");
  l.box.Items.Add(u"plain");
  DrawAttributedItem(c(), l.attrs, 0, l.box.Items.Strings(0), TRect{0, 0, 60, 10}, false, ItemPaint{clWhite, false, false});
  EXPECT_EQ(At(4, 2), clWhite);
  EXPECT_EQ(At(6, 2), clBlack) << "text at indent 5, colour 0";
  DrawAttributedItem(c(), l.attrs, 1, l.box.Items.Strings(1), TRect{0, 10, 60, 20}, false, ItemPaint{clWhite, false, false});
  EXPECT_EQ(At(3, 12), clWhite);
  EXPECT_EQ(At(0, 12), clBlack) << "indent 0, colour 0: first glyph at x = 0";

  // A plain item measures the font height, 8; with the font at 4, REDBAR's 3 rows plus 2 give 5.
  EXPECT_EQ(MeasureAttributedItem(c(), l.attrs, 1, false), 8);
  l.box.Items.Add(u"REDBAR\1x");
  c().Font.SetHeight(4);
  EXPECT_EQ(MeasureAttributedItem(c(), l.attrs, 2, false), 5) << "bitmap height + 2";
}

TEST_F(ItemDrawing, ItemsAddedBeforeTheStyleDrawPlain) {
  TListBox box(nullptr);
  // box is declared first so the captured reference is valid. The Add below runs under the
  // standard style, so x\1y is stored whole and gets no line.
  ItemAttributeList attrs([&] { return box.Style == lbOwnerDrawVariable; }, false);
  box.Items.ItemHook = &attrs;
  box.Items.Add(u"x\1y");
  box.Style = lbOwnerDrawVariable;
  EXPECT_TRUE(attrs.Empty());
  c().Brush.Color = clWhite;
  DrawAttributedItem(c(), attrs, 0, box.Items.Strings(0), TRect{0, 0, 60, 12}, false, ItemPaint{clYellow, false, false});
  EXPECT_EQ(At(0, 0), clWhite) << "plain drawing fills with the canvas brush";
  EXPECT_EQ(At(2, 3), clBlack) << "text 2 pixels from the edge, centred: top 2";
}
