/*
 * Tests selecting a figure and reading or changing it through the figure API, using the
 * FigureApiTest fixture with fake drawn figures and platform controls. FigSelect sets
 * CurrentFigure, and every later getter and setter acts on it. When no figure or form is current,
 * those calls return neutral values (empty, zero, false) or do nothing. The cases cover group
 * walks, geometry setters measured against the design bounds, colours, properties that only drawn
 * figures or pictures take, page visibility, window handles and the colour dialog answered through
 * a test responder.
 */
#include <gtest/gtest.h>

#include "platform/controls/dialogs.h"
#include "platform/controls/stdctrls.h"
#include "runtime/api/figureapi.h"
#include "support/figureapi_fixture.h"

using namespace figapi;

namespace {

using Selection = FigureApiTest;

TEST_F(Selection, ByNameIgnoringCaseAndUnchangedWhenMissing) {
  auto* b = Add<FakeDrawn>("Button6", fkButton);
  auto* e = Add<TEdit>("Edit2", fkEdit);
  // The name is matched without regard to case: "BUTTON6" finds the figure named Button6.
  EXPECT_TRUE(FigSelect("BUTTON6"));
  EXPECT_EQ(CurrentFigure, b);
  EXPECT_EQ(FigGetName(), "Button6");
  EXPECT_EQ(FigGetKind(), fkButton);
  EXPECT_FALSE(FigSelect("Button7"));
  EXPECT_EQ(CurrentFigure, b);  // later calls act on the previous figure
  EXPECT_TRUE(FigSelect("edit2"));
  EXPECT_EQ(CurrentFigure, e);

  // With no current form even an existing name is not found. With no current figure as well, the
  // getters give an empty name, kind 0 and an empty object.
  CurrentForm = nullptr;
  EXPECT_FALSE(FigSelect("Edit2"));
  CurrentFigure = nullptr;
  EXPECT_EQ(FigGetName(), "");
  EXPECT_EQ(FigGetKind(), 0);
  EXPECT_FALSE(FigGetObject());
}

TEST_F(Selection, FiguresFreedOrRenamedAfterAnEarlierSelection) {
  auto* a = Add<FakeDrawn>("A", fkRectangle);
  auto* b = Add<FakeDrawn>("B", fkRectangle);
  auto* c = Add<FakeDrawn>("C", fkRectangle);
  EXPECT_TRUE(FigSelect("C"));
  // Freeing an earlier figure moves the others within the form's list, yet lookup by name still
  // finds C.
  delete a;  // the others move up in the form's list
  EXPECT_TRUE(FigSelect("c"));
  EXPECT_EQ(CurrentFigure, c);
  CurrentFigure = b;
  delete c;
  EXPECT_FALSE(FigSelect("C"));
  EXPECT_EQ(CurrentFigure, b);
  // After the rename the lookup finds b under its new name, and its old name B no longer matches
  // anything.
  b->SetName("C");
  EXPECT_TRUE(FigSelect("C"));
  EXPECT_EQ(CurrentFigure, b);
  EXPECT_FALSE(FigSelect("B"));
}

TEST_F(Selection, ObjectIsTheRunObjectOrAPlainControl) {
  auto* plain = Add<TEdit>("Plain", fkActiveX);
  CurrentFigure = plain;
  EXPECT_EQ(FigGetObject().control, plain);
  Component obj;
  plain->RunObject = &obj;
  EXPECT_EQ(FigGetObject().object, &obj);
  EXPECT_EQ(FigGetObject().control, nullptr);
  // This is the same class as above but with kind fkEdit, and it gives an empty answer. So with no
  // RunObject, the plain-control answer depends on the figure's kind, not on its class.
  CurrentFigure = Add<TEdit>("Edit1", fkEdit);
  EXPECT_FALSE(FigGetObject());
}

TEST_F(Selection, GroupWalksStopAtTheEnds) {
  auto* a = Add<FakeDrawn>("A", fkRectangle);
  auto* b = Add<FakeDrawn>("B", fkRectangle);
  auto* c = Add<FakeDrawn>("C", fkRectangle);
  Group({a, b, c});
  // The Compo links join a and c directly and skip b, while Group chains a, b and c. From b,
  // NextGroup goes to c and then stops. From c, PreviousGroupCompo jumps straight to a, and
  // NextGroupCompo jumps back to c.
  a->CompoNext = c;
  c->CompoPrev = a;

  CurrentFigure = b;
  EXPECT_TRUE(NextGroup());
  EXPECT_EQ(CurrentFigure, c);
  EXPECT_FALSE(NextGroup());  // no wrapping
  EXPECT_EQ(CurrentFigure, c);
  EXPECT_TRUE(PreviousGroupCompo());
  EXPECT_EQ(CurrentFigure, a);
  EXPECT_FALSE(PreviousGroup());
  EXPECT_FALSE(PreviousGroupCompo());
  EXPECT_TRUE(NextGroupCompo());
  EXPECT_EQ(CurrentFigure, c);
  CurrentFigure = nullptr;
  EXPECT_FALSE(NextGroup());
  EXPECT_FALSE(PreviousGroupCompo());
}

// Worked from the start bounds {10,20,110,70}. SetXOrg(30) keeps the right edge, giving a width of
// 80. Displace(-3,4) moves the figure and keeps its size. ODisplace(2,3) places it at design
// origin (5,6) plus the offset, giving (7,9), and keeps the 100 x 50 size. OEnlarge(10,-5) sizes
// it to design 40 x 30 plus the offset, which is 50 x 25, at the same origin.
TEST_F(Selection, GeometrySettersKeepTheOppositeEdge) {
  struct Case {
    const char* what;
    void (*op)();
    TRect bounds;  // left, top, right, bottom afterwards
  };
  // The figure starts at (10, 20) size 100 x 50, designed at (5, 6) size 40 x 30.
  const Case cases[] = {
      {"SETXORG same", [] { SetXOrg(10); }, {10, 20, 110, 70}},
      {"SETXORG larger", [] { SetXOrg(30); }, {30, 20, 110, 70}},
      {"SETXORG smaller", [] { SetXOrg(0); }, {0, 20, 110, 70}},
      {"SETYORG", [] { SetYOrg(40); }, {10, 40, 110, 70}},
      {"SETXFIN", [] { SetXFin(60); }, {10, 20, 60, 70}},
      {"SETYFIN", [] { SetYFin(100); }, {10, 20, 110, 100}},
      {"DISPLACE", [] { Displace(-3, 4); }, {7, 24, 107, 74}},
      {"ODISPLACE 0 0", [] { ODisplace(0, 0); }, {5, 6, 105, 56}},
      {"ODISPLACE", [] { ODisplace(2, 3); }, {7, 9, 107, 59}},
      {"OENLARGE", [] { OEnlarge(10, -5); }, {10, 20, 60, 45}},
  };
  // Each case gets a fresh figure that is deleted afterwards, so no case sees another's changes.
  for (const Case& c : cases) {
    auto* f = Add<FakeDrawn>("F", fkRectangle, 10, 20, 100, 50);
    f->DesignBounds = {5, 6, 40, 30};
    CurrentFigure = f;
    c.op();
    EXPECT_EQ(f->BoundsRect(), c.bounds) << c.what;
    EXPECT_EQ(GetXOrg(), c.bounds.Left) << c.what;
    EXPECT_EQ(GetYOrg(), c.bounds.Top) << c.what;
    EXPECT_EQ(GetXFin(), c.bounds.Right) << c.what;  // one past the last column
    EXPECT_EQ(GetYFin(), c.bounds.Bottom) << c.what;
    delete f;
  }
  // With no current figure the setters change nothing and GetXFin reads 0.
  CurrentFigure = nullptr;
  SetXOrg(5);
  Displace(1, 1);
  EXPECT_EQ(GetXFin(), 0);
}

TEST_F(Selection, FillColourAlsoColoursLinesAndTexts) {
  struct Case {
    uint8_t kind;
    bool lineFollows;
  };
  const Case cases[] = {{fkLine, true},       {fkPolyLine, true}, {fkText, true},
                        {fkValue, true},      {fkRectangle, false}, {fkButton, false}};
  // For lines, polylines, texts and values the fill colour also becomes the line colour.
  // Rectangles and buttons keep 0x123456.
  for (const Case& c : cases) {
    auto* f = Add<FakeDrawn>("F", c.kind);
    CurrentFigure = f;
    SetColor(0x123456);
    SetFillColor(0x00FF00);
    EXPECT_EQ(GetFillColor(), 0x00FF00) << int(c.kind);
    EXPECT_EQ(GetColor(), c.lineFollows ? 0x00FF00 : 0x123456) << int(c.kind);
    delete f;
  }
}

TEST_F(Selection, FirstColoursAndParentBackground) {
  auto* f = Add<FakeDrawn>("F", fkRectangle);
  f->FirstLineColor = 0x11;
  f->FirstFillColor = 0x22;
  CurrentFigure = f;
  SetColor(0x33);
  SetFillColor(0x44);
  // FirstColors sets the line and fill colours back to the FirstLineColor and FirstFillColor
  // values.
  FirstColors();
  EXPECT_EQ(GetColor(), 0x11);
  EXPECT_EQ(GetFillColor(), 0x22);
  form->Color = 0x00C0C0C0;
  EXPECT_EQ(WinBkgndColor(), 0x00C0C0C0);
}

TEST_F(Selection, DrawnPropertiesOnlyOnDrawnFigures) {
  auto* d = Add<FakeDrawn>("Value1", fkValue);
  auto* e = Add<TEdit>("Edit1", fkEdit);
  d->PenWidth = 1;
  e->PenWidth = 0;
  CurrentFigure = d;
  EXPECT_FALSE(IsFilled());
  Filled();
  EXPECT_TRUE(IsFilled());
  SetPenWidth(3);
  EXPECT_EQ(GetPenWidth(), 3);
  SetNDecimales(2);
  EXPECT_EQ(GetNDecimales(), 2);
  SetAngle(90);
  EXPECT_EQ(GetAngle(), 90);

  CurrentFigure = e;
  EXPECT_TRUE(IsFilled());  // a windowed control counts as filled
  // The pen width, decimals and angle setters are ignored on a windowed control, and its getters
  // read 0.
  SetPenWidth(5);
  EXPECT_EQ(GetPenWidth(), 0);
  SetNDecimales(4);
  EXPECT_EQ(GetNDecimales(), 0);
  SetAngle(45);
  EXPECT_EQ(GetAngle(), 0);
  Filled();
  CurrentFigure = nullptr;
  EXPECT_FALSE(IsFilled());
}

TEST_F(Selection, BitmapHandleOnlyOnPictures) {
  auto* pic = Add<FakeDrawn>("Bmp1", fkBitmap);
  auto* rect = Add<FakeDrawn>("Rect1", fkRectangle);
  CurrentFigure = pic;
  SetHandleBmp(77);
  EXPECT_EQ(GetHandleBmp(), 77);
  StretchBmp(1);
  EXPECT_EQ(pic->stretch, 1);
  // On a rectangle the bitmap calls reach nothing: its bitmap stays 0, stretch keeps its untouched
  // -1 and the handle reads 0.
  CurrentFigure = rect;
  SetHandleBmp(5);
  StretchBmp(1);
  EXPECT_EQ(rect->bitmap, 0u);
  EXPECT_EQ(rect->stretch, -1);
  EXPECT_EQ(GetHandleBmp(), 0);
}

// ShowControl shows a figure only while its page is the form's current page. Page 0 shows it on
// any page.
TEST_F(Selection, ShowControlOnlyOnItsPage) {
  auto* f = Add<FakeDrawn>("F", fkRectangle);
  CurrentFigure = f;
  HideControl();
  EXPECT_FALSE(ControlVisible());
  f->Page = 2;
  form->CurrentPage = 1;
  ShowControl();
  EXPECT_FALSE(ControlVisible());
  form->CurrentPage = 2;
  ShowControl();
  EXPECT_TRUE(ControlVisible());
  f->Page = 0;
  HideControl();
  ShowControl();
  EXPECT_TRUE(ControlVisible());
}

TEST_F(Selection, WindowHandlesAndFocus) {
  auto* e = Add<TEdit>("Edit1", fkEdit);
  auto* d = Add<FakeDrawn>("Text1", fkText);
  CurrentFigure = e;
  EXPECT_EQ(GetHwnd(), static_cast<int32_t>(e->Handle()));
  EXPECT_NE(GetHwnd(), 0);
  EXPECT_EQ(GetMainHwnd(), static_cast<int32_t>(form->Handle()));
  static_cast<TControl*>(e)->Focused = 1;
  EXPECT_TRUE(figapi::GetFocus());
  CurrentFigure = d;
  EXPECT_EQ(GetHwnd(), 0);
  EXPECT_FALSE(figapi::GetFocus());
}

// The responder answers OK to the first request and Cancel to the second. On OK the colour is
// written back. On Cancel the argument keeps its earlier 5.
TEST_F(Selection, PaletteColourAnsweredOrCancelled) {
  CurrentFigure = Add<FakeDrawn>("F", fkRectangle);
  int asked = 0;
  SetDialogResponder([&](const DialogRequest& r) {
    ++asked;
    EXPECT_EQ(r.kind, DialogKind::Color);
    DialogAnswer a;
    a.button = asked == 1 ? IDOK : IDCANCEL;
    a.color = 0x00ABCDEF;
    return a;
  });
  int32_t color = 5;
  EXPECT_TRUE(GetPaletteColor(color));
  EXPECT_EQ(color, 0x00ABCDEF);
  color = 5;
  EXPECT_FALSE(GetPaletteColor(color));
  EXPECT_EQ(color, 5);
  // The responder is removed so that later tests get no scripted answers.
  SetDialogResponder(nullptr);
}

}  // namespace
