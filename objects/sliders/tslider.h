// The slider screen object on our TiSlider.
#pragma once
#include <cstdint>
#include <string>

#include "objects/sliders/scaleobject.h"

class TSlider : public ScaleObject {
 public:
  void GetProperty(int32_t index, std::string& caption, int32_t captionMax, std::string& value,
                   int32_t valueMax) override;
  void SetProperty(int32_t index, const std::string& value) override;
  // Writes the settings of the built control (and keeps them), else the stored ones.
  void Save(ScreenStream& stream) override;
  void Load(ScreenStream& stream) override;
  void Choices() override;

  TiSlider* Slider() const { return static_cast<TiSlider*>(ScaleControl()); }

  char Orientation = 'V';  // 'V' vertical, anything else horizontal
  TiSliderSettings SliderSettings{};
  TiScaleSettings Scale{};

 protected:
  TiScaleControl* NewControl(TComponent* owner) override { return new TiSlider(owner); }
  void ApplyStored(TiScaleControl& control) override;
  bool LastSetIsClamped() const override { return true; }
};

extern const ComponentClass kTSliderClass;
// Registers "TSLIDER" and "TKNOB".
void RegisterSliderObjects();
