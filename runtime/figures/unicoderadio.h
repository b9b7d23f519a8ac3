// TUnicodeRadioButton: the radio button under the radio screen objects. It
// draws its wide caption itself, repaints when it gets the focus, and
// unchecks the other members of its figure group before its siblings.
#pragma once
#include <memory>
#include <vector>

#include "platform/draw/bitmap.h"
#include "platform/controls/stdctrls.h"

enum TLeftRight { lrLeftJustify, lrRightJustify };

class TUnicodeRadioButton : public TButtonControl {
 public:
  explicit TUnicodeRadioButton(TComponent* owner);
  std::string ClassName() const override { return "TUnicodeRadioButton"; }

  bool Checked() const { return checked_; }
  // Checking unchecks the others (group first, else the siblings) and fires
  // the click event unless clicks are disabled.
  void SetChecked(bool on);
  // Right: the caption stands right of the circle.
  TLeftRight Alignment() const { return alignment_; }
  void SetAlignment(TLeftRight a);
  // The caption as set by the radio objects, before translation.
  WideString UntranslatedCaption;
  bool ClicksDisabled = false;
  // How many times the window was made again (alignment changes).
  int WindowRecreations() const { return recreations_; }

  void Click() override;
  // Circle and state, then the caption's first line, and the focus rectangle.
  void PaintWindow() override;
  // The rectangle the caption is drawn in (client coordinates).
  TRect CaptionRect(TCanvas& c) const;

 protected:
  void Dispatch(TMessage& m) override;
  void WMSetFocus(TMessage& m) override;
  // The arrows move the check and the focus within the group, one Tab stop.
  void KeyDown(WORD& key, TShiftState s) override;

 private:
  void TurnOthersOff();
  // The members of the group in their order (the group links, else the
  // radio buttons of the parent), this one included.
  std::vector<TUnicodeRadioButton*> Group();
  std::u16string FirstLine() const;

  bool checked_ = false;
  TLeftRight alignment_ = lrRightJustify;
  int recreations_ = 0;
};
