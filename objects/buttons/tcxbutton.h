// The XP-style button object: at its first cycle an XP-style button control
// with a PNG or BMP picture takes the place of its button figure.
#pragma once
#include <cstdint>
#include <string>

#include "objects/common/objectcontrol.h"
#include "objects/common/records.h"
#include "runtime/screens/component.h"
#include "runtime/figures/screencontrols.h"

class TCXButton : public Component {
 public:
  TCXButton() { Kind = fkButton; Logic.Layout = "Left"; }

  void GetProperty(int32_t index, std::string& caption, int32_t captionMax, std::string& value,
                   int32_t valueMax) override;
  void SetProperty(int32_t index, const std::string& value) override;
  void Cycle() override;
  void VarSearch() override;
  void Save(ScreenStream& stream) override;
  // A short stream throws and leaves every setting as it was.
  void Load(ScreenStream& stream) override;

  // The published property Bmp: a different name reloads the picture.
  const std::string& GetBmp() const { return Bmp; }
  void SetBmp(const std::string& name);
  // The first of: disk "<name>.PNG", disk "<name>.BMP", archive
  // "<base>.PNG", archive "<base>.BMP" (name: Bmp up to its first ".";
  // base: without folder). None, or data that does not decode: no picture.
  void LoadPicture();

  TQXPButton* Button() const { return button_.get(); }

  std::string Hint;
  ButtonRec Logic;
  std::string Bmp;
  std::string Caption;
  bool Enabled = true;
  bool Unbuilt = true;

 private:
  void Build();
  ObjectControl<TQXPButton> button_{this};
};

extern const ComponentClass kTCXButtonClass;
