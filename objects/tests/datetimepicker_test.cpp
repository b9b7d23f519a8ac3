#include "objects/pickers/datetimepicker.h"

#include <gtest/gtest.h>

#include "objects/registration.h"
#include "platform/clock.h"
#include "runtime/screenevents.h"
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
  EXPECT_EQ(object->GetDate(), day);
  EXPECT_EQ(object->GetTime(), noon);
  EXPECT_EQ(picker->DateTime(), day + noon);
  EXPECT_EQ(picker->DisplayText(), "14/12/2026");

  object->SetProperty(1, "Time");
  EXPECT_EQ(picker->Kind, dtkTime);
  EXPECT_EQ(picker->DateMode, dmUpDown);
  EXPECT_EQ(picker->DisplayText(), "12:00:00");
  std::string caption, value;
  object->GetProperty(1, caption, 255, value, 255);
  EXPECT_EQ(caption + "=" + value, "Kind=Time");
  object->SetProperty(1, "date");  // compared exactly
  EXPECT_EQ(picker->Kind, dtkTime);
  object->Start();
  EXPECT_FALSE(picker->Enabled());
}

TEST_F(PickerObject, TheMoveOutlineFollowsAndMovesThePickerOnlyWhenApplied) {
  TSPicker* picker = LoadPicker(Bytes{1}, "DATE");
  ASSERT_NE(picker, nullptr);
  picker->DrawMoveOutline(5, 0, 0);
  picker->DrawMoveOutline(0, -10, 0);
  EXPECT_EQ(picker->Outline(), (TRect{20, 15, 170, 36}));
  picker->EndMoveOutline(false);
  EXPECT_EQ(picker->BoundsRect(), (TRect{15, 25, 165, 46}));
  picker->DrawMoveOutline(1, 2, 0);
  picker->EndMoveOutline(true);
  EXPECT_EQ(picker->BoundsRect(), (TRect{16, 27, 166, 48}));
  EXPECT_FALSE(picker->OutlineInUse());
}

}  // namespace
