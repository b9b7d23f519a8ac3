/*
 * Checks how figures draw themselves onto a bitmap and how they react to input, page changes and
 * stored records. The Figures fixture builds on FigureTest: it makes a 200 x 120 form whose canvas
 * is a bitmap, sets it as the current form and fills the bitmap with white. Make creates a figure
 * of a given kind on that form with a black line and an 8-pixel test font, and At reads the bitmap
 * at a point given in figure coordinates. Tests either paint figures directly or pump mouse events
 * through the form, then sample pixels, sizes and flags.
 */
#include "runtime/figures/figures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/draw/bitmap.h"
#include "platform/draw/canvas.h"
#include "platform/system/encoding.h"
#include "runtime/stores/sysvars.h"
#include "runtime/screens/figurestate.h"
#include "support/figure_fixture.h"
#include "platform/tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The fixture paints this background before each test and case, so a probe expecting kBack checks
// that nothing was drawn there.
constexpr TColor kBack = clWhite;
// This mid grey is expected on the shaded side of buttons and of the support shape.
constexpr TColor kGrey = RGB(128, 128, 128);

// Figures on a form whose canvas is a bitmap: Paint draws there, at the
// figure's place.
class Figures : public FigureTest {
 protected:
  void SetUp() override {
    FigureTest::SetUp();
    form_ = MakeForm(200, 120);
    CurrentForm = form_;
    // Paint on any figure of this form now writes into surface_, which At reads back.
    form_->SetCanvas(&surface_.Canvas());
    Clear();
  }
  void TearDown() override {
    CurrentForm = nullptr;
    // START_SCEN is reset here so a value a test set does not carry over into the next test.
    SystemVars.START_SCEN = 0;
    FigureTest::TearDown();
  }
  void Clear() {
    surface_.Canvas().Brush.Color = kBack;
    surface_.Canvas().Brush.Style = bsSolid;
    surface_.Canvas().FillRect(TRect{0, 0, 200, 120});
  }
  // The kind is set first, then the parent and bounds. The line colour and font set afterwards
  // override any kind default for them.
  template <class F>
  F* Make(uint8_t kind, int x, int y, int w, int h) {
    auto* f = new F(form_);
    f->SetObjKind(kind);
    f->SetParent(form_);
    f->SetBounds(x, y, w, h);
    f->LineColor = clBlack;
    f->Font.Name = kTestBoxFontName;
    f->Font.SetHeight(8);
    return f;
  }
  // Colour at a point of the figure (figure coordinates).
  TColor At(const TControl* f, int x, int y) const {
    // Adding the figure's left and top keeps probes valid wherever the figure sits on the form.
    return PixelToColor(surface_.Pixels().At(f->Left() + x, f->Top() + y));
  }
  TForm* form_ = nullptr;
  TBitmap surface_{200, 120};
};

// A point in figure coordinates and the colour expected there.
struct Probe {
  int x, y;
  TColor colour;
};

}  // namespace

TEST_F(Figures, SimpleShapesAtKeyPoints) {
  struct Case {
    const char* name;
    uint8_t kind;
    int w, h;
    uint8_t direction;
    double value;
    std::vector<Probe> probes;
  };
  // Direction picks the line's slope, the arc's half and the side a bar fills from. Value is the
  // bar's percentage: 150 fills the whole bar and -5 leaves it empty.
  const Case cases[] = {
      {"line down", fkLine, 40, 20, 1, 0, {{20, 10, clBlack}, {2, 1, clBlack}, {38, 1, kBack}}},
      {"line up", fkLine, 40, 20, 0, 0, {{20, 10, clBlack}, {2, 1, kBack}, {38, 1, clBlack}}},
      {"rectangle", fkRectangle, 40, 20, 1, 0, {{0, 0, clBlack}, {20, 10, clRed}, {39, 19, clBlack}}},
      {"rounded", fkRoundRect, 40, 20, 1, 0, {{0, 0, kBack}, {20, 10, clRed}, {20, 0, clBlack}}},
      {"ellipse", fkEllipse, 40, 20, 1, 0, {{0, 0, kBack}, {20, 10, clRed}, {20, 0, clBlack}}},
      {"circle", fkCircle, 20, 20, 1, 0, {{1, 1, kBack}, {10, 10, clRed}, {10, 0, clBlack}}},
      {"arc below", fkArc, 40, 20, 1, 0, {{20, 19, clBlack}, {20, 10, kBack}}},
      {"arc above", fkArc, 40, 20, 0, 0, {{20, 0, clBlack}, {20, 10, kBack}}},
      {"frame", fkFrame, 40, 20, 1, 0, {{5, 0, clWhite}, {0, 5, clWhite}, {39, 10, clBlack}, {20, 10, clRed}}},
      {"bar half from the bottom", fkBarV, 40, 20, 0, 50, {{20, 15, clRed}, {20, 5, kBack}}},
      {"bar half from the top", fkBarV, 40, 20, 1, 50, {{20, 5, clRed}, {20, 15, kBack}}},
      {"bar over 100 is full", fkBarV, 40, 20, 0, 150, {{20, 2, clRed}, {20, 17, clRed}}},
      {"bar below 0 is empty", fkBarV, 40, 20, 0, -5, {{20, 17, kBack}, {20, 19, kBack}}},
      {"horizontal bar from the right", fkBarH, 40, 20, 0, 25, {{35, 10, clRed}, {20, 10, kBack}}},
      {"support", fkSupp, 40, 30, 1, 0, {{5, 1, clWhite}, {38, 5, kGrey}, {12, 9, kGrey}, {30, 15, clWhite}, {20, 20, clWhite}, {20, 15, clRed}}},
      {"shade", fkShade, 40, 20, 1, 0, {{20, 19, clWhite}, {39, 10, clWhite}, {0, 10, clBlack}, {20, 10, clRed}}},
  };
  for (const Case& c : cases) {
    Clear();
    auto* f = Make<FTracePoint>(c.kind, 10, 10, c.w, c.h);
    f->FillColor = clRed;
    // Arcs are left unfilled; every other kind gets the red fill that the inside probes look for.
    f->SetFilled(c.kind != fkArc);
    f->LineColor = clBlack;
    f->Direction = c.direction;
    f->Value = c.value;
    f->Paint();
    for (const Probe& p : c.probes) EXPECT_EQ(At(f, p.x, p.y), p.colour) << c.name << " at " << p.x << "," << p.y;
    // Each case deletes its figure so the next one draws alone on a cleared surface.
    delete f;
  }
}

TEST_F(Figures, KindDefaults) {
  auto* bar = Make<FTracePoint>(fkBarV, 0, 0, 10, 10);
  EXPECT_EQ(bar->Direction, 0);
  EXPECT_EQ(bar->FillColor, TColor(255));
  EXPECT_EQ(bar->Filled, 1);
  auto* frame = Make<FTracePoint>(fkFrame, 0, 0, 10, 10);
  EXPECT_EQ(frame->FillColor, clBtnFace);
  auto* tabs = Make<FExtension>(fkTabSet, 0, 0, 10, 10);
  EXPECT_EQ(tabs->PageCount, 4);
  EXPECT_EQ(tabs->RotationCentre.x, -1);
  auto* pic = Make<FExtension>(fkBitmap, 0, 0, 10, 10);
  ASSERT_NE(dynamic_cast<TBitmap*>(pic->Picture.get()), nullptr);
  EXPECT_EQ(bar->PenWidth, 1);
}

TEST_F(Figures, FloodLevelFillsBelowItsRow) {
  auto* f = Make<FTracePoint>(fkRectangle, 10, 10, 40, 21);
  f->FillColor = clRed;
  f->SetFilled(true);
  f->FloodOn = 1;
  f->FloodColour = clBlue;
  // Levels above 100 are clamped to 100.
  f->SetFloodLevel(150);
  EXPECT_EQ(f->FloodLevel, 100);
  f->SetFloodLevel(50);
  // Rows below the level take the flood colour, rows above keep the fill colour and the black
  // border stays.
  f->Paint();
  // h = 21 - 1 = 20; the level row is 20 - 10 = 10.
  EXPECT_EQ(At(f, 20, 15), clBlue);
  EXPECT_EQ(At(f, 20, 11), clBlue);
  EXPECT_EQ(At(f, 20, 5), clRed);
  EXPECT_EQ(At(f, 20, 10), clRed) << "the level line is taken away again";
  EXPECT_EQ(At(f, 0, 15), clBlack) << "the border stays";
}

TEST_F(Figures, TextsSizeThemselvesAndHashWraps) {
  auto* t = Make<FExtension>(fkText, 10, 10, 50, 30);
  t->LineColor = clBlue;
  t->SetText(u"AB");
  EXPECT_EQ(t->Width(), 8);  // two 4-pixel cells
  EXPECT_EQ(t->Height(), 8);
  t->Paint();
  EXPECT_EQ(At(t, 1, 1), clBlue);
  EXPECT_EQ(At(t, 3, 1), kBack);

  // A "#" keeps the size, becomes a blank, and the text is centred.
  auto* h = Make<FExtension>(fkText, 10, 40, 40, 20);
  h->LineColor = clBlue;
  h->SetText(u"A#B");
  // Because the text has a # in it, the size given at creation is kept instead of being fitted to
  // the text.
  EXPECT_EQ(h->Width(), 40);
  EXPECT_EQ(h->Height(), 20);
  h->Paint();
  EXPECT_EQ(At(h, 15, 2), clBlue);  // "A B" is 12 wide: starts at 14
  EXPECT_EQ(At(h, 19, 2), kBack);
  EXPECT_EQ(At(h, 23, 2), clBlue);

  // Right alignment keeps the width.
  auto* r = Make<FExtension>(fkText, 100, 10, 30, 30);
  // Alignment 1 is right alignment, and only the height is refitted to the 8-pixel text.
  r->SetAlignment(1);
  r->SetText(u"AB");
  EXPECT_EQ(r->Width(), 30);
  EXPECT_EQ(r->Height(), 8);
  r->LineColor = clBlue;
  r->Paint();
  EXPECT_EQ(At(r, 29, 1), kBack);
  // The two 4-pixel cells take columns 22 to 29. Column 29 stays clear inside the second cell, and
  // column 21 lies before the text.
  EXPECT_EQ(At(r, 28, 1), clBlue) << "the text ends at the right edge";
  EXPECT_EQ(At(r, 21, 1), kBack);
}

// A text or value figure fits itself to a new font; a shape keeps its bounds.
TEST_F(Figures, TextAndValueFiguresRefitToANewFont) {
  auto* t = Make<FExtension>(fkText, 10, 10, 50, 30);
  t->SetText(u"AB");
  auto* v = Make<FExtension>(fkValue, 10, 50, 50, 30);
  v->SetValue(42.0L);
  for (FExtension* f : {t, v}) {
    // SCOPED_TRACE labels any failure with the kind being checked.
    SCOPED_TRACE(int(f->ObjKind));
    ASSERT_EQ(f->Width(), 8);
    // Height 16 doubles each cell, so the two cells of AB, or of 42, become 16 pixels wide.
    f->SetFontHeight(16);
    EXPECT_EQ(f->Width(), 16);
    EXPECT_EQ(f->Height(), 16);
  }
  auto* r = Make<FExtension>(fkRectangle, 100, 10, 50, 30);
  r->SetFontHeight(16);
  EXPECT_EQ(r->Width(), 50);
  EXPECT_EQ(r->Height(), 30);
}

TEST_F(Figures, ValuesShowTheirDecimals) {
  auto* v = Make<FExtension>(fkValue, 10, 10, 50, 30);
  v->Decimals = 2;
  v->SetValue(3.14159L);
  // Two decimals give four characters, and 4 x 4 = 16 pixels of width.
  EXPECT_EQ(v->ValueText(), "3.14");
  EXPECT_EQ(v->Width(), 16);
  // SetDecimals redoes the text and the width: "3" is a single 4-pixel cell.
  v->SetDecimals(0);
  EXPECT_EQ(v->ValueText(), "3");
  EXPECT_EQ(v->Width(), 4);
  // A negative value below one keeps its leading zero.
  v->SetValue(-0.5L);
  v->SetDecimals(1);
  EXPECT_EQ(v->ValueText(), "-0.5");
}

TEST_F(Figures, RotatedTextTurnsItsBox) {
  auto* t = Make<FExtension>(fkText, 10, 10, 50, 30);
  t->LineColor = clBlue;
  t->SetText(u"AB");
  // 450 degrees reduces to 90.
  t->SetAngle(450);
  EXPECT_EQ(t->Angle, 90);
  EXPECT_EQ(t->Width(), 8);
  EXPECT_EQ(t->Height(), 16);
  t->Paint();
  // Up from (0, H - text height) = (0, 8): the first cell covers rows 5..7,
  // the second rows 1..3.
  EXPECT_EQ(At(t, 4, 6), clBlue);
  EXPECT_EQ(At(t, 4, 2), clBlue);
  EXPECT_EQ(At(t, 4, 4), kBack);
  EXPECT_EQ(At(t, 4, 12), kBack);
}

TEST_F(Figures, SameTextDoesNothingUnlessForcedAndFirstCycleRepaintsValues) {
  auto* t = Make<FExtension>(fkText, 10, 10, 50, 30);
  t->SetText(u"AB");
  const int before = hb_.InvalidateCount();
  // Setting the same text again invalidates nothing.
  t->SetText(u"AB");
  EXPECT_EQ(hb_.InvalidateCount(), before);
  // ForceText makes one identical SetText repaint, and that call clears it.
  t->ForceText = 1;
  t->SetText(u"AB");
  EXPECT_GT(hb_.InvalidateCount(), before);
  EXPECT_EQ(t->ForceText, 0);

  auto* v = Make<FExtension>(fkValue, 10, 50, 50, 30);
  v->SetValue(2);
  int n = hb_.InvalidateCount();
  v->SetValue(2);
  EXPECT_EQ(hb_.InvalidateCount(), n);
  // With START_SCEN set, an unchanged value still invalidates; TearDown resets the flag.
  SystemVars.START_SCEN = 1;
  v->SetValue(2);
  EXPECT_GT(hb_.InvalidateCount(), n);
}

TEST_F(Figures, GroupFrameLeavesTheCaptionClear) {
  auto* g = Make<FExtension>(fkGroup, 10, 10, 60, 40);
  // The fill colour draws the frame and the line colour the caption, while the inside is left
  // unpainted.
  g->FillColor = clGreen;
  g->LineColor = clBlue;
  g->SetText(u"G");
  g->Paint();
  EXPECT_EQ(At(g, 17, 2), clBlue);     // caption at (16, 0)
  EXPECT_EQ(At(g, 10, 4), clGreen);    // frame top at h / 2 = 4
  EXPECT_EQ(At(g, 40, 4), clGreen);
  EXPECT_EQ(At(g, 19, 4), kBack);      // the frame does not cross the caption
  EXPECT_EQ(At(g, 30, 20), kBack);     // brush clear inside
}

TEST_F(Figures, GroupFrameInTheColourBehindItIsEtched) {
  // Caption or none, a frame in the form's own colour would not show.
  for (const char16_t* caption : {u"G", u""}) {
    Clear();
    auto* g = Make<FExtension>(fkGroup, 10, 10, 60, 40);
    g->FillColor = form_->Color;
    g->LineColor = clBlue;
    g->SetText(caption);
    g->Paint();
    // Without a caption the frame starts at row 0 instead of at half the 8-pixel caption height.
    const int top = *caption ? 4 : 0;
    // Each edge is a shadow line with a highlight line beside it: the top at rows top and top + 1,
    // the right at columns 58 and 59, and the bottom highlight at row 39.
    EXPECT_EQ(At(g, 40, top), ColorToRGB(clBtnShadow)) << "top";
    EXPECT_EQ(At(g, 40, top + 1), ColorToRGB(clBtnHighlight)) << "its light line";
    EXPECT_EQ(At(g, 58, 20), ColorToRGB(clBtnShadow)) << "right";
    EXPECT_EQ(At(g, 59, 20), ColorToRGB(clBtnHighlight));
    EXPECT_EQ(At(g, 30, 39), ColorToRGB(clBtnHighlight)) << "bottom";
    EXPECT_EQ(At(g, 30, 20), kBack) << "clear inside";
    if (*caption) {
      EXPECT_EQ(At(g, 19, 4), kBack) << "the frame does not cross the caption";
    }
    // Deleted so the next pass draws its own frame alone on the cleared surface.
    delete g;
  }
}

TEST_F(Figures, DrawnButtonBevelAndPressedCaption) {
  auto* b = Make<FExtension>(fkButton, 10, 10, 40, 20);
  b->LineColor = clBlue;
  b->SetText(u"OK");
  b->Paint();
  // Unpressed, the bevel is white on the left and grey on the right, with button face inside.
  EXPECT_EQ(At(b, 0, 5), clWhite);
  EXPECT_EQ(At(b, 39, 5), kGrey);
  EXPECT_EQ(At(b, 20, 17), ColorToRGB(clBtnFace));
  // "OK" is 8 x 8, centred: rows 6..13 unpressed.
  EXPECT_EQ(At(b, 17, 6), clBlue);
  EXPECT_EQ(At(b, 17, 5), ColorToRGB(clBtnFace));

  // Form point (25, 20) is the button's (15, 10), inside it.
  hb_.MouseDown(form_->Handle(), 25, 20);
  Pump();
  EXPECT_EQ(b->Pressed, 1);
  b->Paint();
  // Pressing swaps the two bevel colours.
  EXPECT_EQ(At(b, 0, 5), kGrey);
  EXPECT_EQ(At(b, 39, 5), clWhite);
  EXPECT_EQ(At(b, 17, 7), ColorToRGB(clBtnFace)) << "the caption sits 2 pixels lower";
  EXPECT_EQ(At(b, 17, 8), clBlue);
  hb_.MouseUp(form_->Handle(), 25, 20);
  Pump();
  EXPECT_EQ(b->Pressed, 0);

  // In toggle mode each click flips Pressed, instead of each release clearing it.
  b->SetToggleMode(1);
  hb_.Click(form_->Handle(), 25, 20);
  Pump();
  EXPECT_EQ(b->Pressed, 1) << "toggle mode keeps it pressed";
  hb_.Click(form_->Handle(), 25, 20);
  Pump();
  EXPECT_EQ(b->Pressed, 0);
}

TEST_F(Figures, ButtonDrivenByItsObjectIgnoresPressesAndDrawsNoHoverEdge) {
  auto* b = Make<FExtension>(fkButton, 10, 10, 40, 20);
  b->SetFilled(false);
  // With PressesOff set, the mouse neither sets nor clears Pressed, but the button still records
  // the press edge.
  b->PressesOff = 1;
  kov::ResetPointerEdges();  // none left by other tests
  for (bool toggle : {false, true}) {
    b->SetToggleMode(toggle);
    hb_.MouseDown(form_->Handle(), 25, 20);
    Pump();
    EXPECT_EQ(b->Pressed, 0) << toggle;
    kov::TakeButtonEdges();  // the cycle that latches the press
    EXPECT_EQ(b->LeftDownEdge, 1) << "the click still counts";
    b->Pressed = 1;  // as the object sets it
    hb_.MouseUp(form_->Handle(), 25, 20);
    Pump();
    kov::TakeButtonEdges();
    // In both modes the release leaves the value the object set.
    EXPECT_EQ(b->Pressed, 1) << toggle;
    b->Pressed = 0;
  }
  // MouseInside draws the hover edge on an unfilled button unless FaceByObject is set.
  b->MouseInside = 1;
  b->Paint();
  EXPECT_EQ(At(b, 0, 5), clWhite) << "the pointer over an unfilled button draws its edge";
  b->FaceByObject = 1;
  // Cleared first so the edge from the previous paint cannot pass the check.
  Clear();
  b->Paint();
  EXPECT_EQ(At(b, 0, 5), kBack);
}

TEST_F(Figures, TabSetGeometryAndAClickSelectsAPage) {
  auto* t = Make<FExtension>(fkTabSet, 10, 10, 100, 20);
  t->SetPage(1);
  t->SetVisible(true);  // as loading a tab set does
  // Decimals gives the number of tabs drawn, four here, which start 21 pixels apart.
  t->Decimals = 4;
  t->FillColor = clYellow;
  form_->CurrentPage = 2;  // the figure's second tab
  t->Paint();
  EXPECT_EQ(t->TabWidth, 21);
  // The current tab is the form's page minus the tab set's page: 2 - 1 = 1. The probe at x 35 lies
  // in tab 1 and the one at x 77 in tab 3.
  EXPECT_EQ(t->CurrentTab, 1);
  EXPECT_EQ(At(t, 14, 10), clWhite);   // tab 0: (0,1) (8,19) (21,19) (29,1)
  EXPECT_EQ(At(t, 35, 10), clYellow);  // current tab 1
  EXPECT_EQ(At(t, 77, 10), clWhite);   // tab 3

  // Outside its pages: nothing.
  Clear();
  // Page 5 is beyond the four pages 1 to 4 that this tab set covers, so nothing is drawn.
  form_->CurrentPage = 5;
  t->Paint();
  EXPECT_EQ(At(t, 14, 10), kBack);

  // A click in the third tab's rectangle shows page 1 + 2.
  form_->CurrentPage = 1;
  // Figure x 50 lies between 2 x 21 = 42 and 63, which puts it in tab 2, so the page becomes 1 + 2
  // = 3.
  hb_.Click(form_->Handle(), 10 + 50, 10 + 5);
  Pump();
  EXPECT_EQ(form_->CurrentPage, 3);
}

TEST_F(Figures, ATabClickRepaintsTheFiguresOfBothPages) {
  // Form and figures painted by the run time, as a loaded screen's are.
  NativeControlDefaults = 0;
  // Restore sets the flag back when the test ends, including when an ASSERT returns early.
  struct Restore {
    ~Restore() { NativeControlDefaults = 1; }
  } restore;
  form_->NativePaint = 0;
  auto* t = Make<FExtension>(fkTabSet, 10, 10, 100, 20);
  t->SetPage(1);
  t->SetVisible(true);
  t->Decimals = 4;
  t->FillColor = clYellow;
  form_->CurrentPage = 1;
  // As loaded on page 1: the page-2 figure is hidden; one overlaps the tabs.
  auto shape = [&](int x, int y, uint8_t page, TColor fill) {
    auto* f = Make<FTracePoint>(fkRectangle, x, y, 30, 30);
    f->SetPage(page);
    f->FillColor = fill;
    f->SetFilled(true);
    f->SetVisible(page == 1);
    return f;
  };
  auto* one = shape(20, 60, 1, clRed);
  auto* two = shape(120, 60, 2, clBlue);
  // At (90, 20) this figure overlaps the tab set's box, which spans x 10 to 110 and y 10 to 30.
  auto* overlapping = shape(90, 20, 2, clLime);
  form_->Invalidate();
  Pump();
  EXPECT_EQ(At(one, 15, 15), clRed);
  EXPECT_EQ(At(two, 15, 15), kBack);
  EXPECT_EQ(At(overlapping, 25, 25), kBack);

  // Figure x 30 falls in tab 1, which is page 2.
  hb_.Click(form_->Handle(), 10 + 30, 10 + 5);  // the second tab: page 2
  Pump();
  ASSERT_EQ(form_->CurrentPage, 2);
  EXPECT_TRUE(two->Visible());
  EXPECT_FALSE(one->Visible());
  EXPECT_EQ(At(one, 15, 15), kBack);
  EXPECT_EQ(At(two, 15, 15), clBlue);
  EXPECT_EQ(At(overlapping, 25, 25), clLime);  // outside the tab set's box too

  hb_.Click(form_->Handle(), 10 + 5, 10 + 5);  // back to page 1
  Pump();
  EXPECT_EQ(At(one, 15, 15), clRed);
  EXPECT_EQ(At(two, 15, 15), kBack);
  EXPECT_EQ(At(overlapping, 25, 25), kBack);

  // A page change made by the script: no form-wide repaint, each figure
  // whose page came or went repaints its own area.
  form_->CurrentPage = 2;
  t->UpdatePageVisibility();
  Pump();
  EXPECT_EQ(At(one, 15, 15), kBack);
  EXPECT_EQ(At(two, 15, 15), clBlue);
  EXPECT_EQ(At(overlapping, 25, 25), clLime);
  form_->CurrentPage = 1;
  t->UpdatePageVisibility();
  Pump();
  EXPECT_EQ(At(one, 15, 15), clRed);
  EXPECT_EQ(At(two, 15, 15), kBack);
  EXPECT_EQ(At(overlapping, 25, 25), kBack);
}

TEST_F(Figures, NotebookPageVisibility) {
  auto* nb = Make<FExtension>(fkNoteBook, 0, 0, 100, 100);
  nb->SetPage(1);
  auto* inside = Make<FTracePoint>(fkRectangle, 10, 10, 20, 20);
  inside->SetPage(2);
  auto* outside = Make<FTracePoint>(fkRectangle, 150, 10, 20, 20);
  outside->SetPage(2);
  auto* always = Make<FTracePoint>(fkRectangle, 150, 50, 20, 20);
  form_->CurrentPage = 1;
  // On page 1, page-2 figures are hidden whether or not they lie inside the notebook, while a
  // figure whose page was never set stays visible.
  nb->UpdatePageVisibility();
  EXPECT_FALSE(inside->Visible());
  EXPECT_FALSE(outside->Visible());
  EXPECT_TRUE(always->Visible());
  form_->CurrentPage = 2;
  nb->UpdatePageVisibility();
  EXPECT_TRUE(inside->Visible());
  EXPECT_TRUE(outside->Visible());
  // A figure of another page is not painted.
  form_->CurrentPage = 1;
  // Setting the visible flag directly still does not make Paint draw a figure whose page is not
  // the current one.
  inside->SetVisibleFlag(true);
  inside->FillColor = clRed;
  inside->SetFilled(true);
  inside->Paint();
  EXPECT_EQ(At(inside, 5, 5), kBack);
}

TEST_F(Figures, PolygonRotationAroundItsCentre) {
  auto* p = Make<FExtension>(fkPolygon, 20, 20, 30, 20);
  const TPoint pts[] = {{0, 0}, {20, 0}, {20, 10}, {0, 10}};
  p->SetPoints(pts, 4);
  p->RotationCentre = TPoint{10, 5};
  p->SetAngle(90);
  // Turned a quarter: 10 wide, 20 high, plus 10 each way.
  EXPECT_EQ(p->Width(), 20);
  EXPECT_EQ(p->Height(), 30);
  EXPECT_EQ(p->Left(), 25);
  EXPECT_EQ(p->Top(), 15);
  // Points are rewritten relative to the new box, while OriginalPoints keeps the unrotated set.
  EXPECT_EQ(p->Points[0].x, 10);
  EXPECT_EQ(p->Points[0].y, 0);
  EXPECT_EQ(p->OriginalPoints[1].x, 20);
  // Each rotation starts from the saved points.
  p->SetAngle(0);
  EXPECT_EQ(p->Points[1].x, 20);
  EXPECT_EQ(p->Points[1].y, 0);
  EXPECT_EQ(p->Left(), 20);
  EXPECT_EQ(p->Width(), 30);
}

TEST_F(Figures, PictureModes) {
  TempDir tmp;
  const std::string dir = tmp.path();
  TBitmap src(2, 2);
  src.Canvas().SetPixel(0, 0, clRed);
  src.Canvas().SetPixel(1, 0, clLime);
  src.Canvas().SetPixel(0, 1, clBlue);
  src.Canvas().SetPixel(1, 1, clBlue);  // bottom-left pixel: the transparent key
  src.SaveToFile(dir + "/Pic.bmp");

  auto* p = Make<FExtension>(fkBitmap, 10, 10, 20, 20);
  // The name differs in case from the saved file's.
  p->SetText(AnsiToWide(dir + "/Pic.Bmp"));
  ASSERT_EQ(p->Picture->Width(), 2);
  p->Paint();  // mode 0: own size
  EXPECT_EQ(At(p, 0, 0), clRed);
  EXPECT_EQ(At(p, 1, 0), clLime);
  // (5, 5) lies outside the 2 x 2 picture, so drawing it at its own size leaves that point clear.
  EXPECT_EQ(At(p, 5, 5), kBack);

  Clear();
  p->SetPictureMode(1);  // stretched over the figure
  p->Paint();
  // Stretched to 20 x 20, each source pixel covers a 10 x 10 block: red top left, lime top right
  // and blue along the bottom.
  EXPECT_EQ(At(p, 5, 5), clRed);
  EXPECT_EQ(At(p, 15, 5), clLime);
  EXPECT_EQ(At(p, 5, 15), clBlue);

  Clear();
  // Filled turns the picture transparent, so blue, the key colour, is not drawn.
  p->SetFilled(true);  // transparent
  p->Paint();
  EXPECT_EQ(At(p, 5, 15), kBack);
  EXPECT_EQ(At(p, 5, 5), clRed);

  Clear();
  p->SetFilled(false);
  // With a raster operation as the mode, NOTSRCCOPY inverts the source and turns red into cyan.
  p->SetPictureMode(static_cast<int32_t>(NOTSRCCOPY));
  p->Paint();
  EXPECT_EQ(At(p, 0, 0), RGB(0, 255, 255));

  // A metafile is stretched over the figure, which keeps its size.
  fs::copy_file(std::string(KOV_TEST_DATA) + "/wmf/rect.wmf", dir + "/Plan.Wmf");
  auto* m = Make<FExtension>(fkBitmap, 100, 10, 50, 50);
  m->SetText(AnsiToWide(dir + "/Plan.Wmf"));
  m->Paint();  // the rectangle (10,10)-(50,40) of 100 x 100 at half size
  // At half size the rectangle maps to (5, 5)-(25, 20), so (15, 12) is inside it and (40, 40)
  // outside.
  EXPECT_EQ(At(m, 15, 12), clRed);
  EXPECT_EQ(At(m, 40, 40), kBack);
  EXPECT_EQ(m->Width(), 50);

  // A missing picture draws nothing.
  auto* none = Make<FExtension>(fkBitmap, 50, 10, 20, 20);
  none->SetText(u"NoSuchPicture");
  none->Paint();
  EXPECT_EQ(At(none, 0, 0), kBack);
}

TEST_F(Figures, PointFiguresNotebooksAndThemedButtons) {
  auto* line = Make<FExtension>(fkPolyLine, 10, 10, 30, 30);
  const TPoint zig[] = {{0, 0}, {20, 0}, {20, 20}};
  line->SetPoints(zig, 3);
  auto* poly = Make<FExtension>(fkPolygon, 50, 10, 30, 30);
  const TPoint tri[] = {{0, 0}, {20, 0}, {0, 20}};
  poly->SetPoints(tri, 3);
  poly->FillColor = clRed;
  poly->SetFilled(true);
  auto* nb = Make<FExtension>(fkNoteBook, 90, 10, 30, 30);
  auto* xp = Make<FExtension>(fkXPButton, 130, 10, 30, 30);
  xp->SetText(u"X");
  for (FBase* f : {static_cast<FBase*>(line), static_cast<FBase*>(poly), static_cast<FBase*>(nb),
                   static_cast<FBase*>(xp)})
    f->Paint();
  EXPECT_EQ(At(line, 10, 0), clBlack);
  EXPECT_EQ(At(line, 20, 10), clBlack);
  EXPECT_EQ(At(line, 10, 10), kBack) << "a polyline is not closed or filled";
  EXPECT_EQ(At(poly, 5, 5), clRed);
  EXPECT_EQ(At(poly, 10, 10), clBlack) << "closing edge";
  EXPECT_EQ(At(poly, 15, 15), kBack);
  // Sampled every 5 pixels, the notebook and the themed button leave the surface untouched.
  for (int y = 0; y < 30; y += 5)
    for (int x = 0; x < 30; x += 5) {
      EXPECT_EQ(At(nb, x, y), kBack);
      EXPECT_EQ(At(xp, x, y), kBack);
    }
}

TEST_F(Figures, ValueDrawnWithItsAlignment) {
  auto* v = Make<FExtension>(fkValue, 10, 10, 50, 30);
  v->LineColor = clBlue;
  v->SetAlignment(1);
  v->Decimals = 1;
  v->SetValue(2.25L);  // halves go up, as the scripts' formats round
  EXPECT_EQ(v->ValueText(), "2.3");
  EXPECT_EQ(v->Width(), 50);
  v->Paint();
  // Right alignment keeps the 50-pixel width and puts the text against the right edge.
  EXPECT_EQ(At(v, 48, 2), clBlue) << "right-aligned";
  EXPECT_EQ(At(v, 1, 2), kBack);
}

TEST_F(Figures, RecordAttributesOfTextsTabSetsAndPictures) {
  AttributsFig text;
  text.Kind = fkText;
  text.Text.Assign("AB");
  // The corners are given in reverse, and the bounds come out ordered as (10, 20)-(60, 40).
  text.X1 = 60, text.Y1 = 40, text.X2 = 10, text.Y2 = 20;
  // This field becomes the text's right alignment.
  text.RightOrHScroll() = 1;
  text.FontName.Assign(kTestBoxFontName);
  text.FontHeight = 8;
  // Bold maps to fsBold, and the record's line colour becomes FirstLineColor.
  text.Bold = 1;
  text.Page = 0;
  text.LineColor = 0x112233;
  FigureRecord rec;
  rec.Attr = text;
  auto* t = dynamic_cast<FExtension*>(CreateFigureFromRecord(rec, form_, form_));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Alignment, 1);
  EXPECT_EQ(t->Direction, 0);
  EXPECT_EQ(t->BoundsRect(), (TRect{10, 20, 60, 40}));
  EXPECT_EQ(t->Font.Style, unsigned(fsBold));
  EXPECT_EQ(t->FirstLineColor, TColor(0x112233));
  EXPECT_EQ(t->Text(), u"AB");

  AttributsFig tabs;
  tabs.Kind = fkTabSet;
  tabs.X2 = 100, tabs.Y2 = 20;
  tabs.Page = 3;
  // Columns gives the page count, and a Decimals value below it is raised to it.
  tabs.Columns() = 5;
  tabs.Decimals = 2;
  rec.Attr = tabs;
  auto* ts = dynamic_cast<FExtension*>(CreateFigureFromRecord(rec, form_, form_));
  ASSERT_NE(ts, nullptr);
  EXPECT_EQ(ts->PageCount, 5);
  EXPECT_EQ(ts->Decimals, 5) << "raised to the page count";
  // Creating the tab set sets the form's page to the tab set's own page, 3, and shows the tab set.
  EXPECT_EQ(form_->CurrentPage, 3);
  EXPECT_TRUE(ts->Visible());

  AttributsFig pic;
  pic.Kind = fkBitmap;
  // Only the file name of a full path is kept.
  pic.Text.Assign("C:\\Designer\\Pictures\\Logo.bmp");
  pic.X2 = 10, pic.Y2 = 10;
  pic.SetPictureMode(2);
  rec.Attr = pic;
  auto* p = dynamic_cast<FExtension*>(CreateFigureFromRecord(rec, form_, form_));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Text(), u"Logo.bmp");
  EXPECT_EQ(p->PictureMode, 2);
}
