// The shift-trend screen object: puts a time-scrolling trend in the place of
// its placeholder, hands it the settings of the screen file, and samples the
// named global variables into its curves on a timer of its own.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "objects/common/objectcontrol.h"
#include "objects/shifttrend/shifttrend.h"
#include "runtime/screens/component.h"

class TPrinter;
class TTimer;

// Hint slot and settings block of the stored record.
inline constexpr int32_t kShTrendRecordSize = 256 + static_cast<int32_t>(sizeof(ShiftTrendSettings));

class TCShTrend : public Component {
 public:
  TCShTrend();
  ~TCShTrend() override;

  void GetProperty(int32_t index, std::string& caption, int32_t captionMax, std::string& value,
                   int32_t valueMax) override;
  void SetProperty(int32_t index, const std::string& value) override;
  void Cycle() override;
  void VarSearch() override;
  void Save(ScreenStream& stream) override;
  // A settings block shorter than its size leaves Settings zeroed.
  void Load(ScreenStream& stream) override;
  void Choices() override;

  // Draws the control on the printer at the print origin and scales the
  // screen printer gave it; nothing before the control is built.
  void Print(TPrinter& printer);
  void TimerTick();

  TShiftTrend* Trend() const { return trend_.get(); }
  const TTimer* Timer() const { return timer_.get(); }

  std::string Hint;
  uint8_t NeedsCreate = 1;
  ShiftTrendSettings Settings;
  uint8_t FromStream = 0;

 private:
  void CreateTrend();
  void StopTimer();

  ObjectControl<TShiftTrend> trend_{this};
  std::unique_ptr<TTimer> timer_;
};

extern const ComponentClass kTCShTrendClass;
// Registers "TCShTrend" (kind 145).
void RegisterShiftTrendObjects();
