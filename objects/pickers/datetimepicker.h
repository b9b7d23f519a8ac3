// The date-time picker screen object: a date picker (drop-down calendar) or
// a time picker (up-down buttons) in place of its frame figure.
#pragma once
#include <cstdint>
#include <string>

#include "objects/common/moveoutline.h"
#include "objects/common/objectcontrol.h"
#include "platform/controls/datetimepicker.h"
#include "runtime/screens/component.h"

// The picker of the screens, with the outline the designer moves it by.
class TSPicker : public WithMoveOutline<TDateTimePicker> {
 public:
  using WithMoveOutline::WithMoveOutline;
  std::string ClassName() const override { return "TSPicker"; }

  TRect Outline() const { return MoveOutlineState().Rect(); }
  bool OutlineInUse() const { return MoveOutlineState().InUse(); }
};

class DateTimePicker : public Component {
 public:
  DateTimePicker() { Kind = fkWindow; }

  void GetProperty(int32_t index, std::string& caption, int32_t captionMax, std::string& value,
                   int32_t valueMax) override;
  void SetProperty(int32_t index, const std::string& value) override;
  void Cycle() override;
  void Start() override;
  void Save(ScreenStream& stream) override;
  void Load(ScreenStream& stream) override;
  void Choices() override;

  // The picker's date and time; they need the built picker (0 before).
  void SetDate(double date);
  void SetTime(double time);
  double GetDate() const;
  double GetTime() const;

  TSPicker* Picker() const { return picker_.get(); }

  uint8_t Unbuilt = 1;
  uint8_t KindIsDate = 1;

 private:
  void Build();
  void ApplyKind();

  ObjectControl<TSPicker> picker_{this};
};

extern const ComponentClass kDateTimePickerClass;
// Registers "DateTimePicker" ("CPicker").
void RegisterPickerObjects();
