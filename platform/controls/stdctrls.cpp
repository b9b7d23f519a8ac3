/*
 * Carries the standard controls' input handling: the single-line edit, buttons, the check box, the
 * shared item list, the list box, the combo box with its pop-up list, and radio buttons. Each
 * control takes mouse and focus messages in Dispatch, keys in KeyDown and typed characters in
 * KeyPress, and usually calls its base first so that an OnKeyDown or OnKeyPress handler can zero
 * the key before the control acts. TListItems owns its strings and reports each change through
 * OnChange. The list box and combo box install OnChange handlers in their constructors, and those
 * handlers keep the selection flags, item index and cached widths lined up with the items.
 */
#include "platform/controls/stdctrls.h"

#include <algorithm>

#include "platform/controls/ctrlpaint.h"
#include "platform/controls/forms.h"
#include "platform/controls/memo.h"
#include "platform/draw/canvas.h"
#include "platform/events/backend.h"
#include "platform/events/clipboard.h"
#include "platform/system/clock.h"

namespace {
// What Ctrl+C, Ctrl+V and Ctrl+X type.
constexpr char16_t kCtrlC = 0x03, kCtrlV = 0x16, kCtrlX = 0x18;
}  // namespace

// ---- TCustomEdit ---------------------------------------------------------------
TCustomEdit::TCustomEdit(TComponent* owner) : TWinControl(owner) {
  TabStop = true;
  Cursor = crIBeam;
  SetBounds(0, 0, 121, 21);
}

void TCustomEdit::SetText(const WideString& t) {
  // Text over MaxLength is cut before the comparison. Setting a longer text whose head equals the
  // current text therefore changes nothing and fires no OnChange.
  WideString cut = maxLength_ > 0 && static_cast<int>(t.size()) > maxLength_ ? t.substr(0, maxLength_) : t;
  if (cut == text_) return;
  TWinControl::SetText(cut);
  // The selection collapses to where it started, clamped to the new length. Setting the text this
  // way does not set Modified.
  caret_ = anchor_ = selStart_ = std::min(selStart_, static_cast<int>(text_.size()));
  selLength_ = 0;
  Change();
}

void TCustomEdit::SetMaxLength(int n) {
  // A negative limit is stored as 0, which means no limit. A text already over a new limit is cut
  // through SetText, so OnChange fires.
  maxLength_ = std::max(n, 0);
  if (maxLength_ > 0 && static_cast<int>(text_.size()) > maxLength_) SetText(text_.substr(0, maxLength_));
}

WideString TCustomEdit::DisplayText() const {
  // Every character is masked by PasswordChar, so widths and caret positions are measured on the
  // masked text.
  return PasswordChar ? WideString(text_.size(), PasswordChar) : text_;
}

void TCustomEdit::SetSelStart(int p) {
  selStart_ = caret_ = anchor_ = std::clamp(p, 0, static_cast<int>(text_.size()));
  selLength_ = 0;
}

void TCustomEdit::SetSelLength(int n) {
  // The length is limited to what lies after selStart_. The anchor stays at the start and the
  // caret goes to the end of the selection.
  selLength_ = std::clamp(n, 0, static_cast<int>(text_.size()) - selStart_);
  anchor_ = selStart_;
  caret_ = selStart_ + selLength_;
}

void TCustomEdit::SelectAll() {
  SetSelStart(0);
  // SetSelStart resets the length first, so SetSelLength counts from 0.
  SetSelLength(static_cast<int>(text_.size()));
}

WideString TCustomEdit::SelText() const { return text_.substr(selStart_, selLength_); }

void TCustomEdit::SetSelText(const WideString& t) {
  // The selection is removed first, so MaxLength counts room in the text without it. Example:
  // limit 10, a text of 8 with 3 selected gives rest 5 and room 5, and a 7-character paste keeps
  // its first 5 characters.
  WideString rest = text_.substr(0, selStart_) + text_.substr(selStart_ + selLength_);
  WideString ins = t;
  if (maxLength_ > 0) {
    int room = std::max(0, maxLength_ - static_cast<int>(rest.size()));
    if (static_cast<int>(ins.size()) > room) ins.resize(room);
  }
  const int at = selStart_;
  // The base SetText is used because this class's own SetText would collapse the selection and
  // fire Change a second time.
  TWinControl::SetText(rest.insert(at, ins));
  SetSelStart(at + static_cast<int>(ins.size()));
  // Edits that go through here set Modified; SetText does not.
  Modified = true;
  Change();
}

void TCustomEdit::CopyToClipboard() {
  // A password field never gives its text to the clipboard.
  if (PasswordChar || !selLength_) return;
  kov::PutClipboardText(SelText(), Handle());
}

void TCustomEdit::CutToClipboard() {
  if (ReadOnly || PasswordChar || !selLength_) return;
  // The selection is deleted only when the clipboard took the text, so a failed cut loses nothing.
  if (kov::PutClipboardText(SelText(), Handle())) SetSelText(u"");
}

void TCustomEdit::PasteFromClipboard() {
  if (ReadOnly) return;
  std::optional<std::u16string> text = kov::ClipboardText(Handle());
  if (!text) return;
  // A single-line edit keeps only the first line of the pasted text, while a memo takes it whole.
  // With no line end, find returns npos and min keeps the full size.
  if (dynamic_cast<TCustomMemo*>(this) == nullptr) text->resize(std::min(text->find_first_of(u"\r\n"), text->size()));
  SetSelText(*text);
}

void TCustomEdit::ClearSelection() {
  if (!ReadOnly && selLength_) SetSelText(u"");
}

// Handles Ctrl+Insert to copy, Shift+Insert to paste and Shift+Delete to cut. Any Alt turns these
// off, and Shift and Ctrl together match none of them.
bool TCustomEdit::ClipboardKey(WORD key, TShiftState s) {
  const bool shift = s & ssShift, ctrl = s & ssCtrl;
  if (s & ssAlt) return false;
  if (key == VK_INSERT && ctrl && !shift) CopyToClipboard();
  else if (key == VK_INSERT && shift && !ctrl) PasteFromClipboard();
  else if (key == VK_DELETE && shift && !ctrl) CutToClipboard();
  else return false;
  return true;
}

// The Ctrl letter keys arrive in KeyPress as these control characters.
bool TCustomEdit::ClipboardChar(char16_t key) {
  switch (key) {
    case kCtrlC: CopyToClipboard(); return true;
    case kCtrlV: PasteFromClipboard(); return true;
    case kCtrlX: CutToClipboard(); return true;
    default: return false;
  }
}

void TCustomEdit::Change() {
  Invalidate();
  if (OnChange) OnChange(this);
}

void TCustomEdit::MoveCaret(int to, bool extend) {
  // The anchor stays put when extending, so the selection is always the span between anchor and
  // caret, whichever comes first. Example: anchor 5, then Shift+Left twice from caret 5 gives
  // caret 3, selStart 3 and length 2.
  caret_ = std::clamp(to, 0, static_cast<int>(text_.size()));
  if (!extend) anchor_ = caret_;
  selStart_ = std::min(caret_, anchor_);
  selLength_ = std::abs(caret_ - anchor_);
  Invalidate();
}

int TCustomEdit::TextLeft(TCanvas& c) const {
  const int b = kov::BorderWidth(BorderStyle != bsNoneBorder, Ctl3D);
  const int left = b, width = width_ - 2 * b;
  const WideString shown = DisplayText();
  const int textW = kov::FieldTextWidth(c, shown, static_cast<int>(shown.size()));
  const int avail = width - 4;
  int x = left + 2;
  // Right and centred alignment place the text from its measured width, and they apply only while
  // the text fits.
  if (Alignment == taRightJustify) x = left + width - 2 - textW;
  else if (Alignment == taCenter) x = left + (width - textW) / 2;
  // A text wider than the box scrolls so that the caret stays in view.
  if (textW > avail) {
    const int caretX = kov::FieldTextWidth(c, shown, caret_);
    // Text wider than the box ignores the alignment. It starts at the left and shifts left just
    // far enough to show the caret. Example: avail 100 and the caret 130 pixels into the text give
    // a shift of 31, so the caret sits 99 pixels past the inner edge.
    x = left + 2 - std::max(0, caretX - avail + 1);
  }
  return x;
}

// Uses the same layout as painting (TextLeft on a measuring canvas), so a click maps to the
// boundary drawn at that spot.
int TCustomEdit::PositionAt(int x) const {
  TCanvas& c = kov::MeasureCanvas(Font);
  const WideString shown = DisplayText();
  const int left = TextLeft(c);
  // The boundary nearest to x: past a character's middle is after it.
  int before = 0;
  for (int i = 0; i < static_cast<int>(shown.size()); ++i) {
    const int after = kov::FieldTextWidth(c, shown, i + 1);
    // Example: a character spanning 10 to 18 pixels after left has its midpoint at 14. A click at
    // 13 lands before it (index i), and a click at 14 lands after it.
    if (x < left + (before + after) / 2) return i;
    before = after;
  }
  return static_cast<int>(shown.size());
}

void TCustomEdit::Dispatch(TMessage& m) {
  switch (m.Msg) {
    // Asks for arrows and characters so that the dialog does not use them to move the focus.
    case WM_GETDLGCODE: m.Result = DLGC_WANTARROWS | DLGC_WANTCHARS; return;
    case WM_COPY: CopyToClipboard(); return;
    case WM_CUT: CutToClipboard(); return;
    case WM_PASTE: PasteFromClipboard(); return;
    case WM_CLEAR: ClearSelection(); return;
    default: break;
  }
  // The caret goes where the text was clicked; Shift extends the selection
  // and dragging with the button held selects.
  // A memo places its caret by line and column itself.
  const bool single = dynamic_cast<TCustomMemo*>(this) == nullptr;
  const bool press = single && m.Msg == WM_LBUTTONDOWN;
  const bool drag = single && m.Msg == WM_MOUSEMOVE && (m.WParam & MK_LBUTTON) && Focused();
  // The position is measured before the base runs, and the base may focus the edit. The caret
  // moves only afterwards, and on a press only when the edit is then focused.
  const int at = press || drag ? PositionAt(m.XPos()) : 0;
  TWinControl::Dispatch(m);
  if (press && Focused()) MoveCaret(at, (m.WParam & MK_SHIFT) != 0);
  if (drag) MoveCaret(at, true);
  // A double click on a single-line edit selects the whole text.
  if (single && m.Msg == WM_LBUTTONDBLCLK && Focused()) SelectAll();
  if (m.Msg == WM_SETFOCUS || m.Msg == WM_KILLFOCUS) Invalidate();  // the selection shows only when focused
}

void TCustomEdit::KeyDown(WORD& key, TShiftState s) {
  TWinControl::KeyDown(key, s);
  const bool shift = s & ssShift;
  if (ClipboardKey(key, s)) {
    key = 0;
    return;
  }
  switch (key) {
    // With a selection and no Shift, Left and Right collapse the selection to its start or end
    // instead of moving one character.
    case VK_LEFT: MoveCaret(selLength_ && !shift ? selStart_ : caret_ - 1, shift); break;
    case VK_RIGHT: MoveCaret(selLength_ && !shift ? selStart_ + selLength_ : caret_ + 1, shift); break;
    case VK_HOME: MoveCaret(0, shift); break;
    case VK_END: MoveCaret(static_cast<int>(text_.size()), shift); break;
    case VK_DELETE:
      if (ReadOnly) break;
      // Delete with no selection selects the character after the caret and deletes it. At the end
      // of the text it selects nothing, and nothing changes.
      if (!selLength_) SetSelLength(caret_ < static_cast<int>(text_.size()) ? 1 : 0);
      if (selLength_) SetSelText(u"");
      break;
    case 'A':
      // Only Ctrl+A without Alt selects all; any other A is left for others.
      if (!(s & ssCtrl) || (s & ssAlt)) return;
      SelectAll();
      break;
    default: return;
  }
  key = 0;
}

void TCustomEdit::KeyPress(char16_t& key) {
  TWinControl::KeyPress(key);
  if (ClipboardChar(key)) {
    key = 0;
    return;
  }
  // A character already zeroed by an OnKeyPress handler is not inserted, and neither is one typed
  // into a read-only edit.
  if (!key || ReadOnly) return;
  if (key == u'\b') {
    // Backspace with no selection selects the character before the caret and deletes it. At
    // position 0 nothing happens.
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
  Color = clBtnFace;
  SetBounds(0, 0, 75, 25);
}

void TButtonControl::Dispatch(TMessage& m) {
  // A quick second press is a press again: every click counts.
  if (m.Msg == WM_LBUTTONDBLCLK) m.Msg = WM_LBUTTONDOWN;
  // The button holds the pointer while pressed, as the system's own do, so
  // that a modal box opened meanwhile ends the press (cancel mode).
  if (m.Msg == WM_LBUTTONDOWN) Pressed = 1, SetMouseCapture(true);
  if (m.Msg == WM_LBUTTONUP) Pressed = 0, SetMouseCapture(false);
  // Cancel mode only clears the pressed look here.
  if (m.Msg == WM_CANCELMODE) Pressed = 0;
  // A press moves the focus to the button before the base handles the press.
  if (m.Msg == WM_LBUTTONDOWN && CanFocus() && !Focused()) SetFocus();
  TWinControl::Dispatch(m);
  // Pressed, focused and enabled looks change with these.
  if (m.Msg == WM_LBUTTONDOWN || m.Msg == WM_LBUTTONUP || m.Msg == WM_SETFOCUS || m.Msg == WM_KILLFOCUS ||
      m.Msg == CM_ENABLEDCHANGED)
    Invalidate();
}

// Space clicks on its release, not on its press, and is then marked handled.
void TButtonControl::KeyUp(WORD& key, TShiftState s) {
  TWinControl::KeyUp(key, s);
  if (key == VK_SPACE) {
    key = 0;
    Click();
  }
}

void TButton::Click() {
  // The form gets the button's ModalResult before the base Click runs, so the click handlers can
  // still read or change it.
  if (ModalResult != 0)
    if (TCustomForm* f = GetParentForm(this)) f->ModalResult = ModalResult;
  TButtonControl::Click();
}

void TButton::Dispatch(TMessage& m) {
  // The press's edge comes through the control's own handler.
  if (m.Msg == WM_LBUTTONDOWN || m.Msg == WM_LBUTTONDBLCLK) {
    if (Focused()) Invalidate();
  } else if (m.Msg == WM_LBUTTONUP) {
    Invalidate();
  }
  if (m.Msg == CM_DIALOGKEY && Showing() && Enabled()) {
    const WORD key = static_cast<WORD>(m.WParam);
    // The focused button takes Enter itself; another button's focus keeps
    // Enter from the default one.
    TCustomForm* f = GetParentForm(this);
    TWinControl* active = f ? f->ActiveControl() : nullptr;
    // Any focused button, default or not, keeps Enter from reaching the default button.
    const bool focusedButton = dynamic_cast<TButton*>(active) != nullptr;
    // Enter clicks the focused button, or the Default button when no button has the focus; Escape
    // clicks a Cancel button. Result 1 tells the sender that the key was used.
    if ((key == VK_RETURN && (active == this || (Default && !focusedButton))) || (key == VK_ESCAPE && Cancel)) {
      Click();
      m.Result = 1;
      return;
    }
  }
  TButtonControl::Dispatch(m);
}

// ---- TCustomCheckBox -----------------------------------------------------------------
void TCustomCheckBox::SetState(TCheckBoxState s) {
  if (s == state_) return;
  state_ = s;
  Invalidate();
}

void TCustomCheckBox::Toggle() {
  switch (state_) {
    case cbUnchecked: SetState(cbChecked); break;
    // With AllowGrayed the cycle runs unchecked, checked, grayed, unchecked. Without it, grayed
    // can only be left, and it goes to unchecked.
    case cbChecked: SetState(AllowGrayed ? cbGrayed : cbUnchecked); break;
    case cbGrayed: SetState(cbUnchecked); break;
  }
}

void TCustomCheckBox::Click() {
  // The state changes before the base Click runs, so the click handlers see the new state.
  Toggle();
  TButtonControl::Click();
}

void TCustomCheckBox::Dispatch(TMessage& m) {
  const bool down = m.Msg == WM_LBUTTONDOWN || m.Msg == WM_LBUTTONDBLCLK;
  const bool up = m.Msg == WM_LBUTTONUP;
  const TRect r = ClientRect();
  // Press and release are read before the base, because the base rewrites a double click into a
  // press.
  const bool inside = up && m.XPos() >= r.Left && m.XPos() < r.Right && m.YPos() >= r.Top && m.YPos() < r.Bottom;
  TButtonControl::Dispatch(m);
  if (m.Msg == WM_CANCELMODE) pressedOnBox_ = false;
  // With click events the control's own click rule already clicked.
  if (ControlStyle & csClickEvents) return;
  if (down) pressedOnBox_ = true;
  if (!up) return;
  // A click happens only when both the press and the release were on the box; a release outside
  // drops the press.
  const bool click = pressedOnBox_ && inside;
  pressedOnBox_ = false;
  if (click && Enabled()) Click();
}

// ---- TListItems ------------------------------------------------------------------
namespace {
char16_t Fold(char16_t c) {
  // Folds ASCII and Latin-1 lowercase letters to uppercase by subtracting 0x20, leaving out 0xF7.
  // Every other character compares as it is.
  if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return static_cast<char16_t>(c - 0x20);
  return c;
}
int CompareText(const WideString& a, const WideString& b) {
  const size_t n = std::min(a.size(), b.size());
  const char16_t *p = a.data(), *q = b.data();
  for (size_t i = 0; i < n; ++i) {
    // Texts in a sorted list share long beginnings: equal characters need no folding.
    if (p[i] == q[i]) continue;
    const char16_t x = Fold(p[i]), y = Fold(q[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  // A prefix sorts before a longer text that begins with it, so "ab" comes before "abc".
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}
bool StartsWithText(const WideString& s, const WideString& prefix) {
  // Case-insensitive with the same folding. An empty prefix matches every text.
  return s.size() >= prefix.size() && CompareText(s.substr(0, prefix.size()), prefix) == 0;
}

// Where index went in a reordering (order: for each new index the old one);
// flags, when given, are moved along.
template <class Flags>
int FollowOrder(const std::vector<int>& order, int index, Flags* flags) {
  // Example: order {2, 0, 1} moves old index 0 to new index 1, and flags {a, b, c} become {c, a,
  // b}. An index missing from order, such as -1, gives -1.
  int moved = -1;
  Flags old = flags ? *flags : Flags();
  for (size_t k = 0; k < order.size(); ++k) {
    if (order[k] == index) moved = static_cast<int>(k);
    // Flags are read from the copy taken before the loop, because writing in place would overwrite
    // entries not yet read.
    if (flags && k < flags->size()) (*flags)[k] = static_cast<size_t>(order[k]) < old.size() && old[order[k]];
  }
  return moved;
}
int FollowOrder(const std::vector<int>& order, int index) {
  return FollowOrder<std::vector<char>>(order, index, nullptr);
}
}  // namespace

// Each string is copied, so the copy owns its own. The OnChange and ItemHook values are copied as
// they are.
TListItems::TListItems(const TListItems& o) : lastOrder_(o.lastOrder_), sorted_(o.sorted_) {
  for (size_t i = 0; i < o.items_.size(); ++i) items_.push_back(new WideString(*o.items_[i]));
  OnChange = o.OnChange;
  ItemHook = o.ItemHook;
}

TListItems& TListItems::operator=(const TListItems& o) {
  if (this == &o) return *this;
  // Copy first, then swap. The old strings end up in copy, and its destructor deletes them.
  TListItems copy(o);
  std::swap(items_, copy.items_);
  lastOrder_ = std::move(copy.lastOrder_);
  sorted_ = copy.sorted_;
  OnChange = std::move(copy.OnChange);
  ItemHook = copy.ItemHook;
  return *this;
}

TListItems::~TListItems() {
  for (size_t i = 0; i < items_.size(); ++i) delete items_[i];
}

bool TListItems::SetStrings(int i, const WideString& text) {
  if (!InRange(i)) return false;
  *items_[i] = ItemHook ? ItemHook->Accept(text) : text;
  if (ItemHook) ItemHook->Stored(i, false);
  Notify(Change::Changed, i);
  return true;
}

int TListItems::Add(const WideString& text) {
  WideString s = ItemHook ? ItemHook->Accept(text) : text;
  int at = Count();
  if (sorted_) {
    // After the last item not above it.
    at = static_cast<int>(
        items_.upper_bound(s, [](const WideString& t, const WideString* item) { return CompareText(t, *item) < 0; }));
  }
  // upper_bound places a text after any equal texts, so items added with the same text keep the
  // order they were added in.
  items_.insert(static_cast<size_t>(at), new WideString(std::move(s)));
  if (ItemHook) ItemHook->Stored(at, true);
  Notify(Change::Inserted, at);
  return at;
}

int TListItems::Insert(int i, const WideString& text) {
  // Insert puts the text at i as asked, sorted list or not. Only 0 through Count are accepted.
  if (i < 0 || i > Count()) return -1;
  items_.insert(static_cast<size_t>(i), new WideString(ItemHook ? ItemHook->Accept(text) : text));
  if (ItemHook) ItemHook->Stored(i, true);
  Notify(Change::Inserted, i);
  return i;
}

bool TListItems::Delete(int i) {
  if (!InRange(i)) return false;
  delete items_[i];
  items_.erase(static_cast<size_t>(i));
  if (ItemHook) ItemHook->Deleted(i);
  Notify(Change::Deleted, i);
  return true;
}

void TListItems::Clear() {
  // Every string is deleted before the pointers are cleared.
  for (size_t i = 0; i < items_.size(); ++i) delete items_[i];
  items_.clear();
  if (ItemHook) ItemHook->Cleared();
  Notify(Change::Cleared, -1);
}

// A case-insensitive linear search; the first match wins.
int TListItems::IndexOf(const WideString& s) const {
  for (int i = 0; i < Count(); ++i)
    if (CompareText(*items_[i], s) == 0) return i;
  return -1;
}

void TListItems::SetSorted(bool s) {
  sorted_ = s;
  // Turning sorting off keeps the current order, while turning it on sorts at once.
  if (!s) return;
  std::vector<int> order(items_.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  // stable_sort on indexes keeps equal texts in their old order. The result holds, for each new
  // index, the old one, and lastOrder_ keeps it for the listeners. Example: b, A, a sort to A, a,
  // b with order {1, 2, 0}.
  std::stable_sort(order.begin(), order.end(),
                   [this](int a, int b) { return CompareText(*items_[a], *items_[b]) < 0; });
  std::vector<WideString*> sorted;
  sorted.reserve(items_.size());
  for (int i : order) sorted.push_back(items_[i]);
  items_.clear();
  for (WideString* item : sorted) items_.push_back(item);
  lastOrder_ = std::move(order);
  // Reordered is sent even when nothing moved.
  Notify(Change::Reordered, -1);
}

// ---- TCustomListBox -------------------------------------------------------------------
TCustomListBox::TCustomListBox(TComponent* owner) : TWinControl(owner) {
  TabStop = true;
  SetBounds(0, 0, 121, 97);
  // The selection stays on its items while others come and go.
  Items.OnChange = [this](TListItems::Change what, int i) {
    using C = TListItems::Change;
    // n is the size before the change. Each case is followed by a resize that brings selected_
    // back to the item count.
    const int n = static_cast<int>(selected_.size());
    switch (what) {
      case C::Changed: break;
      case C::Inserted:
        // With nothing selected every flag is 0, so appending has the same effect as inserting at
        // i.
        if (anySelected_) selected_.insert(static_cast<size_t>(std::clamp(i, 0, n)), 0);
        else selected_.push_back(0);
        // The item index moves down with its item when something is inserted at or before it.
        // Example: item 3 chosen and an insert at 3 make the index 4; -1 stays -1.
        if (itemIndex_ >= i) ++itemIndex_;
        break;
      case C::Deleted:
        if (i < n) selected_.erase(static_cast<size_t>(i));
        // Deleting the chosen item leaves no item chosen, and deleting one above it shifts the
        // index up.
        if (itemIndex_ == i) itemIndex_ = -1;
        else if (itemIndex_ > i) --itemIndex_;
        break;
      case C::Cleared:
        selected_.clear();
        anySelected_ = false;
        itemIndex_ = -1;
        break;
      case C::Reordered: itemIndex_ = FollowOrder(Items.LastOrder(), itemIndex_, &selected_); break;
    }
    // Resizing keeps selected_ the same length as the items after any notification, with new
    // entries unselected.
    selected_.resize(static_cast<size_t>(Items.Count()), 0);
    FollowWidths(what, i);
    // TopIndex stays on an item, or at 0 when the list is empty.
    TopIndex = std::clamp(TopIndex, 0, std::max(0, Items.Count() - 1));
    ItemsChanged();
    // Unscrolled, nothing needs the new width now: it is measured when asked.
    if (scrollX_ > 0) scrollX_ = std::clamp(scrollX_, 0, std::max(0, ContentWidth() - ClientWidth()));
    Invalidate();
  };
}

void TCustomListBox::EndUpdate() {
  // Only the outermost EndUpdate repaints, and only when a repaint was asked for meanwhile. An
  // EndUpdate with no update running does nothing.
  if (updating_ == 0 || --updating_ > 0 || !invalidWhileUpdating_) return;
  invalidWhileUpdating_ = false;
  Invalidate();
}

void TCustomListBox::Invalidate() {
  // While updating, repaints are only recorded, so a batch of changes paints once.
  if (updating_ > 0) {
    invalidWhileUpdating_ = true;
    return;
  }
  TWinControl::Invalidate();
}

bool TCustomListBox::SetItemIndex(int i) {
  // -1 clears the item index, and any other value outside the items is refused.
  if (i < -1 || i >= Items.Count()) return false;
  itemIndex_ = i;
  // A single-selection list keeps just the chosen item selected. A multi-select list keeps its
  // selection and only moves the item index.
  if (!MultiSelect) selected_.assign(static_cast<size_t>(Items.Count()), 0), anySelected_ = false;
  if (i >= 0) {
    if (!MultiSelect) selected_[i] = true, anySelected_ = true;
    ScrollIntoView(i);
  }
  Invalidate();
  return true;
}

void TCustomListBox::ScrollIntoView(int i) {
  if (!Items.InRange(i)) return;
  // An item above the top becomes the first line shown.
  if (i < TopIndex) {
    TopIndex = i;
    return;
  }
  if (Columns > 0) {
    const int rows = RowsPerPage();
    // In columns the top moves so that the item sits in the last row of the page. Example: 10
    // rows, top 0 and item 14 give top 5.
    if (i >= TopIndex + rows) TopIndex = i - rows + 1;
    return;
  }
  // Lines of their own heights: the top goes down until the item's bottom
  // is inside the list, or the item is the first line shown.
  const int h = ClientHeight();
  int used = 0;
  // Heights are summed from the top through the item, and while they overflow the top drops one
  // line at a time. Example: height 100, lines of 30, top 0 and item 4 give used 150, and the top
  // moves to 2 with used 90.
  for (int k = TopIndex; k <= i; ++k) used += ItemHeightOf(k);
  while (used > h && TopIndex < i) used -= ItemHeightOf(TopIndex++);
}

int TCustomListBox::LinesPerPage() const {
  // Fixed-height lines give whole rows. Variable lines are counted from TopIndex while they fit
  // whole, and the result is at least 1.
  if (Columns > 0 || Style != lbOwnerDrawVariable) return RowsPerPage();
  const int h = ClientHeight();
  int n = 0, used = 0;
  for (int k = std::max(TopIndex, 0); k < Items.Count() && used + ItemHeightOf(k) <= h; ++k) used += ItemHeightOf(k), ++n;
  return std::max(1, n);
}

bool TCustomListBox::Selected(int i) const { return Items.InRange(i) && selected_[i]; }

bool TCustomListBox::SetSelected(int i, bool on) {
  if (!Items.InRange(i)) return false;
  // In a single-selection list, selecting goes through the item index. Deselecting the chosen item
  // clears it; deselecting another item keeps the current choice.
  if (!MultiSelect) return SetItemIndex(on ? i : (itemIndex_ == i ? -1 : itemIndex_));
  selected_[i] = on;
  // anySelected_ only records that something was selected since the last clear; deselecting never
  // resets it.
  anySelected_ = anySelected_ || on;
  Invalidate();
  return true;
}

int TCustomListBox::SelCount() const {
  if (!MultiSelect) return -1;  // as the list box answers for a single-selection list
  return static_cast<int>(std::count(selected_.begin(), selected_.end(), 1));
}

int TCustomListBox::ItemHeightOf(int i) const {
  int h = ItemHeight;
  // Owner-draw variable lists ask OnMeasureItem, which starts from ItemHeight. The result is
  // raised to at least 1, so loops over heights always advance.
  if (Style == lbOwnerDrawVariable && OnMeasureItem && Items.InRange(i)) OnMeasureItem(const_cast<TCustomListBox*>(this), i, h);
  return std::max(h, 1);
}

// Whole fixed rows only, at least 1: a 100-pixel list of 16-pixel items has 6.
int TCustomListBox::RowsPerPage() const { return std::max(1, ClientHeight() / std::max(ItemHeight, 1)); }

TRect TCustomListBox::ItemRect(int i) const {
  // Items above the top or outside the list get an empty rectangle.
  if (!Items.InRange(i) || i < TopIndex) return TRect{};
  if (Columns > 0) {
    const int rows = RowsPerPage();
    const int colWidth = std::max(1, ClientWidth() / Columns);
    // Items fill each column top to bottom. Example: 10 rows, top 0 and item 23 give column 2, row
    // 3.
    const int col = (i - TopIndex) / rows, row = (i - TopIndex) % rows;
    return TRect{col * colWidth, row * ItemHeight, (col + 1) * colWidth, (row + 1) * ItemHeight};
  }
  int y = 0;
  for (int k = TopIndex; k < i; ++k) y += ItemHeightOf(k);
  // A line spans the wider of the client and the content, shifted left by the horizontal scroll.
  return TRect{-scrollX_, y, std::max(ClientWidth(), ContentWidth()) - scrollX_, y + ItemHeightOf(i)};
}

int TCustomListBox::ItemWidth(int i) const {
  // The measured text width plus 4 pixels.
  return Items.InRange(i) ? kov::MeasureCanvas(Font).TextExtent(Items.Text(i)).cx + 4 : 4;
}

const TCustomListBox::Bars& TCustomListBox::BarsShown() const {
  // The cached bars are reused while every value in this key matches the last call.
  std::vector<int> key{static_cast<int>(itemsVersion_), width_, height_, ItemHeight, static_cast<int>(Style),
                       Columns, ScrollWidth, Font.Height(), static_cast<int>(Font.Style), BorderStyle, Ctl3D};
  if (key == barsKey_) return bars_;
  barsKey_ = std::move(key);
  Bars b;
  // A multi-column list gets no bars here.
  if (Columns == 0) {
    const int border = kov::BorderWidth(BorderStyle != bsNoneBorder, Ctl3D);
    const int w = std::max(0, width_ - 2 * border), h = std::max(0, height_ - 2 * border);
    const int bar = kov::ScrollBarSize();
    int total = 0;
    // Heights are summed only until they pass the client height, which is enough to decide the
    // bar.
    for (int i = 0; i < Items.Count() && total <= h; ++i) total += ItemHeightOf(i);
    // With items, the content width is the wider of ScrollWidth and the widest item.
    b.content = Items.Count() > 0 ? std::max(ScrollWidth, WidestItem()) : ScrollWidth;
    b.vertical = total > h;
    b.horizontal = b.content > w - (b.vertical ? bar : 0);
    // The horizontal bar takes height from the page, which can bring in the vertical bar in a
    // second round.
    if (b.horizontal && !b.vertical) b.vertical = total > h - bar;
  }
  bars_ = b;
  return bars_;
}

// widthCount_ counts how many items have each measured width, so the widest width is its last key.
// A width whose count drops to 0 is removed.
void TCustomListBox::ForgetWidth(int i) {
  const int w = widths_[i];
  if (w == kUnmeasured) return;
  auto it = widthCount_.find(w);
  if (it != widthCount_.end() && --it->second == 0) widthCount_.erase(it);
}

void TCustomListBox::FollowWidths(TListItems::Change what, int i) {
  using C = TListItems::Change;
  const int n = static_cast<int>(widths_.size());
  switch (what) {
    case C::Changed:
      if (i >= 0 && i < n) {
        ForgetWidth(i);
        widths_[i] = kUnmeasured;
        // unmeasuredFrom_ is the first index WidestItem has to look at. Changing an item moves it
        // back to that item.
        unmeasuredFrom_ = std::min(unmeasuredFrom_, static_cast<size_t>(i));
      }
      break;
    case C::Inserted:
      if (i >= 0 && i <= n) {
        // With nothing measured yet every entry is the same.
        if (widthCount_.empty())
          widths_.push_back(kUnmeasured);
        else
          widths_.insert(static_cast<size_t>(i), kUnmeasured);
        unmeasuredFrom_ = std::min(unmeasuredFrom_, static_cast<size_t>(i));
      }
      break;
    case C::Deleted:
      if (i >= 0 && i < n) {
        ForgetWidth(i);
        widths_.erase(static_cast<size_t>(i));
        // A deleted slot before unmeasuredFrom_ shifts the mark back by one with its items.
        if (unmeasuredFrom_ > static_cast<size_t>(i)) --unmeasuredFrom_;
      }
      break;
    case C::Cleared:
      widths_.clear();
      widthCount_.clear();
      unmeasuredFrom_ = 0;
      break;
    case C::Reordered: {
      kov::BlockList<int> moved;
      // Widths follow their items to the new places, so nothing is measured again. A mark of 0
      // makes the next scan find unmeasured entries wherever they moved.
      for (int old : Items.LastOrder()) moved.push_back(old >= 0 && old < n ? widths_[static_cast<size_t>(old)] : kUnmeasured);
      std::swap(widths_, moved);
      unmeasuredFrom_ = 0;
      break;
    }
  }
  // Out of step (an owner that changed the items behind the list): measure all again.
  if (widths_.size() != static_cast<size_t>(Items.Count())) {
    widths_.assign(static_cast<size_t>(Items.Count()), kUnmeasured);
    widthCount_.clear();
    unmeasuredFrom_ = 0;
  }
}

int TCustomListBox::WidestItem() const {
  const int key = ItemWidthKey();
  // A change of font, style or width key, or a width list out of step with the items, throws away
  // every measurement.
  if (!(widthsFont_ == Font) || widthsStyle_ != static_cast<int>(Style) || widthsKey_ != key ||
      widths_.size() != static_cast<size_t>(Items.Count())) {
    widthsFont_ = Font;
    widthsStyle_ = static_cast<int>(Style);
    widthsKey_ = key;
    widths_.assign(static_cast<size_t>(Items.Count()), kUnmeasured);
    widthCount_.clear();
    unmeasuredFrom_ = 0;
  }
  // Only entries from unmeasuredFrom_ on are scanned, and only unmeasured ones are measured.
  // Adding one item to a long list therefore measures one.
  for (size_t i = unmeasuredFrom_; i < widths_.size(); ++i) {
    if (widths_[i] != kUnmeasured) continue;
    widths_[i] = ItemWidth(static_cast<int>(i));
    ++widthCount_[widths_[i]];
  }
  unmeasuredFrom_ = widths_.size();
  // An empty list has no widths and gives 0.
  return widthCount_.empty() ? 0 : widthCount_.rbegin()->first;
}

bool TCustomListBox::VertBarShown() const { return BarsShown().vertical; }
bool TCustomListBox::HorzBarShown() const { return BarsShown().horizontal; }
int TCustomListBox::ContentWidth() const { return BarsShown().content; }

// Counts back from the last item while whole lines still fit, giving the smallest top that fills
// the page. Example: 10 items of 20 pixels in 90 pixels fit 4, so the result is 6.
int TCustomListBox::LastTopIndex() const {
  const int h = ClientHeight();
  int i = Items.Count(), used = 0;
  while (i > 0 && used + ItemHeightOf(i - 1) <= h) used += ItemHeightOf(--i);
  return std::min(i, std::max(0, Items.Count() - 1));
}

void TCustomListBox::SetTopIndex(int i) {
  // The top is clamped between the first item and LastTopIndex, and an unchanged top does not
  // repaint.
  i = std::clamp(i, 0, LastTopIndex());
  if (i == TopIndex) return;
  TopIndex = i;
  Invalidate();
}

void TCustomListBox::SetScrollX(int x) {
  // The horizontal scroll stops where the content's right edge meets the client's.
  x = std::clamp(x, 0, std::max(0, ContentWidth() - ClientWidth()));
  if (x == scrollX_) return;
  scrollX_ = x;
  Invalidate();
}

kov::ScrollBarLayout TCustomListBox::BarLayout(bool vertical) const {
  const TRect cr = ClientRect();
  const int bar = kov::ScrollBarSize();
  // The vertical bar counts items. Its range is the item count, its page is the items from
  // LastTopIndex to the end, and its position is TopIndex.
  if (vertical)
    return kov::LayoutScrollBar(TRect{cr.Right, 0, cr.Right + bar, cr.Bottom}, true, Items.Count(),
                                Items.Count() - LastTopIndex(), TopIndex);
  return kov::LayoutScrollBar(TRect{0, cr.Bottom, cr.Right, cr.Bottom + bar}, false, ContentWidth(), cr.Right,
                              scrollX_);
}

bool TCustomListBox::OnScrollBar(TPoint p) const {
  for (bool vertical : {true, false}) {
    if (vertical ? !VertBarShown() : !HorzBarShown()) continue;
    const TRect bar = BarLayout(vertical).bar;
    if (p.x >= bar.Left && p.x < bar.Right && p.y >= bar.Top && p.y < bar.Bottom) return true;
  }
  return false;
}

void TCustomListBox::WndProc(TMessage& m) {
  // The system's scroll bars lie outside the client area, where a second
  // quick press scrolls again and is no double click on the list: before
  // anything notes the press, a double click on a bar becomes a plain one.
  if (m.Msg == WM_LBUTTONDBLCLK && OnScrollBar(TPoint{m.XPos(), m.YPos()})) m.Msg = WM_LBUTTONDOWN;
  TWinControl::WndProc(m);
}

void TCustomListBox::WMScroll(bool vertical, TMessage& m) {
  // Vertical scrolls go by items: 1 per line, and a page less one per page. Horizontal scrolls go
  // by pixels: 8 per line, and the client width less 8 per page.
  const int line = vertical ? 1 : 8;
  const int page = vertical ? std::max(1, RowsPerPage() - 1) : std::max(1, ClientWidth() - 8);
  const int cur = vertical ? TopIndex : scrollX_;
  const int to = kov::ScrollMessageTarget(m.WParam, cur, line, page);
  if (vertical) SetTopIndex(to);
  else SetScrollX(to);
  m.Result = 0;
}

bool TCustomListBox::DoMouseWheel(TShiftState s, int delta, TPoint mousePos) {
  // A wheel the base handled ends here, and without a vertical bar the wheel is passed on.
  if (TWinControl::DoMouseWheel(s, delta, mousePos)) return true;
  if (!VertBarShown()) return false;
  // 120 makes one notch, a smaller nonzero delta counts as one notch, and each notch moves three
  // items. Example: delta -240 scrolls down 6.
  const int notches = delta / 120 != 0 ? delta / 120 : (delta > 0 ? 1 : -1);
  SetTopIndex(TopIndex - 3 * notches);
  return true;
}

int TCustomListBox::ItemAtPos(TPoint p) const {
  // Points outside the client area lie on no item.
  if (p.x < 0 || p.y < 0 || p.x >= ClientWidth() || p.y >= ClientHeight()) return -1;
  if (Columns > 0) {
    const int rows = RowsPerPage();
    const int colWidth = std::max(1, ClientWidth() / Columns);
    const int row = p.y / std::max(ItemHeight, 1);
    if (row >= rows) return -1;
    // Example: 10 rows, columns 50 pixels wide, ItemHeight 16, top 0 and the point (120, 35) give
    // column 2, row 2 and item 22.
    const int i = TopIndex + (p.x / colWidth) * rows + row;
    return Items.InRange(i) ? i : -1;
  }
  int y = 0;
  for (int i = TopIndex; i < Items.Count(); ++i) {
    y += ItemHeightOf(i);
    // The point's item is the first line whose bottom lies below it.
    if (p.y < y) return i;
  }
  return -1;
}

void TCustomListBox::MoveTo(int i) {
  if (Items.Count() == 0) return;
  i = std::clamp(i, 0, Items.Count() - 1);
  // A multi-select list drops the rest of its selection and keeps only this item. The move then
  // clicks.
  if (MultiSelect) selected_.assign(static_cast<size_t>(Items.Count()), 0), selected_[i] = true, anySelected_ = true;
  SetItemIndex(i);
  Click();
}

void TCustomListBox::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_GETDLGCODE: m.Result = DLGC_WANTARROWS | DLGC_WANTCHARS; return;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: Invalidate(); break;  // the focus rectangle
    case WM_VSCROLL: WMScroll(true, m); return;
    case WM_HSCROLL: WMScroll(false, m); return;
    case WM_MOUSEMOVE:
      if (thumbDrag_ && (m.WParam & MK_LBUTTON)) {
        const kov::ScrollBarLayout l = BarLayout(thumbDrag_ == 1);
        const int edge = (thumbDrag_ == 1 ? m.YPos() : m.XPos()) - thumbGrab_;
        // Each thumb move scrolls at once as SB_THUMBTRACK, so the list follows the thumb.
        Perform(thumbDrag_ == 1 ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, kov::ScrollBarPosAt(l, edge)), 0);
        return;
      }
      break;
    case WM_LBUTTONUP:
      if (thumbDrag_) {
        thumbDrag_ = 0;
        // The release ends the thumb drag and its capture without a click.
        SetMouseCapture(false);
        return;
      }
      // The press that chose the line gave the click; the release gives none.
      ControlState &= ~csClicked;
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (CanFocus() && !Focused()) SetFocus();
      // A press on a scroll bar scrolls; it is no click on the items.
      const TPoint p{m.XPos(), m.YPos()};
      for (bool vertical : {true, false}) {
        if (vertical ? !VertBarShown() : !HorzBarShown()) continue;
        const kov::ScrollBarLayout l = BarLayout(vertical);
        if (p.x < l.bar.Left || p.x >= l.bar.Right || p.y < l.bar.Top || p.y >= l.bar.Bottom) continue;
        const int code = kov::ScrollBarHit(l, p);
        if (code == SB_THUMBTRACK) {
          thumbDrag_ = vertical ? 1 : 2;
          thumbGrab_ = vertical ? p.y - l.thumb.Top : p.x - l.thumb.Left;
          SetMouseCapture(true);
        } else if (code >= 0) {
          Perform(vertical ? WM_VSCROLL : WM_HSCROLL, code, 0);
        }
        return;
      }
      // Ctrl-click in a multi-select list toggles one item without a click. Any other press on an
      // item moves the choice there and clicks.
      const int i = ItemAtPos(TPoint{m.XPos(), m.YPos()});
      if (i >= 0) {
        if (MultiSelect && (m.WParam & MK_CONTROL)) {
          SetSelected(i, !Selected(i));
          itemIndex_ = i;
        } else {
          MoveTo(i);
        }
      }
      break;
    }
    default: break;
  }
  TWinControl::Dispatch(m);
}

void TCustomListBox::KeyDown(WORD& key, TShiftState s) {
  TWinControl::KeyDown(key, s);
  const int page = Columns > 0 ? RowsPerPage() : LinesPerPage();
  const int cur = itemIndex_;
  switch (key) {
    // With no item chosen, Up goes to the first. MoveTo clamps every target into the list, so Down
    // on the last item stays there.
    case VK_UP: MoveTo(cur < 0 ? 0 : cur - 1); break;
    case VK_DOWN: MoveTo(cur + 1); break;
    // In columns, Left and Right move a whole column, which is a page of rows.
    case VK_LEFT: MoveTo(Columns > 0 ? cur - page : cur - 1); break;
    case VK_RIGHT: MoveTo(Columns > 0 ? cur + page : cur + 1); break;
    // Page keys move a page less one, so the old edge item stays in view. Example: a page of 6 and
    // Page Down from item 10 go to 15.
    case VK_PRIOR: MoveTo(cur - page + 1); break;
    case VK_NEXT: MoveTo(std::max(cur, 0) + page - 1); break;
    case VK_HOME: MoveTo(0); break;
    case VK_END: MoveTo(Items.Count() - 1); break;
    default: return;
  }
  key = 0;
}

namespace {
// A pause longer than this starts the typed text afresh.
constexpr DWORD kTypeAheadPauseMs = 1000;
}  // namespace

void TCustomListBox::KeyPress(char16_t& key) {
  TWinControl::KeyPress(key);
  const int n = Items.Count();
  // Control characters and an empty list take no type-ahead.
  if (key < 32 || n == 0) return;
  const DWORD now = GetTickCount();
  if (now - typedAt_ > kTypeAheadPauseMs) typed_.clear();
  // A space starts no name (a check list's space checks its item).
  if (typed_.empty() && key == u' ') return;
  typedAt_ = now;
  typed_ += key;
  const int from = std::max(itemIndex_, 0);
  int found = -1;
  // Two or more typed characters search for the first item starting with them. The search begins
  // at the chosen item itself and wraps round.
  for (int k = 0; k < n && found < 0 && typed_.size() > 1; ++k)
    if (StartsWithText(Items.Strings((from + k) % n), typed_)) found = (from + k) % n;
  // Example: with Apple, Avocado, Banana and Apple chosen, typing a goes to Avocado, and typing a
  // again goes back to Apple. With no item chosen, the search starts at item 0 itself.
  if (found < 0 && typed_.find_first_not_of(typed_[0]) == std::u16string::npos) {
    // The same character again: the next item that starts with it.
    const std::u16string first(1, typed_[0]);
    for (int k = itemIndex_ < 0 ? 0 : 1; k <= n && found < 0; ++k)
      if (StartsWithText(Items.Strings((from + k) % n), first)) found = (from + k) % n;
  }
  // No click when the found item is already chosen.
  if (found >= 0 && found != itemIndex_) MoveTo(found);
}

// ---- TCustomComboBox -------------------------------------------------------------------
namespace {
// The open list of a combo box as a pop-up window of its own on a display:
// it shows the box's list; the box, which holds the mouse capture while the
// list is open, takes the clicks on it.
class TDropDownWindow : public TWinControl {
 public:
  // Created hidden and with no owner; the combo box keeps it and shows it as a pop-up.
  explicit TDropDownWindow(TCustomComboBox* combo) : TWinControl(nullptr), combo_(combo) {
    visible_ = false;
    Color = combo->Color;
  }
  ~TDropDownWindow() override { ForgetPopupWindow(Handle()); }
  std::string ClassName() const override { return "TDropDownWindow"; }

  void PaintWindow() override {
    TCanvas* c = Canvas();
    if (!c) return;
    const TRect lr = combo_->ListRect();
    TCanvas* own = combo_->Canvas();
    // The box paints its list on this window's canvas. The canvas is swapped in and the origin
    // shifted by the list rectangle's corner, so PaintList draws in the box's own coordinates.
    // Both are put back afterwards.
    combo_->SetCanvas(c);
    c->SaveDC();
    c->SetOrigin(c->Origin().x - lr.Left, c->Origin().y - lr.Top);
    combo_->PaintList();
    c->RestoreDC(-1);
    combo_->SetCanvas(own);
  }

 private:
  TCustomComboBox* combo_;
};
}  // namespace

TCustomComboBox::TCustomComboBox(TComponent* owner) : TWinControl(owner) {
  TabStop = true;
  SetBounds(0, 0, 145, 21);
  // The chosen item stays chosen while others come and go; a list-only box
  // shows the text of its item.
  Items.OnChange = [this](TListItems::Change what, int i) {
    using C = TListItems::Change;
    // In these list-only styles the edit text always mirrors the chosen item.
    const bool listOnly = Style == csDropDownList || Style == csOwnerDrawFixed || Style == csOwnerDrawVariable;
    switch (what) {
      case C::Changed:
        // Renaming the chosen item renames the text of a list-only box.
        if (i == itemIndex_ && listOnly) SetText(Items.Strings(i));
        break;
      case C::Inserted:
        if (itemIndex_ >= i) ++itemIndex_;
        break;
      case C::Deleted:
        if (itemIndex_ > i) --itemIndex_;
        else if (itemIndex_ == i) {
          itemIndex_ = -1;
          if (listOnly) SetText(WideString());
        }
        break;
      case C::Cleared:
        // As the box's reset, the edit text goes too.
        itemIndex_ = -1;
        SetText(WideString());
        break;
      case C::Reordered: itemIndex_ = FollowOrder(Items.LastOrder(), itemIndex_); break;
    }
    Invalidate();
  };
}

void TCustomComboBox::SetText(const WideString& t) {
  // The text is cut to MaxLength when that is positive, and the caret goes to its end.
  TWinControl::SetText(MaxLength > 0 && static_cast<int>(t.size()) > MaxLength ? t.substr(0, MaxLength) : t);
  caret_ = static_cast<int>(text_.size());
}

bool TCustomComboBox::SetItemIndex(int i) {
  if (i < -1 || i >= Items.Count()) return false;
  itemIndex_ = i;
  // Choosing an item replaces the edit text with it, and -1 empties the text.
  SetText(i >= 0 ? Items.Strings(i) : WideString());
  Invalidate();
  return true;
}

TCustomComboBox::~TCustomComboBox() = default;

void TCustomComboBox::Invalidate() {
  TWinControl::Invalidate();
  // While the list is open, each repaint also places and repaints the pop-up, so it follows the
  // box and its items.
  if (dropped_ && dropWindow_ && dropWindow_->Visible()) PlaceDropDown();
}

void TCustomComboBox::PlaceDropDown() {
  // Without a display in use there is no pop-up to place.
  if (!DisplayInUse()) return;
  // Below the box, or above it when the monitor has no room below.
  listAbove_ = false;
  TRect lr = ListRect();
  const TPoint box = ClientToScreen(TPoint{0, 0});
  for (const TRect& mon : CurrentBackend().Monitors()) {
    if (box.x < mon.Left || box.x >= mon.Right || box.y < mon.Top || box.y >= mon.Bottom) continue;
    // The list goes above only when it would run past the bottom of the monitor holding the box's
    // corner and fits above it. A box on no monitor keeps the list below.
    listAbove_ = box.y + lr.Bottom > mon.Bottom && box.y - lr.Height() >= mon.Top;
    break;
  }
  // ListRect is read again once listAbove_ is settled.
  lr = ListRect();
  const TPoint at = ClientToScreen(TPoint{lr.Left, lr.Top});
  if (!dropWindow_) dropWindow_ = std::make_unique<TDropDownWindow>(this);
  // The window is shown as a pop-up again only when it first appears or moves; otherwise it is
  // only repainted.
  const bool moved = !(dropWindow_->BoundsRect() == TRect{at.x, at.y, at.x + lr.Width(), at.y + lr.Height()});
  dropWindow_->SetBounds(at.x, at.y, lr.Width(), lr.Height());
  if (!dropWindow_->Visible() || moved) {
    dropWindow_->SetVisible(true);
    kov::ShowAsPopup(dropWindow_.get(), true, true);
  }
  dropWindow_->Invalidate();
}

void TCustomComboBox::SetDroppedDown(bool d) {
  if (Style == csSimple) d = false;  // the list is always shown
  if (d == dropped_) return;
  dropped_ = d;
  if (d) {
    PlaceDropDown();
  } else if (dropWindow_) {
    dropWindow_->SetVisible(false);
    kov::ShowAsPopup(dropWindow_.get(), false, true);
    listAbove_ = false;
  }
  // While the list is open every press comes here: on the list it chooses,
  // elsewhere it closes the list.
  if (d) SetCapture(Handle());
  else if (GetCapture() == Handle()) ReleaseCapture();
  // OnDropDown fires after the list is placed, and OnCloseUp after it is hidden.
  if (d && OnDropDown) OnDropDown(this);
  if (!d && OnCloseUp) OnCloseUp(this);
  Invalidate();
}

int TCustomComboBox::FindPrefix(int start, const WideString& prefix) const {
  const int n = Items.Count();
  if (n == 0) return -1;
  // Any start outside the items searches from the first item.
  if (start < -1 || start >= n) start = -1;
  // The search begins after start and wraps, ending with start itself. Example: 5 items and start
  // 3 check 4, 0, 1, 2, 3.
  for (int k = 1; k <= n; ++k) {
    const int i = (start + k) % n;
    if (StartsWithText(Items.Strings(i), prefix)) return i;
  }
  return -1;
}

int TCustomComboBox::SelectString(int start, const WideString& prefix) {
  // Sets the item index without OnSelect or OnChange, unlike Choose.
  const int i = FindPrefix(start, prefix);
  if (i >= 0) SetItemIndex(i);
  return i;
}

void TCustomComboBox::Choose(int i) {
  if (Items.Count() == 0) return;
  i = std::clamp(i, 0, Items.Count() - 1);
  // A target past either end is clamped to that end. Choosing the chosen item again fires nothing.
  if (i == itemIndex_) return;
  SetItemIndex(i);
  // The new text shows selected, so typing replaces it.
  textSelected_ = !text_.empty();
  if (OnSelect) OnSelect(this);
  if (OnChange) OnChange(this);
}

namespace {
bool Editable(TComboBoxStyle s) { return s == csDropDown || s == csSimple; }
}  // namespace

void TCustomComboBox::CopyToClipboard() {
  // The selection here is all or nothing: copy takes the whole text when it is selected.
  if (Editable(Style) && textSelected_) kov::PutClipboardText(text_, Handle());
}

void TCustomComboBox::CutToClipboard() {
  // The text is emptied only when the clipboard took it, and the box then has no chosen item.
  if (!Editable(Style) || !textSelected_ || !kov::PutClipboardText(text_, Handle())) return;
  SetText(WideString());
  textSelected_ = false;
  itemIndex_ = -1;
  Invalidate();
  if (OnChange) OnChange(this);
}

void TCustomComboBox::PasteFromClipboard() {
  if (!Editable(Style)) return;
  std::optional<std::u16string> text = kov::ClipboardText(Handle());
  if (!text) return;
  // Only the first line of the clipboard text is pasted.
  text->resize(std::min(text->find_first_of(u"\r\n"), text->size()));
  InsertAtCaret(*text);
  if (OnChange) OnChange(this);
}

void TCustomComboBox::InsertAtCaret(const WideString& text) {
  // A selected text is replaced whole; otherwise the new text goes in at the caret, clamped to the
  // text.
  const size_t at = textSelected_ ? 0 : std::min(static_cast<size_t>(std::max(caret_, 0)), text_.size());
  const WideString kept = textSelected_ ? WideString() : text_;
  SetText(kept.substr(0, at) + text + kept.substr(at));
  // SetText may have cut the text to MaxLength, so the caret is kept within it.
  caret_ = std::min(static_cast<int>(at + text.size()), static_cast<int>(text_.size()));
  textSelected_ = false;
  itemIndex_ = -1;
  Invalidate();
}

// The same midpoint rule as the edit, with no scrolling or alignment: the text starts 2 pixels
// inside the border.
int TCustomComboBox::CaretPosAt(int x) const {
  TCanvas& c = kov::MeasureCanvas(Font);
  const int left = kov::BorderWidth(true, Ctl3D) + 2;
  // The boundary nearest to x: past a character's middle is after it.
  int before = 0;
  for (int i = 0; i < static_cast<int>(text_.size()); ++i) {
    const int after = kov::FieldTextWidth(c, text_, i + 1);
    if (x < left + (before + after) / 2) return i;
    before = after;
  }
  return static_cast<int>(text_.size());
}

// A press outside the open list closes it and then passes the press on. If the point lies in the
// client area of the visible, enabled form, it goes to the child window under it (or to the form)
// in that control's coordinates. Presses on the box itself or outside the form end with the close.
void TCustomComboBox::PressElsewhere(TMessage& m) {
  const TPoint screen = ClientToScreen(TPoint{m.XPos(), m.YPos()});
  SetDroppedDown(false);
  TCustomForm* form = GetParentForm(this);
  if (!form || !form->Visible() || !form->Enabled()) return;
  const TPoint inForm = form->ScreenToClient(screen);
  const TRect client = form->ClientRect();
  if (inForm.x < client.Left || inForm.y < client.Top || inForm.x >= client.Right || inForm.y >= client.Bottom) return;
  HWND at = form->ChildWindowAt(screen);
  if (!at) at = form->Handle();
  TWinControl* target = FindControl(at);
  if (!target || target == this) return;
  SendMessage(at, m.Msg, m.WParam, PointToLParam(target->ScreenToClient(screen)));
}

void TCustomComboBox::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_COPY: CopyToClipboard(); return;
    case WM_CUT: CutToClipboard(); return;
    case WM_PASTE: PasteFromClipboard(); return;
    case WM_GETDLGCODE:
      // While dropped down, Enter and Escape close the list instead of reaching the form's buttons.
      m.Result = DLGC_WANTARROWS | DLGC_WANTCHARS | (dropped_ ? DLGC_WANTALLKEYS : 0);
      return;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      const TPoint p{m.XPos(), m.YPos()};
      const bool inBox = p.x >= 0 && p.y >= 0 && p.x < width_ && p.y < height_;
      // A simple box always shows its list. A press there chooses an item, and a press above the
      // list places the caret.
      if (Style == csSimple) {
        if (CanFocus() && !Focused()) SetFocus();
        if (const int i = ListItemAt(p); i >= 0) {
          Choose(i);
        } else if (p.y < ListRect().Top) {
          caret_ = CaretPosAt(p.x);
          // A double press selects the whole text.
          textSelected_ = m.Msg == WM_LBUTTONDBLCLK && !text_.empty();
          Invalidate();
        }
        break;
      }
      // While the list is open the box holds the capture, so presses anywhere reach it. Those off
      // the box fall on the list or elsewhere.
      if (dropped_ && !inBox) {
        const TRect lr = ListRect();
        if (p.x >= lr.Left && p.y >= lr.Top && p.x < lr.Right && p.y < lr.Bottom) {
          if (const int i = ListItemAt(p); i >= 0) Choose(i);
          // A press anywhere on the list closes it, whether or not an item was chosen.
          SetDroppedDown(false);
        } else {
          PressElsewhere(m);
        }
        return;
      }
      if (CanFocus() && !Focused()) SetFocus();
      // An editable box opens its list from the arrow; a press on its text
      // places the caret there (a double press selects the text).
      const int b = kov::BorderWidth(true, Ctl3D);
      // The arrow is taken as the last ScrollBarSize pixels inside the right border.
      if (Editable(Style) && p.x < width_ - b - kov::ScrollBarSize()) {
        SetDroppedDown(false);
        caret_ = CaretPosAt(p.x);
        textSelected_ = m.Msg == WM_LBUTTONDBLCLK && !text_.empty();
        Invalidate();
        break;
      }
      // A press on the arrow, or anywhere on a list-only box, opens or closes the list.
      SetDroppedDown(!dropped_);
      break;
    }
    case WM_LBUTTONUP:
      TWinControl::Dispatch(m);
      if (dropped_) SetCapture(Handle());  // the press's capture ended; the open list keeps it
      return;
    case WM_SETFOCUS:
      // Focus selects the whole text and puts the caret at its end.
      textSelected_ = !text_.empty();
      caret_ = static_cast<int>(text_.size());
      Invalidate();
      break;
    case WM_KILLFOCUS:
      // Losing the focus closes the list.
      SetDroppedDown(false);
      Invalidate();
      break;
    default: break;
  }
  TWinControl::Dispatch(m);
}

void TCustomComboBox::KeyDown(WORD& key, TShiftState s) {
  TWinControl::KeyDown(key, s);
  const bool shift = s & ssShift, ctrl = s & ssCtrl, alt = s & ssAlt;
  switch (key) {
    case VK_INSERT:
      // Ctrl+Insert copies and Shift+Insert pastes; both or neither, or Alt, leave the key alone.
      if (alt || shift == ctrl) return;
      if (ctrl) CopyToClipboard();
      else PasteFromClipboard();
      break;
    case VK_DELETE:
      // Shift+Delete cuts in every style, while plain Delete edits only an editable box.
      if (alt || ctrl || (!shift && !Editable(Style))) return;
      if (shift) {
        CutToClipboard();
      } else if (Editable(Style) && (textSelected_ || caret_ < static_cast<int>(text_.size()))) {
        const int at = caret_;
        // Delete removes the selected text or the character after the caret, and the box then has
        // no chosen item.
        SetText(textSelected_ ? WideString() : text_.substr(0, static_cast<size_t>(at)) + text_.substr(static_cast<size_t>(at) + 1));
        caret_ = textSelected_ ? 0 : at;
        textSelected_ = false;
        itemIndex_ = -1;
        Invalidate();
        if (OnChange) OnChange(this);
      }
      break;
    case VK_LEFT:
    case VK_RIGHT:
      if (!Editable(Style)) return;
      // Left and Right collapse a selected text to its start or end; otherwise they move one
      // character.
      if (textSelected_) caret_ = key == VK_LEFT ? 0 : static_cast<int>(text_.size());
      else caret_ = std::clamp(caret_ + (key == VK_LEFT ? -1 : 1), 0, static_cast<int>(text_.size()));
      textSelected_ = false;
      Invalidate();
      break;
    case VK_F4: SetDroppedDown(!dropped_); break;
    case VK_UP:
    case VK_DOWN:
      if (s & ssAlt) SetDroppedDown(!dropped_);
      else Choose(itemIndex_ < 0 ? 0 : itemIndex_ + (key == VK_DOWN ? 1 : -1));
      break;
    case VK_HOME:
    case VK_END:
      if (Editable(Style)) {
        caret_ = key == VK_HOME ? 0 : static_cast<int>(text_.size());
        textSelected_ = false;
        Invalidate();
      } else {
        // In a list-only box, Home and End choose the first and last items.
        Choose(key == VK_HOME ? 0 : Items.Count() - 1);
      }
      break;
    case VK_RETURN:
    case VK_ESCAPE:
      // Enter and Escape are taken only to close an open list; otherwise they pass on to the form.
      if (!dropped_) return;
      SetDroppedDown(false);
      break;
    default: return;
  }
  key = 0;
}

void TCustomComboBox::KeyPress(char16_t& key) {
  TWinControl::KeyPress(key);
  // Ctrl+C, V and X arrive as control characters and go to the clipboard actions.
  if (key == kCtrlC || key == kCtrlV || key == kCtrlX) {
    if (key == kCtrlC) CopyToClipboard();
    else if (key == kCtrlV) PasteFromClipboard();
    else CutToClipboard();
    key = 0;
    return;
  }
  // Any typed character ends the selection, unless a branch below puts it back.
  const bool selected = textSelected_;
  textSelected_ = false;
  if (key < 0x20) {
    // Backspace removes the selected text or the character before the caret, and the box then has
    // no chosen item.
    if (key == u'\b' && Editable(Style) && (selected || caret_ > 0)) {
      const int at = selected ? 0 : caret_ - 1;
      SetText(selected ? WideString() : text_.substr(0, static_cast<size_t>(at)) + text_.substr(static_cast<size_t>(at) + 1));
      caret_ = at;
      itemIndex_ = -1;
      Invalidate();
      if (OnChange) OnChange(this);
    } else {
      // Other control characters keep the selection and are dropped.
      textSelected_ = selected;
    }
    key = 0;
    return;
  }
  if (Style == csDropDownList || Style == csOwnerDrawFixed || Style == csOwnerDrawVariable) {
    // A typed character picks the next item beginning with it.
    const int i = FindPrefix(itemIndex_, WideString(1, key));
    if (i >= 0) Choose(i);
  } else {
    textSelected_ = selected;
    // The restored selection lets InsertAtCaret replace the selected text with the character.
    InsertAtCaret(WideString(1, key));
    if (OnChange) OnChange(this);
  }
  key = 0;
}

// ---- TRadioButton ---------------------------------------------------------------------
void TRadioButton::SetChecked(bool c) {
  if (c == checked_) return;
  checked_ = c;
  // Checking one button unchecks each other radio button with the same parent. Those calls check
  // nothing, so they go no deeper.
  if (c && parent_)
    for (TWinControl* sib : parent_->WinControls())
      if (auto* r = dynamic_cast<TRadioButton*>(sib); r && r != this) r->SetChecked(false);
  Invalidate();
}

void TRadioButton::Click() {
  // A click always checks; clicking a checked button leaves it checked.
  SetChecked(true);
  TButtonControl::Click();
}

void TRadioButton::Dispatch(TMessage& m) {
  if (m.Msg == WM_GETDLGCODE) {
    // Asks for the arrow keys so that KeyDown can move through the group.
    m.Result = DLGC_WANTARROWS;
    return;
  }
  TButtonControl::Dispatch(m);
}

void TRadioButton::KeyDown(WORD& key, TShiftState s) {
  TButtonControl::KeyDown(key, s);
  if (!parent_ || (key != VK_UP && key != VK_DOWN && key != VK_LEFT && key != VK_RIGHT)) return;
  std::vector<TRadioButton*> group;
  std::vector<TWinControl*> order;
  // The group is the focusable radio buttons with this parent, in tab order.
  parent_->GetTabOrderList(order);
  for (TWinControl* c : order)
    if (auto* r = dynamic_cast<TRadioButton*>(c); r && r->Parent() == parent_ && r->CanFocus()) group.push_back(r);
  auto at = std::find(group.begin(), group.end(), this);
  if (at == group.end() || group.size() < 2) return;
  const int n = static_cast<int>(group.size());
  const int step = key == VK_DOWN || key == VK_RIGHT ? 1 : -1;
  // Arrows step to the next or previous button with wrapping, then focus and click it, which
  // checks it. Example: with 3 buttons, Up on the first goes to the third.
  TRadioButton* next = group[((at - group.begin()) + step + n) % n];
  key = 0;
  next->SetFocus();
  next->Click();
}
