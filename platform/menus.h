// Menus: items with captions, shortcuts, check marks, enabled state and
// bitmaps; the main menu of a form and popup menus. A click reaches the
// item's OnClick; menu commands (WM_COMMAND numbers) and shortcuts find
// their item.
#pragma once
#include <memory>

#include "platform/controls.h"

class TBitmap;
class TMenu;

// A shortcut: a virtual key in the low byte plus these bits.
using TShortCut = WORD;
constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;
TShortCut ShortCut(WORD key, TShiftState shift);

enum TFindItemKind { fkCommand, fkHandle, fkShortCut };

class TMenuItem : public TComponent {
 public:
  explicit TMenuItem(TComponent* owner);
  ~TMenuItem() override;
  std::string ClassName() const override { return "TMenuItem"; }

  WideString Caption;
  TShortCut ShortCut = 0;
  bool Checked = false;
  bool Enabled = true;
  bool Visible = true;
  bool RadioItem = false;
  int GroupIndex = 0;
  TNotifyEvent OnClick;

  // The item's bitmap (a copy of what was set); nullptr when none.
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
};

class TMenu : public TComponent {
 public:
  explicit TMenu(TComponent* owner);
  ~TMenu() override;
  std::string ClassName() const override { return "TMenu"; }

  TMenuItem* Items() const { return items_; }
  bool OwnerDraw = false;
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
