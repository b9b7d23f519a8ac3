// Screen objects on a real display, as a person meets them: the pointer
// moved and pressed through XTest, and only what the X server shows is
// checked. Run under xvfb-run; skipped without a display.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "objects/ladder/cadrelad.h"
#include "objects/trends/customtrend.h"
#include "platform/controls/ctrlpaint.h"
#include "platform/controls/forms.h"
#include "platform/display/x11backend.h"
#include "platform/tests/x11/pump_until.h"
#include "platform/tests/x11/x11_probe.h"
#include "runtime/api/figureapi.h"
#include "runtime/figures/figures.h"
#include "runtime/figures/screencontrols.h"
#include "runtime/stores/sysvars.h"

namespace {

long Rgb(TColor c) {
  const TColor v = ColorToRGB(c);
  return long(v & 0xFF) << 16 | (v & 0xFF00) | (v >> 16 & 0xFF);
}

class ObjectsDisplayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ready_ = kov::InstallDisplayBackend() && x11probe::Open(); }
  static void TearDownTestSuite() { x11probe::Close(); }
  void SetUp() override {
    if (!ready_) GTEST_SKIP() << "no display";
    form_ = std::make_unique<TForm>(Application);
    form_->SetBounds(40, 40, 400, 300);
    form_->Show();
    xw_ = kov::DisplayBackend()->NativeWindow(form_->Handle());
    CurrentForm = form_.get();
  }
  void TearDown() override {
    CurrentForm = nullptr;
    CurrentFigure = nullptr;
    form_.reset();
    PumpUntil([] { return true; }, 0);
  }
  // Waits until the point of the control shows the colour.
  bool Shows(TControl* c, TPoint at, TColor color) {
    const TPoint p = form_->ScreenToClient(c->ClientToScreen(at));
    const bool ok = PumpUntil([&] { return x11probe::Pixel(xw_, p.x, p.y) == Rgb(color); }, 5);
    if (!ok) std::printf("at %d,%d: %06lx, not %06lx\n", p.x, p.y, x11probe::Pixel(xw_, p.x, p.y), Rgb(color));
    return ok;
  }
  void Press(TControl* c, TPoint at, bool down) {
    const TPoint p = c->ClientToScreen(at);
    x11probe::MovePointer(p.x, p.y);
    PumpUntil([] { return true; }, 0);
    x11probe::PressButton(1, down);
    PumpUntil([] { return true; }, 0);
  }

  static inline bool ready_ = false;
  std::unique_ptr<TForm> form_;
  unsigned long xw_ = 0;
};

TEST_F(ObjectsDisplayTest, TheLadderViewerDrawsItsScrollBarsAndScrollsByThem) {
  auto* figure = new TWinControl(form_.get());
  figure->SetName("Lad");
  figure->SetParent(form_.get());
  figure->SetBounds(10, 10, 300, 200);
  CurrentFigure = figure;
  TCadreLad* v = TCadreLad::CreateInPlaceOfCurrentFigure();
  ASSERT_NE(v, nullptr);
  ASSERT_TRUE(v->BarShown(true));
  const kov::ScrollBarLayout bar = v->BarLayout(true);
  const int x = bar.bar.Left + bar.bar.Width() / 2;
  // The track below the thumb, then the arrow's face.
  EXPECT_TRUE(Shows(v, TPoint{x, bar.lineDown.Top - 3}, clScrollBar));
  EXPECT_TRUE(Shows(v, TPoint{bar.lineUp.Left + 3, bar.lineUp.Top + 3}, clBtnFace));

  const TPoint down{x, (bar.lineDown.Top + bar.lineDown.Bottom) / 2};
  Press(v, down, true);
  Press(v, down, false);
  EXPECT_TRUE(PumpUntil([&] { return v->VPos() == 11; }, 5)) << v->VPos();

  // The thumb dragged to the middle of the track scrolls to the middle.
  const kov::ScrollBarLayout now = v->BarLayout(true);
  const int middle = (now.track.Top + now.track.Bottom) / 2;
  Press(v, TPoint{x, (now.thumb.Top + now.thumb.Bottom) / 2}, true);
  Press(v, TPoint{x, middle}, false);
  EXPECT_TRUE(PumpUntil([&] { return std::abs(v->VPos() - v->VRange() / 2) < v->VRange() / 10; }, 5)) << v->VPos();
  EXPECT_TRUE(Shows(v, TPoint{x + 3, middle}, clBtnFace));
}

TEST_F(ObjectsDisplayTest, ASubWindowPaintsItsBorderStyle) {
  struct Case {
    TBorderStyle style;
    bool ctl3D;
    TColor outer;
  };
  const Case cases[] = {{bsNoneBorder, true, clWhite}, {bsSingleBorder, false, clWindowFrame},
                        {bsSingleBorder, true, clBtnShadow}};
  int left = 10;
  for (const Case& c : cases) {
    auto* w = new TSimple(form_.get());
    w->BorderStyle = c.style;
    w->Ctl3D = c.ctl3D;
    w->Color = clWhite;
    w->SetParent(form_.get());
    w->SetBounds(left, 10, 80, 80);
    EXPECT_TRUE(Shows(w, TPoint{-w->BorderWidth(), 40}, c.outer)) << c.style << " " << c.ctl3D;
    left += 100;
  }
}

// Samples and presses change the figures in the cycle, outside any paint:
// the window shows them without being exposed again.
TEST_F(ObjectsDisplayTest, ATrendShowsEachSampleAsItIsTaken) {
  auto* placeholder = new TWinControl(form_.get());
  placeholder->SetName("Curve");
  placeholder->SetParent(form_.get());
  placeholder->SetBounds(10, 10, 300, 200);
  placeholder->FillColor = clWhite;
  placeholder->LineColor = clBlack;
  CurrentFigure = placeholder;
  SystemVars.START_SCEN = 1;
  TrendDrawingEnabled = 1;
  ASSERT_NE(CustomTrend(5, 5, 0, 0, 0, 100), 0);
  auto* t = dynamic_cast<TCustomTrend*>(CurrentFigure);
  ASSERT_NE(t, nullptr);
  const TColor pen = 0x0000FF;
  t->SetPenColor(1, pen);
  ASSERT_TRUE(Shows(t, TPoint{t->Width() / 2, t->Height() / 2}, clWhite));
  for (int column = 1; column <= 100; ++column) t->SetPoint(1, column, 50);
  const TPoint o = form_->ScreenToClient(t->ClientToScreen(TPoint{0, 0}));
  EXPECT_TRUE(PumpUntil(
      [&] { return x11probe::CountPixels(xw_, o.x, o.y, unsigned(t->Width()), unsigned(t->Height()), Rgb(pen)) >= 50; },
      5));
}

TEST_F(ObjectsDisplayTest, ADrawnButtonSetByTheScriptShowsPressedAtOnce) {
  // As the screen loader makes them: figures the run time paints itself.
  form_->NativePaint = 0;
  auto* button = new FExtension(form_.get());
  button->NativePaint = 0;
  button->SetParent(form_.get());
  button->SetObjKind(fkButton);
  button->SetBounds(20, 20, 120, 40);
  const TRect r = button->BoundsRect();
  // The window shows the button raised, as painted.
  auto drawn = [&] {
    std::vector<TColor> v;
    for (int y = r.Top; y < r.Bottom; ++y)
      for (int x = r.Left; x < r.Right; ++x) v.push_back(form_->Canvas()->GetPixel(x, y));
    return v;
  };
  auto shown = [&](const std::vector<TColor>& want) {
    size_t i = 0;
    for (int y = r.Top; y < r.Bottom; ++y)
      for (int x = r.Left; x < r.Right; ++x)
        if (x11probe::Pixel(xw_, x, y) != Rgb(want[i++])) return false;
    return true;
  };
  ASSERT_TRUE(PumpUntil([&] { return form_->Canvas() && shown(drawn()); }, 5));
  const std::vector<TColor> raised = drawn();
  CurrentFigure = button;
  figapi::SetButton(true);
  ASSERT_TRUE(figapi::GetButton());
  const std::vector<TColor> pressed = drawn();
  ASSERT_NE(pressed, raised) << "the pressed look differs";
  EXPECT_TRUE(PumpUntil([&] { return shown(pressed); }, 5));
}

}  // namespace
