#include "platform/controls/datetimepicker.h"

#include <cmath>

#include "platform/draw/canvas.h"
#include "platform/events/backend.h"
#include "platform/system/clock.h"
#include "platform/system/encoding.h"
#include "platform/system/formatsettings.h"

namespace {

// Days and fraction of a value, as the platform splits them: the time of a
// day before 1899-12-30 counts from that day's midnight too.
double WholeDays(TDateTime t) { return std::trunc(t); }
double DayFraction(TDateTime t) { return std::fabs(t - std::trunc(t)); }

TDateTime Join(double days, double fraction) { return days < 0 ? days - fraction : days + fraction; }

// The open calendar on a display: it shows the picker's calendar; the
// picker, which holds the mouse capture and the focus, takes its input.
class TCalendarWindow : public TWinControl {
 public:
  explicit TCalendarWindow(TDateTimePicker* picker) : TWinControl(nullptr), picker_(picker) {
    visible_ = false;
    Color = clWindow;
  }
  ~TCalendarWindow() override { ForgetPopupWindow(Handle()); }
  std::string ClassName() const override { return "TCalendarWindow"; }

  void PaintWindow() override {
    TCanvas* c = Canvas();
    if (!c) return;
    const TRect cr = picker_->CalendarRect();
    TCanvas* own = picker_->Canvas();
    picker_->SetCanvas(c);
    c->SaveDC();
    c->SetOrigin(c->Origin().x - cr.Left, c->Origin().y - cr.Top);
    picker_->PaintCalendar();
    c->RestoreDC(-1);
    picker_->SetCanvas(own);
  }

 private:
  TDateTimePicker* picker_;
};

}  // namespace

TDateTimePicker::TDateTimePicker(TComponent* owner) : TWinControl(owner) {
  SetBounds(Left(), Top(), 186, 21);
  value_ = Now();
}

TDateTimePicker::~TDateTimePicker() = default;

void TDateTimePicker::SetDateTime(TDateTime t) {
  if (t == value_) return;
  value_ = t;
  Invalidate();
  if (calendarWindow_ && calendarWindow_->Visible()) calendarWindow_->Invalidate();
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

void TDateTimePicker::SetDroppedDown(bool d) {
  if (Kind != dtkDate || DateMode != dmComboBox) d = false;
  if (d == dropped_) return;
  dropped_ = d;
  if (d) {
    SYSTEMTIME st{};
    DecodeDateTime(value_, st);
    shownYear_ = st.wYear;
    shownMonth_ = st.wMonth;
    SetCapture(Handle());
  } else if (GetCapture() == Handle()) {
    ReleaseCapture();
  }
  PlaceCalendar();
  Invalidate();
}

void TDateTimePicker::PlaceCalendar() {
  if (!dropped_) {
    if (calendarWindow_ && calendarWindow_->Visible()) {
      calendarWindow_->SetVisible(false);
      kov::ShowAsPopup(calendarWindow_.get(), false, true);
    }
    return;
  }
  if (!DisplayInUse()) return;
  const TRect cr = CalendarRect();
  const TPoint at = ClientToScreen(TPoint{cr.Left, cr.Top});
  if (!calendarWindow_) calendarWindow_ = std::make_unique<TCalendarWindow>(this);
  calendarWindow_->SetBounds(at.x, at.y, cr.Width(), cr.Height());
  calendarWindow_->SetVisible(true);
  kov::ShowAsPopup(calendarWindow_.get(), true, true);
  calendarWindow_->Invalidate();
}

TRect TDateTimePicker::CalendarRect() const {
  if (!dropped_) return TRect{};
  // Title, day names, six weeks.
  return TRect{0, Height(), 7 * kCellWidth + 2, Height() + kTitleHeight + 7 * kCellHeight + 2};
}

TDateTime TDateTimePicker::FirstShownDay() const {
  const TDateTime first = EncodeDateTime(shownYear_, shownMonth_, 1, 0, 0, 0, 0);
  SYSTEMTIME st{};
  DecodeDateTime(first, st);
  return first - (st.wDayOfWeek + 6) % 7;  // back to Monday
}

void TDateTimePicker::ShowMonth(int delta) {
  int m = shownYear_ * 12 + (shownMonth_ - 1) + delta;
  shownYear_ = m / 12;
  shownMonth_ = m % 12 + 1;
  Invalidate();
  if (calendarWindow_ && calendarWindow_->Visible()) calendarWindow_->Invalidate();
}

TDateTime TDateTimePicker::CalendarDateAt(TPoint p) const {
  const TRect cr = CalendarRect();
  const int top = cr.Top + 1 + kTitleHeight + kCellHeight;
  if (p.x <= cr.Left || p.x >= cr.Right - 1 || p.y < top || p.y >= cr.Bottom - 1) return -1;
  const int col = (p.x - cr.Left - 1) / kCellWidth, row = (p.y - top) / kCellHeight;
  const TDateTime day = FirstShownDay() + row * 7 + col;
  SYSTEMTIME st{};
  DecodeDateTime(day, st);
  return st.wMonth == shownMonth_ ? day : -1;
}

void TDateTimePicker::PaintCalendar() {
  TCanvas* c = Canvas();
  const TRect cr = CalendarRect();
  if (!c || cr.Height() <= 0) return;
  c->SaveDC();
  c->Brush.Style = bsSolid;
  c->Brush.Color = clWindow;
  c->Pen.Color = clWindowFrame;
  c->Rectangle(cr.Left, cr.Top, cr.Right, cr.Bottom);
  c->Font = Font;
  c->Font.Color = clWindowText;
  c->Brush.Style = bsClear;
  const FormatSettings& fs = CurrentFormatSettings();
  const int left = cr.Left + 1;
  int y = cr.Top + 1;
  TRect title{left, y, cr.Right - 1, y + kTitleHeight};
  const std::string month = fs.LongMonthNames[shownMonth_ - 1] + " " + std::to_string(shownYear_);
  c->DrawText(AnsiToWide(month), title, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  TRect back{left, y, left + kCellWidth, y + kTitleHeight}, next{title.Right - kCellWidth, y, title.Right, y + kTitleHeight};
  c->DrawText(u"<", back, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  c->DrawText(u">", next, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  y += kTitleHeight;
  for (int d = 0; d < 7; ++d) {
    TRect r{left + d * kCellWidth, y, left + (d + 1) * kCellWidth, y + kCellHeight};
    c->DrawText(AnsiToWide(fs.ShortDayNames[(d + 1) % 7].substr(0, 2)), r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  y += kCellHeight;
  const TDateTime first = FirstShownDay(), chosen = Date();
  for (int i = 0; i < 42; ++i) {
    SYSTEMTIME st{};
    DecodeDateTime(first + i, st);
    if (st.wMonth != shownMonth_) continue;
    TRect r{left + (i % 7) * kCellWidth, y + (i / 7) * kCellHeight, left + (i % 7 + 1) * kCellWidth,
            y + (i / 7 + 1) * kCellHeight};
    const bool marked = first + i == chosen;
    if (marked) {
      c->Brush.Style = bsSolid;
      c->Brush.Color = clHighlight;
      c->FillRect(r);
      c->Brush.Style = bsClear;
    }
    c->Font.Color = marked ? clHighlightText : clWindowText;
    c->DrawText(AnsiToWide(std::to_string(st.wDay)), r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  c->RestoreDC(-1);
}

bool TDateTimePicker::CalendarKey(WORD key) {
  const bool alt = GetKeyState(VK_MENU) < 0;
  if (!dropped_) {
    if (key == VK_F4 || (alt && key == VK_DOWN)) {
      SetDroppedDown(true);
      return dropped_;
    }
    return false;
  }
  int days = 0;
  switch (key) {
    case VK_ESCAPE:
    case VK_RETURN:
    case VK_F4: SetDroppedDown(false); return true;
    case VK_UP:
      if (alt) {
        SetDroppedDown(false);
        return true;
      }
      days = -7;
      break;
    case VK_LEFT: days = -1; break;
    case VK_RIGHT: days = 1; break;
    case VK_DOWN: days = 7; break;
    default: return false;
  }
  SetDate(Date() + days);
  // The month shown follows the date.
  SYSTEMTIME st{};
  DecodeDateTime(value_, st);
  ShowMonth((st.wYear * 12 + st.wMonth) - (shownYear_ * 12 + shownMonth_));
  return true;
}

void TDateTimePicker::Dispatch(TMessage& m) {
  if ((m.Msg == WM_KEYDOWN || m.Msg == WM_SYSKEYDOWN) && Kind == dtkDate && DateMode == dmComboBox &&
      CalendarKey(static_cast<WORD>(m.WParam))) {
    m.Result = 0;
    return;
  }
  if (m.Msg == WM_LBUTTONDOWN || m.Msg == WM_LBUTTONDBLCLK) {
    const TPoint p{m.XPos(), m.YPos()};
    const bool inBox = p.x >= 0 && p.y >= 0 && p.x < Width() && p.y < Height();
    if (dropped_ && !inBox) {
      const TRect cr = CalendarRect();
      if (p.y >= cr.Top + 1 && p.y < cr.Top + 1 + kTitleHeight && p.x > cr.Left && p.x < cr.Right - 1) {
        if (p.x < cr.Left + 1 + kCellWidth) ShowMonth(-1);
        else if (p.x >= cr.Right - 1 - kCellWidth) ShowMonth(1);
        return;
      }
      const TDateTime day = CalendarDateAt(p);
      if (day >= 0) SetDate(day);
      SetDroppedDown(false);
      return;
    }
    if (inBox && p.x >= Width() - Height() && CanFocus()) {
      if (!Focused()) SetFocus();
      SetDroppedDown(!dropped_);
    }
  } else if (m.Msg == WM_LBUTTONUP && dropped_) {
    TWinControl::Dispatch(m);
    SetCapture(Handle());  // the press's capture ended; the open calendar keeps it
    return;
  } else if (m.Msg == WM_KILLFOCUS) {
    SetDroppedDown(false);
  }
  TWinControl::Dispatch(m);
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
