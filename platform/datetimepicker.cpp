/*
 * Holds one TDateTime and splits it into whole days and a non-negative day fraction. The date and
 * time setters each replace one part and join it back with the other. The value is shown as text,
 * with buttons drawn at the right: one full-height box, or two stacked halves, depending on
 * DateMode.
 */
#include "platform/datetimepicker.h"

#include <cmath>

#include "platform/canvas.h"
#include "platform/clock.h"
#include "platform/formatsettings.h"

namespace {

// Days and fraction of a value, as the platform splits them: the time of a
// day before 1899-12-30 counts from that day's midnight too.
double WholeDays(TDateTime t) { return std::trunc(t); }
// The fraction is taken as a magnitude; Join restores the sign from the days.
double DayFraction(TDateTime t) { return std::fabs(t - std::trunc(t)); }

// Example: -1.25 splits into days -1 and fraction 0.25, and Join(-1, 0.25) gives -1.25 again.
// Setting the time 0.5 on that value gives -1.5.
TDateTime Join(double days, double fraction) { return days < 0 ? days - fraction : days + fraction; }

}  // namespace

TDateTimePicker::TDateTimePicker(TComponent* owner) : TWinControl(owner) {
  SetBounds(Left(), Top(), 186, 21);
  value_ = Now();
}

void TDateTimePicker::SetDateTime(TDateTime t) {
  // Repaints only when the value actually changes.
  if (t == value_) return;
  value_ = t;
  Invalidate();
}

TDateTime TDateTimePicker::Date() const { return WholeDays(value_); }

void TDateTimePicker::SetDate(TDateTime d) { SetDateTime(Join(WholeDays(d), DayFraction(value_))); }

TDateTime TDateTimePicker::Time() const { return DayFraction(value_); }

void TDateTimePicker::SetTime(TDateTime t) { SetDateTime(Join(WholeDays(value_), DayFraction(t))); }

std::string TDateTimePicker::DisplayText() const {
  SYSTEMTIME st{};
  DecodeDateTime(value_, st);
  const FormatSettings& fs = CurrentFormatSettings();
  return FormatSystemTime(Kind == dtkDate ? fs.ShortDateFormat : fs.LongTimeFormat, st);
}

void TDateTimePicker::PaintWindow() {
  TCanvas* c = Canvas();
  if (!c) return;
  const TRect r = ClientRect();
  c->Brush.Style = bsSolid;
  c->Brush.Color = Color;
  c->FillRect(r);
  c->Font = Font;
  c->TextOut(3, 3, DisplayText());
  // The drop-down or up-down buttons at the right.
  const int bw = r.Height();
  c->Brush.Color = clBtnFace;
  c->Pen.Color = clBtnShadow;
  if (DateMode == dmUpDown) {
    c->Rectangle(r.Right - bw, r.Top, r.Right, r.Top + r.Height() / 2);
    c->Rectangle(r.Right - bw, r.Top + r.Height() / 2, r.Right, r.Bottom);
  } else {
    c->Rectangle(r.Right - bw, r.Top, r.Right, r.Bottom);
  }
}
