// The windowed controls of a screen: edit, memo, combo box, list box, check
// box, sub-window and the themed push button, each loading itself from a
// figure record. List and combo boxes of the owner-draw-variable style
// carry item attributes; buttons paint their caption and picture in the
// figure's colours and show their pressed state.
#pragma once
#include <memory>
#include <string>

#include "platform/draw/bitmap.h"
#include "platform/controls/memo.h"
#include "platform/controls/scrollbox.h"
#include "platform/controls/stdctrls.h"
#include "runtime/figures/itemattributes.h"
#include "runtime/screens/screenfile.h"

// The screen file's align setting on a figure. None, top, bottom, left, right
// and client align it; the six after client keep its distance to the
// parent's right edge, bottom edge or both as the parent's size changes, by
// growing (6 right, 7 bottom, 8 both) or by moving (9 right, 10 bottom,
// 11 both); any other value leaves it where it is. The parent lays out its
// aligned children again.
void ApplyScreenAlignment(TControl& c, uint8_t setting);

// Border flags of a record: bit 0 no border, bit 1 single border, bit 2 3D look.
struct BorderLook {
  TBorderStyle border = bsSingleBorder;
  bool ctl3D = false;
};
BorderLook EditBorderLook(int flags);

class TQEdit : public TCustomEdit {
 public:
  explicit TQEdit(TComponent* owner);
  std::string ClassName() const override { return "TQEdit"; }
  // Right-aligned window (record byte 353).
  bool RightAligned = false;
  void LoadFromRecord(const AttributsFig& rec, const std::string& longText);
};

// A multi-line edit: the platform's memo, a line per line of its text.
class TQMemo : public TCustomMemo {
 public:
  explicit TQMemo(TComponent* owner);
  std::string ClassName() const override { return "TQMemo"; }
  void LoadFromRecord(const AttributsFig& rec, const std::string& longText);
};

class TQComboBox : public TCustomComboBox {
 public:
  explicit TQComboBox(TComponent* owner);
  ~TQComboBox() override;
  std::string ClassName() const override { return "TQComboBox"; }
  bool Ctl3D = true;
  ItemAttributeList ItemAttributes;
  void LoadFromRecord(const AttributsFig& rec, const std::string& longText);
  // Owner-draw styles switch sorting off.
  void SetStyle(TComboBoxStyle s);
  void DoEnter() override;
  void DoExit() override;
};

class TQListBox : public TCustomListBox {
 public:
  explicit TQListBox(TComponent* owner);
  ~TQListBox() override;
  std::string ClassName() const override { return "TQListBox"; }
  ItemAttributeList ItemAttributes;
  void LoadFromRecord(const AttributsFig& rec);

 protected:
  int ItemWidth(int i) const override;
  // Plain items measure otherwise once any item carries attributes.
  int ItemWidthKey() const override { return ItemAttributes.Empty() ? 0 : 1; }
};

class TQCheckBox : public TCustomCheckBox {
 public:
  explicit TQCheckBox(TComponent* owner);
  std::string ClassName() const override { return "TQCheckBox"; }
  WideString UntranslatedCaption;
  int BorderFlags = 0;
  void LoadFromRecord(const AttributsFig& rec, const std::string& longText);
  // The caption's drawn part: up to its first CR, LF or NUL.
  WideString CaptionLine() const;
  // Where the caption is drawn, for the canvas's font.
  TRect CaptionRect(TCanvas& c) const;
  void PaintWindow() override;

 protected:
  void WMSetFocus(TMessage& m) override;
};

// The sub-window: the platform's scroll box, so its border style and 3-D
// look are painted and its scroll bars work.
class TSimple : public TScrollBox {
 public:
  explicit TSimple(TComponent* owner);
  std::string ClassName() const override { return "TSimple"; }
  bool Tracking = false;
  void LoadFromRecord(const AttributsFig& rec);
};

// Paints a push button's face, picture and caption in the figure's colours
// (LineColor for the text, FillColor behind it), pressed one pixel down and
// right.
void PaintScreenButton(TButton& b, TCanvas& c, TGraphic* picture);

// The themed push button of the extended button object. The space bar
// presses and releases it like the mouse.
class TQXPButton : public TButton {
 public:
  explicit TQXPButton(TComponent* owner);
  std::string ClassName() const override { return "TQXPButton"; }
  bool Flat = true;
  std::unique_ptr<TGraphic> Picture;
  // The caption before translation, kept for language switches.
  WideString UntranslatedCaption;
  // The base name of the picture the button object gave it.
  std::string PictureName;
  void PaintWindow() override;

 protected:
  void KeyDown(WORD& key, TShiftState s) override;
  void KeyUp(WORD& key, TShiftState s) override;
};

// The screen control of a record (kinds 114, 128, 134, 136, 145), loaded and
// placed in parent; null for other kinds.
TControl* CreateScreenControl(const FigureRecord& rec, TComponent* owner, TWinControl* parent);
