// Paint surfaces of a display: each windowed control paints its own surface;
// the window's picture lays children over parents, clipped to them, in
// stacking order, with graphic children on their parent's surface.
#include <cairo.h>
#include <gtest/gtest.h>

#include "platform/draw/canvas.h"
#include "platform/controls/caret.h"
#include "platform/controls/paintsurfaces.h"
#include "platform/controls/scrollbox.h"
#include "platform/controls/stdctrls.h"
#include "support/ui_fixture.h"

namespace {

class TFilled : public TWinControl {
 public:
  TFilled(TWinControl* parent, TRect r, TColor fill) : TWinControl(parent), fill_(fill) {
    SetParent(parent);
    SetBounds(r.Left, r.Top, r.Width(), r.Height());
  }
  void PaintWindow() override {
    if (!Canvas()) return;
    Canvas()->Brush.Color = fill_;
    Canvas()->FillRect(TRect{0, 0, Width(), Height()});
  }

 private:
  TColor fill_;
};

class TFilledForm : public TForm {
 public:
  explicit TFilledForm(TComponent* owner) : TForm(owner) {}
  void PaintWindow() override {
    Canvas()->Brush.Color = clBlue;
    Canvas()->FillRect(TRect{0, 0, Width(), Height()});
  }
};

class TDot : public TGraphicControl {
 public:
  explicit TDot(TWinControl* parent, TComponent* owner = nullptr) : TGraphicControl(owner ? owner : parent) {
    SetParent(parent);
    SetBounds(0, 70, 10, 10);
  }
  void Paint() override {
    Canvas()->Brush.Color = clYellow;
    Canvas()->FillRect(TRect{0, 0, 40, 40});  // more than its area: kept inside it
  }
};

class PaintSurfacesTest : public UiTest {
 protected:
  void PaintAll(TWinControl* c) {
    surfaces_.Prepare(c->Handle(), TRect{0, 0, 32767, 32767});
    c->Perform(WM_PAINT, 0, 0);
    for (TWinControl* child : c->WinControls())
      if (child->Tag == 0) PaintAll(child);
  }
  uint32_t At(const kov::PaintSurfaces::Picture& p, int x, int y) {
    return p.pixels[static_cast<size_t>(y * p.width + x)] & 0xFFFFFF;
  }
  static uint32_t Px(TColor c) { return ColorToPixel(c) & 0xFFFFFF; }

  kov::PaintSurfaces surfaces_;
};

TEST_F(PaintSurfacesTest, ChildrenLieOverParentsClippedAndInStackingOrder) {
  auto* form = new TFilledForm(Application);
  form->SetBounds(0, 0, 100, 80);
  auto* a = new TFilled(form, TRect{10, 10, 60, 40}, clLime);
  auto* g = new TFilled(a, TRect{-5, 5, 15, 15}, clFuchsia);  // partly outside its parent
  auto* b = new TFilled(form, TRect{50, 30, 110, 90}, clRed);  // over a, and beyond the form
  auto* never = new TFilled(form, TRect{70, 0, 90, 10}, clBlack);
  never->Color = clAqua;
  never->Tag = 1;  // never painted
  auto* hidden = new TFilled(form, TRect{0, 0, 100, 80}, clGreen);
  hidden->SetVisible(false);
  new TDot(form);
  (void)g;
  (void)b;
  PaintAll(form);

  const kov::PaintSurfaces::Picture p = surfaces_.Compose(form->Handle());
  ASSERT_EQ(p.width, 100);
  ASSERT_EQ(p.height, 80);
  EXPECT_EQ(At(p, 5, 5), Px(clBlue)) << "the form; the hidden child shows nothing";
  EXPECT_EQ(At(p, 15, 12), Px(clLime));
  EXPECT_EQ(At(p, 12, 17), Px(clFuchsia)) << "grandchild inside its parent";
  EXPECT_EQ(At(p, 8, 17), Px(clBlue)) << "grandchild clipped to its parent";
  EXPECT_EQ(At(p, 55, 35), Px(clRed)) << "the later sibling is on top";
  EXPECT_EQ(At(p, 99, 79), Px(clRed));
  EXPECT_EQ(At(p, 75, 5), Px(clAqua)) << "never painted: its colour";
  EXPECT_EQ(At(p, 5, 75), Px(clYellow)) << "graphic child at its place";
  EXPECT_EQ(At(p, 12, 75), Px(clBlue)) << "graphic child kept to its area";
}

TEST_F(PaintSurfacesTest, InvalidatedAreaIsErasedAndResizeKeepsWhatWasPainted) {
  auto* form = new TFilledForm(Application);
  form->SetBounds(0, 0, 100, 80);
  auto* a = new TFilled(form, TRect{0, 0, 40, 30}, clLime);
  a->Color = clWhite;
  PaintAll(form);

  surfaces_.Prepare(a->Handle(), TRect{0, 0, 5, 5});  // before its next paint
  kov::PaintSurfaces::Picture p = surfaces_.Compose(form->Handle());
  EXPECT_EQ(At(p, 2, 2), Px(clWhite));
  EXPECT_EQ(At(p, 6, 6), Px(clLime));

  a->SetBounds(0, 0, 60, 30);
  surfaces_.Prepare(a->Handle(), TRect{});
  surfaces_.Compose(form->Handle(), TRect{0, 0, 100, 80}, p);
  EXPECT_EQ(At(p, 6, 6), Px(clLime)) << "kept";
  EXPECT_EQ(At(p, 50, 6), Px(clWhite)) << "the new strip starts erased";

  form->SetBounds(0, 0, 120, 90);
  surfaces_.Compose(form->Handle(), TRect{0, 0, 1, 1}, p);
  EXPECT_EQ(p.width, 120) << "a new size composes the whole window";
  EXPECT_EQ(At(p, 6, 6), Px(clLime));
  EXPECT_EQ(At(p, 110, 85), Px(form->Color)) << "the new area until the form paints it";
}

// A control that draws its own border keeps its client area inside it: an
// area invalidated in client coordinates is erased there, not over the
// border or the lines before it.
TEST_F(PaintSurfacesTest, AnInvalidatedClientAreaIsErasedInsideADrawnBorder) {
  class TFramed : public TFilled {
   public:
    using TFilled::TFilled;
    TPoint ClientOrigin() const override {
      const TPoint o = TFilled::ClientOrigin();
      return TPoint{o.x + 2, o.y + 2};
    }
  };
  auto* form = new TFilledForm(Application);
  form->SetBounds(0, 0, 100, 80);
  auto* a = new TFramed(form, TRect{10, 10, 60, 40}, clLime);
  a->Color = clWhite;
  PaintAll(form);
  surfaces_.Prepare(a->Handle(), TRect{0, 0, 5, 5});
  const kov::PaintSurfaces::Picture p = surfaces_.Compose(form->Handle());
  EXPECT_EQ(At(p, 11, 11), Px(clLime)) << "the border stays";
  EXPECT_EQ(At(p, 12, 12), Px(clWhite));
  EXPECT_EQ(At(p, 16, 16), Px(clWhite));
  EXPECT_EQ(At(p, 17, 17), Px(clLime));
}

TEST_F(PaintSurfacesTest, ControlsOwnCanvasesAreKept) {
  auto* form = new TFilledForm(Application);
  form->SetBounds(0, 0, 50, 50);
  auto* a = new TFilled(form, TRect{0, 0, 10, 10}, clLime);
  TCanvas unattached;  // a control's own canvas that draws nowhere yet: it draws on the window
  auto* b = new TFilled(form, TRect{10, 0, 20, 10}, clRed);
  b->SetCanvas(&unattached);
  cairo_surface_t* bitmap = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 10, 10);
  TCanvas elsewhere(bitmap);  // one that draws on a picture of its own is left to it
  auto* c = new TFilled(form, TRect{20, 0, 30, 10}, clYellow);
  c->Color = clAqua;
  c->SetCanvas(&elsewhere);
  PaintAll(form);

  kov::PaintSurfaces::Picture p = surfaces_.Compose(form->Handle());
  EXPECT_EQ(b->Canvas(), &unattached);
  EXPECT_EQ(At(p, 15, 5), Px(clRed));
  EXPECT_EQ(elsewhere.Surface(), bitmap);
  EXPECT_EQ(At(p, 25, 5), Px(clAqua));
  EXPECT_EQ(elsewhere.GetPixel(5, 5), clYellow);

  b->SetBounds(10, 0, 30, 10);  // a new surface: the canvas follows it
  PaintAll(form);
  surfaces_.Compose(form->Handle(), TRect{0, 0, 50, 50}, p);
  EXPECT_EQ(At(p, 35, 5), Px(clRed));

  const int before = surfaces_.Count();
  delete a;
  surfaces_.Prune();
  EXPECT_EQ(surfaces_.Count(), before - 1) << "a destroyed control's surface goes";
  b->SetCanvas(nullptr);
  c->SetCanvas(nullptr);
  cairo_surface_destroy(bitmap);
}

TEST_F(PaintSurfacesTest, AGraphicChildMovedToAnotherParentDrawsThere) {
  auto* form = new TFilledForm(Application);
  form->SetBounds(0, 0, 100, 100);
  auto* left = new TFilled(form, TRect{0, 0, 50, 100}, clLime);
  auto* right = new TFilled(form, TRect{50, 0, 100, 100}, clLime);
  auto* dot = new TDot(left, form);  // at (0, 70) in its parent
  PaintAll(form);
  dot->SetParent(right);
  PaintAll(form);
  delete left;  // the old parent's canvases go with it
  surfaces_.Prune();
  PaintAll(form);
  const kov::PaintSurfaces::Picture p = surfaces_.Compose(form->Handle());
  EXPECT_EQ(At(p, 55, 75), Px(clYellow));
  EXPECT_EQ(At(p, 5, 75), Px(clBlue));
}

TEST_F(PaintSurfacesTest, ABorderedControlShowsItsWholeBorderAndHoldsItsChildrenInsideIt) {
  auto* form = new TFilledForm(Application);
  form->SetBounds(0, 0, 120, 100);
  auto* list = new TListBox(form);
  list->SetParent(form);
  list->SetBounds(10, 10, 40, 30);  // 3-D border: two pixels each side
  auto* box = new TScrollBox(form);
  box->SetParent(form);
  box->SetBounds(60, 10, 50, 80);
  box->Color = clWhite;
  auto* dot = new TDot(box, form);
  dot->SetBounds(0, 0, 10, 10);
  PaintAll(form);

  const kov::PaintSurfaces::Picture p = surfaces_.Compose(form->Handle());
  struct Case {
    int x, y;
    TColor want;
    const char* what;
  } cases[] = {
      {10, 20, clBtnShadow, "list: left border"},        {11, 20, cl3DDkShadow, "list: inner left border"},
      {49, 20, clBtnHighlight, "list: right border"},    {48, 20, cl3DLight, "list: inner right border"},
      {30, 39, clBtnHighlight, "list: bottom border"},   {30, 38, cl3DLight, "list: inner bottom border"},
      {30, 20, clWindow, "list: inside"},                {109, 50, clBtnHighlight, "box: right border"},
      {62, 12, clYellow, "box: child at the client's corner"}, {61, 11, cl3DDkShadow, "box: border over it"},
      {71, 21, clYellow, "box: child's far corner"},    {73, 23, clWhite, "box: beside the child"},
  };
  for (const Case& c : cases) EXPECT_EQ(At(p, c.x, c.y), Px(c.want)) << c.what;
}

}  // namespace

// An edit draws its border at every paint, not only at the first: what it
// clips to for its text must not stay on the canvas for the next paint.
TEST_F(PaintSurfacesTest, AnEditKeepsItsBorderAfterARepaint) {
  auto* form = new TFilledForm(Application);
  form->SetBounds(0, 0, 100, 80);
  auto* e = new TEdit(form);
  e->SetParent(form);
  e->SetBounds(10, 10, 60, 21);
  e->Ctl3D = false;
  e->Color = clWhite;
  PaintAll(form);
  for (int paint = 1; paint <= 2; ++paint) {
    SCOPED_TRACE(paint);
    const kov::PaintSurfaces::Picture p = surfaces_.Compose(form->Handle());
    EXPECT_EQ(At(p, 10, 10), Px(clBlack)) << "the border's corner";
    EXPECT_EQ(At(p, 69, 30), Px(clBlack)) << "the border's far corner";
    EXPECT_EQ(At(p, 12, 12), Px(clWhite));
    surfaces_.Prepare(e->Handle(), TRect{0, 0, 60, 21});
    e->Perform(WM_PAINT, 0, 0);
  }
}

// The system caret shows over its window's picture, its pixels inverted,
// while shown, inside that window only; the window's own paint never has it.
TEST_F(PaintSurfacesTest, AShownCaretInvertsItsPixelsOverTheWindowsPicture) {
  auto* form = new TFilledForm(Application);
  form->SetBounds(0, 0, 100, 80);
  auto* a = new TFilled(form, TRect{10, 10, 60, 40}, clWhite);
  PaintAll(form);
  ASSERT_TRUE(CreateCaret(a->Handle(), 0, 2, 12));
  ASSERT_TRUE(SetCaretPos(a->Handle(), 5, 3));
  EXPECT_EQ(At(surfaces_.Compose(form->Handle()), 15, 13), Px(clWhite)) << "created hidden";
  ShowCaret(a->Handle());
  const kov::PaintSurfaces::Picture shown = surfaces_.Compose(form->Handle());
  EXPECT_EQ(At(shown, 15, 13), Px(clBlack));
  EXPECT_EQ(At(shown, 16, 24), Px(clBlack));
  EXPECT_EQ(At(shown, 17, 13), Px(clWhite)) << "2 wide";
  EXPECT_EQ(At(shown, 15, 25), Px(clWhite)) << "12 high";
  // Moved past the window's edge: cut to it.
  SetCaretPos(a->Handle(), 49, 25);
  const kov::PaintSurfaces::Picture moved = surfaces_.Compose(form->Handle());
  EXPECT_EQ(At(moved, 15, 13), Px(clWhite));
  EXPECT_EQ(At(moved, 59, 35), Px(clBlack));
  EXPECT_EQ(At(moved, 60, 35), Px(clBlue));
  EXPECT_EQ(At(moved, 59, 40), Px(clBlue));
  HideCaret(a->Handle());
  EXPECT_EQ(At(surfaces_.Compose(form->Handle()), 59, 35), Px(clWhite));
  DestroyCaret(a->Handle());
}
