// Menus: items with captions, shortcuts, check marks, enabled state and
// bitmaps; the main menu of a form and popup menus. A click reaches the
// item's OnClick; menu commands (WM_COMMAND numbers) and shortcuts find
// their item.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/controls/controls.h"

class TBitmap;
class TMenu;
class TMenuItem;
class TMenuBar;

// A shortcut: a virtual key in the low byte plus these bits.
using TShortCut = WORD;
constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;
TShortCut ShortCut(WORD key, TShiftState shift);
// The key and shift state of a shortcut.
void ShortCutToKey(TShortCut shortcut, WORD& key, TShiftState& shift);
// "Shift+Ctrl+Alt+" as held, then the key's name ("Z", "F3", "PgDn", "BkSp");
// empty when the key has no name.
std::string ShortCutToText(TShortCut shortcut);

enum TFindItemKind { fkCommand, fkHandle, fkShortCut, fkItemNumber };

// What the layers above the platform add to every menu item. Each hook may
// be empty; the platform knows nothing of what they do.
struct TMenuItemHooks {
  // The name of the screen an item is created for (ScreenName).
  std::string (*ScreenNameAtCreation)() = nullptr;
  // Around a click of an enabled item: before anything else, and after the
  // item's own click (still with the item alive, or nullptr when the click
  // freed it; caption and number are then those from before the click).
  void (*BeforeClick)(TMenuItem* item) = nullptr;
  void (*AfterClick)(TMenuItem* item, const WideString& caption, int32_t itemNumber) = nullptr;
};
extern TMenuItemHooks MenuItemHooks;

class TMenuItem : public TComponent {
 public:
  explicit TMenuItem(TComponent* owner);
  ~TMenuItem() override;
  std::string ClassName() const override { return "TMenuItem"; }

  WideString Caption;
  // The caption as given and as last translated: switching back to the first
  // language restores the given text; a caption changed in between is new text.
  WideString UntranslatedCaption, TranslatedCaption;
  TShortCut ShortCut = 0;
  bool Checked = false;
  bool Enabled = true;
  bool Visible = true;
  bool RadioItem = false;
  int GroupIndex = 0;
  TNotifyEvent OnClick;
  // The number screen code knows the item by (set by whoever builds the menu).
  int32_t ItemNumber = 0;
  // Drawn by its menu as bitmap and caption; set by the bitmap setter.
  uint8_t OwnerDraw = 0;
  // The screen current when the item was created ("" when none).
  std::string ScreenName;

  // The item's bitmap (a copy of what was set); nullptr when none. Setting
  // one makes the item owner-drawn and tells its menu.
  TBitmap* Bitmap() const { return bitmap_.get(); }
  virtual void SetBitmap(const TBitmap* b);

  // Sub-items. Out-of-range indexes are refused (nullptr / false).
  int Count() const { return static_cast<int>(items_.size()); }
  TMenuItem* Items(int i) const;
  void Add(TMenuItem* item);
  bool Insert(int i, TMenuItem* item);
  // Takes the item out without freeing it.
  bool Remove(TMenuItem* item);
  bool Delete(int i);
  void Clear();
  TMenuItem* Parent() const { return parent_; }
  int MenuIndex() const;
  // The number WM_COMMAND carries for this item; unique in the program.
  WORD Command() const { return command_; }
  TMenu* GetParentMenu() const;

  // Runs the item's click: a checked radio item unchecks its group's others.
  virtual void Click();

 private:
  friend class TMenu;
  TMenuItem* parent_ = nullptr;
  TMenu* menu_ = nullptr;  // set on the root item
  std::vector<TMenuItem*> items_;
  std::unique_ptr<TBitmap> bitmap_;
  WORD command_ = 0;
  // Cleared when the item is freed, so a click can tell whether its handler freed it.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class TMenu : public TComponent {
 public:
  explicit TMenu(TComponent* owner);
  ~TMenu() override;
  std::string ClassName() const override { return "TMenu"; }

  TMenuItem* Items() const { return items_; }
  bool OwnerDraw = false;
  // Told when an item of the menu changed its look (a new bitmap).
  TNotifyEvent OnChange;
  // Depth first through every item (hidden ones too); nullptr when none.
  virtual TMenuItem* FindItem(uint32_t value, TFindItemKind kind) const;
  // Clicks the enabled item of that command; true when there was one.
  bool DispatchCommand(WORD command);
  // Clicks the enabled, visible item with that shortcut; true when there was one.
  bool IsShortCut(WORD key, TShiftState shift);

 private:
  TMenuItem* items_;
};

class TMainMenu : public TMenu {
 public:
  explicit TMainMenu(TComponent* owner) : TMenu(owner) {}
  std::string ClassName() const override { return "TMainMenu"; }
};

class TPopupMenu : public TMenu {
 public:
  explicit TPopupMenu(TComponent* owner);
  ~TPopupMenu() override;
  std::string ClassName() const override { return "TPopupMenu"; }

  // Shows the menu at a screen point and runs the item chosen (if any).
  virtual void Popup(int x, int y);
  TComponent* PopupComponent = nullptr;
  bool AutoPopup = true;
  TNotifyEvent OnPopup;
};

// What a shown popup menu answers: the item chosen, or nullptr for none.
// Headless, the default chooses nothing; a display backend shows the menu.
using MenuResponder = std::function<TMenuItem*(TPopupMenu* menu, TPoint screenPt)>;
MenuResponder SetMenuResponder(MenuResponder r);

// What the drop-down of a menu bar's item answers: the item chosen, or
// nullptr for none; step is set to -1 or +1 when the user went on to the
// menu left or right of it. Opened from the keyboard, its first item is
// highlighted at once. Headless, the default chooses nothing.
using MenuDropDownResponder =
    std::function<TMenuItem*(TMenuItem* item, TPoint screenPt, bool fromKeyboard, int& step)>;
MenuDropDownResponder SetMenuDropDownResponder(MenuDropDownResponder r);

// The menu bar a form shows for its main menu (nullptr when none). The form
// makes it when it is given a main menu, and frees it with the menu.
TMenuBar* MenuBarOf(const TWinControl* form);

// Posted to a menu bar: open the drop-down of its visible item wParam, as
// the keyboard does when lParam is 1.
constexpr UINT CM_MENUBAROPEN = CM_BASE + 61;

// The bar of a form's main menu, along the top of the form: its visible
// top-level items side by side, checked, greyed and opened as the menu
// says. A click on an item, F10 (the first item) or Alt with an item's
// accelerator letter opens the item's drop-down; Left and Right in it go
// on to the next menu. A top-level item without sub-items is clicked at once.
class TMenuBar : public TWinControl {
 public:
  static constexpr int kHeight = 20;
  TMenuBar(TWinControl* form, TMenu* menu);
  ~TMenuBar() override;
  std::string ClassName() const override { return "TMenuBar"; }

  TMenu* Menu() const { return menu_; }
  // The top-level items shown, left to right.
  std::vector<TMenuItem*> ShownItems() const;
  // Where shown item i sits on the bar; empty for none.
  TRect ItemRect(int i) const;
  // The shown item at x, or -1.
  int ItemAt(int x) const;
  // The shown item whose drop-down is open, or -1.
  int Open() const { return open_; }
  // Starts the bar's work for a key the form did not take otherwise; true
  // when the key opens a menu (the drop-down opens once the key is handled).
  bool KeyOpens(WORD key, TShiftState shift);
  // Runs the drop-down of shown item i until it closes.
  void OpenItem(int i, bool fromKeyboard);

  void PaintWindow() override;

 protected:
  void Dispatch(TMessage& m) override;
  void MouseDown(TMouseButton b, TShiftState s, int x, int y) override;

 private:
  TMenu* menu_;
  int open_ = -1;
  // Cleared when the bar is freed, so a drop-down's loop can tell.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
