/*
 * Tests for the date-time picker screen object: each test builds a one-figure screen whose figure
 * names the picker run class and carries stored bytes, loads it, and checks the resulting TSPicker
 * and its DateTimePicker run object. SetUp must register the screen objects before any LoadPicker
 * call. The tests cover which kind the stored byte gives, a byte-exact save round trip, the Kind
 * property, the move outline, the drop-down calendar driven by headless clicks, and field stepping
 * by keys and up-down buttons.
 */
#include "objects/pickers/datetimepicker.h"

#include <gtest/gtest.h>

#include <functional>

#include "objects/registration.h"
#include "platform/system/clock.h"
#include "platform/controls/ctrlpaint.h"
#include "platform/controls/forms.h"
#include "platform/events/headless.h"
#include "runtime/loader/screenevents.h"
#include "support/fixtures.h"
#include "support/screen_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

class PickerObject : public ObjectScreenTest {
 protected:
  void SetUp() override {
    ObjectScreenTest::SetUp();
    RegisterScreenObjects();
    UseRealFigures();
  }

  // Returns nullptr if the load fails; the figure is looked up under the upper-case name "QUAND",
  // and the cast also gives null if that figure is not a TSPicker.
  TSPicker* LoadPicker(const Bytes& data, const std::string& screen) {
    ScreenBuilder b(4, "Date");
    b.Bounds(0, 0, 300, 200);
    auto& fig = b.Figure(fkWindow, "Quand", 15, 25, 165, 46);
    SetField(fig.Attr.RunClassName, "DateTimePi", "class");  // the file keeps 10 characters
    fig.Attr.FillColor = 0x00F0E0D0;
    fig.ObjectData = data;
    TCustomForm* form = Load(screen, b.Build());
    return form ? dynamic_cast<TSPicker*>(FindFigureByName(form, "QUAND")) : nullptr;
  }
};

// Bytes 1 and 7 both give a date picker in combo mode, while the time fixture gives a time picker
// with up-down buttons.
TEST_F(PickerObject, TheStoredByteChoosesDateOrTimePicker) {
  const struct {
    Bytes data;
    TDateTimeKind kind;
    TDTDateMode mode;
  } cases[] = {{Bytes{1}, dtkDate, dmComboBox}, {Fixture("picker_time.bin"), dtkTime, dmUpDown},
               {Bytes{7}, dtkDate, dmComboBox}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(n);
    // Each case loads its own screen, DATE1 to DATE3, because ++n runs after SCOPED_TRACE has
    // already recorded 0, 1 or 2.
    TSPicker* picker = LoadPicker(c.data, "DATE" + std::to_string(++n));
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->Kind, c.kind);
    EXPECT_EQ(picker->DateMode, c.mode);
    EXPECT_EQ(picker->BoundsRect(), (TRect{15, 25, 165, 46}));
    EXPECT_EQ(picker->FillColor, 0x00F0E0D0u);
    EXPECT_EQ(picker->ObjKind, fkWindow);
    auto* object = dynamic_cast<DateTimePicker*>(picker->RunObject);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->Picker(), picker);
  }
  // A standalone object loaded from the time fixture must save the very same bytes.
  DateTimePicker object;
  ScreenStream in("time", Fixture("picker_time.bin"));
  object.Load(in);
  ScreenStream out("out");
  object.Save(out);
  EXPECT_EQ(out.Data(), Fixture("picker_time.bin"));
}

TEST_F(PickerObject, DateAndTimeAreSetApartAndTheDesignerSwitchesTheKind) {
  TSPicker* picker = LoadPicker(Bytes{1}, "DATE");
  ASSERT_NE(picker, nullptr);
  auto* object = dynamic_cast<DateTimePicker*>(picker->RunObject);
  const double day = EncodeDateTime(2026, 12, 14, 0, 0, 0, 0);
  const double noon = 0.5;
  object->SetDate(day + 0.25);  // the time part is not taken
  object->SetTime(noon + 3);    // nor the day part here
  // SetDate(day + 0.25) kept only the whole day, and SetTime(3.5) kept only the 0.5 fraction.
  EXPECT_EQ(object->GetDate(), day);
  EXPECT_EQ(object->GetTime(), noon);
  // The picker's value is the stored day plus the stored time, so the two setters never overwrite
  // each other.
  EXPECT_EQ(picker->DateTime(), day + noon);
  EXPECT_EQ(picker->DisplayText(), "14/12/2026");

  // Property 1 is Kind, as GetProperty shows below; "Time" also switches the date mode to up-down.
  object->SetProperty(1, "Time");
  EXPECT_EQ(picker->Kind, dtkTime);
  EXPECT_EQ(picker->DateMode, dmUpDown);
  EXPECT_EQ(picker->DisplayText(), "12:00:00");
  std::string caption, value;
  object->GetProperty(1, caption, 255, value, 255);
  EXPECT_EQ(caption + "=" + value, "Kind=Time");
  object->SetProperty(1, "date");  // compared exactly
  EXPECT_EQ(picker->Kind, dtkTime);
  // Start leaves the picker disabled.
  object->Start();
  EXPECT_FALSE(picker->Enabled());
}

TEST_F(PickerObject, TheMoveOutlineFollowsAndMovesThePickerOnlyWhenApplied) {
  TSPicker* picker = LoadPicker(Bytes{1}, "DATE");
  ASSERT_NE(picker, nullptr);
  // Offsets add up: (5, 0) then (0, -10) moves 15,25,165,46 to 20,15,170,36.
  picker->DrawMoveOutline(5, 0, 0);
  picker->DrawMoveOutline(0, -10, 0);
  EXPECT_EQ(picker->Outline(), (TRect{20, 15, 170, 36}));
  // Passing false drops the outline and leaves the bounds as they were.
  picker->EndMoveOutline(false);
  EXPECT_EQ(picker->BoundsRect(), (TRect{15, 25, 165, 46}));
  picker->DrawMoveOutline(1, 2, 0);
  picker->EndMoveOutline(true);
  // Only the offset drawn since the last end, (1, 2), is applied.
  EXPECT_EQ(picker->BoundsRect(), (TRect{16, 27, 166, 48}));
  EXPECT_FALSE(picker->OutlineInUse());
}

TEST_F(PickerObject, TheDatePickerDropsDownACalendarToChooseFrom) {
  TSPicker* picker = LoadPicker(Bytes{1}, "CALENDAR");
  ASSERT_NE(picker, nullptr);
  TCustomForm* form = GetParentForm(picker);
  form->SetBounds(0, 0, 300, 250);
  form->Show();
  // The 9:30 time is checked again after a day is chosen.
  picker->SetDateTime(EncodeDateTime(2026, 12, 14, 9, 30, 0, 0));  // a Monday
  auto click = [&](int x, int y) {  // picker coordinates
    Headless().Click(form->Handle(), picker->Left() + x, picker->Top() + y);
    // Step is called until it returns false, so the click is fully handled before the next check.
    while (Application->Step()) {
    }
  };
  // The picker is 150 wide, so x = 140 falls at its right end.
  click(140, 10);  // the drop-down button
  ASSERT_TRUE(picker->DroppedDown());
  const TRect cr = picker->CalendarRect();
  // The calendar opens directly below the picker.
  EXPECT_EQ(cr.Top, picker->Height());
  // December 2026 starts on a Tuesday: the second cell of the first week.
  const int weeksTop = cr.Top + 1 + TDateTimePicker::kTitleHeight + TDateTimePicker::kCellHeight;
  auto cell = [&](int row, int col) {
    // Adding 5 puts the point inside the cell rather than on its edge.
    return TPoint{cr.Left + 1 + col * TDateTimePicker::kCellWidth + 5, weeksTop + row * TDateTimePicker::kCellHeight + 5};
  };
  EXPECT_EQ(picker->CalendarDateAt(cell(0, 0)), -1) << "November's Monday is not shown";
  EXPECT_EQ(picker->CalendarDateAt(cell(0, 1)), EncodeDateTime(2026, 12, 1, 0, 0, 0, 0));

  TBitmap shot(300, 250);
  kov::PaintControlTree(form, shot.Canvas());
  const TPoint marked = cell(2, 0);  // Monday the 14th
  const TPoint origin = picker->ClientToScreen(TPoint{0, 0});
  const TPoint formOrigin = form->ClientToScreen(TPoint{0, 0});
  // The shot's origin is taken as the form's outer corner, so the client area's offset from that
  // corner is added to the picker's position.
  const int dx = origin.x - formOrigin.x + (form->ClientOrigin().x - form->Left()),
            dy = origin.y - formOrigin.y + (form->ClientOrigin().y - form->Top());
  // Four pixels up and left of the sample point still lies inside the 14th's cell, which must be
  // painted in the highlight colour.
  EXPECT_EQ(PixelToColor(shot.Pixels().At(dx + marked.x - 4, dy + marked.y - 4)), ColorToRGB(clHighlight));

  click(cell(3, 2).x, cell(3, 2).y);  // Wednesday the 23rd
  EXPECT_FALSE(picker->DroppedDown());
  EXPECT_EQ(picker->DateTime(), EncodeDateTime(2026, 12, 23, 9, 30, 0, 0)) << "the time of day stays";

  // The title's arrow shows the next month; a press outside closes.
  click(140, 10);
  // This press lands near the top-right corner of the calendar title.
  click(cr.Right - 5, cr.Top + 5);
  EXPECT_TRUE(picker->DroppedDown());
  // January 2027 begins on a Friday, the fifth column.
  EXPECT_EQ(picker->CalendarDateAt(cell(0, 4)), EncodeDateTime(2027, 1, 1, 0, 0, 0, 0));
  // (-10, -10) lies outside both the picker and the calendar.
  click(-10, -10);
  EXPECT_FALSE(picker->DroppedDown());
  // Closing without choosing leaves the value unchanged.
  EXPECT_EQ(picker->DateTime(), EncodeDateTime(2026, 12, 23, 9, 30, 0, 0));
}

// A time picker steps the field a press chose, by its up-down buttons and
// by Up and Down, round its range and leaving the others; Left and Right
// choose the field beside. A date picker steps its fields by the keys too.
TEST_F(PickerObject, TheUpDownButtonsAndKeysStepTheChosenField) {
  TSPicker* picker = LoadPicker(Fixture("picker_time.bin"), "TIME");
  ASSERT_NE(picker, nullptr);
  TCustomForm* form = GetParentForm(picker);
  form->Show();
  const double day = EncodeDateTime(2026, 1, 31, 0, 0, 0, 0);
  // 30 December 1899 is day zero, so that term adds only the time 10:20:30.
  picker->SetDateTime(day + EncodeDateTime(1899, 12, 30, 10, 20, 30, 0));
  ASSERT_EQ(picker->DisplayText(), "10:20:30");
  ASSERT_EQ(picker->FieldCount(), 3);
  auto click = [&](TPoint p) {  // picker coordinates
    Headless().Click(form->Handle(), picker->Left() + p.x, picker->Top() + p.y);
    while (Application->Step()) {
    }
  };
  auto key = [&](WORD k) {
    Headless().Key(k);
    while (Application->Step()) {
    }
  };
  auto centre = [](const TRect& r) { return TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}; };
  click(centre(picker->FieldRect(1)));  // the minutes
  EXPECT_TRUE(picker->Focused());
  EXPECT_EQ(picker->ChosenField(), 1);
  // Right moves to the seconds, where Down gives 29. The hours are then chosen, and 14 presses of
  // Up take 10 to 24, which wraps to 00; one Down wraps back to 23.
  const struct {
    std::function<void()> act;
    const char* shown;
  } steps[] = {
      {[&] { key(VK_UP); }, "10:21:30"},
      {[&] { click(centre(picker->UpButtonRect())); }, "10:22:30"},
      {[&] { click(centre(picker->DownButtonRect())); }, "10:21:30"},
      {[&] { key(VK_DOWN); }, "10:20:30"},
      {[&] { key(VK_RIGHT); }, "10:20:30"},
      {[&] { key(VK_DOWN); }, "10:20:29"},
      {[&] { click(centre(picker->FieldRect(0))); }, "10:20:29"},
      {[&] { for (int i = 0; i < 14; ++i) key(VK_UP); }, "00:20:29"},  // round the day, which stays
      {[&] { key(VK_DOWN); }, "23:20:29"},
  };
  for (const auto& step : steps) {
    step.act();
    EXPECT_EQ(picker->DisplayText(), step.shown);
  }
  // Wrapping the hours never changed the day.
  EXPECT_EQ(picker->Date(), day);

  // A date picker: the day, then the month, whose 31st becomes the 28th.
  TSPicker* date = LoadPicker(Bytes{1}, "DATEKEYS");
  ASSERT_NE(date, nullptr);
  date->SetDateTime(day);
  GetParentForm(date)->Show();
  date->SetFocus();
  const struct {
    WORD key;
    const char* shown;
  } keys[] = {{VK_UP, "01/01/2026"}, {VK_DOWN, "31/01/2026"}, {VK_RIGHT, "31/01/2026"}, {VK_UP, "28/02/2026"},
              {VK_RIGHT, "28/02/2026"}, {VK_DOWN, "28/02/2025"}};
  for (const auto& k : keys) {
    key(k.key);
    EXPECT_EQ(date->DisplayText(), k.shown);
  }
  // Stepping by keys never opens the calendar.
  EXPECT_FALSE(date->DroppedDown());
}

}  // namespace
