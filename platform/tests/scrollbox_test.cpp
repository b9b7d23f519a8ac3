#include "platform/controls/scrollbox.h"

#include <gtest/gtest.h>

#include "support/ui_fixture.h"

namespace {

// A 200 x 150 box (3-D border of 2) at (10, 10) on the form, holding a child
// that reaches 600 down and 300 across.
class ScrollBox : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    form = MakeForm(0, 0, 400, 300);
    box = new TScrollBox(form);
    box->SetParent(form);
    box->SetBounds(10, 10, 200, 150);
    child = new TButton(form);
    child->SetParent(box);
    child->SetBounds(0, 560, 300, 40);
  }
  // Form client coordinates of a point of the box's client area.
  TPoint At(int x, int y) const { return TPoint{10 + 2 + x, 10 + 2 + y}; }
  void Press(TPoint p) {
    hb_.MouseDown(form->Handle(), p.x, p.y);
    Pump();
  }
  void MoveTo(TPoint p) {
    hb_.MouseMove(form->Handle(), p.x, p.y);
    Pump();
  }
  void Release(TPoint p) {
    hb_.MouseUp(form->Handle(), p.x, p.y);
    Pump();
  }
  TForm* form = nullptr;
  TScrollBox* box = nullptr;
  TButton* child = nullptr;
};

TEST_F(ScrollBox, BarsShowWhenTheContentDoesNotFitAndTakeRoomFromTheClient) {
  const int bar = kov::ScrollBarSize();
  EXPECT_TRUE(box->VertBarShown());
  EXPECT_TRUE(box->HorzBarShown());
  EXPECT_EQ(box->ClientWidth(), 200 - 4 - bar);
  EXPECT_EQ(box->ClientHeight(), 150 - 4 - bar);
  // Only a little too wide: the horizontal bar needs the vertical one's room.
  child->SetBounds(0, 0, 200 - 4 - bar + 1, 40);
  EXPECT_FALSE(box->VertBarShown());
  EXPECT_FALSE(box->HorzBarShown());
  child->SetBounds(0, 0, 200 - 4 + 1, 150 - 4 - bar + 1);
  EXPECT_TRUE(box->HorzBarShown());
  EXPECT_TRUE(box->VertBarShown()) << "the horizontal bar leaves too little height";
  box->VertScrollBar.Visible = false;
  EXPECT_FALSE(box->VertBarShown());
}

// Aligned children follow the client area: a panel stacked at the top and
// one filling the rest never make bars, even when their bounds still
// reach past the client area (as made, before the border was known).
TEST_F(ScrollBox, AlignedChildrenMakeNoBarsAlongTheirAlignedAxis) {
  child->SetBounds(0, 0, 200, 100);
  child->Align = alTop;
  auto* rest = new TButton(form);
  rest->SetParent(box);
  rest->SetBounds(0, 100, 200, 50);
  rest->Align = alClient;
  EXPECT_FALSE(box->VertBarShown());
  EXPECT_FALSE(box->HorzBarShown());
  child->SetBounds(0, 0, 200, 400);  // a top panel taller than the box still scrolls
  EXPECT_TRUE(box->VertBarShown());
  EXPECT_FALSE(box->HorzBarShown());
}

TEST_F(ScrollBox, ScrollMessagesMoveTheChildren) {
  const int page = box->ClientHeight() * 9 / 10;
  box->Perform(WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(child->Top(), 560 - 8);
  box->Perform(WM_VSCROLL, SB_PAGEDOWN, 0);
  EXPECT_EQ(child->Top(), 560 - 8 - page);
  box->Perform(WM_VSCROLL, SB_BOTTOM, 0);
  EXPECT_EQ(child->Top() + child->Height(), box->ClientHeight()) << "the far edge stops at the bottom";
  box->Perform(WM_VSCROLL, SB_TOP, 0);
  EXPECT_EQ(child->Top(), 560);
  box->Perform(WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 50), 0);
  EXPECT_EQ(child->Left(), -50);
  EXPECT_EQ(box->HorzScrollBar.Position(), 50);
}

// Scrolled, then made larger: the children come back as far as the new
// size lets them, so no offset is left that no bar can undo.
TEST_F(ScrollBox, MadeLargerItScrollsBackAsFarAsItsSizeLets) {
  box->Perform(WM_VSCROLL, SB_BOTTOM, 0);
  box->Perform(WM_HSCROLL, SB_BOTTOM, 0);
  ASSERT_LT(child->Top(), 560);
  ASSERT_LT(child->Left(), 0);
  box->SetBounds(10, 10, 200, 400);  // higher, still too short
  EXPECT_EQ(child->Top() + child->Height(), box->ClientHeight());
  EXPECT_EQ(box->VertScrollBar.Position(), 600 - box->ClientHeight());
  box->SetBounds(10, 10, 400, 700);  // everything fits: no bar, no offset
  EXPECT_FALSE(box->VertBarShown());
  EXPECT_FALSE(box->HorzBarShown());
  EXPECT_EQ(box->VertScrollBar.Position(), 0);
  EXPECT_EQ(box->HorzScrollBar.Position(), 0);
  EXPECT_EQ(child->BoundsRect(), (TRect{0, 560, 300, 600}));
}

TEST_F(ScrollBox, ArrowsTrackAndThumbOfTheBarScroll) {
  const int cw = box->ClientWidth(), ch = box->ClientHeight();
  const int barX = cw + kov::ScrollBarSize() / 2;
  Press(At(barX, 2));  // the up arrow: already at the top
  Release(At(barX, 2));
  EXPECT_EQ(box->VertScrollBar.Position(), 0);
  Press(At(barX, ch - 2));  // the down arrow
  Release(At(barX, ch - 2));
  EXPECT_EQ(box->VertScrollBar.Position(), 8);

  kov::ScrollBarLayout l = box->BarLayout(true);
  Press(At(barX, l.thumb.Bottom + 2));  // the track below the thumb: a page
  Release(At(barX, l.thumb.Bottom + 2));
  EXPECT_EQ(box->VertScrollBar.Position(), 8 + ch * 9 / 10);

  // Dragging without tracking: nothing moves until the thumb is let go.
  box->VertScrollBar.SetPosition(0);
  l = box->BarLayout(true);
  const int grabY = l.thumb.Top + 2;
  Press(At(barX, grabY));
  MoveTo(At(barX, grabY + 30));
  EXPECT_EQ(box->VertScrollBar.Position(), 0);
  EXPECT_EQ(child->Top(), 560);
  Release(At(barX, grabY + 30));
  const int dropped = box->VertScrollBar.Position();
  EXPECT_EQ(dropped, kov::ScrollBarPosAt(l, l.thumb.Top + 30));
  EXPECT_GT(dropped, 0);
  EXPECT_EQ(child->Top(), 560 - dropped);

  // With tracking the content follows the thumb.
  box->VertScrollBar.Tracking = true;
  box->VertScrollBar.SetPosition(0);
  l = box->BarLayout(true);
  Press(At(barX, l.thumb.Top + 1));
  MoveTo(At(barX, l.thumb.Top + 1 + 20));
  EXPECT_EQ(box->VertScrollBar.Position(), kov::ScrollBarPosAt(l, l.thumb.Top + 20));
  MoveTo(At(barX, 10000));  // far past the end: held at the last position
  EXPECT_EQ(child->Top() + child->Height(), ch);
  Release(At(barX, 10000));

  // A child under the bar does not get presses meant for the bar.
  int childClicks = 0;
  child->OnClick = [&](TObject*) { ++childClicks; };
  box->VertScrollBar.SetPosition(560);
  Press(At(barX, ch - 2));
  Release(At(barX, ch - 2));
  EXPECT_EQ(childClicks, 0);
}

TEST(ScrollBarLayout, ThumbSizeAndPositionFollowThePage) {
  const int arrow = kov::ScrollBarSize();
  const TRect bar{0, 0, arrow, 2 * arrow + 100};
  kov::ScrollBarLayout l = kov::LayoutScrollBar(bar, true, 400, 100, 0);
  EXPECT_EQ(l.thumb.Top, arrow);
  EXPECT_EQ(l.thumb.Height(), 25);
  l = kov::LayoutScrollBar(bar, true, 400, 100, 300);
  EXPECT_EQ(l.thumb.Bottom, arrow + 100);
  EXPECT_EQ(kov::ScrollBarPosAt(l, arrow), 0);
  EXPECT_EQ(kov::ScrollBarPosAt(l, arrow + 75), 300);
  EXPECT_EQ(kov::ScrollBarPosAt(l, arrow + 1000), 300);
  l = kov::LayoutScrollBar(bar, true, 100, 100, 0);
  EXPECT_FALSE(l.Enabled());
  EXPECT_EQ(kov::ScrollBarHit(l, TPoint{2, arrow / 2}), -1) << "a bar with nothing to scroll ignores presses";
  l = kov::LayoutScrollBar(bar, true, 1000000, 10, 0);
  EXPECT_EQ(l.thumb.Height(), 8) << "a huge range keeps a thumb that can be grabbed";
}

}  // namespace
