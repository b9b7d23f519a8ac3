// The standard controls: edit, button, check box. Drawing is the canvas
// layer's business (Paint hooks); here is their state and keyboard and
// mouse behaviour, as the Windows controls have it.
#pragma once
#include "platform/controls.h"

enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TBorderStyle { bsNoneBorder, bsSingleBorder };

// ---- TEdit ------------------------------------------------------------------
class TCustomEdit : public TWinControl {
 public:
  explicit TCustomEdit(TComponent* owner);
  std::string ClassName() const override { return "TCustomEdit"; }

  // Texts longer than MaxLength (when not 0) are cut.
  void SetText(const WideString& t) override;
  int MaxLength() const { return maxLength_; }
  void SetMaxLength(int n);
  bool ReadOnly = false;
  char16_t PasswordChar = 0;
  TAlignment Alignment = taLeftJustify;
  TBorderStyle BorderStyle = bsSingleBorder;
  bool Ctl3D = true;
  bool Modified = false;
  // The text as drawn: every character the password character when one is set.
  WideString DisplayText() const;

  // Selection: clamped to the text.
  int SelStart() const { return selStart_; }
  int SelLength() const { return selLength_; }
  void SetSelStart(int p);
  void SetSelLength(int n);
  void SelectAll();
  WideString SelText() const;
  // Replaces the selection (typing does this); cut at MaxLength.
  void SetSelText(const WideString& t);
  int CaretPos() const { return caret_; }

  TNotifyEvent OnChange;

 protected:
  void Dispatch(TMessage& m) override;
  void KeyDown(WORD& key, TShiftState s) override;
  void KeyPress(char16_t& key) override;
  virtual void Change();
  // Moves the caret, extending the selection from the anchor when extend.
  void MoveCaret(int to, bool extend);

  int maxLength_ = 0;
  int selStart_ = 0, selLength_ = 0;
  int caret_ = 0, anchor_ = 0;
};

class TEdit : public TCustomEdit {
 public:
  explicit TEdit(TComponent* owner) : TCustomEdit(owner) {}
  std::string ClassName() const override { return "TEdit"; }
};

// ---- buttons ----------------------------------------------------------------
class TButtonControl : public TWinControl {
 public:
  explicit TButtonControl(TComponent* owner);
  std::string ClassName() const override { return "TButtonControl"; }

 protected:
  void Dispatch(TMessage& m) override;
  // Space pressed and released on the focused control clicks it.
  void KeyUp(WORD& key, TShiftState s) override;
};

class TButton : public TButtonControl {
 public:
  explicit TButton(TComponent* owner) : TButtonControl(owner) {}
  std::string ClassName() const override { return "TButton"; }

  // Enter anywhere on the form clicks the default button (unless the focused
  // control is another button, which takes Enter itself); Escape clicks the
  // cancel button.
  bool Default = false;
  bool Cancel = false;
  // Set on the parent form when clicked.
  int ModalResult = 0;
  void Click() override;

 protected:
  void Dispatch(TMessage& m) override;
};

enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

class TCustomCheckBox : public TButtonControl {
 public:
  explicit TCustomCheckBox(TComponent* owner) : TButtonControl(owner) {}
  std::string ClassName() const override { return "TCustomCheckBox"; }

  TCheckBoxState State() const { return state_; }
  // Grayed is refused (becomes unchecked) unless AllowGrayed.
  void SetState(TCheckBoxState s);
  bool Checked() const { return state_ == cbChecked; }
  void SetChecked(bool c) { SetState(c ? cbChecked : cbUnchecked); }
  bool AllowGrayed = false;
  bool Flat = false;
  TAlignment Alignment = taRightJustify;
  // Unchecked -> checked -> grayed (when allowed) -> unchecked.
  virtual void Toggle();
  void Click() override;

 protected:
  TCheckBoxState state_ = cbUnchecked;
};

class TCheckBox : public TCustomCheckBox {
 public:
  explicit TCheckBox(TComponent* owner) : TCustomCheckBox(owner) {}
  std::string ClassName() const override { return "TCheckBox"; }
};
