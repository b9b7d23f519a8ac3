// The standard controls: edit, button, check box. Drawing is the canvas
// layer's business (Paint hooks); here is their state and keyboard and
// mouse behaviour, as the Windows controls have it.
#pragma once
#include <climits>
#include <map>
#include <memory>

#include "platform/controls/blocklist.h"
#include "platform/controls/controls.h"

namespace kov {
struct ScrollBarLayout;
}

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
  void PaintWindow() override;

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

  // The selection to and from the clipboard (WM_COPY, WM_CUT, WM_PASTE and
  // WM_CLEAR do the same): nothing leaves a password field, nothing changes
  // a read-only one, and a single-line field pastes the text's first line.
  void CopyToClipboard();
  void CutToClipboard();
  void PasteFromClipboard();
  void ClearSelection();

  TNotifyEvent OnChange;

 protected:
  void Dispatch(TMessage& m) override;
  void KeyDown(WORD& key, TShiftState s) override;
  void KeyPress(char16_t& key) override;
  // Ctrl+Insert copies, Shift+Delete cuts, Shift+Insert pastes; false for
  // any other key.
  bool ClipboardKey(WORD key, TShiftState s);
  // Ctrl+C, Ctrl+X and Ctrl+V as the characters they type; false for others.
  bool ClipboardChar(char16_t key);
  virtual void Change();
  // Moves the caret, extending the selection from the anchor when extend.
  void MoveCaret(int to, bool extend);
  // The text position nearest to x (client pixels), as the text is drawn.
  int PositionAt(int x) const;
  // Where the text starts (client pixels), scrolled to keep the caret in view.
  int TextLeft(TCanvas& c) const;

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
  void PaintWindow() override;

 protected:
  void Dispatch(TMessage& m) override;
};

enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

class TCustomCheckBox : public TButtonControl {
 public:
  explicit TCustomCheckBox(TComponent* owner) : TButtonControl(owner) {}
  std::string ClassName() const override { return "TCustomCheckBox"; }

  TCheckBoxState State() const { return state_; }
  // Any of the three states; AllowGrayed only lets a click reach grayed.
  void SetState(TCheckBoxState s);
  bool Checked() const { return state_ == cbChecked; }
  void SetChecked(bool c) { SetState(c ? cbChecked : cbUnchecked); }
  bool AllowGrayed = false;
  bool Flat = false;
  TAlignment Alignment = taRightJustify;
  // Unchecked -> checked -> grayed (when allowed) -> unchecked.
  virtual void Toggle();
  void Click() override;
  void PaintWindow() override;

 protected:
  // A press released over the box or its caption clicks it, as the system's
  // own check box does, whatever the control's click style.
  void Dispatch(TMessage& m) override;
  TCheckBoxState state_ = cbUnchecked;
  bool pressedOnBox_ = false;
};

class TCheckBox : public TCustomCheckBox {
 public:
  explicit TCheckBox(TComponent* owner) : TCustomCheckBox(owner) {}
  std::string ClassName() const override { return "TCheckBox"; }
};

// ---- item lists -----------------------------------------------------------------
// The items of a list or combo box. Indexes out of range are refused: reads
// give an empty text, changes give -1 or false, nothing throws.
class TListItems {
 public:
  TListItems() = default;
  TListItems(const TListItems& o);
  TListItems& operator=(const TListItems& o);
  ~TListItems();
  int Count() const { return static_cast<int>(items_.size()); }
  WideString Strings(int i) const { return InRange(i) ? *items_[i] : WideString(); }
  // The text of item i, which must be in range, without a copy.
  const WideString& Text(int i) const { return *items_[i]; }
  bool SetStrings(int i, const WideString& s);
  // Appends (or, sorted, puts in order); returns the index.
  int Add(const WideString& s);
  // At 0..Count (a sorted list still inserts there); -1 out of range.
  int Insert(int i, const WideString& s);
  bool Delete(int i);
  void Clear();
  // Without regard to case; -1 when absent.
  int IndexOf(const WideString& s) const;
  bool InRange(int i) const { return i >= 0 && i < Count(); }
  void SetSorted(bool s);
  bool Sorted() const { return sorted_; }

  // What a change did, for the owning control to keep its selection:
  // Changed (text of index), Inserted (a new entry at index), Deleted (the
  // entry that was at index), Cleared, Reordered (sorting; LastOrder gives
  // for each new index the old one).
  enum class Change { Changed, Inserted, Deleted, Cleared, Reordered };
  std::function<void(Change what, int index)> OnChange;
  const std::vector<int>& LastOrder() const { return lastOrder_; }

  // Lets the owning control keep data beside each item: Accept gives the text
  // to store for a text being added, inserted or changed; Stored follows once
  // it is in place (inserted: a new entry at index).
  class Hook {
   public:
    virtual ~Hook() = default;
    virtual WideString Accept(const WideString& text) = 0;
    virtual void Stored(int index, bool inserted) = 0;
    virtual void Deleted(int index) = 0;
    virtual void Cleared() = 0;
  };
  Hook* ItemHook = nullptr;

 private:
  void Notify(Change what, int index) {
    if (OnChange) OnChange(what, index);
  }

  // Owned, one allocation each.
  kov::BlockList<WideString*> items_;
  std::vector<int> lastOrder_;
  bool sorted_ = false;
};

enum TListBoxStyle { lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable };
using TMeasureItemEvent = std::function<void(TObject* sender, int index, int& height)>;
using TDrawItemEvent = std::function<void(TObject* sender, int index, TRect rect, bool selected)>;

// ---- TListBox --------------------------------------------------------------------
class TCustomListBox : public TWinControl {
 public:
  explicit TCustomListBox(TComponent* owner);
  std::string ClassName() const override { return "TCustomListBox"; }

  TListItems Items;
  bool Sorted() const { return Items.Sorted(); }
  void SetSorted(bool s) { Items.SetSorted(s); }
  // -1 for none. Setting an index out of range is refused (false).
  int ItemIndex() const { return itemIndex_; }
  bool SetItemIndex(int i);
  bool MultiSelect = false;
  bool Selected(int i) const;
  bool SetSelected(int i, bool on);
  int SelCount() const;
  int Columns = 0;
  int ItemHeight = 13;
  TListBoxStyle Style = lbStandard;
  int TopIndex = 0;
  // The height of item i (OnMeasureItem asks for owner-draw variable lists).
  int ItemHeightOf(int i) const;
  // The item at a client point; -1 when none.
  int ItemAtPos(TPoint p) const;
  // The item's rectangle in client coordinates (empty when out of range or in
  // a column not shown).
  TRect ItemRect(int i) const;

  // Between these, changes to the items mark the list for one repaint at
  // the end instead of invalidating it each time: a long fill stays linear
  // in the items, not in items times the list's area. They nest.
  void BeginUpdate() { ++updating_; }
  void EndUpdate();
  void Invalidate() override;

  TMeasureItemEvent OnMeasureItem;
  // Owner-draw styles: draws item i in rect on Canvas() (the brush and font
  // set as for a plain item); without it the item is drawn as a plain one.
  TDrawItemEvent OnDrawItem;

  TBorderStyle BorderStyle = bsSingleBorder;
  bool Ctl3D = true;
  // Inside the border and the scroll bars shown.
  TRect ClientRect() const override;
  TPoint ClientOrigin() const override;
  void PaintWindow() override;

  // Scroll bars of a list in one column: the vertical one shows when the
  // items are higher than the list, the horizontal one when the widest item
  // (or ScrollWidth, when larger) is wider. TopIndex scrolls vertically,
  // ScrollX horizontally, in pixels.
  int ScrollWidth = 0;
  bool VertBarShown() const;
  bool HorzBarShown() const;
  // The width the items need.
  int ContentWidth() const;
  int ScrollX() const { return scrollX_; }
  void SetScrollX(int x);
  // Kept between 0 and the last index that still fills the list.
  void SetTopIndex(int i);
  // Scrolls as little as needed for item i to be shown whole (its top, when
  // it is higher than the list), as choosing it by keys or code does.
  void ScrollIntoView(int i);
  kov::ScrollBarLayout BarLayout(bool vertical) const;
  // Whether a client point lies on a scroll bar shown.
  bool OnScrollBar(TPoint p) const;
  void WndProc(TMessage& m) override;

 protected:
  void Dispatch(TMessage& m) override;
  void KeyDown(WORD& key, TShiftState s) override;
  // Type-ahead, as the platform's lists have it: the characters typed in
  // quick succession choose the first item, from the current one on, whose
  // text starts with them (letter case aside); one character typed again
  // and again goes through the items that start with it.
  void KeyPress(char16_t& key) override;
  bool DoMouseWheel(TShiftState s, int delta, TPoint mousePos) override;
  // The width item i takes as drawn: its text two pixels in from each side.
  virtual int ItemWidth(int i) const;
  // What else the widths depend on besides the font and the style; a change
  // measures every item again.
  virtual int ItemWidthKey() const { return 0; }
  // Room kept before each item, left of its text and its highlight (a check
  // list's boxes stand there).
  virtual int ItemIndent() const { return 0; }
  // Moves the current item, as keyboard and mouse do: selects it (alone unless
  // MultiSelect) and reports the click.
  void MoveTo(int i);
  // Rows of ItemHeight that fit; LinesPerPage counts the lines of their own
  // heights that fit from TopIndex.
  int RowsPerPage() const;
  int LinesPerPage() const;
  // The bars, worked out again when the items or the size changed.
  void ItemsChanged() { ++itemsVersion_; }

  int itemIndex_ = -1;
  kov::BlockList<char> selected_;
  // False while no entry of selected_ is set: an item put among the others
  // then only adds one at the end.
  bool anySelected_ = false;

 private:
  struct Bars {
    bool vertical = false, horizontal = false;
    int content = 0;  // ContentWidth
  };
  const Bars& BarsShown() const;
  // The widest item, measuring only the items not measured yet.
  int WidestItem() const;
  // Keeps the measured widths beside the items as they come and go.
  void FollowWidths(TListItems::Change what, int i);
  void ForgetWidth(int i);
  int LastTopIndex() const;
  void WMScroll(bool vertical, TMessage& m);
  int scrollX_ = 0;
  int updating_ = 0;
  // What was typed for the type-ahead, and when last (tick count).
  std::u16string typed_;
  DWORD typedAt_ = 0;
  bool invalidWhileUpdating_ = false;
  // What a held press drags: 0 nothing, 1 the vertical thumb, 2 the horizontal one.
  int thumbDrag_ = 0;
  int thumbGrab_ = 0;
  unsigned itemsVersion_ = 0;
  mutable Bars bars_;
  mutable std::vector<int> barsKey_;
  // Each item's width as last measured (kUnmeasured: not yet), the number
  // of items of each width (its last key is the widest), all items before
  // unmeasuredFrom_ measured, and the font and style they were measured in:
  // a fill measures each item once, not every item at each add.
  static constexpr int kUnmeasured = INT_MIN;
  mutable kov::BlockList<int> widths_;
  mutable std::map<int, int> widthCount_;
  mutable size_t unmeasuredFrom_ = 0;
  mutable TFont widthsFont_;
  mutable int widthsStyle_ = -1;
  mutable int widthsKey_ = 0;
};

class TListBox : public TCustomListBox {
 public:
  explicit TListBox(TComponent* owner) : TCustomListBox(owner) {}
  std::string ClassName() const override { return "TListBox"; }
};

// ---- TComboBox --------------------------------------------------------------------
enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

class TCustomComboBox : public TWinControl {
 public:
  explicit TCustomComboBox(TComponent* owner);
  ~TCustomComboBox() override;
  std::string ClassName() const override { return "TCustomComboBox"; }

  TListItems Items;
  bool Sorted() const { return Items.Sorted(); }
  void SetSorted(bool s) { Items.SetSorted(s); }
  TComboBoxStyle Style = csDropDown;
  int ItemHeight = 16;
  int DropDownCount = 8;
  // The text follows the chosen item; -1 for none. Out of range is refused.
  int ItemIndex() const { return itemIndex_; }
  bool SetItemIndex(int i);
  bool DroppedDown() const { return dropped_; }
  void SetDroppedDown(bool d);
  // The first item after start (wrapping round, -1: from the top) that begins
  // with prefix, without regard to case; -1 when none. SelectString also makes it current.
  int FindPrefix(int start, const WideString& prefix) const;
  int SelectString(int start, const WideString& prefix);
  // Texts longer than MaxLength (when not 0) are cut.
  void SetText(const WideString& t) override;
  int MaxLength = 0;
  // Editable styles: whether the whole text is selected.
  bool TextSelected() const { return textSelected_; }
  // The edit's selected text to and from the clipboard, as the edit field
  // does (a paste puts the first line in place of the selection, or after
  // the text); nothing for the list styles.
  void CopyToClipboard();
  void CutToClipboard();
  void PasteFromClipboard();

  TNotifyEvent OnChange, OnSelect, OnDropDown, OnCloseUp;
  TMeasureItemEvent OnMeasureItem;
  TDrawItemEvent OnDrawItem;
  bool Ctl3D = true;

  // The height of item i (OnMeasureItem asks for the owner-draw variable style).
  int ItemHeightOf(int i) const;
  // The list, in client coordinates: below the box while dropped down (it
  // may lie outside the control; above it when a display has no room
  // below), under the edit for the simple style; empty otherwise.
  TRect ListRect() const;
  // The item under a client point of the list; -1 when none.
  int ListItemAt(TPoint p) const;
  // The first item shown in the list.
  int ListTop() const;
  void PaintWindow() override;
  // Draws the list part at its place (the canvas origin at the control).
  void PaintList();
  // The open list's window follows what the box shows.
  void Invalidate() override;

 protected:
  void Dispatch(TMessage& m) override;
  void KeyDown(WORD& key, TShiftState s) override;
  void KeyPress(char16_t& key) override;
  void Choose(int i);
  // Editable styles: puts text in place of the whole text when it is
  // selected, else at the caret, and leaves the caret after it.
  void InsertAtCaret(const WideString& text);
  // The caret position nearest to a client x in the edit part.
  int CaretPosAt(int x) const;
  // A press outside the box while its list is open closes the list and goes
  // on to the control under it.
  void PressElsewhere(TMessage& m);
  // On a display the open list is a pop-up window of its own (it may reach
  // past the form); places and shows it.
  void PlaceDropDown();

  int itemIndex_ = -1;
  bool dropped_ = false;
  bool listAbove_ = false;
  // An editable box's whole text is selected: taking the focus or choosing
  // an item selects it, typing replaces it.
  bool textSelected_ = false;
  // Editable styles: where typing goes, as a count of characters before it.
  // A click in the edit part places it; a new text puts it at the end.
  int caret_ = 0;
  std::unique_ptr<TWinControl> dropWindow_;
};

class TComboBox : public TCustomComboBox {
 public:
  explicit TComboBox(TComponent* owner) : TCustomComboBox(owner) {}
  std::string ClassName() const override { return "TComboBox"; }
};

// ---- TRadioButton -------------------------------------------------------------------
// Checking one radio button unchecks the others of the same parent; arrow keys
// move the check (and the focus) to the previous or next of them.
class TRadioButton : public TButtonControl {
 public:
  explicit TRadioButton(TComponent* owner) : TButtonControl(owner) {}
  std::string ClassName() const override { return "TRadioButton"; }

  bool Checked() const { return checked_; }
  virtual void SetChecked(bool c);
  TAlignment Alignment = taRightJustify;
  void Click() override;
  void PaintWindow() override;

 protected:
  void Dispatch(TMessage& m) override;
  void KeyDown(WORD& key, TShiftState s) override;
  bool checked_ = false;
};
