// The script lines a button object's Save adds for its screen's handler
// source: figure selection, the press action on the variable, the screen to
// display, visibility, validation and closing.
#pragma once
#include <cstdint>
#include <string>

#include "objects/common/records.h"
#include "runtime/screens/component.h"

// -2 without a shortcut; the character code of a one-character key; else
// (n mod 256) + 111 for the number n after the first character ("F5": 116).
int32_t ButtonKeyCode(const ButtonRec& logic);

enum class ButtonScriptStyle {
  Full,       // every line
  Linked,     // no action, push or toggle line: the figure drives the variable
  Windowed,   // a display line without the visibility test
};
void AddButtonScriptLines(const ButtonRec& logic, const std::string& figureName, ButtonScriptStyle style);

// The designer's variable search and cross reference over the button's
// variable, condition and validation variable.
void SearchButtonVariables(Component& object, const ButtonRec& logic);
