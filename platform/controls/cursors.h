// Mouse cursor pictures: a .cur file's picture with its hot spot, read from
// the program's resources, and the screen's table of the program's own
// cursors by number.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/draw/bitmap.h"
#include "platform/controls/controls.h"

struct CursorImage {
  DecodedImage Image;
  TPoint HotSpot;  // inside the picture
};
using CursorRef = std::shared_ptr<const CursorImage>;

// The picture of a .cur file (the one nearest 32 by 32 pixels); nullptr for
// data that is no cursor file or whose hot spot lies outside its picture.
CursorRef DecodeCursor(const uint8_t* data, size_t size);
// The program's cursor resource of that name; nullptr when there is none.
CursorRef LoadCursorResource(std::string_view name);

// The program's own cursors by number; nullptr for a number without one.
CursorRef ScreenCursor(TCursor index);
// Installs a cursor under a number; nullptr removes it.
void SetScreenCursor(TCursor index, CursorRef cursor);

namespace kov {
// The cursor the pointer shows at a screen point over a top-level window, as
// the system chooses it: the screen's cursor when one is set; the drag's
// while a drag is under way; else that of the control holding the mouse, or
// of the graphic control under the pointer, or of the windowed one there;
// crArrow when none of them sets one.
TCursor CursorShownAt(HWND top, TPoint screenPt);
// The screen's cursor (crDefault when none is set).
TCursor ScreenWideCursor();
}  // namespace kov
