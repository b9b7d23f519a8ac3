// What the slider and knob screen objects share: a scale control in place
// of their frame figure, built at the first cycle after the application
// loop started (or by an accessor), bound to a script variable through
// GETSLIDER, SETSLIDER, SLIDERCHANGE and SLIDERQIOCHANGE.
#pragma once
#include <cstdint>
#include <string>

#include "objects/common/objectcontrol.h"
#include "objects/common/records.h"
#include "platform/controls/scalecontrols.h"
#include "runtime/screens/component.h"

class ScaleObject : public Component {
 public:
  ScaleObject() { Kind = fkWindow; }

  void Cycle() override;
  void Start() override;
  void VarSearch() override;

  // Readers build the control when it is unbuilt (0 and false without a
  // figure to build on).
  long double GetPosition();
  // Kept within what a Double holds; nothing happens for NaN or when the
  // control shows the value already. Else LastSet takes the value (clamped or not, as the
  // class says) and LastSeen the position read back.
  void SetPosition(long double x);
  bool PositionChanged();
  bool DiffersFromLastSet(long double x) const { return x != LastSet; }

  TiScaleControl* ScaleControl() const { return control_.get(); }

  std::string Hint;
  TrackRec Settings;
  uint8_t Unbuilt = 1;
  double PositionMax = 100.0;
  double PositionMin = 0.0;
  long double LastSeen = 0;
  long double LastSet = 0;

 protected:
  virtual TiScaleControl* NewControl(TComponent* owner) = 0;
  // Gives the stored settings to a control being built for a loaded object.
  virtual void ApplyStored(TiScaleControl& control) = 0;
  virtual bool LastSetIsClamped() const = 0;

  void Build();
  // The stored range, whatever order its ends stand in relative to the control's.
  void ApplyRange(TiScaleControl& c) const;
  // The range ends through the designer: refused unless they stay in
  // order, and then taken back from the control.
  void ChangeMax(double v);
  void ChangeMin(double v);
  // Settings, hint and script lines: the end of both classes' object data.
  void SaveLinks(ScreenStream& stream);
  void LoadLinks(ScreenStream& stream);
  // The changes both classes share (expert dialog, fonts, background); false
  // for any other index.
  bool SetSharedProperty(int32_t index, int32_t expertIndex);
  // One entry of a property list.
  void PutProperty(const std::string& c, const std::string& v, std::string& caption, int32_t captionMax,
                   std::string& value, int32_t valueMax) const;

  ObjectControl<TiScaleControl> control_{this};
};

// Fixed-size values of the object data, as the machine lays them out
// (little-endian); flags go through ReadFlag and WriteFlag.
template <class T>
void WriteValue(ScreenStream& stream, T v) {
  stream.Write(&v, sizeof v);
}
template <class T>
T ReadValue(ScreenStream& stream) {
  T v{};
  stream.ReadBuffer(&v, sizeof v);
  return v;
}

// Number texts of the property lists.
std::string RealText(double v);
inline std::string IntText(int32_t v) { return std::to_string(v); }
inline const char* FlagText(bool b) { return b ? "True" : "False"; }
