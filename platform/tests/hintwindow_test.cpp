#include "platform/controls/hintwindow.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include "platform/controls/ctrlpaint.h"
#include "platform/controls/stdctrls.h"
#include "support/ui_fixture.h"

namespace {

class Hints : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    form = MakeForm(100, 50, 300, 200);
    a = Button(10, u"Start|Starts the cycle");
    b = Button(60, u"Stop");
  }
  void TearDown() override {
    kov::HideHint();
    UiTest::TearDown();
  }
  TButton* Button(int top, const char16_t* hint) {
    auto* c = new TButton(form);
    c->SetParent(form);
    c->SetBounds(10, top, 80, 24);
    c->Hint = hint;
    c->ShowHint = true;
    return c;
  }
  // The mouse to a form point, then the idle step.
  void Hover(int x, int y) {
    hb_.MouseMove(form->Handle(), x, y);
    Pump();
    Application->Step();
  }
  void Wait(int ms) {
    clock_.AdvanceMillis(ms);
    Pump();
  }
  bool Shown() const { return kov::HintWindow()->Active(); }
  TForm* form = nullptr;
  TButton* a = nullptr;
  TButton* b = nullptr;
};

TEST_F(Hints, TheShortHintShowsAfterThePauseBelowThePointer) {
  Hover(20, 20);
  EXPECT_EQ(Application->Hint(), u"Starts the cycle");
  Wait(kov::HintTiming().Pause - 1);
  EXPECT_FALSE(Shown());
  Wait(1);
  ASSERT_TRUE(Shown());
  THintWindow* w = kov::HintWindow();
  EXPECT_EQ(w->Caption(), u"Start");
  EXPECT_EQ(w->Left(), 100 + 20);
  EXPECT_GT(w->Top(), 50 + 20);
  EXPECT_GT(w->Width(), 0);

  // Drawn as a pale box with a black frame and the text inside.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w->Width(), w->Height());
  {
    TCanvas canvas(surface);
    kov::PaintControlTree(w, canvas);
    EXPECT_EQ(canvas.GetPixel(0, 0), ColorToRGB(clBlack));
    EXPECT_EQ(canvas.GetPixel(1, 1), ColorToRGB(clInfoBk));
    bool text = false;
    for (int x = 2; x < w->Width() - 2; ++x) text |= canvas.GetPixel(x, w->Height() / 2) == ColorToRGB(clInfoText);
    EXPECT_TRUE(text);
  }
  cairo_surface_destroy(surface);

  Wait(kov::HintTiming().HidePause);
  EXPECT_FALSE(Shown()) << "the hint goes after the hide pause";
  Wait(10000);
  EXPECT_FALSE(Shown()) << "and does not come back while the mouse rests";
}

TEST_F(Hints, LeavingTheControlHidesAndTheNextOneFollowsQuickly) {
  Hover(20, 20);
  Wait(kov::HintTiming().Pause);
  ASSERT_TRUE(Shown());
  Hover(20, 70);  // onto the other button
  EXPECT_FALSE(Shown());
  Wait(kov::HintTiming().ShortPause);
  EXPECT_TRUE(Shown());
  EXPECT_EQ(kov::HintWindow()->Caption(), u"Stop");

  Hover(200, 150);  // the bare form
  EXPECT_FALSE(Shown());
  Wait(5000);
  EXPECT_FALSE(Shown());

  // Leaving before the pause ends: nothing shows.
  Hover(20, 20);
  Wait(kov::HintTiming().Pause / 2);
  Hover(200, 150);
  Wait(kov::HintTiming().Pause);
  EXPECT_FALSE(Shown());
}

// A control that gives its hint by where the pointer is (a grid's cells)
// changes it while the pointer rests on it: a shown hint follows.
TEST_F(Hints, AShownHintFollowsTheTextOfItsControl) {
  Hover(20, 20);
  Wait(kov::HintTiming().Pause);
  ASSERT_TRUE(Shown());
  a->Hint = u"3 Params";
  Hover(21, 20);
  EXPECT_FALSE(Shown());
  Wait(kov::HintTiming().ShortPause);
  ASSERT_TRUE(Shown());
  EXPECT_EQ(kov::HintWindow()->Caption(), u"3 Params");
  a->Hint = u"";
  Hover(22, 20);
  EXPECT_FALSE(Shown());
  Wait(kov::HintTiming().Pause);
  EXPECT_FALSE(Shown());
  a->Hint = u"x100ms";
  Wait(kov::HintTiming().ShortPause);
  ASSERT_TRUE(Shown());
  EXPECT_EQ(kov::HintWindow()->Caption(), u"x100ms");
}

// After the hide pause the hint stays away while the pointer rests, but a
// new text of the same control (the pointer on another cell) shows.
TEST_F(Hints, AHintGoneWithTheHidePauseComesBackForANewTextOfItsControl) {
  Hover(20, 20);
  Wait(kov::HintTiming().Pause);
  ASSERT_TRUE(Shown());
  Wait(kov::HintTiming().HidePause);
  ASSERT_FALSE(Shown());
  Hover(21, 20);
  Wait(kov::HintTiming().Pause);
  EXPECT_FALSE(Shown()) << "the same text stays away";
  a->Hint = u"3 Params";
  Hover(22, 20);
  Wait(kov::HintTiming().Pause);
  ASSERT_TRUE(Shown());
  EXPECT_EQ(kov::HintWindow()->Caption(), u"3 Params");
}

TEST_F(Hints, NoHintWithoutTextOrWhenSwitchedOffOrTheControlGoes) {
  a->ShowHint = false;
  Hover(20, 20);
  Wait(kov::HintTiming().Pause);
  EXPECT_FALSE(Shown());
  b->Hint = u"|only the long part";
  Hover(20, 70);
  Wait(kov::HintTiming().Pause);
  EXPECT_FALSE(Shown());
  a->ShowHint = true;
  Application->ShowHint = false;
  Hover(20, 20);
  Wait(kov::HintTiming().Pause);
  EXPECT_FALSE(Shown());
  Application->ShowHint = true;
  Hover(200, 150);
  Hover(20, 20);
  delete a;  // goes while its hint waits
  Wait(kov::HintTiming().Pause);
  EXPECT_FALSE(Shown());
}

}  // namespace
