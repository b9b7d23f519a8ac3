// The date-time picker: one date and time value (days since 1899-12-30),
// shown as a date with a drop-down calendar or as a time with up-down
// buttons. The date is the whole days of the value, the time its fraction.
#pragma once
#include "platform/controls.h"
#include "platform/wintypes.h"

enum TDateTimeKind { dtkDate, dtkTime };
enum TDTDateMode { dmComboBox, dmUpDown };

class TDateTimePicker : public TWinControl {
 public:
  explicit TDateTimePicker(TComponent* owner);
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

 private:
  TDateTime value_ = 0;
};
