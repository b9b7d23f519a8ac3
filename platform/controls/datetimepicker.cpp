/*
 * Implements the date-time picker: a value split into whole days and a day fraction, shown as
 * formatted fields, changed by keys and presses, and for a date a drop-down month calendar. Fields
 * rebuilds the text and its spans from the current format settings on every call, so FieldRect,
 * StepField and painting measure the text that is drawn. The calendar's state is dropped_ with
 * shownYear_ and shownMonth_: SetDroppedDown sets them and takes the capture, PlaceCalendar
 * mirrors them into a pop-up TCalendarWindow on a display, and Dispatch gives keys to the calendar
 * first and to the fields after.
 */
#include "platform/controls/datetimepicker.h"

#include <algorithm>
#include <cmath>

#include "platform/controls/ctrlpaint.h"
#include "platform/draw/canvas.h"
#include "platform/events/backend.h"
#include "platform/system/clock.h"
#include "platform/system/encoding.h"
#include "platform/system/formatsettings.h"

namespace {

// Days and fraction of a value, as the platform splits them: the time of a
// day before 1899-12-30 counts from that day's midnight too.
double WholeDays(TDateTime t) { return std::trunc(t); }
// The fraction is taken as positive: -1.25 splits into day -1 and fraction 0.25, six hours after
// that day's midnight.
double DayFraction(TDateTime t) { return std::fabs(t - std::trunc(t)); }

// For a negative day the fraction moves the value away from zero: Join(-2, 0.25) is -2.25, which
// WholeDays and DayFraction split back into -2 and 0.25.
TDateTime Join(double days, double fraction) { return days < 0 ? days - fraction : days + fraction; }

// The text's inset in client coordinates, used alike by painting and by FieldRect.
constexpr int kTextLeft = 3, kTextTop = 3;

int DaysInMonth(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // 1900 is not a leap year, 2000 is.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // The clamp keeps the table index in range for a month outside 1..12.
  return month == 2 && leap ? 29 : days[std::clamp(month, 1, 12) - 1];
}

// v stepped by delta round [low, high].
int WrapStep(int v, int delta, int low, int high) {
  const int n = high - low + 1;
  // Adding n before the second modulo keeps the result non-negative, since % keeps the sign of a
  // negative left side: month 1 stepped by -3 in [1, 12] gives (0 - 3) % 12 = -3, then (-3 + 12) %
  // 12 = 9, so month 10; minute 59 stepped by 1 gives 0.
  return low + ((v - low + delta) % n + n) % n;
}

// The open calendar on a display: it shows the picker's calendar; the
// picker, which holds the mouse capture and the focus, takes its input.
class TCalendarWindow : public TWinControl {
 public:
  // The window has no owner and stays hidden until PlaceCalendar shows it; picker_ is not owned
  // here, since the picker owns this window through calendarWindow_.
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
    // The picker paints onto this window's canvas for the moment, because PaintCalendar draws on
    // whatever Canvas() returns; its own canvas is put back after.
    picker_->SetCanvas(c);
    c->SaveDC();
    // The calendar's rectangle starts below the picker (cr.Top is its height), so shifting the
    // origin by it moves that corner to this window's (0, 0): with a picker 21 high, a row drawn
    // at y 21 appears at y 0.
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
  // Only the default size is set (186 by 21); the position stays.
  SetBounds(Left(), Top(), 186, 21);
  value_ = Now();
}

TDateTimePicker::~TDateTimePicker() = default;

void TDateTimePicker::SetDateTime(TDateTime t) {
  // An equal value repaints nothing.
  if (t == value_) return;
  value_ = t;
  Invalidate();
  // The open calendar is a window of its own and needs its own repaint.
  if (calendarWindow_ && calendarWindow_->Visible()) calendarWindow_->Invalidate();
}

TDateTime TDateTimePicker::Date() const { return WholeDays(value_); }

void TDateTimePicker::SetDate(TDateTime d) { SetDateTime(Join(WholeDays(d), DayFraction(value_))); }

TDateTime TDateTimePicker::Time() const { return DayFraction(value_); }

void TDateTimePicker::SetTime(TDateTime t) { SetDateTime(Join(WholeDays(value_), DayFraction(t))); }

std::string TDateTimePicker::DisplayText() const {
  std::string text;
  Fields(&text);
  return text;
}

std::vector<DateTimeFieldSpan> TDateTimePicker::Fields(std::string* text) const {
  SYSTEMTIME st{};
  DecodeDateTime(value_, st);
  const FormatSettings& fs = CurrentFormatSettings();
  std::vector<DateTimeFieldSpan> fields;
  // Kind picks the pattern; the spans come back as offsets into the returned text.
  std::string shown = FormatSystemTimeFields(Kind == dtkDate ? fs.ShortDateFormat : fs.LongTimeFormat, st, fields);
  if (text) *text = std::move(shown);
  return fields;
}

int TDateTimePicker::FieldCount() const { return static_cast<int>(Fields().size()); }

// The clamp is applied on reading, so a field_ left beyond the last field (after the format
// changes) reads as the last, and no fields reads as 0.
int TDateTimePicker::ChosenField() const { return std::clamp(field_, 0, std::max(0, FieldCount() - 1)); }

void TDateTimePicker::ChooseField(int index) {
  // Left on the first field gives -1 and stays at 0; End gives the last.
  index = std::clamp(index, 0, std::max(0, FieldCount() - 1));
  if (index == field_) return;
  field_ = index;
  Invalidate();
}

TRect TDateTimePicker::FieldRect(int index) const {
  std::string text;
  const std::vector<DateTimeFieldSpan> fields = Fields(&text);
  if (index < 0 || index >= static_cast<int>(fields.size())) return TRect{};
  TCanvas& c = kov::MeasureCanvas(Font);
  // Both edges are widths of the text up to the span's begin and end, measured in the control's
  // font.
  const int left = kTextLeft + c.TextWidth(text.substr(0, fields[index].begin));
  const int right = kTextLeft + c.TextWidth(text.substr(0, fields[index].end));
  return TRect{left, kTextTop, right, kTextTop + c.TextHeight("Wq")};
}

void TDateTimePicker::StepField(int delta) {
  const std::vector<DateTimeFieldSpan> fields = Fields();
  if (fields.empty()) return;
  SYSTEMTIME st{};
  DecodeDateTime(value_, st);
  int year = st.wYear, month = st.wMonth, day = st.wDay, hour = st.wHour, minute = st.wMinute, second = st.wSecond;
  switch (fields[static_cast<size_t>(ChosenField())].field) {
    // The day wraps within the current month's length: from the 31st of January, +1 gives the 1st;
    // Year clamps to 1..9999 rather than wrapping, and AmPm moves the hour by twelve.
    case DateTimeField::Day: day = WrapStep(day, delta, 1, DaysInMonth(year, month)); break;
    case DateTimeField::Month: month = WrapStep(month, delta, 1, 12); break;
    case DateTimeField::Year: year = std::clamp(year + delta, 1, 9999); break;
    case DateTimeField::Hour: hour = WrapStep(hour, delta, 0, 23); break;
    case DateTimeField::Minute: minute = WrapStep(minute, delta, 0, 59); break;
    case DateTimeField::Second: second = WrapStep(second, delta, 0, 59); break;
    case DateTimeField::AmPm: hour = (hour + 12) % 24; break;
  }
  // A day the new month or year lacks (31 in April) becomes its last.
  day = std::min(day, DaysInMonth(year, month));
  // Milliseconds are kept as they were.
  SetDateTime(EncodeDateTime(year, month, day, hour, minute, second, st.wMilliseconds));
}

TRect TDateTimePicker::UpButtonRect() const {
  // Only in up-down mode: a square of the client height at the right edge, split into an upper and
  // a lower half.
  if (DateMode != dmUpDown) return TRect{};
  const TRect r = ClientRect();
  return TRect{r.Right - r.Height(), r.Top, r.Right, r.Top + r.Height() / 2};
}

TRect TDateTimePicker::DownButtonRect() const {
  if (DateMode != dmUpDown) return TRect{};
  const TRect r = ClientRect();
  return TRect{r.Right - r.Height(), r.Top + r.Height() / 2, r.Right, r.Bottom};
}

bool TDateTimePicker::FieldKey(WORD key) {
  // Combinations with Alt or Ctrl are left to others; Alt+Down reaches CalendarKey first in
  // Dispatch.
  if (GetKeyState(VK_MENU) < 0 || GetKeyState(VK_CONTROL) < 0) return false;
  switch (key) {
    case VK_UP: StepField(1); return true;
    case VK_DOWN: StepField(-1); return true;
    case VK_LEFT: ChooseField(ChosenField() - 1); return true;
    case VK_RIGHT: ChooseField(ChosenField() + 1); return true;
    case VK_HOME: ChooseField(0); return true;
    case VK_END: ChooseField(FieldCount() - 1); return true;
    default: return false;
  }
}

void TDateTimePicker::SetDroppedDown(bool d) {
  // Only a date picker in combo mode can open; any other request acts as closing.
  if (Kind != dtkDate || DateMode != dmComboBox) d = false;
  if (d == dropped_) return;
  dropped_ = d;
  if (d) {
    SYSTEMTIME st{};
    DecodeDateTime(value_, st);
    // Each opening shows the value's month again, whatever month was browsed before.
    shownYear_ = st.wYear;
    shownMonth_ = st.wMonth;
    // The capture brings every press, including those on the calendar below the picker, to this
    // control.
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
  // Without a display no window is made; the calendar then exists only as dropped_ and
  // CalendarRect.
  if (!DisplayInUse()) return;
  const TRect cr = CalendarRect();
  const TPoint at = ClientToScreen(TPoint{cr.Left, cr.Top});
  // The window is created on the first opening and reused after.
  if (!calendarWindow_) calendarWindow_ = std::make_unique<TCalendarWindow>(this);
  calendarWindow_->SetBounds(at.x, at.y, cr.Width(), cr.Height());
  calendarWindow_->SetVisible(true);
  kov::ShowAsPopup(calendarWindow_.get(), true, true);
  calendarWindow_->Invalidate();
}

// Seven cells across plus a pixel of frame each side (170 wide); the title and seven rows of day
// names and weeks plus frame (18 + 112 + 2 = 132 high). Closed, it is empty.
TRect TDateTimePicker::CalendarRect() const {
  if (!dropped_) return TRect{};
  // Title, day names, six weeks.
  return TRect{0, Height(), 7 * kCellWidth + 2, Height() + kTitleHeight + 7 * kCellHeight + 2};
}

TDateTime TDateTimePicker::FirstShownDay() const {
  const TDateTime first = EncodeDateTime(shownYear_, shownMonth_, 1, 0, 0, 0, 0);
  SYSTEMTIME st{};
  DecodeDateTime(first, st);
  // wDayOfWeek counts from Sunday as 0, so a Sunday goes back six days and a Monday none.
  return first - (st.wDayOfWeek + 6) % 7;  // back to Monday
}

void TDateTimePicker::ShowMonth(int delta) {
  // Counting in months handles the year change: January 2024 with delta -1 gives 24287, which is
  // December 2023.
  int m = shownYear_ * 12 + (shownMonth_ - 1) + delta;
  shownYear_ = m / 12;
  shownMonth_ = m % 12 + 1;
  Invalidate();
  if (calendarWindow_ && calendarWindow_->Visible()) calendarWindow_->Invalidate();
}

TDateTime TDateTimePicker::CalendarDateAt(TPoint p) const {
  const TRect cr = CalendarRect();
  // The grid starts below the frame pixel, the title and the row of day names.
  const int top = cr.Top + 1 + kTitleHeight + kCellHeight;
  if (p.x <= cr.Left || p.x >= cr.Right - 1 || p.y < top || p.y >= cr.Bottom - 1) return -1;
  // With cr.Left 0, a press at x 50 gives (50 - 0 - 1) / 24 = 2, the Wednesday column.
  const int col = (p.x - cr.Left - 1) / kCellWidth, row = (p.y - top) / kCellHeight;
  const TDateTime day = FirstShownDay() + row * 7 + col;
  SYSTEMTIME st{};
  DecodeDateTime(day, st);
  // Cells of the neighbouring months are blank in PaintCalendar and answer -1 here.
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
  // The pen draws the one-pixel frame that the +1 offsets below step over.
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
  // The arrows take the first and last cell widths of the title, the spans Dispatch tests for a
  // press.
  TRect back{left, y, left + kCellWidth, y + kTitleHeight}, next{title.Right - kCellWidth, y, title.Right, y + kTitleHeight};
  c->DrawText(u"<", back, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  c->DrawText(u">", next, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  y += kTitleHeight;
  for (int d = 0; d < 7; ++d) {
    TRect r{left + d * kCellWidth, y, left + (d + 1) * kCellWidth, y + kCellHeight};
    // Column 0 is Monday, so the names start at index 1 and Sunday's index 0 comes last; two
    // letters fit a cell.
    c->DrawText(AnsiToWide(fs.ShortDayNames[(d + 1) % 7].substr(0, 2)), r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  y += kCellHeight;
  const TDateTime first = FirstShownDay(), chosen = Date();
  // 42 cells are six weeks, enough for any month starting on any day.
  for (int i = 0; i < 42; ++i) {
    SYSTEMTIME st{};
    DecodeDateTime(first + i, st);
    if (st.wMonth != shownMonth_) continue;
    TRect r{left + (i % 7) * kCellWidth, y + (i / 7) * kCellHeight, left + (i % 7 + 1) * kCellWidth,
            y + (i / 7 + 1) * kCellHeight};
    // Both are whole days, so equal dates compare equal exactly.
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
      // SetDroppedDown can refuse, so the key counts as used only if the calendar opened.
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
  // SetDate keeps the time of day.
  SetDate(Date() + days);
  // The month shown follows the date.
  SYSTEMTIME st{};
  DecodeDateTime(value_, st);
  // The difference in months: a move from 31 January to 1 February shows one month on.
  ShowMonth((st.wYear * 12 + st.wMonth) - (shownYear_ * 12 + shownMonth_));
  return true;
}

void TDateTimePicker::Dispatch(TMessage& m) {
  // WM_SYSKEYDOWN is included because Alt+Down and Alt+Up arrive as system keys.
  if ((m.Msg == WM_KEYDOWN || m.Msg == WM_SYSKEYDOWN) && Kind == dtkDate && DateMode == dmComboBox &&
      CalendarKey(static_cast<WORD>(m.WParam))) {
    m.Result = 0;
    return;
  }
  // Field keys work only while closed, so with the calendar open the arrows move the date instead.
  if (m.Msg == WM_KEYDOWN && !dropped_ && FieldKey(static_cast<WORD>(m.WParam))) {
    m.Result = 0;
    return;
  }
  if (m.Msg == WM_GETDLGCODE) {
    // Asks the dialog to leave the arrow keys to this control rather than move the focus with
    // them.
    m.Result = DLGC_WANTARROWS;
    return;
  }
  // Repaints so the field highlight appears or goes with the focus.
  if (m.Msg == WM_SETFOCUS || m.Msg == WM_KILLFOCUS) Invalidate();
  if (m.Msg == WM_LBUTTONDOWN || m.Msg == WM_LBUTTONDBLCLK) {
    const TPoint p{m.XPos(), m.YPos()};
    // The picker's own box; a press on the open calendar lies below it.
    const bool inBox = p.x >= 0 && p.y >= 0 && p.x < Width() && p.y < Height();
    if (inBox && !dropped_) {
      auto in = [&](const TRect& r) { return p.x >= r.Left && p.x < r.Right && p.y >= r.Top && p.y < r.Bottom; };
      if (in(UpButtonRect()) || in(DownButtonRect())) {
        StepField(in(UpButtonRect()) ? 1 : -1);
      } else if (p.x < Width() - Height()) {
        // The field under the press, else the nearest one.
        int best = -1, bestDistance = 0;
        for (int i = 0; i < FieldCount(); ++i) {
          const TRect f = FieldRect(i);
          // Distance 0 inside a field, else pixels to its nearer edge; with fields [3, 20) and
          // [26, 40), a press at 23 gives 4 and 3, so the second wins, and the first of equal
          // distances is kept.
          const int d = p.x < f.Left ? f.Left - p.x : p.x >= f.Right ? p.x - f.Right + 1 : 0;
          if (best < 0 || d < bestDistance) best = i, bestDistance = d;
        }
        if (best >= 0) ChooseField(best);
      }
      if (!Focused() && CanFocus()) SetFocus();
    }
    if (dropped_ && !inBox) {
      const TRect cr = CalendarRect();
      // A press on the title between the arrows does nothing and leaves the calendar open.
      if (p.y >= cr.Top + 1 && p.y < cr.Top + 1 + kTitleHeight && p.x > cr.Left && p.x < cr.Right - 1) {
        if (p.x < cr.Left + 1 + kCellWidth) ShowMonth(-1);
        else if (p.x >= cr.Right - 1 - kCellWidth) ShowMonth(1);
        return;
      }
      const TDateTime day = CalendarDateAt(p);
      // A press on a day sets it; any other press, outside the picker too, closes the calendar.
      if (day >= 0) SetDate(day);
      SetDroppedDown(false);
      return;
    }
    // The button column at the right toggles the calendar; in up-down mode SetDroppedDown refuses
    // to open it.
    if (inBox && p.x >= Width() - Height() && CanFocus()) {
      if (!Focused()) SetFocus();
      SetDroppedDown(!dropped_);
    }
  } else if (m.Msg == WM_LBUTTONUP && dropped_) {
    TWinControl::Dispatch(m);
    SetCapture(Handle());  // the press's capture ended; the open calendar keeps it
    return;
  } else if (m.Msg == WM_KILLFOCUS) {
    // Losing the focus closes the calendar.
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
  std::string text;
  const std::vector<DateTimeFieldSpan> fields = Fields(&text);
  // The whole text is drawn first; the chosen field is then drawn over it in highlight colours at
  // the same measured place.
  c->TextOut(kTextLeft, kTextTop, text);
  // The chosen field, highlighted while the keys come here.
  if (Focused() && !dropped_ && !fields.empty()) {
    const DateTimeFieldSpan& f = fields[static_cast<size_t>(ChosenField())];
    const TRect box = FieldRect(ChosenField());
    c->Brush.Color = clHighlight;
    c->FillRect(box);
    c->Font.Color = clHighlightText;
    c->Brush.Style = bsClear;
    c->TextOut(box.Left, kTextTop, text.substr(f.begin, f.end - f.begin));
    // Restores the font's colour for the buttons below.
    c->Font = Font;
  }
  // The drop-down or up-down buttons at the right, with their arrows.
  const TColor arrow = Enabled() ? clBtnText : clGrayText;
  if (DateMode == dmUpDown) {
    for (const bool up : {true, false}) {
      TRect b = up ? UpButtonRect() : DownButtonRect();
      kov::DrawButtonFace(*c, b, false);
      kov::DrawArrow(*c, b, up ? 0 : 1, arrow);
    }
  } else {
    // The drop-down button is a square of the client height at the right edge, drawn pressed while
    // open.
    TRect b{r.Right - r.Height(), r.Top, r.Right, r.Bottom};
    kov::DrawButtonFace(*c, b, dropped_);
    kov::DrawArrow(*c, b, 1, arrow);
  }
}
