// The date-time picker: one date and time value (days since 1899-12-30),
// shown as a date with a drop-down calendar or as a time with up-down
// buttons. The date is the whole days of the value, the time its fraction.
// The text is made of fields (day, month, year, hours, minutes...): one is
// chosen, by a press on it or by Left and Right, and shows highlighted
// while the picker has the focus; Up and Down, and the up-down buttons,
// step it, round its range (minutes 59 then 00), leaving the others.
#pragma once
#include <memory>
#include <vector>

#include "platform/controls/controls.h"
#include "platform/system/formatsettings.h"
#include "platform/system/wintypes.h"

enum TDateTimeKind { dtkDate, dtkTime };
enum TDTDateMode { dmComboBox, dmUpDown };

class TDateTimePicker : public TWinControl {
 public:
  explicit TDateTimePicker(TComponent* owner);
  ~TDateTimePicker() override;
  std::string ClassName() const override { return "TDateTimePicker"; }

  TDateTimeKind Kind = dtkDate;
  TDTDateMode DateMode = dmComboBox;

  TDateTime DateTime() const { return value_; }
  void SetDateTime(TDateTime t);
  TDateTime Date() const;
  // Keeps the time of day.
  void SetDate(TDateTime d);
  TDateTime Time() const;
  // Keeps the day.
  void SetTime(TDateTime t);

  // The value as shown: the short date or the long time of the settings.
  std::string DisplayText() const;
  void PaintWindow() override;

  // The fields of the text, and where each is drawn (client coordinates).
  int FieldCount() const;
  TRect FieldRect(int index) const;
  // The chosen field (0 at first); one out of range is held to the last.
  int ChosenField() const;
  void ChooseField(int index);
  // Steps the chosen field by delta, round its range.
  void StepField(int delta);
  // The up-down buttons of a time picker (empty for a date picker).
  TRect UpButtonRect() const;
  TRect DownButtonRect() const;

  // The calendar a date picker drops down from its button (or F4, or
  // Alt+Down): the month of the date, weeks from Monday, the date marked. On
  // a display it is a pop-up window of its own. While it is open every press
  // comes here: on a day it chooses that date and closes, on the arrows of
  // the title it shows the month before or after, elsewhere it closes. The
  // arrow keys move the date by a day or a week, Return and Escape close it.
  bool DroppedDown() const { return dropped_; }
  void SetDroppedDown(bool d);
  // Where the calendar lies, in the picker's coordinates (below it).
  TRect CalendarRect() const;
  // The date of the day cell under p (picker coordinates), or -1.
  TDateTime CalendarDateAt(TPoint p) const;
  void PaintCalendar();

  static constexpr int kCellWidth = 24, kCellHeight = 16, kTitleHeight = 18;

 protected:
  void Dispatch(TMessage& m) override;

 private:
  // The first day shown (a Monday) and the month shown.
  TDateTime FirstShownDay() const;
  void ShowMonth(int delta);
  // Shows, moves or hides the calendar's window on the display.
  void PlaceCalendar();
  bool CalendarKey(WORD key);
  bool FieldKey(WORD key);
  std::vector<DateTimeFieldSpan> Fields(std::string* text = nullptr) const;

  TDateTime value_ = 0;
  bool dropped_ = false;
  int shownYear_ = 0, shownMonth_ = 0;
  int field_ = 0;
  std::unique_ptr<TWinControl> calendarWindow_;
};
