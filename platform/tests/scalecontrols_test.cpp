/*
 * Tests the slider and knob controls. It checks keyboard steps within the range and that the range
 * ends keep their order. It also checks how a pointer position maps to a position, along the
 * slider's length or round the knob's sweep. Keys and pumping go through the UiTest fixture, and
 * the controls built with a null owner get their mouse messages through Perform.
 */
#include "platform/controls/scalecontrols.h"

#include <gtest/gtest.h>

#include "support/ui_fixture.h"

namespace {

class ScaleControls : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    form = MakeForm(100, 100, 300, 300);
  }
  TForm* form = nullptr;
};

TEST_F(ScaleControls, KeysStepThePositionWithinTheRange) {
  auto* slider = new TiSlider(form);
  slider->SetParent(form);
  slider->SetFocus();
  ASSERT_TRUE(slider->SetPositionMax(30));
  int changes = 0;
  slider->OnPositionChange = [&](TObject*) { ++changes; };
  // With the range 0 to 30: arrows step 1, Page Up/Down step 10 clamped at the ends (22 to 30),
  // Home and End jump to 0 and 30. Left at 0 stays 0.
  const struct {
    WORD key;
    double position;
  } steps[] = {{VK_UP, 1}, {VK_RIGHT, 2}, {VK_PRIOR, 12}, {VK_PRIOR, 22}, {VK_PRIOR, 30},
               {VK_DOWN, 29}, {VK_NEXT, 19}, {VK_HOME, 0}, {VK_LEFT, 0}, {VK_END, 30}};
  for (const auto& st : steps) {
    hb_.Key(st.key);
    Pump();
    EXPECT_EQ(slider->Position(), st.position) << st.key;
  }
  // Ten keys but nine events: the Left press at 0 moves nothing.
  EXPECT_EQ(changes, 9) << "no change, no event";
}

TEST_F(ScaleControls, RangeEndsStayInOrderAndSettingsReadBack) {
  TiKnob knob(nullptr);
  knob.SetPosition(80);
  // Both are refused. Lowering the maximum to 50 then clamps the position 80 down to 50.
  EXPECT_FALSE(knob.SetPositionMin(100));
  EXPECT_FALSE(knob.SetPositionMax(0));
  EXPECT_TRUE(knob.SetPositionMax(50));
  EXPECT_EQ(knob.Position(), 50);
  knob.IndicatorStyle = 5;
  knob.RotationMaxDegrees = -7;  // read back as written, odd or not
  EXPECT_EQ(knob.IndicatorStyle, 5);
  EXPECT_EQ(knob.RotationMaxDegrees, -7);
  EXPECT_EQ(knob.PositionAt(TPoint{0, 0}), 0) << "no sweep: the minimum";
}

TEST_F(ScaleControls, DraggingFollowsThePointer) {
  TiSlider slider(nullptr);
  slider.SetBounds(0, 0, 50, 200);  // vertical: the minimum at the bottom
  slider.Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(25, 190));
  // The press at y 190 lies near the bottom of a 200-high track and gives 0. The move to y 100,
  // halfway, gives about 50.
  EXPECT_EQ(slider.Position(), 0);
  slider.Perform(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(25, 100));
  EXPECT_NEAR(slider.Position(), 50, 1);
  slider.ReverseScale = true;
  // With ReverseScale set, the same bottom point now gives the maximum, 100.
  slider.Perform(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(25, 190));
  EXPECT_EQ(slider.Position(), 100);
  slider.Perform(WM_LBUTTONUP, 0, 0);

  TiKnob knob(nullptr);  // 225 degrees is the minimum, the sweep 270 clockwise
  knob.SetBounds(0, 0, 100, 100);
  knob.Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 0));  // straight up: half way
  EXPECT_NEAR(knob.Position(), 50, 0.5);
  knob.Perform(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(100, 50));  // east: 225 of the 270 degrees
  EXPECT_NEAR(knob.Position(), 100.0 * 225 / 270, 0.5);
  knob.Perform(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(40, 100));  // in the gap, nearer the start
  EXPECT_EQ(knob.Position(), 0);
  knob.Perform(WM_LBUTTONUP, 0, 0);
}

}  // namespace
