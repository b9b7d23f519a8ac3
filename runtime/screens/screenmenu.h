// A screen's menu travels as a menu script: text lines in the resource
// script style (POPUP "x" / BEGIN / MENUITEM "y",  id / END). Menu
// resources are converted to that text first, then the lines are parsed
// into the item tree that becomes the form's main menu.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The menu script of a menu template (the bytes of a menu resource): two
// placeholder lines, the items, and a closing "END". The conversion stops at
// the end of the data, also inside a cut item.
std::vector<std::string> MenuTemplateToText(std::span<const uint8_t> menuTemplate);
// The menu script of the program's menu resource of that name (found without
// regard to case), or nothing when there is none.
std::optional<std::vector<std::string>> MenuResourceToText(std::string_view resourceName);

struct ScreenMenuItem {
  std::string Caption;     // translated; "-" for a separator
  std::string Source;      // as written, kept for a later change of language
  int32_t ItemNumber = 0;  // handed to the screen cycle on a click
  std::vector<std::unique_ptr<ScreenMenuItem>> Items;
  ScreenMenuItem* Parent = nullptr;
};

using MenuTranslator = std::function<std::string(const std::string&)>;

// Item numbers reach the screen as 16-bit values (MENUID).
inline constexpr int32_t kMaxMenuItemNumber = 65535;

// Parses a menu script from its third line on into the top-level items of
// a main menu, captions passed through translate (identity when empty).
// What the script holds that the menu cannot take whole goes to faults, one
// text per fault naming its line (counted from 1): a POPUP without its END,
// an END without a POPUP, an item outside every POPUP, lines after the END
// that closes the menu, or no such END (one END too few or too many shifts
// every item after it), and an item number outside 0..65535, whose item is
// refused. The tree keeps the rest as the lines give it.
std::vector<std::unique_ptr<ScreenMenuItem>> ParseMenuScript(const std::vector<std::string>& lines,
                                                             const MenuTranslator& translate = {},
                                                             std::vector<std::string>* faults = nullptr);
