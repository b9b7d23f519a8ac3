// The picture button of the configurator's tool bars: a glyph from a bitmap
// file or resource and a caption of its own, drawn over a button figure.
#pragma once
#include <cstdint>
#include <string>

#include "platform/draw/buttonglyph.h"
#include "runtime/screens/component.h"

class BmpBut : public Component {
 public:
  BmpBut() { Kind = fkButton; }

  void GetProperty(int32_t index, std::string& caption, int32_t captionMax, std::string& value,
                   int32_t valueMax) override;
  void SetProperty(int32_t index, const std::string& value) override;
  void Cycle() override;
  void Start() override;
  void Paint(DWORD dc) override;
  // The name is written in its 8-character field, cut to fit.
  void Save(ScreenStream& stream) override;
  // A short stream throws and leaves every setting as it was.
  void Load(ScreenStream& stream) override;
  void Choices() override;

  // The published property Bmp: a different name reloads the picture.
  const std::string& GetBmp() const { return BitmapName; }
  void SetBmp(const std::string& name);
  void LoadPicture();

  TButtonGlyph Glyph;
  std::string BitmapName;  // at most 50 characters
  std::string GlyphLayout = "Left";
  std::string Message;     // the caption, translated
  bool Enabled = true;
  bool Exclusive = false;
  bool FirstCycle = true;
  bool Unfilled = false;
  bool TranslateMessage = true;
};

extern const ComponentClass kBmpButClass;

// The BUTTON built-in for the current figure, for the configurator's handlers.
bool ButtonPressed();
