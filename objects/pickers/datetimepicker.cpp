#include "objects/pickers/datetimepicker.h"

#include "objects/common/designtext.h"
#include "platform/canvas.h"
#include "platform/forms.h"
#include "runtime/screenstream.h"

const ComponentClass kDateTimePickerClass{"DateTimePicker", &NewComponent<DateTimePicker>};

void RegisterPickerObjects() {
  RegisterObjectClass("DateTimePicker", "CPicker", 145, &kDateTimePickerClass);
}

// ---- TSPicker ---------------------------------------------------------------------

void TSPicker::DrawMoveOutline(int dx, int dy, HDC dc) {
  if (!outlineInUse_) {
    outline_ = BoundsRect();
    outlineInUse_ = true;
  }
  TCanvas* c = CanvasFromHandle(dc);
  if (c) {
    c->Pen.Style = psSolid;
    c->Pen.Width = 1;
    c->Pen.Color = Color;
    c->Pen.Mode = pmNot;
    c->Brush.Style = bsClear;
    c->Rectangle(outline_);
  }
  outline_ = TRect{outline_.Left + dx, outline_.Top + dy, outline_.Right + dx, outline_.Bottom + dy};
  if (c) c->Rectangle(outline_);
}

void TSPicker::EndMoveOutline(bool apply) {
  if (apply && outlineInUse_) SetBounds(outline_.Left, outline_.Top, outline_.Width(), outline_.Height());
  outlineInUse_ = false;
}

// ---- the object -------------------------------------------------------------------

void DateTimePicker::Cycle() {
  if (Unbuilt) Build();
}

void DateTimePicker::Start() {
  Component::Start();
  if (Unbuilt) Build();
  if (picker_) picker_->SetEnabled(false);
}

void DateTimePicker::Build() {
  TControl* figure = CurrentFigure;
  if (!figure) return;
  DesignModeOff designOff;
  Unbuilt = 0;
  auto* picker = new TSPicker(CurrentForm);
  picker->Color = figure->Color;
  picker->SetFillColor(figure->FillColor);
  picker_.Watch(picker);
  ReplaceCurrentPlaceholder(picker);
  ApplyKind();
}

void DateTimePicker::ApplyKind() {
  TSPicker* picker = picker_.get();
  if (!picker) return;
  picker->Kind = KindIsDate ? dtkDate : dtkTime;
  picker->DateMode = KindIsDate ? dmComboBox : dmUpDown;
  picker->Invalidate();
}

void DateTimePicker::SetDate(double date) {
  if (picker_) picker_->SetDate(date);
}

void DateTimePicker::SetTime(double time) {
  if (picker_) picker_->SetTime(time);
}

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
  KindIsDate = value == "Date";
  ApplyKind();
}

void DateTimePicker::Choices() { SetChoiceList({"##1", "Date", "Time"}); }
