// The cell kinds: colour swatches and their drop-down chooser, bitmaps, and
// the button that brings a list over the grid.
#include <gtest/gtest.h>

#include <vector>

#include "support/grid_fixture.h"
#include "platform/draw/bitmap.h"
#include "platform/draw/canvas.h"
#include "platform/controls/colorpicker.h"
#include "platform/controls/dialogs.h"
#include "platform/system/encoding.h"
#include "platform/system/resources.h"
#include "platform/tests/support/temp_dir.h"
#include "runtime/figures/screencontrols.h"

namespace {

constexpr int kListHeight = 150;

// A 24-bit bitmap resource of w x h: pure blue with a red middle column.
std::vector<uint8_t> KeyedDib(int w, int h) {
  const int stride = (w * 3 + 3) & ~3;
  std::vector<uint8_t> dib(40 + static_cast<size_t>(stride * h), 0);
  const uint8_t head[16] = {40, 0, 0, 0, uint8_t(w), 0, 0, 0, uint8_t(h), 0, 0, 0, 1, 0, 24, 0};
  std::copy(head, head + 16, dib.begin());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &dib[40 + static_cast<size_t>(y * stride + x * 3)];  // blue, green, red
      if (x == w / 2) p[2] = 255;
      else p[0] = 255;
    }
  return dib;
}

class GridCells : public GridTest {
 protected:
  void SetUp() override {
    GridTest::SetUp();
    g = MakeGrid({4, 6, 1, 1}, 300, 200);
    g->FillColor = clWhite;
    g->SetFixedColour(clSilver);
    surface.SetSize(300, 200);
    Clear();
  }
  void TearDown() override {
    SetColorPickerResponder({});
    SetDialogResponder({});
    GridTest::TearDown();
  }
  void Clear() {
    surface.Canvas().Brush.Color = clWhite;
    surface.Canvas().FillRect(TRect{0, 0, 300, 200});
  }
  // Draws the cell's kind on the surface at the cell's place.
  void Draw(int32_t col, int32_t row) {
    GridCellInfo info = g->CellInfo(col, row);
    const TRect r = g->CellRect(col, row);
    info.Left = r.Left;
    info.Top = r.Top;
    info.Right = r.Right;
    info.Bottom = r.Bottom;
    g->CellKind(col, row)(surface.Canvas().Handle(), info, kCellDraw);
  }
  // A click as a double-click in the button zone makes it.
  void Click(int32_t col, int32_t row) {
    GridCellInfo info = g->CellInfo(col, row);
    const TRect r = g->CellRect(col, row);
    info.X = r.Left;
    info.Y = r.Top;
    info.SpaceBelow = g->ClientHeight() - r.Top;
    g->CellKind(col, row)(0, info, kCellClick);
  }
  TColor Pixel(int x, int y) { return surface.Canvas().GetPixel(x, y); }
  // Pixels of the surface that are not white, inside r.
  int Painted(const TRect& r) {
    int n = 0;
    for (int y = r.Top; y < r.Bottom; ++y)
      for (int x = r.Left; x < r.Right; ++x) n += Pixel(x, y) != clWhite;
    return n;
  }

  TZkGrid* g = nullptr;
  TBitmap surface;
};

TEST(GridCellText, ColourNumbers) {
  struct Case {
    const char16_t* text;
    int32_t colour;
  };
  for (Case c : {Case{u"255", 255}, Case{u"$FF", 255}, Case{u"xff", 255}, Case{u"0x10", 16}, Case{u"12abc", 12},
                 Case{u"abc", 0}, Case{u"", 0}, Case{u"-1", -1}, Case{u"16777215", 0xFFFFFF}})
    EXPECT_EQ(CellTextColour(c.text), c.colour) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
}

TEST(GridCellText, KindKeywords) {
  EXPECT_EQ(GridCellKindFromKeyword("Bitmap"), BitmapCellProc);
  EXPECT_EQ(GridCellKindFromKeyword("color"), ColorCellProc);
  EXPECT_EQ(GridCellKindFromKeyword("CONTROL"), ControlCellProc);
  for (const char* other : {"", "COLOUR", "Bitmaps", "none"}) EXPECT_EQ(GridCellKindFromKeyword(other), nullptr) << other;
}

TEST_F(GridCells, ColourSwatchAtTheRightEndOfTheCell) {
  g->SetCell(2, 2, u"255");
  g->SetCellKind(2, 2, ColorCellProc);
  Draw(2, 2);
  const TRect r = g->CellRect(2, 2);  // 17 pixels high
  const int left = r.Right - 17;
  EXPECT_EQ(Pixel(left, r.Top + 5), clBlack);          // outline
  EXPECT_EQ(Pixel(r.Right - 2, r.Top + 5), clBlack);
  EXPECT_EQ(Pixel(left + 5, r.Top + 1), clBlack);
  EXPECT_EQ(Pixel(left + 5, r.Top + 5), clRed);       // inside, one pixel in
  EXPECT_EQ(Pixel(left - 1, r.Top + 5), clWhite);     // nothing left of it
  EXPECT_EQ(Pixel(r.Right - 1, r.Top + 5), clWhite);
  EXPECT_EQ(Pixel(left + 5, r.Top), clWhite);
}

TEST_F(GridCells, PaletteChooserClosedWithoutAChoiceStillRewritesTheNumber) {
  std::vector<TColor> preselected;
  SetColorPickerResponder([&](const TColorPickerButton& p) {
    preselected.push_back(p.SelectionColor());
    EXPECT_EQ(p.CustomText, u"More Colors..");
    EXPECT_TRUE(p.ShowSystemColors);
    return ColorPickerAnswer{};
  });
  g->SetCellKind(2, 2, ColorCellProc);
  g->SetCellControl(2, 2, u"Palette");
  g->SetCell(2, 2, u"$FF");
  g->CellChanged = false;
  g->LastChangedCol = g->LastChangedRow = 0;
  Click(2, 2);
  EXPECT_EQ(preselected, std::vector<TColor>{255});
  EXPECT_EQ(g->GetCell(2, 2), u"255");  // the same colour, in decimal
  EXPECT_TRUE(g->CellChanged);
  EXPECT_EQ(g->LastChangedCol, 2);
  EXPECT_EQ(g->LastChangedRow, 2);
  EXPECT_EQ(Application->TopMostLevel(), 0);
  EXPECT_EQ(form->ComponentCount(), 1);  // the chooser is gone again

  // A colour of 0 closed without a choice changes nothing.
  g->SetCell(2, 2, u"0");
  g->CellChanged = false;
  Click(2, 2);
  EXPECT_EQ(g->GetCell(2, 2), u"0");
  EXPECT_FALSE(g->CellChanged);
}

TEST_F(GridCells, PaletteChooserAnswers) {
  g->SetCellKind(1, 1, ColorCellProc);
  g->SetCellControl(1, 1, u"PALETTE");
  g->SetCell(1, 1, u"0");
  SetColorPickerResponder([](const TColorPickerButton&) { return ColorPickerAnswer{ColorPickerAnswer::Choose, clLime}; });
  Click(1, 1);
  EXPECT_EQ(g->GetCell(1, 1), u"65280");

  // "More Colors.." opens the colour dialog with the selection.
  std::vector<TColor> asked;
  SetDialogResponder([&](const DialogRequest& r) {
    asked.push_back(r.color);
    DialogAnswer a;
    a.button = IDOK;
    a.color = 0x123456;
    return a;
  });
  SetColorPickerResponder([](const TColorPickerButton&) { return ColorPickerAnswer{ColorPickerAnswer::MoreColors}; });
  Click(1, 1);
  EXPECT_EQ(asked, std::vector<TColor>{clLime});
  EXPECT_EQ(g->GetCell(1, 1), u"1193046");

  // Without "PALETTE" a click does nothing.
  g->SetCellControl(1, 1, u"");
  g->CellChanged = false;
  Click(1, 1);
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_FALSE(g->CellChanged);
}

TEST_F(GridCells, BitmapGrowsItsRowAndShowsTheBackgroundThroughBlue) {
  const std::vector<uint8_t> dib = KeyedDib(9, 20);
  KovResource table[2] = {{RT_BITMAP, "KEYED20", dib.data(), uint32_t(dib.size())}, {0, nullptr, nullptr, 0}};
  InstallResources(table);
  // The table lives on this test's stack: no later lookup may walk it.
  struct Uninstall {
    ~Uninstall() { UninstallAllResources(); }
  } uninstall;
  g->SetCell(2, 2, u"KEYED20");
  g->SetCellKind(2, 2, BitmapCellProc);
  g->SetCell(2, 0, u"keyed20");
  g->SetCellKind(2, 0, BitmapCellProc);
  g->SetCellColour(2, 2, clYellow);  // not what blue shows: the grid's background
  g->FillColor = clAqua;

  const TRect r = g->CellRect(2, 2);
  ASSERT_EQ(r.Height(), 17);
  Draw(2, 2);
  EXPECT_EQ(g->RowHeight(2), 20);
  const int x = r.Left + (64 - 9) / 2;  // centred across, clipped down
  EXPECT_EQ(Pixel(x + 4, r.Top), clRed);
  EXPECT_EQ(Pixel(x + 4, r.Bottom - 1), clRed);
  EXPECT_EQ(Pixel(x + 4, r.Bottom), clWhite);  // clipped to the cell
  EXPECT_EQ(Pixel(x, r.Top + 3), clAqua);
  EXPECT_EQ(Pixel(x - 1, r.Top + 3), clWhite);
  EXPECT_EQ(Painted(TRect{0, 0, 300, 200}), 9 * 17);

  // In a fixed row blue shows the fixed colour.
  Draw(2, 0);
  EXPECT_EQ(Pixel(x, 5), clSilver);
  EXPECT_EQ(g->RowHeight(0), 20);
}

TEST_F(GridCells, BitmapFromAFileWhenNoResourceHasTheName) {
  TempDir dir;
  const std::vector<uint8_t> dib = KeyedDib(9, 20);
  std::string file = "BM";
  const uint32_t sizes[3] = {uint32_t(14 + dib.size()), 0, 54};
  file.append(reinterpret_cast<const char*>(sizes), sizeof sizes);
  file.append(dib.begin(), dib.end());
  WriteWholeFile(dir / "Pic20.bmp", file);
  g->SetCell(1, 1, AnsiToWide(dir / "Pic20.bmp"));
  g->SetCellKind(1, 1, BitmapCellProc);
  Draw(1, 1);
  EXPECT_EQ(g->RowHeight(1), 20);
  EXPECT_EQ(Pixel(g->CellRect(1, 1).Left + (64 - 9) / 2 + 4, g->CellRect(1, 1).Top + 3), clRed);
}

TEST_F(GridCells, MissingBitmapDrawsNothing) {
  g->SetCell(2, 2, u"NoSuchPicture");
  g->SetCellKind(2, 2, BitmapCellProc);
  Draw(2, 2);
  EXPECT_EQ(Painted(TRect{0, 0, 300, 200}), 0);
  EXPECT_EQ(g->RowHeight(2), 17);
}

TEST_F(GridCells, ControlCellShowsTextAndButtonOnlyWithASecondText) {
  g->SetCell(2, 3, u"Input");
  g->SetCellKind(2, 3, ControlCellProc);
  EXPECT_FALSE(g->CellShowsText(2, 3));
  Draw(2, 3);
  EXPECT_EQ(Painted(TRect{0, 0, 300, 200}), 0);

  g->SetCellControl(2, 3, u"LB");
  EXPECT_TRUE(g->CellShowsText(2, 3));
  EXPECT_TRUE(g->CellShowsText(1, 1));  // no kind
  Draw(2, 3);
  const TRect r = g->CellRect(2, 3);
  const TRect button{r.Right - 16, r.Top + 2, r.Right - 1, r.Top + 15};
  EXPECT_GT(Painted(button), 100);
  EXPECT_EQ(Painted(TRect{0, 0, 300, 200}), Painted(button));
}

class GridHostedControl : public GridCells {
 protected:
  void SetUp() override {
    GridCells::SetUp();
    list = new TQListBox(form);
    list->SetParent(form);
    list->SetName("LB");
    list->SetObjKind(128);
    list->SetBounds(400, 10, 100, kListHeight);
    for (const char16_t* s : {u"Input", u"OutPut"}) list->Items.Add(s);
    Screen->SetActiveForm(form);
    g->SetCellKind(2, 2, ControlCellProc);
    g->SetCellControl(2, 2, u"LB");
    g->SetCell(2, 2, u"OutPut");
  }
  TQListBox* list = nullptr;
};

TEST_F(GridHostedControl, ClickBringsTheListBelowTheCellWithItsItemSelected) {
  TControl* figure = CurrentFigure;
  Click(2, 2);
  const TRect r = g->CellRect(2, 2);
  EXPECT_TRUE(g->HostedShown);
  EXPECT_EQ(g->HostedControl, list);
  EXPECT_EQ(list->Parent(), g);
  EXPECT_EQ(list->BoundsRect(), (TRect{r.Left, r.Top + 17, r.Left + 66, r.Top + 17 + kListHeight}));
  EXPECT_EQ(list->ItemIndex(), 1);
  EXPECT_EQ(CurrentFigure, figure);
  EXPECT_EQ(CurrentForm, form);

  // Storing a cell puts it away.
  g->SetCell(1, 1, u"x");
  EXPECT_FALSE(g->HostedShown);
  EXPECT_EQ(g->HostedControl, nullptr);
  EXPECT_FALSE(list->Visible());
  EXPECT_EQ(list->Parent(), g);
}

// From the keyboard: F4 or Alt+Down on a "more" cell brings its list as a
// double-click on its button does, and tells the screen as a double-click;
// on a plain cell Alt+Down still moves down and F4 does nothing.
TEST_F(GridHostedControl, F4AndAltDownBringTheListOfAMoreCell) {
  g->SetFocus();
  const struct {
    bool alt;
    WORD key;
  } opening[] = {{false, VK_F4}, {true, VK_DOWN}};
  for (const auto& k : opening) {
    g->MoveCurrent(2, 2, true, true);
    g->DoubleClicked = false;
    if (k.alt) hb_.KeyDown(VK_MENU);
    Key(k.key);
    if (k.alt) hb_.KeyUp(VK_MENU);
    Pump();
    EXPECT_EQ(g->HostedControl, list) << k.key;
    EXPECT_EQ(list->ItemIndex(), 1) << k.key;
    EXPECT_TRUE(g->DoubleClicked) << k.key;
    EXPECT_EQ(g->Current().Y, 2) << k.key;
    g->HideHostedControl();
  }
  g->MoveCurrent(1, 2, true, true);
  g->DoubleClicked = false;
  Key(VK_F4);
  hb_.KeyDown(VK_MENU);
  Key(VK_DOWN);
  hb_.KeyUp(VK_MENU);
  Pump();
  EXPECT_EQ(g->HostedControl, nullptr);
  EXPECT_FALSE(g->DoubleClicked);
  EXPECT_EQ(g->Current().Y, 3);
}

// The grid does not paint while the list is over it: what waited to be
// painted is painted first, and the focus the list takes leaves the grid
// as it is, so the rows stay in sight.
TEST_F(GridHostedControl, TheGridIsNotWipedWhenTheListTakesTheFocus) {
  g->SetCell(2, 2, u"Neither");  // no item to select: no messages handled meanwhile
  g->SetFocus();
  Pump();
  TCanvas* own = g->Canvas();
  g->SetCanvas(&surface.Canvas());
  g->Invalidate();  // a paint waits, as after the click that focused the grid
  Click(2, 2);
  g->SetCanvas(own);
  ASSERT_TRUE(list->Focused());
  EXPECT_GT(Painted(g->CellRect(0, 1)), 0) << "the waiting paint was dropped";
  // Only about the list's places wait for a paint, not the rows' first column.
  TRect dirty;
  if (GetUpdateRect(g->Handle(), &dirty, FALSE)) {
    const TRect first = g->CellRect(0, 1);
    EXPECT_GE(dirty.Left, first.Right) << dirty.Left << "," << dirty.Top << "," << dirty.Right << "," << dirty.Bottom;
  }
  g->SetCell(1, 1, u"x");  // put away: painted again whole
  EXPECT_FALSE(list->Visible());
}

TEST_F(GridHostedControl, NoRoomBelowPutsTheListAboveTheCell) {
  g->SetCellKind(2, 5, ControlCellProc);
  g->SetCellControl(2, 5, u"LB");
  Click(2, 5);
  const TRect r = g->CellRect(2, 5);
  ASSERT_GT(r.Top + kListHeight, g->Height());
  EXPECT_EQ(list->BoundsRect(), (TRect{r.Left, r.Top - kListHeight, r.Left + 66, r.Top}));
}

TEST_F(GridHostedControl, ANameOfNoListLeavesOnlyTheShownFlag) {
  auto* edit = new TQEdit(form);
  edit->SetParent(form);
  edit->SetName("ED");
  edit->SetObjKind(114);
  for (const char16_t* name : {u"NoSuchFigure", u"ED"}) {
    g->SetCellControl(2, 2, name);
    Click(2, 2);
    EXPECT_TRUE(g->HostedShown);
    EXPECT_EQ(g->HostedControl, nullptr);
    EXPECT_EQ(edit->Parent(), form);
    EXPECT_FALSE(g->HideHostedControl());  // the next hide clears it
    EXPECT_FALSE(g->HostedShown);
  }
  // An empty list is moved into the grid but not shown over it.
  list->Items.Clear();
  g->SetCellControl(2, 2, u"LB");
  Click(2, 2);
  EXPECT_EQ(list->Parent(), g);
  EXPECT_EQ(g->HostedControl, nullptr);
}

}  // namespace
