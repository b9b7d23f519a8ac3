// The knob screen object on our TiKnob.
#pragma once
#include <cstdint>
#include <string>

#include "objects/sliders/scaleobject.h"

class TKnob : public ScaleObject {
 public:
  void GetProperty(int32_t index, std::string& caption, int32_t captionMax, std::string& value,
                   int32_t valueMax) override;
  void SetProperty(int32_t index, const std::string& value) override;
  void Save(ScreenStream& stream) override;
  // The show flags are stored twice; the second pair wins.
  void Load(ScreenStream& stream) override;
  void Choices() override;

  TiKnob* Knob() const { return static_cast<TiKnob*>(ScaleControl()); }

  TiKnobSettings KnobSettings{};
  TiScaleSettings Scale{};

 protected:
  TiScaleControl* NewControl(TComponent* owner) override { return new TiKnob(owner); }
  void ApplyStored(TiScaleControl& control) override;
  bool LastSetIsClamped() const override { return false; }
};

extern const ComponentClass kTKnobClass;
