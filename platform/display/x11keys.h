// Keyboard translation of the display backend: X key symbols to Windows
// virtual keys and to the characters WM_CHAR carries. Pure tables, no display.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/system/wintypes.h"

namespace kov {

// The virtual key of a key symbol (as the unshifted key gives it; keypad
// keys as NumLock makes them); 0 when the key has none (characters of other
// layouts are then typed without a key).
WORD VirtualKeyOfKeysym(unsigned long keysym);

// The Unicode character a key symbol types, or 0 for none.
uint32_t UnicodeOfKeysym(unsigned long keysym);

// The character WM_CHAR carries for a key symbol typed: Windows-1252 text as
// UTF-16 ('?' for a character the code page lacks, as an 8-bit window sees
// it), Return, Backspace, Tab and Escape as their control codes, Ctrl+letter
// as 1..26; 0 when the key types nothing.
char16_t CharOfKeysym(unsigned long keysym, bool ctrl);

// The WM_CHAR characters of text an input method delivers (UTF-8, say a
// letter composed from a dead key and a key), as CharOfKeysym gives them:
// Windows-1252 text as UTF-16, '?' for what the code page lacks; control
// codes and malformed bytes are left out.
std::u16string CharsOfText(std::string_view utf8);

// The same text as UTF-16, every character kept (what an input method's
// composition result carries); control codes and malformed bytes left out.
std::u16string UnicodeOfText(std::string_view utf8);

}  // namespace kov
