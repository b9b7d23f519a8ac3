// A drop-down colour chooser: a small button whose arrow shows a colour and,
// dropped down, a panel of 40 colours, the system colours when asked, and an
// entry for more colours that opens the colour dialog. It tells whether its
// selection colour changed since it was created (the selection starts at 0).
//
// On a display the panel is a pop-up window of its own. Without one, or
// while a responder is set, the dropped-down chooser is answered from the
// message loop by the responder (by default: closed without a choice).
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "platform/controls/controls.h"

class TCanvas;
class TColorPickerButton;

struct ColorPickerAnswer {
  enum Action { Close, Choose, MoreColors };
  Action action = Close;
  TColor color = 0;  // Choose: the colour picked
};
using ColorPickerResponder = std::function<ColorPickerAnswer(const TColorPickerButton& picker)>;
// Replaces the responder; returns the previous one. An empty one restores
// the default (and, on a display, the panel).
ColorPickerResponder SetColorPickerResponder(ColorPickerResponder r);

// Posted to the chooser when it drops down without a panel.
constexpr UINT CM_COLORPICKERANSWER = CM_BASE + 0x180;

class TColorPickerButton : public TWinControl {
 public:
  explicit TColorPickerButton(TComponent* owner);
  ~TColorPickerButton() override;
  std::string ClassName() const override { return "TColorPickerButton"; }

  // The more-colours entry; empty: none.
  WideString CustomText;
  bool ShowSystemColors = false;
  TColor ArrowColor = clBlack;

  TColor SelectionColor() const { return selection_; }
  void SetSelectionColor(TColor c);
  bool SelectionChanged() const { return changed_; }
  bool DroppedDown() const { return dropped_; }
  void SetDroppedDown(bool d);

  // The panel's colours: the 40 standard ones, then the system colours when shown.
  std::vector<TColor> PanelColors() const;
  static const std::vector<TColor>& StandardColors();
  // Panel layout, in its client coordinates. Entry PanelColors().size() is
  // the more-colours entry (when CustomText is set).
  TSize PanelSize() const;
  TRect EntryRect(int i) const;
  int EntryAt(TPoint p) const;
  // A click on entry i: picks its colour, or opens the colour dialog; the
  // panel closes either way.
  void ChooseEntry(int i);

  void PaintWindow() override;
  void PaintPanel(TCanvas& c);

 protected:
  void Dispatch(TMessage& m) override;

 private:
  void Answer();
  void MoreColors();
  TColor selection_ = 0;
  bool changed_ = false;
  bool dropped_ = false;
  std::unique_ptr<TWinControl> panel_;
};
