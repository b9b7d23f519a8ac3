// Screen menus: every menu item knows the screen it was made for and its item
// number; a click names the screen in WINMENU and hands caption and number to
// the screen cycle. The operations below act on the items of CurrentForm.
#pragma once
#include <cstdint>
#include <memory>
#include <string_view>
#include "runtime/screens/figurestate.h"

class TBitmap;
class TMenuItem;

// Puts the screen layer's steps into every menu item (screen name at
// creation, WINMENU before a click, the hand-over after it). Idempotent.
void InstallScreenMenuHooks();

// The item of that number (taken as unsigned 16 bits), depth first in the
// main menu of CurrentForm, then in its popup menu; nullptr when none.
TMenuItem* FindScreenMenuItem(int32_t id);

void ToggleMenu(int32_t id);                                  // TOGGLEMENU
bool GetMenuState(int32_t id);                                // GETMENUST: false when no such item
void ValidMenuItem(int32_t id, bool state);                   // VALIDMENUITEM
void MenuSetString(int32_t id, std::string_view value);       // SETMENUSTRING, translated
void MenuSetBitmap(int32_t id, std::string_view bmpName);     // SETMENUBITMAP
void MenuSetPopupString(int32_t index, std::string_view value);   // SETPOPUPSTRING: top-level item of the main menu
void PopupMenuSetString(int32_t index, std::string_view value);   // SETPOPUPPSTRING: top-level item of the popup menu

// The bitmap a menu item gets for that name: the name up to its first "."
// with ".Bmp", from the merged archive, else the disk, else the program's
// bitmap resource of the bare name; null when none of them gives one.
std::unique_ptr<TBitmap> LoadMenuBitmap(std::string_view bmpName);
