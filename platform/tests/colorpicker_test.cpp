#include "platform/controls/colorpicker.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/controls/dialogs.h"
#include "platform/controls/forms.h"
#include "support/ui_fixture.h"

namespace {

class ColorPicker : public UiTest {
 protected:
  void TearDown() override {
    SetColorPickerResponder({});
    SetDialogResponder({});
    UiTest::TearDown();
  }
  // Drops the chooser down and runs the loop until it closes.
  void Run(TColorPickerButton& p) {
    p.SetDroppedDown(true);
    while (p.DroppedDown()) ASSERT_TRUE(Application->Step());
  }
};

TEST_F(ColorPicker, SelectionChangeIsCountedFromZero) {
  TColorPickerButton p(nullptr);
  EXPECT_FALSE(p.SelectionChanged());
  p.SetSelectionColor(0);
  EXPECT_FALSE(p.SelectionChanged());
  p.SetSelectionColor(clRed);
  EXPECT_TRUE(p.SelectionChanged());
  p.SetSelectionColor(0);
  EXPECT_TRUE(p.SelectionChanged());  // changed since creation, even if back to 0
}

TEST_F(ColorPicker, PanelHoldsFortyColoursThenTheSystemColoursAndMoreColors) {
  TColorPickerButton p(nullptr);
  const std::vector<TColor>& standard = TColorPickerButton::StandardColors();
  EXPECT_EQ(standard.size(), 40u);
  EXPECT_EQ(std::set<TColor>(standard.begin(), standard.end()).size(), 40u);
  EXPECT_EQ(p.PanelColors().size(), 40u);
  EXPECT_EQ(p.EntryRect(40), (TRect{}));  // no custom entry without its text
  p.ShowSystemColors = true;
  p.CustomText = u"More Colors..";
  const std::vector<TColor> all = p.PanelColors();
  ASSERT_GT(all.size(), 40u);
  EXPECT_EQ(all[40], SysColor(COLOR_SCROLLBAR));
  // Every entry is found at its own middle, and they stay inside the panel.
  const TSize s = p.PanelSize();
  for (int i = 0; i <= static_cast<int>(all.size()); ++i) {
    const TRect r = p.EntryRect(i);
    EXPECT_EQ(p.EntryAt(TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}), i);
    EXPECT_LE(r.Right, s.cx);
    EXPECT_LE(r.Bottom, s.cy);
  }
  EXPECT_EQ(p.EntryAt(TPoint{0, 0}), -1);
}

TEST_F(ColorPicker, ResponderAnswersFromTheLoop) {
  TColorPickerButton p(nullptr);
  p.SetSelectionColor(clRed);
  int asked = 0;
  SetColorPickerResponder([&](const TColorPickerButton& q) {
    ++asked;
    EXPECT_TRUE(q.DroppedDown());
    return ColorPickerAnswer{ColorPickerAnswer::Choose, clNavy};
  });
  Run(p);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(p.SelectionColor(), clNavy);

  // The default answer closes without a choice.
  SetColorPickerResponder({});
  Run(p);
  EXPECT_EQ(p.SelectionColor(), clNavy);
}

TEST_F(ColorPicker, EntriesChooseOrOpenTheColourDialog) {
  TColorPickerButton p(nullptr);
  p.CustomText = u"More Colors..";
  p.SetDroppedDown(true);
  p.ChooseEntry(13);
  EXPECT_EQ(p.SelectionColor(), RGB(0, 0, 0xFF));
  EXPECT_FALSE(p.DroppedDown());

  std::vector<TColor> opened;
  SetDialogResponder([&](const DialogRequest& r) {
    opened.push_back(r.color);
    DialogAnswer a;
    a.button = IDCANCEL;
    return a;
  });
  p.SetDroppedDown(true);
  p.ChooseEntry(40);  // cancelled: the selection stays
  EXPECT_EQ(opened, std::vector<TColor>{RGB(0, 0, 0xFF)});
  EXPECT_EQ(p.SelectionColor(), RGB(0, 0, 0xFF));
  EXPECT_FALSE(p.DroppedDown());
  Pump();  // the posted answer finds the chooser closed
  EXPECT_FALSE(p.DroppedDown());
}

}  // namespace
