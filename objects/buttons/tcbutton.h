// Button objects over button figures: TCButton draws a face with a glyph
// and a caption, keeps the button's logic for the screen's script and runs
// its exclusive group; TCButtonEx adds an up and a down picture, a figure
// linked to a Boolean variable and a release flash.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "objects/common/records.h"
#include "platform/draw/bitmap.h"
#include "platform/draw/buttonglyph.h"
#include "runtime/screens/component.h"

class TCButton : public Component {
 public:
  TCButton() { Kind = fkButton; Logic.Layout = "Left"; }

  void GetProperty(int32_t index, std::string& caption, int32_t captionMax, std::string& value,
                   int32_t valueMax) override;
  void SetProperty(int32_t index, const std::string& value) override;
  void Cycle() override;
  void Start() override;
  void VarSearch() override;
  void Paint(DWORD dc) override;
  void Save(ScreenStream& stream) override;
  // A short stream throws and leaves every setting as it was.
  void Load(ScreenStream& stream) override;

  // The published property Bmp: a different name reloads the picture.
  const std::string& GetBmp() const { return Bmp; }
  void SetBmp(const std::string& name);
  // False when neither the file nor the resource exists.
  bool LoadPicture();

  TButtonGlyph Glyph;
  std::string Hint;
  ButtonRec Logic;
  std::string Bmp;
  std::string GlyphLayout = "Left";
  bool Enabled = true;
  bool Exclusive = false;
  bool FirstCycle = true;
  bool Unfilled = false;
  std::u16string CaptionText;

 protected:
  // What both button classes store, read whole before any is applied.
  struct Stored {
    std::string bmp, caption, layout, hint;
    bool enabled = true;
    ButtonRec logic;
  };
  static Stored ReadStored(ScreenStream& stream);
  void Apply(const Stored& s);
  void WriteStored(ScreenStream& stream) const;
  // Glyph and caption in the given state, as the plain face draws them.
  void PaintGlyphFace(TCanvas& canvas, TButtonState state);
  TButtonState CurrentState() const;
  // The designer's expert dialog on Logic.
  void EditLogic();
};

class TCButtonEx : public TCButton {
 public:
  void GetProperty(int32_t index, std::string& caption, int32_t captionMax, std::string& value,
                   int32_t valueMax) override;
  void SetProperty(int32_t index, const std::string& value) override;
  void Cycle() override;
  void Paint(DWORD dc) override;
  void Save(ScreenStream& stream) override;
  void Load(ScreenStream& stream) override;

  // Both pictures by their names; with a layout other than "Bottom" the
  // figure takes the up picture's size (else the down one's).
  void LoadImages();

  std::string ImageUp;
  std::string ImageDown;
  std::unique_ptr<TGraphic> PictureUp, PictureDown;
  TGraphic* CurrentPicture = nullptr;
  bool VarState = false;
  bool ButtonState = false;
  bool LastPainted = false;
  bool FlashPending = false;
  uint32_t FlashStart = 0;
  bool FlashOn = false;

 private:
  void FollowVariable();
  void ChooseImage(std::string& name);
};

// A picture by its name's extension (".BMP", ".JPG", ".PNG", ".WMF",
// compared exactly), from the merged archive, else the disk; null for
// another extension, a missing file or data that does not decode.
std::unique_ptr<TGraphic> LoadButtonImage(const std::string& name);

extern const ComponentClass kTCButtonClass;
extern const ComponentClass kTCButtonExClass;
