/*
 * Implements menu items as a tree of sub-items, each holding a command number unique among live
 * items; menus that search that tree depth first to dispatch commands and shortcuts; popup menus
 * that ask a swappable responder which item was chosen; and the bar that lays out a main menu's
 * visible top-level items and runs their drop-downs. Every path that runs an item ends in
 * TMenuItem::Click, which fires the hooks around OnClick and keeps a shared alive flag to learn
 * whether the handler freed the item. Popup and bar choices are clicked only after FindItem
 * confirms the item still belongs to the menu.
 */
#include "platform/controls/menus.h"

#include <algorithm>
#include <cwctype>

#include "platform/controls/ctrlpaint.h"
#include "platform/draw/bitmap.h"
#include "platform/draw/canvas.h"

TMenuItemHooks MenuItemHooks;

namespace {
// Both responders start empty, so Popup chooses nothing and OpenItem gets nullptr until a backend
// sets them.
MenuResponder g_menuResponder;
MenuDropDownResponder g_dropDownResponder;
// The last number handed out; starting at 0 makes the first one 1.
WORD g_nextCommand = 0;

// Command numbers run 1..0xFFFF and wrap; a number still held is skipped.
std::vector<bool>& CommandsInUse() {
  // Indexed by command number; 0x10000 entries reach 0xFFFF, and entry 0 is never marked.
  static std::vector<bool> used(0x10000, false);
  return used;
}
WORD NewCommand() {
  auto& used = CommandsInUse();
  // At most 0xFFFF tries, once over every number 1..0xFFFF; after 0xFFFF the next try is 1. When
  // all are held it returns 0, which the destructor treats as nothing to release.
  for (int n = 0; n < 0xFFFF; ++n) {
    g_nextCommand = static_cast<WORD>(g_nextCommand == 0xFFFF ? 1 : g_nextCommand + 1);
    if (!used[g_nextCommand]) {
      used[g_nextCommand] = true;
      return g_nextCommand;
    }
  }
  return 0;
}

// Right click on a control with a popup menu.
bool ShowControlPopup(TPopupMenu* menu, TControl* control, TPoint screenPt) {
  // Without a menu or with AutoPopup off nothing is shown and false is returned.
  if (!menu || !menu->AutoPopup) return false;
  menu->PopupComponent = control;
  menu->Popup(screenPt.x, screenPt.y);
  return true;
}
}  // namespace

TShortCut ShortCut(WORD key, TShiftState shift) {
  // Only the key's low byte is kept; Ctrl with VK_F3 (0x72) gives 0x4072.
  TShortCut s = key & 0xFF;
  if (shift & ssShift) s |= scShift;
  if (shift & ssCtrl) s |= scCtrl;
  if (shift & ssAlt) s |= scAlt;
  return s;
}

void ShortCutToKey(TShortCut shortcut, WORD& key, TShiftState& shift) {
  // Bits other than the key byte and the three shift bits are dropped.
  key = shortcut & 0xFF;
  shift = 0;
  if (shortcut & scShift) shift |= ssShift;
  if (shortcut & scCtrl) shift |= ssCtrl;
  if (shortcut & scAlt) shift |= ssAlt;
}

namespace {
std::string KeyName(WORD key) {
  if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) return std::string(1, static_cast<char>(key));
  // F1..F24 are named by offset: VK_F1 + 2 gives "F3".
  if (key >= VK_F1 && key < VK_F1 + 24) return "F" + std::to_string(key - VK_F1 + 1);
  switch (key) {
    case VK_BACK: return "BkSp";
    case VK_TAB: return "Tab";
    case VK_ESCAPE: return "Esc";
    case VK_RETURN: return "Enter";
    case VK_SPACE: return "Space";
    case VK_PRIOR: return "PgUp";
    case VK_NEXT: return "PgDn";
    case VK_END: return "End";
    case VK_HOME: return "Home";
    case VK_LEFT: return "Left";
    case VK_UP: return "Up";
    case VK_RIGHT: return "Right";
    case VK_DOWN: return "Down";
    case VK_INSERT: return "Ins";
    case VK_DELETE: return "Del";
    default: return "";
  }
}
}  // namespace

std::string ShortCutToText(TShortCut shortcut) {
  const std::string name = KeyName(shortcut & 0xFF);
  // A key with no name gives empty text even when shift bits are set.
  if (name.empty()) return "";
  std::string text;
  if (shortcut & scShift) text += "Shift+";
  if (shortcut & scCtrl) text += "Ctrl+";
  if (shortcut & scAlt) text += "Alt+";
  return text + name;
}

// ---- TMenuItem -------------------------------------------------------------------
TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner), command_(NewCommand()) {
  // The command number is taken in the initializer, before the hook names the screen.
  if (MenuItemHooks.ScreenNameAtCreation) ScreenName = MenuItemHooks.ScreenNameAtCreation();
}

// The alive flag is cleared first so a Click still running for this item sees it gone. Sub-items
// are detached; owned ones are left to their owner, unowned ones are freed; the command number
// becomes free for reuse.
TMenuItem::~TMenuItem() {
  *alive_ = false;
  Destroying();
  if (parent_) parent_->Remove(this);
  for (TMenuItem* it : items_) {
    it->parent_ = nullptr;
    if (!it->Owner()) delete it;  // items nobody owns go with their menu
  }
  if (command_) CommandsInUse()[command_] = false;
}

void TMenuItem::SetBitmap(const TBitmap* b) {
  // Null drops the bitmap but leaves OwnerDraw as it was and tells no menu.
  if (!b) {
    bitmap_.reset();
    return;
  }
  auto copy = std::make_unique<TBitmap>();
  // Assign copies into the item's own bitmap, so the caller keeps its own.
  copy->Assign(*b);
  bitmap_ = std::move(copy);
  OwnerDraw = 1;
  if (TMenu* m = GetParentMenu(); m && m->OnChange) m->OnChange(m);
}

TMenuItem* TMenuItem::Items(int i) const {
  return i >= 0 && i < Count() ? items_[i] : nullptr;
}

void TMenuItem::Add(TMenuItem* item) { Insert(Count(), item); }

bool TMenuItem::Insert(int i, TMenuItem* item) {
  // i may equal Count() to append; the ancestor walk refuses a cycle, and the item leaves its old
  // parent first so it is never in two lists.
  if (!item || i < 0 || i > Count() || item == this) return false;
  for (const TMenuItem* p = this; p; p = p->parent_)
    if (p == item) return false;  // an item cannot hold its own ancestor
  if (item->parent_) item->parent_->Remove(item);
  items_.insert(items_.begin() + i, item);
  item->parent_ = this;
  return true;
}

bool TMenuItem::Remove(TMenuItem* item) {
  auto it = std::find(items_.begin(), items_.end(), item);
  if (it == items_.end()) return false;
  items_.erase(it);
  item->parent_ = nullptr;
  return true;
}

bool TMenuItem::Delete(int i) {
  TMenuItem* it = Items(i);
  if (!it) return false;
  Remove(it);
  // Only an item with no owner is freed; an owned one is just taken out.
  if (!it->Owner()) delete it;
  return true;
}

void TMenuItem::Clear() {
  while (Count()) Delete(Count() - 1);
}

int TMenuItem::MenuIndex() const {
  if (!parent_) return -1;
  auto& v = parent_->items_;
  return static_cast<int>(std::find(v.begin(), v.end(), this) - v.begin());
}

// Climbs to the root; only a TMenu's root has menu_ set, so a detached subtree gives nullptr.
TMenu* TMenuItem::GetParentMenu() const {
  const TMenuItem* p = this;
  while (p->parent_) p = p->parent_;
  return p->menu_;
}

void TMenuItem::Click() {
  // A disabled item runs nothing, hooks included.
  if (!Enabled) return;
  if (MenuItemHooks.BeforeClick) MenuItemHooks.BeforeClick(this);
  // The handler may free the item (a screen that rebuilds its menu).
  const std::shared_ptr<bool> alive = alive_;
  // Copied before the handler runs, so AfterClick can still report them if the item is freed.
  const WideString caption = Caption;
  const int32_t number = ItemNumber;
  // Siblings of the same group are unchecked and this item checked before OnClick, so the handler
  // sees the new state.
  if (RadioItem && parent_) {
    for (TMenuItem* sib : parent_->items_)
      if (sib != this && sib->RadioItem && sib->GroupIndex == GroupIndex) sib->Checked = false;
    Checked = true;
  }
  if (OnClick) OnClick(this);
  if (!MenuItemHooks.AfterClick) return;
  if (*alive)
    MenuItemHooks.AfterClick(this, Caption, ItemNumber);
  else
    MenuItemHooks.AfterClick(nullptr, caption, number);
}

// ---- TMenu -----------------------------------------------------------------------
TMenu::TMenu(TComponent* owner) : TComponent(owner), items_(new TMenuItem(nullptr)) { items_->menu_ = this; }

// Deleting the root item frees, through its destructor, every sub-item nobody owns.
TMenu::~TMenu() {
  Destroying();
  delete items_;
}

namespace {
// Preorder: each item is tested before its sub-items, so the first match in that order wins.
TMenuItem* Find(TMenuItem* root, uint32_t value, TFindItemKind kind) {
  for (int i = 0; i < root->Count(); ++i) {
    TMenuItem* it = root->Items(i);
    bool hit = false;
    switch (kind) {
      case fkCommand: hit = it->Command() == value; break;
      case fkHandle: hit = false; break;  // items have no menu handles of their own here
      // A shortcut of 0 means none, so items without one never match.
      case fkShortCut: hit = it->ShortCut != 0 && it->ShortCut == value; break;
      // Compared as unsigned: an ItemNumber of -1 matches 0xFFFFFFFF.
      case fkItemNumber: hit = static_cast<uint32_t>(it->ItemNumber) == value; break;
    }
    if (hit) return it;
    if (TMenuItem* sub = Find(it, value, kind)) return sub;
  }
  return nullptr;
}
}  // namespace

TMenuItem* TMenu::FindItem(uint32_t value, TFindItemKind kind) const { return Find(items_, value, kind); }

bool TMenu::DispatchCommand(WORD command) {
  TMenuItem* it = FindItem(command, fkCommand);
  if (!it || !it->Enabled) return false;
  it->Click();
  return true;
}

// Only the first item with the shortcut is tried; if it or any ancestor is disabled, or any
// ancestor below the root is hidden, nothing is clicked and later items with the same shortcut are
// not tried.
bool TMenu::IsShortCut(WORD key, TShiftState shift) {
  TMenuItem* it = FindItem(::ShortCut(key, shift), fkShortCut);
  for (const TMenuItem* p = it; p; p = p->Parent())
    if (!p->Enabled || (!p->Visible && p->Parent())) return false;
  if (!it) return false;
  it->Click();
  return true;
}

// ---- TPopupMenu ------------------------------------------------------------------
TPopupMenu::TPopupMenu(TComponent* owner) : TMenu(owner) { kov::SetPopupMenuHandler(ShowControlPopup); }
TPopupMenu::~TPopupMenu() = default;

void TPopupMenu::Popup(int x, int y) {
  if (OnPopup) OnPopup(this);
  // The call runs on a copy, so a responder that swaps itself in during the call does not destroy
  // the function running.
  MenuResponder r = g_menuResponder;
  TMenuItem* chosen = r ? r(this, TPoint{x, y}) : nullptr;
  // Only an enabled item of this very menu can be chosen.
  if (chosen && chosen->GetParentMenu() == this && FindItem(chosen->Command(), fkCommand) == chosen) chosen->Click();
}

MenuResponder SetMenuResponder(MenuResponder r) {
  // The previous responder is returned so the caller can put it back.
  std::swap(g_menuResponder, r);
  return r;
}

MenuDropDownResponder SetMenuDropDownResponder(MenuDropDownResponder r) {
  std::swap(g_dropDownResponder, r);
  return r;
}

// ---- TMenuBar ------------------------------------------------------------------
namespace {
// Pixels left and right of each caption on the bar.
constexpr int kBarItemPadding = 7;

// The caption as shown ("&&" is one "&"), and where its accelerator letter
// sits in it (-1 when it has none).
WideString ShownCaption(const WideString& caption, int* accelerator) {
  WideString out;
  if (accelerator) *accelerator = -1;
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == u'&' && i + 1 < caption.size()) {
      ++i;
      if (caption[i] != u'&' && accelerator && *accelerator < 0) *accelerator = static_cast<int>(out.size());
    }
    out += caption[i];
  }
  return out;
}

// Disabled items and "-" separators cannot be opened or clicked.
bool Choosable(const TMenuItem* item) { return item->Enabled && item->Caption != u"-"; }

void Fill(TCanvas& c, const TRect& r, TColor color) {
  c.Brush.Style = bsSolid;
  c.Brush.Color = color;
  c.FillRect(r);
}
}  // namespace

TMenuBar* MenuBarOf(const TWinControl* form) {
  if (!form) return nullptr;
  for (TWinControl* w : form->WinControls())
    if (auto* bar = dynamic_cast<TMenuBar*>(w)) return bar;
  return nullptr;
}

// Owned by nobody and parented to the form; aligned to the top at the form's client width and
// kHeight tall.
TMenuBar::TMenuBar(TWinControl* form, TMenu* menu) : TWinControl(nullptr), menu_(menu) {
  Color = clMenu;
  TabStop = false;
  SetParent(form);
  Align = alTop;
  SetBounds(0, 0, form ? form->ClientWidth() : 0, kHeight);
}

TMenuBar::~TMenuBar() { *alive_ = false; }

std::vector<TMenuItem*> TMenuBar::ShownItems() const {
  std::vector<TMenuItem*> out;
  const TMenuItem* root = menu_ ? menu_->Items() : nullptr;
  for (int i = 0; root && i < root->Count(); ++i)
    if (TMenuItem* it = root->Items(i); it && it->Visible) out.push_back(it);
  return out;
}

// Widths are measured anew on each call: with captions 40 and 50 wide, item 1 spans 40..90. The
// loop stops at k == i, which the range check guarantees.
TRect TMenuBar::ItemRect(int i) const {
  const std::vector<TMenuItem*> items = ShownItems();
  if (i < 0 || i >= static_cast<int>(items.size())) return TRect{};
  TCanvas& m = kov::MeasureCanvas(Font);
  int x = 0;
  for (int k = 0;; ++k) {
    const int w = m.TextExtent(ShownCaption(items[static_cast<size_t>(k)]->Caption, nullptr)).cx + 2 * kBarItemPadding;
    if (k == i) return TRect{x, 0, x + w, Height()};
    x += w;
  }
}

// Only x is tested; a point left of or beyond every item gives -1.
int TMenuBar::ItemAt(int x) const {
  const int n = static_cast<int>(ShownItems().size());
  for (int i = 0; i < n; ++i) {
    const TRect r = ItemRect(i);
    if (x >= r.Left && x < r.Right) return i;
  }
  return -1;
}

bool TMenuBar::KeyOpens(WORD key, TShiftState shift) {
  const std::vector<TMenuItem*> items = ShownItems();
  int index = -1;
  // F10 without shift keys opens the first choosable item; Alt with any other shift key held opens
  // nothing. Alt+E opens "&Edit": its shown text "Edit" has the accelerator at 0 and towupper('E')
  // equals the key.
  if (key == VK_F10 && (shift & (ssShift | ssAlt | ssCtrl)) == 0) {
    for (size_t i = 0; i < items.size() && index < 0; ++i)
      if (Choosable(items[i])) index = static_cast<int>(i);
  } else if ((shift & (ssShift | ssAlt | ssCtrl)) == ssAlt && ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'))) {
    for (size_t i = 0; i < items.size() && index < 0; ++i) {
      int at = -1;
      const WideString shown = ShownCaption(items[i]->Caption, &at);
      if (at >= 0 && std::towupper(static_cast<wint_t>(shown[static_cast<size_t>(at)])) == key && Choosable(items[i]))
        index = static_cast<int>(i);
    }
  }
  if (index < 0) return false;
  // Opened once the key is done with, so its release does not reach the drop-down's owner.
  PostMessage(Handle(), CM_MENUBAROPEN, static_cast<WPARAM>(index), 1);
  return true;
}

// Refused while a drop-down is already open. Each pass opens one item; guard caps the moves left
// and right at 1000.
void TMenuBar::OpenItem(int i, bool fromKeyboard) {
  if (open_ >= 0) return;
  const std::shared_ptr<bool> alive = alive_;
  TMenuItem* chosen = nullptr;
  for (int guard = 0; guard < 1000; ++guard) {
    const std::vector<TMenuItem*> items = ShownItems();
    if (i < 0 || i >= static_cast<int>(items.size()) || !Choosable(items[static_cast<size_t>(i)])) break;
    TMenuItem* item = items[static_cast<size_t>(i)];
    // A top-level item with no sub-items is chosen at once, with no drop-down.
    if (item->Count() == 0) {
      chosen = item;
      break;
    }
    // Set while the responder runs so PaintWindow highlights the open item.
    open_ = i;
    Invalidate();
    const TRect r = ItemRect(i);
    int step = 0;
    chosen = g_dropDownResponder ? g_dropDownResponder(item, ClientToScreen(TPoint{r.Left, r.Bottom}), fromKeyboard, step)
                                 : nullptr;
    // Once the bar is freed its members must not be touched, so it returns at once.
    if (!*alive) return;  // the form went while its menu was open
    open_ = -1;
    if (chosen || step == 0) break;
    // On to the next menu that drops down, round the bar.
    const int n = static_cast<int>(items.size());
    int next = i;
    for (int k = 0; k < n; ++k) {
      // Wraps both ways: with 4 items, stepping -1 from 0 gives 3. If no other item has a
      // drop-down, n steps bring it back to the same item.
      next = ((next + step) % n + n) % n;
      const TMenuItem* it = items[static_cast<size_t>(next)];
      if (Choosable(it) && it->Count() > 0) break;
    }
    i = next;
    fromKeyboard = true;
  }
  open_ = -1;
  Invalidate();
  // Only an item still in this menu can be clicked.
  if (chosen && menu_ && menu_->FindItem(chosen->Command(), fkCommand) == chosen) chosen->Click();
}

void TMenuBar::PaintWindow() {
  TCanvas* c = Canvas();
  if (!c) return;
  Fill(*c, TRect{0, 0, Width(), Height()}, clMenu);
  c->Font = Font;
  const std::vector<TMenuItem*> items = ShownItems();
  for (int i = 0; i < static_cast<int>(items.size()); ++i) {
    const TMenuItem* item = items[static_cast<size_t>(i)];
    const TRect r = ItemRect(i);
    const bool hot = i == open_;
    if (hot) Fill(*c, r, clHighlight);
    // Disabled items are grey; the open item is drawn in highlight colours.
    const TColor ink = !item->Enabled ? clGrayText : hot ? clHighlightText : clMenuText;
    int at = -1;
    const WideString shown = ShownCaption(item->Caption, &at);
    // Centres the text: a 20 pixel high rectangle and 14 pixel text give ty = 3.
    const int ty = (r.Top + r.Bottom - c->TextExtent(shown).cy) / 2;
    c->Font.Color = ink;
    c->Brush.Style = bsClear;
    c->TextOut(r.Left + kBarItemPadding, ty, shown);
    if (at >= 0) {
      // The accelerator letter is underlined.
      const int x0 = r.Left + kBarItemPadding + c->TextExtent(shown.substr(0, static_cast<size_t>(at))).cx;
      const int x1 = r.Left + kBarItemPadding + c->TextExtent(shown.substr(0, static_cast<size_t>(at) + 1)).cx;
      const int y = ty + c->TextExtent(shown).cy - 1;
      Fill(*c, TRect{x0, y, x1, y + 1}, ink);
    }
  }
  // Restores the solid brush after drawing text with a clear one.
  c->Brush.Style = bsSolid;
}

void TMenuBar::Dispatch(TMessage& m) {
  // Handled here; every other message goes to TWinControl.
  if (m.Msg == CM_MENUBAROPEN) {
    OpenItem(static_cast<int>(m.WParam), m.LParam != 0);
    m.Result = 0;
    return;
  }
  TWinControl::Dispatch(m);
}

void TMenuBar::MouseDown(TMouseButton b, TShiftState s, int x, int y) {
  TWinControl::MouseDown(b, s, x, y);
  // The base handler runs for every button; only the left one opens an item.
  if (b != mbLeft) return;
  const int i = ItemAt(x);
  if (i >= 0) OpenItem(i, false);
}
