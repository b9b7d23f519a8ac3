/*
 * Gives the edit, button and check box controls their state and their keyboard and mouse
 * behaviour. In the edit, caret and anchor are the two ends of the selection, and selStart_ and
 * selLength_ are kept as its lower end and its width. Typing, Backspace and Delete all edit
 * through SetSelText, which is the only path that sets Modified. A button takes focus when
 * pressed, clicks on Space and answers Enter and Escape through CM_DIALOGKEY. A check box cycles
 * its three states before the base click runs.
 */
#include "platform/stdctrls.h"

#include <algorithm>

#include "platform/forms.h"

// ---- TCustomEdit ---------------------------------------------------------------
TCustomEdit::TCustomEdit(TComponent* owner) : TWinControl(owner) {
  TabStop = true;
  Cursor = crIBeam;
  SetBounds(0, 0, 121, 21);
}

void TCustomEdit::SetText(const WideString& t) {
  // A MaxLength of 0 means no limit; with 5, "abcdefg" becomes "abcde".
  WideString cut = maxLength_ > 0 && static_cast<int>(t.size()) > maxLength_ ? t.substr(0, maxLength_) : t;
  // Text that ends up unchanged after the cut keeps its selection and fires no Change.
  if (cut == text_) return;
  TWinControl::SetText(cut);
  // The selection collapses to its old start, clamped to the new text: a start of 8 in a new
  // 3-character text leaves the caret at 3.
  caret_ = anchor_ = selStart_ = std::min(selStart_, static_cast<int>(text_.size()));
  selLength_ = 0;
  Change();
}

void TCustomEdit::SetMaxLength(int n) {
  // A negative length becomes 0, which means no limit.
  maxLength_ = std::max(n, 0);
  // The shortening goes through SetText, so the caret is clamped and Change fires.
  if (maxLength_ > 0 && static_cast<int>(text_.size()) > maxLength_) SetText(text_.substr(0, maxLength_));
}

WideString TCustomEdit::DisplayText() const {
  return PasswordChar ? WideString(text_.size(), PasswordChar) : text_;
}

// Placing the start collapses the selection, with anchor and caret both at p.
void TCustomEdit::SetSelStart(int p) {
  selStart_ = caret_ = anchor_ = std::clamp(p, 0, static_cast<int>(text_.size()));
  selLength_ = 0;
}

void TCustomEdit::SetSelLength(int n) {
  // The length is limited to what lies after the start: with 10 characters and a start of 7,
  // asking for 5 gives 3. The anchor sits at the start and the caret at the end, so Shift+arrow
  // then extends from the end.
  selLength_ = std::clamp(n, 0, static_cast<int>(text_.size()) - selStart_);
  anchor_ = selStart_;
  caret_ = selStart_ + selLength_;
}

void TCustomEdit::SelectAll() {
  SetSelStart(0);
  SetSelLength(static_cast<int>(text_.size()));
}

WideString TCustomEdit::SelText() const { return text_.substr(selStart_, selLength_); }

void TCustomEdit::SetSelText(const WideString& t) {
  // The selection is removed first, so room is measured without it: with MaxLength 10, 9
  // characters and 2 selected, rest has 7, room is 3, and "abcdef" goes in as "abc".
  WideString rest = text_.substr(0, selStart_) + text_.substr(selStart_ + selLength_);
  WideString ins = t;
  if (maxLength_ > 0) {
    int room = std::max(0, maxLength_ - static_cast<int>(rest.size()));
    if (static_cast<int>(ins.size()) > room) ins.resize(room);
  }
  const int at = selStart_;
  // The base SetText skips this class's cut and its Change, so Change fires once, after Modified
  // is set.
  TWinControl::SetText(rest.insert(at, ins));
  SetSelStart(at + static_cast<int>(ins.size()));
  Modified = true;
  Change();
}

void TCustomEdit::Change() {
  if (OnChange) OnChange(this);
}

void TCustomEdit::MoveCaret(int to, bool extend) {
  caret_ = std::clamp(to, 0, static_cast<int>(text_.size()));
  if (!extend) anchor_ = caret_;
  // The anchor stays put while extending: anchor 2 and caret 5 give start 2 and length 3; moving
  // the caret on to 0 gives start 0 and length 2.
  selStart_ = std::min(caret_, anchor_);
  selLength_ = std::abs(caret_ - anchor_);
}

void TCustomEdit::Dispatch(TMessage& m) {
  if (m.Msg == WM_GETDLGCODE) {
    m.Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
    return;
  }
  TWinControl::Dispatch(m);
}

void TCustomEdit::KeyDown(WORD& key, TShiftState s) {
  TWinControl::KeyDown(key, s);
  const bool shift = s & ssShift;
  switch (key) {
    // With a selection and no Shift, Left collapses to the selection's start and Right to its end
    // instead of stepping one character.
    case VK_LEFT: MoveCaret(selLength_ && !shift ? selStart_ : caret_ - 1, shift); break;
    case VK_RIGHT: MoveCaret(selLength_ && !shift ? selStart_ + selLength_ : caret_ + 1, shift); break;
    case VK_HOME: MoveCaret(0, shift); break;
    case VK_END: MoveCaret(static_cast<int>(text_.size()), shift); break;
    case VK_DELETE:
      if (ReadOnly) break;
      // With nothing selected, Delete selects the character after the caret; at the end of the
      // text it selects nothing and deletes nothing.
      if (!selLength_) SetSelLength(caret_ < static_cast<int>(text_.size()) ? 1 : 0);
      if (selLength_) SetSelText(u"");
      break;
    // Other keys leave key untouched so later handlers still see them.
    default: return;
  }
  key = 0;
}

void TCustomEdit::KeyPress(char16_t& key) {
  TWinControl::KeyPress(key);
  // A key the base handler cleared, or a read-only edit, changes nothing.
  if (!key || ReadOnly) return;
  if (key == u'\b') {
    // Backspace with no selection selects the character before the caret; at position 0 it does
    // nothing.
    if (!selLength_ && selStart_ > 0) {
      SetSelStart(selStart_ - 1);
      SetSelLength(1);
    }
    if (selLength_) SetSelText(u"");
  } else if (key >= 0x20) {
    SetSelText(WideString(1, key));
  }
  key = 0;
}

// ---- buttons ---------------------------------------------------------------------
TButtonControl::TButtonControl(TComponent* owner) : TWinControl(owner) {
  TabStop = true;
  SetBounds(0, 0, 75, 25);
}

void TButtonControl::Dispatch(TMessage& m) {
  // A quick second press is a press again: every click counts.
  if (m.Msg == WM_LBUTTONDBLCLK) m.Msg = WM_LBUTTONDOWN;
  // A press moves focus to the button when it can take focus, so Enter handling sees it as the
  // active control.
  if (m.Msg == WM_LBUTTONDOWN && CanFocus() && !Focused()) SetFocus();
  TWinControl::Dispatch(m);
}

void TButtonControl::KeyUp(WORD& key, TShiftState s) {
  TWinControl::KeyUp(key, s);
  // The click comes on Space's release, and clearing key keeps it from going further.
  if (key == VK_SPACE) {
    key = 0;
    Click();
  }
}

void TButton::Click() {
  // The form's ModalResult is set before the base click runs; 0 leaves the form alone.
  if (ModalResult != 0)
    if (TCustomForm* f = GetParentForm(this)) f->ModalResult = ModalResult;
  TButtonControl::Click();
}

void TButton::Dispatch(TMessage& m) {
  if (m.Msg == CM_DIALOGKEY && Showing() && Enabled()) {
    const WORD key = static_cast<WORD>(m.WParam);
    // The focused button takes Enter itself; another button's focus keeps
    // Enter from the default one.
    TCustomForm* f = GetParentForm(this);
    TWinControl* active = f ? f->ActiveControl() : nullptr;
    const bool focusedButton = dynamic_cast<TButton*>(active) != nullptr;
    // Enter clicks this button when it is focused, or when it is the default and no button has
    // focus; when another button is focused, only that one takes Enter. Escape clicks any cancel
    // button, wherever the focus is.
    if ((key == VK_RETURN && (active == this || (Default && !focusedButton))) || (key == VK_ESCAPE && Cancel)) {
      Click();
      // A Result of 1 marks the key as taken.
      m.Result = 1;
      return;
    }
  }
  TButtonControl::Dispatch(m);
}

// ---- TCustomCheckBox -----------------------------------------------------------------
void TCustomCheckBox::SetState(TCheckBoxState s) {
  if (s == cbGrayed && !AllowGrayed) s = cbUnchecked;
  // Setting the same state again does not repaint.
  if (s == state_) return;
  state_ = s;
  Invalidate();
}

void TCustomCheckBox::Toggle() {
  switch (state_) {
    case cbUnchecked: SetState(cbChecked); break;
    case cbChecked: SetState(AllowGrayed ? cbGrayed : cbUnchecked); break;
    case cbGrayed: SetState(cbUnchecked); break;
  }
}

void TCustomCheckBox::Click() {
  // The state changes before the base click runs, so handlers see the new state.
  Toggle();
  TButtonControl::Click();
}
