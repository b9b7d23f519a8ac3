// Paint surfaces of windows shown on a display. Every windowed control draws
// on an ARGB32 image surface of its own: a top-level window's covers its
// client area, a child window's its whole bounds with the border and scroll
// bars that its PaintWindow draws there. Graphic children draw on their
// parent's surface, at their place in its client area. The picture of a top-level window is its
// surface with its windowed children's laid over it, children clipped to
// their parents, as a window system with clipped children shows them.
//
// A display backend calls Prepare when a window is invalidated (before the
// queue hands out its WM_PAINT) and Compose when it puts the picture on the
// screen, after painting.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "platform/system/handles.h"
#include "platform/system/wintypes.h"

class TCanvas;
class TControl;
class TWinControl;
typedef struct _cairo_surface cairo_surface_t;

namespace kov {

class PaintSurfaces {
 public:
  PaintSurfaces();
  ~PaintSurfaces();
  PaintSurfaces(const PaintSurfaces&) = delete;
  PaintSurfaces& operator=(const PaintSurfaces&) = delete;

  // Gives the windowed control h and its graphic children canvases on a
  // surface of h's size and, with erase, erases dirty (client coordinates
  // of h) to the control's colour, as the background erase before a paint
  // does. Without it what was painted there stays until the paint.
  // A control that carries a canvas of its own keeps it; one that draws
  // nowhere yet is pointed at the surface.
  void Prepare(HWND h, const TRect& dirty, bool erase = true);

  // The picture of top-level window h: width x height ARGB32 pixels, top row
  // first, of its client area. Windows that never painted show their colour.
  struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
  };
  // Brings area (client coordinates) of out up to date; out takes the
  // window's client size first (its old pixels are kept when the size holds).
  void Compose(HWND top, const TRect& area, Picture& out) const;
  Picture Compose(HWND top) const;

  // What was drawn on each surface since the last call, in a paint or
  // outside one: to(window, area in the window's client coordinates).
  void TakeDamage(const std::function<void(HWND, const TRect&)>& to);

  // The canvas prepared for h, or nullptr.
  TCanvas* CanvasOf(HWND h) const;
  // Drops what is kept for windows that no longer exist.
  void Prune();
  int Count() const { return static_cast<int>(entries_.size()); }

 private:
  struct Entry;
  void ComposeInto(TWinControl* c, int ox, int oy, const TRect& clip, Picture& out) const;
  std::set<const TCanvas*> made_;  // every canvas handed out here (outlives the entries)
  std::map<HWND, std::unique_ptr<Entry>> entries_;
};

}  // namespace kov
