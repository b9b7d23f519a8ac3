/*
 * Tests TUnicodeRadioButton on a 300 x 200 form. Make creates each button on form_, parents it
 * there and counts its OnClick calls in the shared clicks_. Groups are built by linking GroupNext
 * and GroupPrev both ways by hand. A button without links unchecks every other radio button of the
 * parent, linked ones included. The tests cover unchecking, which changes fire a click, caption
 * layout and painting, and arrow-key movement inside a group.
 */
#include "runtime/figures/unicoderadio.h"

#include <gtest/gtest.h>

#include "platform/draw/canvas.h"
#include "support/figure_fixture.h"

namespace {

class UnicodeRadio : public FigureTest {
 protected:
  void SetUp() override {
    FigureTest::SetUp();
    form_ = MakeForm(300, 200);
  }
  // Every button adds to the same clicks_, so the counts are totals over all buttons of a test.
  TUnicodeRadioButton* Make() {
    auto* r = new TUnicodeRadioButton(form_);
    r->SetParent(form_);
    r->OnClick = [this](TObject*) { ++clicks_; };
    return r;
  }
  TForm* form_ = nullptr;
  int clicks_ = 0;
};

}  // namespace

TEST_F(UnicodeRadio, GroupMembersUncheckEachOtherAndLeaveTheRest) {
  TUnicodeRadioButton* g[3] = {Make(), Make(), Make()};
  g[0]->GroupNext = g[1];
  g[1]->GroupPrev = g[0];
  g[1]->GroupNext = g[2];
  g[2]->GroupPrev = g[1];
  TUnicodeRadioButton* out[2] = {Make(), Make()};
  out[0]->SetChecked(true);
  EXPECT_FALSE(out[1]->Checked());
  g[0]->SetChecked(true);
  g[2]->SetChecked(true);
  // Checking g[2] unchecks g[0] even though g[1] lies between them. The tab stop moves with the
  // check.
  EXPECT_FALSE(g[0]->Checked());
  EXPECT_FALSE(g[1]->Checked());
  EXPECT_TRUE(g[2]->Checked());
  EXPECT_TRUE(out[0]->Checked()) << "outside the group: unchanged";
  EXPECT_TRUE(g[2]->TabStop);
  EXPECT_FALSE(g[0]->TabStop);

  // Without group links: every other radio button of the parent.
  out[1]->SetChecked(true);
  // out[1] has no links, so it unchecks out[0] and also g[2], which belongs to the linked group.
  EXPECT_FALSE(out[0]->Checked());
  EXPECT_FALSE(g[2]->Checked());
}

// Checking fires OnClick and unchecking does not. ClicksDisabled stops the click when b is
// checked, yet b still unchecks a.
TEST_F(UnicodeRadio, UncheckingFiresNothingAndClickChecks) {
  TUnicodeRadioButton* a = Make();
  TUnicodeRadioButton* b = Make();
  a->SetChecked(true);
  EXPECT_EQ(clicks_, 1);
  a->SetChecked(false);
  EXPECT_EQ(clicks_, 1);
  a->SetChecked(true);
  b->ClicksDisabled = true;
  b->SetChecked(true);
  EXPECT_EQ(clicks_, 2);
  EXPECT_FALSE(a->Checked());
  // With b's bounds at (10,10), 113 x 17, the form point (15,15) falls on b, so the simulated
  // click checks it and fires the third click.
  b->SetBounds(10, 10, 113, 17);
  b->ClicksDisabled = false;
  b->SetChecked(false);
  hb_.Click(form_->Handle(), 15, 15);
  Pump();
  EXPECT_TRUE(b->Checked());
  EXPECT_EQ(clicks_, 3);
}

TEST_F(UnicodeRadio, CaptionFirstLineRightOfTheCircle) {
  TUnicodeRadioButton* r = Make();
  EXPECT_EQ(r->Width(), 113);
  EXPECT_EQ(r->Height(), 17);
  r->Font.Name = kTestBoxFontName;
  r->Font.SetHeight(8);
  r->Font.Color = clRed;
  r->SetCaption(u"Ab\nSecond line");
  TBitmap bmp(113, 17);
  r->SetCanvas(&bmp.Canvas());
  bmp.Canvas().Font = r->Font;
  // The caption box starts at x 18, right of the circle. It is 12 pixels wide for "Ab", the first
  // line only. With an 8-pixel font it is centred in the 17-pixel height at y 4.
  EXPECT_EQ(r->CaptionRect(bmp.Canvas()), (TRect{18, 4, 30, 12}));
  r->PaintWindow();
  auto at = [&](int x, int y) { return PixelToColor(bmp.Pixels().At(x, y)); };
  EXPECT_EQ(at(19, 5), clRed);
  EXPECT_EQ(at(23, 5), clRed);
  EXPECT_NE(at(27, 5), clRed) << "only the first line: two characters";
  // Changing the alignment recreates the window once and moves the caption to the left edge.
  r->SetAlignment(lrLeftJustify);
  EXPECT_EQ(r->WindowRecreations(), 1);
  EXPECT_EQ(r->CaptionRect(bmp.Canvas()).Left, 0);
  r->SetCanvas(nullptr);
}

// A radio group is one Tab stop (its checked member); the arrows move the
// check and the focus round its members.
TEST_F(UnicodeRadio, ArrowsMoveTheCheckWithinTheGroup) {
  form_->Show();
  TUnicodeRadioButton* g[3] = {Make(), Make(), Make()};
  // The buttons are placed 90 pixels apart so that they do not overlap.
  for (int i = 0; i < 3; ++i) g[i]->SetBounds(10 + 90 * i, 10, 80, 17);
  g[0]->GroupNext = g[1];
  g[1]->GroupPrev = g[0];
  g[1]->GroupNext = g[2];
  g[2]->GroupPrev = g[1];
  g[1]->SetChecked(true);
  g[1]->SetFocus();
  Pump();
  // Right moves the check and the focus from g[1] to g[2]. Down then wraps round to g[0]. Left
  // goes back to g[2] and Up to g[1].
  hb_.Key(VK_RIGHT);
  Pump();
  EXPECT_TRUE(g[2]->Checked());
  EXPECT_TRUE(g[2]->Focused());
  EXPECT_FALSE(g[1]->Checked());
  hb_.Key(VK_DOWN);
  Pump();
  EXPECT_TRUE(g[0]->Checked()) << "round the end";
  hb_.Key(VK_LEFT);
  hb_.Key(VK_UP);
  Pump();
  EXPECT_TRUE(g[1]->Checked());
  EXPECT_TRUE(g[1]->Focused());
  // Only the checked member of the group keeps a tab stop.
  int stops = 0;
  for (auto* r : g) stops += r->TabStop ? 1 : 0;
  EXPECT_EQ(stops, 1);
}
