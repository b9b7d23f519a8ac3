/*
 * Turns .cur data, from memory or the program's resources, into a picture with its hot spot, keeps
 * the table of installed cursors by number, and decides which cursor a point over a top-level
 * window shows. DecodeCursor leaves the picture to DecodeIco and then takes the hot spot from the
 * directory entry whose size matches the decoded picture. CursorShownAt asks the screen, then the
 * drag, then the capture control, then the controls under the point.
 */
#include "platform/controls/cursors.h"

#include <map>
#include <utility>

#include "platform/controls/forms.h"
#include "platform/system/resources.h"

namespace {
// A function-local static, created on first use; SetScreenCursor adds and erases entries and
// ScreenCursor only looks them up.
std::map<TCursor, CursorRef>& Cursors() {
  static std::map<TCursor, CursorRef> cursors;
  return cursors;
}

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
}  // namespace

CursorRef DecodeCursor(const uint8_t* data, size_t size) {
  constexpr uint16_t kCursorFile = 2;
  // A cursor file begins with a zero word, the type 2 and the entry count, so fewer than six bytes
  // cannot hold that header.
  if (!data || size < 6 || U16(data) != 0 || U16(data + 2) != kCursorFile) return nullptr;
  auto cursor = std::make_shared<CursorImage>();
  try {
    cursor->Image = DecodeIco(data, size);
  } catch (const EInvalidGraphic&) {
    return nullptr;
  }
  // The directory was checked by the decoder; the hot spot is that of the
  // entry whose size the picture has.
  const int count = U16(data + 4);
  for (int i = 0; i < count; ++i) {
    const uint8_t* e = data + 6 + 16 * i;
    // A size byte of 0 stands for 256 pixels, so a 256 by 256 picture matches only an entry
    // written as 0.
    if ((e[0] ? e[0] : 256) != cursor->Image.width || (e[1] ? e[1] : 256) != cursor->Image.height) continue;
    cursor->HotSpot = TPoint{U16(e + 4), U16(e + 6)};
    // A hot spot outside the picture rejects the whole cursor instead of trying the next entry.
    if (cursor->HotSpot.x >= cursor->Image.width || cursor->HotSpot.y >= cursor->Image.height) return nullptr;
    return cursor;
  }
  return nullptr;
}

CursorRef LoadCursorResource(std::string_view name) {
  const ResourceData r = FindResourceData(RT_CURSOR, name);
  return r ? DecodeCursor(r.data, r.size) : nullptr;
}

CursorRef ScreenCursor(TCursor index) {
  auto it = Cursors().find(index);
  return it == Cursors().end() ? nullptr : it->second;
}

void SetScreenCursor(TCursor index, CursorRef cursor) {
  if (cursor)
    Cursors()[index] = std::move(cursor);
  else
    Cursors().erase(index);
}

TCursor kov::ScreenWideCursor() { return ::Screen ? ::Screen->Cursor() : crDefault; }

TCursor kov::CursorShownAt(HWND top, TPoint screenPt) {
  if (ScreenWideCursor() != crDefault) return ScreenWideCursor();
  const TCursor drag = DragCursorShown();
  if (drag != crDefault) return drag;
  TControl* c = GetCaptureControl();
  if (!c) {
    TWinControl* w = FindControl(top);
    if (!w || !w->Showing()) return crArrow;
    if (TWinControl* child = FindControl(w->ChildWindowAt(screenPt))) w = child;
    c = w;
    if (TControl* g = w->ControlAtPos(w->ScreenToClient(screenPt), false)) c = g;
    // A graphic control with no cursor of its own falls back to the windowed control it lies on.
    if (c->Cursor == crDefault) c = w;
  }
  return c->Cursor != crDefault ? c->Cursor : crArrow;
}
