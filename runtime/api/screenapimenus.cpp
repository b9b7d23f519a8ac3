/*
 * Carries out the menu built-ins of the screen cycle on the menu items of CurrentForm.
 * InstallScreenMenuHooks gives every menu item three steps: it records the current screen's name
 * when the item is made, writes that screen name to WINMENU before a click, and hands the caption
 * and item number to the screen cycle after it. A static initializer runs InstallScreenMenuHooks
 * at load. The item operations find their item by number through FindScreenMenuItem, and caption
 * changes go through SetCaptionText so that a change of language can translate them again.
 */
#include "runtime/api/screenapimenus.h"

#include <string>

#include "platform/draw/bitmap.h"
#include "platform/system/encoding.h"
#include "platform/system/files.h"
#include "platform/controls/forms.h"
#include "platform/controls/menus.h"
#include "runtime/stores/archive.h"
#include "runtime/stores/dictionary.h"
#include "runtime/figures/pictures.h"
#include "runtime/screens/runcycle.h"
#include "runtime/stores/sysvars.h"
#include "runtime/screens/figurestate.h"

namespace {

std::string CurrentScreenName() { return CurrentForm ? CurrentForm->Name() : std::string(); }

void NameTheScreen(TMenuItem* item) { SystemVars.WINMENU.Set(item->ScreenName); }

void HandOver(TMenuItem*, const WideString& caption, int32_t itemNumber) {
  // The number is cut to 16 bits, the same width FindScreenMenuItem compares item numbers in.
  HandOverMenuClick(WideToAnsi(caption), static_cast<uint16_t>(itemNumber));
}

// Also when the screen loader is not linked: an item made before any menu
// built-in ran still records its screen.
const bool g_installed = (InstallScreenMenuHooks(), true);

TMenuItem* TopLevelItem(TMenu* menu, int32_t index) {
  if (!menu) return nullptr;
  return menu->Items()->Items(static_cast<uint16_t>(index));
}

std::unique_ptr<TBitmap> Decode(TStream& s) {
  // Rewinds first, so the whole stream is read whatever position the opener left it at.
  s.SetPosition(0);
  const std::string bytes = s.ReadRest();
  try {
    auto b = std::make_unique<TBitmap>();
    b->LoadFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    // An empty bitmap, like one that throws while loading, yields null so that LoadMenuBitmap
    // tries its next source.
    if (!b->Empty()) return b;
  } catch (const std::exception&) {
  }
  return nullptr;
}

// The current screen's menu bar shows an item's new look.
void ShowMenuChange() {
  if (TMenuBar* bar = MenuBarOf(CurrentForm)) bar->Invalidate();
}

// Keeps the text as given so that a change of language translates it anew.
void SetCaptionText(TMenuItem* it, std::string_view value) {
  it->UntranslatedCaption = AnsiToWide(value);
  it->Caption = it->TranslatedCaption = TranslateText(it->UntranslatedCaption);
  ShowMenuChange();
}

}  // namespace

void InstallScreenMenuHooks() {
  (void)g_installed;
  MenuItemHooks.ScreenNameAtCreation = CurrentScreenName;
  MenuItemHooks.BeforeClick = NameTheScreen;
  MenuItemHooks.AfterClick = HandOver;
}

TMenuItem* FindScreenMenuItem(int32_t id) {
  if (!CurrentForm) return nullptr;
  // Only the low 16 bits count: id 65537 finds item 1, as does id 1.
  const uint32_t number = static_cast<uint16_t>(id);
  if (TMenu* m = CurrentForm->Menu())
    if (TMenuItem* it = m->FindItem(number, fkItemNumber)) return it;
  // The popup menu is searched only when the main menu is absent or has no item of that number.
  if (TMenu* m = CurrentForm->PopupMenu) return m->FindItem(number, fkItemNumber);
  return nullptr;
}

void ToggleMenu(int32_t id) {
  if (TMenuItem* it = FindScreenMenuItem(id)) it->Checked = !it->Checked;
}

bool GetMenuState(int32_t id) {
  const TMenuItem* it = FindScreenMenuItem(id);
  return it && it->Checked;
}

void ValidMenuItem(int32_t id, bool state) {
  if (TMenuItem* it = FindScreenMenuItem(id)) it->Enabled = state;
  ShowMenuChange();
}

void MenuSetString(int32_t id, std::string_view value) {
  if (TMenuItem* it = FindScreenMenuItem(id)) SetCaptionText(it, value);
}

std::unique_ptr<TBitmap> LoadMenuBitmap(std::string_view bmpName) {
  // Up to the name's first dot: a dot in a folder name does not count.
  const size_t nameAt = bmpName.find_last_of("\\/:");
  const size_t dot = bmpName.find('.', nameAt == std::string_view::npos ? 0 : nameAt + 1);
  // For "C:\my.dir\pic.old.bmp" the search starts after the last backslash, so base is
  // "C:\my.dir\pic"; a name without a dot keeps all of it.
  const std::string base(bmpName.substr(0, dot));
  if (base.empty()) return nullptr;
  const std::string file = base + ".Bmp";
  if (MergedFileExists(ExtractFileName(file)))
    if (std::unique_ptr<TStream> s = OpenMergedFile(file))
      if (auto b = Decode(*s)) return b;
  // A disk file that fails to open or decode falls through to the bitmap resource.
  if (FileExists(file)) {
    try {
      TFileStream s(file, fmOpenRead);
      if (auto b = Decode(s)) return b;
    } catch (const std::exception&) {
    }
  }
  return LoadBitmapResource(base);
}

void MenuSetBitmap(int32_t id, std::string_view bmpName) {
  TMenuItem* it = FindScreenMenuItem(id);
  if (!it) return;
  if (std::unique_ptr<TBitmap> b = LoadMenuBitmap(bmpName)) it->SetBitmap(b.get());
}

void MenuSetPopupString(int32_t index, std::string_view value) {
  if (!CurrentForm) return;
  if (TMenuItem* it = TopLevelItem(CurrentForm->Menu(), index)) SetCaptionText(it, value);
}

void PopupMenuSetString(int32_t index, std::string_view value) {
  if (!CurrentForm) return;
  if (TMenuItem* it = TopLevelItem(CurrentForm->PopupMenu, index)) SetCaptionText(it, value);
}
