/*
 * Replaces the picker figure with a date or time picker, built at the first Cycle or Start while
 * Unbuilt is set. KindIsDate, taken from the screen stream or from the designer, picks the kind
 * through ApplyKind.
 */
#include "objects/pickers/datetimepicker.h"

#include "objects/common/designtext.h"
#include "platform/controls/forms.h"
#include "runtime/screens/screenstream.h"

const ComponentClass kDateTimePickerClass{"DateTimePicker", &NewComponent<DateTimePicker>};

void RegisterPickerObjects() {
  RegisterObjectClass("DateTimePicker", "CPicker", fkWindow, &kDateTimePickerClass);
}

// ---- the object -------------------------------------------------------------------

void DateTimePicker::Cycle() {
  if (Unbuilt) Build();
}

void DateTimePicker::Start() {
  Component::Start();
  if (Unbuilt) Build();
  // After Start the picker is disabled, including one built earlier.
  if (picker_) picker_->SetEnabled(false);
}

void DateTimePicker::Build() {
  BuildControl(
      picker_, Unbuilt,
      [](TSPicker& picker, TControl& figure) {
        picker.Color = figure.Color;
        picker.SetFillColor(figure.FillColor);
      },
      [&](TSPicker&) { ApplyKind(); });
}

void DateTimePicker::ApplyKind() {
  TSPicker* picker = picker_.get();
  if (!picker) return;
  picker->Kind = KindIsDate ? dtkDate : dtkTime;
  // A date picker drops down a calendar; a time picker uses up-down buttons.
  picker->DateMode = KindIsDate ? dmComboBox : dmUpDown;
  picker->Invalidate();
}

void DateTimePicker::SetDate(double date) {
  if (picker_) picker_->SetDate(date);
}

void DateTimePicker::SetTime(double time) {
  if (picker_) picker_->SetTime(time);
}

// Gives 0 when the picker is not built.
double DateTimePicker::GetDate() const { return picker_ ? picker_->Date() : 0; }

double DateTimePicker::GetTime() const { return picker_ ? picker_->Time() : 0; }

void DateTimePicker::Save(ScreenStream& stream) { stream.WriteByte(KindIsDate); }

void DateTimePicker::Load(ScreenStream& stream) {
  KindIsDate = stream.ReadByte();
  Component::Load(stream);
}

void DateTimePicker::GetProperty(int32_t index, std::string& caption, int32_t captionMax, std::string& value,
                                 int32_t valueMax) {
  PutSingleProperty(index, "Kind", KindIsDate ? "Date" : "Time", caption, captionMax, value, valueMax);
}

void DateTimePicker::SetProperty(int32_t index, const std::string& value) {
  if (index != 1) return;
  // Any value other than "Date" makes it a time picker, and a built picker follows at once.
  KindIsDate = value == "Date";
  ApplyKind();
}

void DateTimePicker::Choices() { SetChoiceList({"##1", "Date", "Time"}); }
