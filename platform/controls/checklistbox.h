// The check-list box: a list box with a check box before each item. A
// press on the box, or the space key, flips the current item's check.
#pragma once
#include <vector>

#include "platform/controls/stdctrls.h"

class TCheckListBox : public TCustomListBox {
 public:
  explicit TCheckListBox(TComponent* owner);
  std::string ClassName() const override { return "TCheckListBox"; }

  // False and nothing done out of range.
  bool Checked(int i) const;
  bool SetChecked(int i, bool on);

  TNotifyEvent OnClickCheck;
  void PaintWindow() override;

 protected:
  void Dispatch(TMessage& m) override;
  void KeyPress(char16_t& key) override;
  int ItemIndent() const override;
  int ItemWidth(int i) const override;

 private:
  void Flip(int i);
  kov::BlockList<char> checked_;
};
