/*
 * Drives TTrackBar and TUpDown on a 300×200 form made in SetUp. Keys go through the headless
 * backend and a pump; mouse input goes straight to Perform. The tests check clamping to the range,
 * change events only on real moves, tick lists and thumb drags in both orientations. They also
 * check an up-down's place beside its partner edit and the text it writes there.
 */
#include "platform/controls/trackbar.h"

#include <gtest/gtest.h>

#include "platform/controls/stdctrls.h"
#include "platform/controls/updown.h"
#include "support/ui_fixture.h"

namespace {

class ValueControls : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    form = MakeForm(100, 100, 300, 200);
  }
  void Key(WORD vk) {
    hb_.Key(vk);
    Pump();
  }
  TForm* form = nullptr;
};

TEST_F(ValueControls, TrackBarKeysStepWithinTheRange) {
  auto* bar = new TTrackBar(form);
  bar->SetParent(form);
  bar->SetBounds(10, 10, 150, 45);
  ASSERT_TRUE(bar->SetMax(20));
  int changes = 0;
  bar->OnChange = [&](TObject*) { ++changes; };
  bar->SetFocus();
  // From 0 over 0..20: arrows move 1, page keys 2, Home and End jump to the ends, and a move past
  // an end stays put.
  const struct {
    WORD key;
    int position;
  } steps[] = {{VK_RIGHT, 1}, {VK_DOWN, 2}, {VK_NEXT, 4}, {VK_END, 20}, {VK_RIGHT, 20},
               {VK_PRIOR, 18}, {VK_UP, 17}, {VK_HOME, 0}, {VK_LEFT, 0}};
  for (const auto& st : steps) {
    Key(st.key);
    EXPECT_EQ(bar->Position(), st.position) << st.key;
  }
  // The RIGHT at 20 and the LEFT at 0 moved nothing, so only 7 of the 9 keys raised an event.
  EXPECT_EQ(changes, 7) << "no change, no event";
  EXPECT_TRUE(bar->Focused()) << "arrows stay in the bar";
}

TEST_F(ValueControls, TrackBarRangeRefusesCrossedEndsAndKeepsThePositionInside) {
  TTrackBar bar(nullptr);
  bar.SetPosition(8);
  // Max -1 and min 11 would cross the existing ends and are refused; max 5 is accepted and pulls
  // position 8 down to 5.
  EXPECT_FALSE(bar.SetMax(-1));
  EXPECT_FALSE(bar.SetMin(11));
  EXPECT_TRUE(bar.SetMax(5));
  EXPECT_EQ(bar.Position(), 5);
  EXPECT_TRUE(bar.SetMin(5));
  EXPECT_EQ(bar.TickPositions(), std::vector<int>{5});
  bar.SetMax(100);
  bar.SetMin(0);
  // Frequency 25 over 0..100 puts a tick every 25 from end to end; frequency 0 leaves only the two
  // ends.
  bar.SetFrequency(25);
  EXPECT_EQ(bar.TickPositions(), (std::vector<int>{0, 25, 50, 75, 100}));
  bar.SetFrequency(0);
  EXPECT_EQ(bar.TickPositions(), (std::vector<int>{0, 100}));
}

TEST_F(ValueControls, TrackBarDragsTheThumbAndPagesOnTheChannel) {
  for (TTrackBarOrientation o : {trHorizontal, trVertical}) {
    SCOPED_TRACE(o);
    TTrackBar bar(nullptr);
    bar.SetOrientation(o);
    if (o == trVertical) bar.SetBounds(0, 0, 45, 150);
    bar.SetMax(100);
    bar.PageSize = 10;
    // Turns a distance along the bar into an lParam whose other coordinate is the thumb's centre,
    // with x and y swapped for a vertical bar.
    auto at = [&](int along) {
      const TRect t = bar.ThumbRect();
      const int cross = o == trVertical ? (t.Left + t.Right) / 2 : (t.Top + t.Bottom) / 2;
      return o == trVertical ? MAKELPARAM(cross, along) : MAKELPARAM(along, cross);
    };
    const int end = o == trVertical ? bar.Height() : bar.Width();
    // A press beyond the thumb pages once towards it.
    bar.Perform(WM_LBUTTONDOWN, MK_LBUTTON, at(end - 5));
    bar.Perform(WM_LBUTTONUP, 0, at(end - 5));
    EXPECT_EQ(bar.Position(), 10);
    // A drag of the thumb follows the pointer, clamped at the ends.
    const TRect t = bar.ThumbRect();
    const int centre = o == trVertical ? (t.Top + t.Bottom) / 2 : (t.Left + t.Right) / 2;
    bar.Perform(WM_LBUTTONDOWN, MK_LBUTTON, at(centre));
    bar.Perform(WM_MOUSEMOVE, MK_LBUTTON, at(end / 2));
    EXPECT_EQ(bar.Position(), 50);
    bar.Perform(WM_MOUSEMOVE, MK_LBUTTON, at(-40));
    EXPECT_EQ(bar.Position(), 0);
    bar.Perform(WM_LBUTTONUP, 0, at(-40));
    bar.Perform(WM_MOUSEMOVE, 0, at(end));
    EXPECT_EQ(bar.Position(), 0) << "the drag ended";
  }
}

TEST_F(ValueControls, UpDownStepsAndWritesItsPartner) {
  auto* edit = new TEdit(form);
  edit->SetParent(form);
  edit->SetBounds(10, 10, 80, 21);
  edit->SetText(u"keep");
  auto* updown = new TUpDown(form);
  updown->SetMin(-3);
  updown->SetMax(3);
  updown->SetIncrement(2);
  updown->SetAssociate(edit);
  EXPECT_EQ(updown->Parent(), form);
  // The up-down takes 17 pixels at the edit's right, 73..90, and the edit shrinks to 10..73.
  EXPECT_EQ(updown->BoundsRect(), (TRect{73, 10, 90, 31}));
  EXPECT_EQ(edit->BoundsRect(), (TRect{10, 10, 73, 31}));
  EXPECT_EQ(edit->Text(), u"keep") << "attaching writes nothing";
  updown->SetAlignButton(udLeft);
  EXPECT_EQ(updown->BoundsRect(), (TRect{10, 10, 27, 31}));
  EXPECT_EQ(edit->BoundsRect(), (TRect{27, 10, 90, 31}));

  const struct {
    bool upper;
    int position;
  } presses[] = {{true, 2}, {true, 3}, {false, 1}, {false, -1}, {false, -3}, {false, -3}};
  for (const auto& p : presses) {
    updown->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, p.upper ? 2 : updown->Height() - 2));
    updown->Perform(WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(updown->Position(), p.position);
  }
  EXPECT_EQ(edit->Text(), u"-3");
  updown->Wrap = true;
  // With Wrap, a step down from the minimum -3 goes round to the maximum 3.
  updown->Step(false);
  EXPECT_EQ(updown->Position(), 3);

  delete edit;
  EXPECT_EQ(updown->Associate(), nullptr);
  updown->SetPosition(0);  // no partner left to write
  EXPECT_EQ(updown->Position(), 0);
}

}  // namespace
