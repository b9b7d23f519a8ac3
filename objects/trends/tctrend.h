// The trend screen object: turns its placeholder into a recording trend
// without script code. It samples up to eight global variables into pens 1
// to 8, labels each X division with the date and time, scrolls when the
// plot is full, lets variables move the value range, writes the time and
// value under the mouse into variables, and attaches itself to a report
// figure for the screen printer.
#pragma once
#include <cstdint>
#include <string>

#include "objects/common/objectcontrol.h"
#include "objects/common/records.h"
#include "objects/trends/customtrend.h"
#include "runtime/screens/component.h"

class TCTrend : public Component {
 public:
  TCTrend() { Kind = fkWindow; }
  ~TCTrend() override;

  void GetProperty(int32_t index, std::string& caption, int32_t captionMax, std::string& value,
                   int32_t valueMax) override;
  void SetProperty(int32_t index, const std::string& value) override;
  void Cycle() override;
  void Start() override;
  void VarSearch() override;
  void Save(ScreenStream& stream) override;
  // A short stream throws and leaves every setting as it was.
  void Load(ScreenStream& stream) override;

  TCustomTrend* TrendControl() const { return trend_.get(); }
  // The trend control printed with the grid switch of Settings; nothing
  // before the control is built.
  void PrintTrend();
  // The published property Grid (field 1 of Settings).
  bool GetGrid() const { return Settings.ShowGrid; }
  void SetGrid(bool on);

  uint8_t PensLinked = 0;
  std::string Hint;
  TrendRec Settings;
  uint8_t Found = 0;
  int32_t SamplePeriod = 0;
  int32_t LastSampleTime = 0;
  int32_t SampleIndex = 0;
  int32_t LastMouseColumn = 0;
  uint8_t NewSample = 0;
  uint8_t HighVarType = 0, LowVarType = 0;
  uint8_t TrendPending = 1;
  uint8_t Decimals = 0;
  double LRangeY = 0;
  double HRangeY = 100.0;
  int32_t NX = 4, NY = 5, NSubX = 1, NSubY = 2;
  int32_t BordDroit = 25;
  uint8_t ReportAttached = 0;

 private:
  void CreateTrend();
  void FollowRange(bool on, const std::string& name, uint8_t type, double& end, bool high);
  void Sample();
  // False when the labels around the mouse are empty (the cycle ends).
  bool WriteMouseTime();
  void AttachToReport();

  ObjectControl<TCustomTrend> trend_{this};
};

extern const ComponentClass kTCTrendClass;
// Registers "TCTREND" (second name " ", kind 145) and the axis object.
void RegisterTrendObjects();
