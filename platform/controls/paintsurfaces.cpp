#include "platform/controls/paintsurfaces.h"

#include <cairo.h>

#include <algorithm>
#include <set>

#include "platform/draw/canvas.h"
#include "platform/controls/caret.h"
#include "platform/controls/controls.h"

namespace kov {

namespace {

TRect Clip(const TRect& a, const TRect& b) {
  TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom)};
  if (r.Right < r.Left) r.Right = r.Left;
  if (r.Bottom < r.Top) r.Bottom = r.Top;
  return r;
}

bool Empty(const TRect& r) { return r.Right <= r.Left || r.Bottom <= r.Top; }

// Surfaces are kept within what an image surface can hold.
constexpr int kMaxSide = 16384;

// What a windowed control's surface covers: a top-level window its client
// area; a child window the whole of its bounds, border and scroll bars
// included (where PaintWindow draws them), its client area at an offset.
struct Extent {
  int width = 1, height = 1;
  TPoint client;  // where the client area starts on the surface
};

Extent ExtentOf(const TWinControl* c) {
  Extent e;
  if (!c->Parent()) {
    e.width = std::clamp(c->ClientWidth(), 1, kMaxSide);
    e.height = std::clamp(c->ClientHeight(), 1, kMaxSide);
    return e;
  }
  e.width = std::clamp(c->Width(), 1, kMaxSide);
  e.height = std::clamp(c->Height(), 1, kMaxSide);
  const TPoint client = c->ClientOrigin();
  const TPoint bounds = c->Parent()->ClientToScreen(TPoint{c->Left(), c->Top()});
  e.client = TPoint{client.x - bounds.x, client.y - bounds.y};
  return e;
}

TRect Moved(const TRect& r, TPoint by) { return TRect{r.Left + by.x, r.Top + by.y, r.Right + by.x, r.Bottom + by.y}; }

}  // namespace

struct PaintSurfaces::Entry {
  HWND handle = 0;
  TWinControl* control = nullptr;
  cairo_surface_t* surface = nullptr;
  int width = 0, height = 0;
  std::unique_ptr<TCanvas> canvas;
  std::map<TControl*, std::unique_ptr<TCanvas>> graphic;
  std::set<const TCanvas*>* made = nullptr;

  ~Entry() {
    // The controls drop our canvases before they go.
    // Only a control that still owns the handle is looked at.
    if (!control || FindControl(handle) != control) control = nullptr;
    if (control && control->Canvas() == canvas.get()) control->SetCanvas(nullptr);
    if (control && control->Canvas() && control->Canvas()->Surface() == surface) control->Canvas()->Attach(nullptr);
    if (control)
      for (TControl* c : control->GraphicControls()) {
        auto it = graphic.find(c);
        if (it != graphic.end() && c->Canvas() == it->second.get()) c->SetCanvas(nullptr);
        else if (c->Canvas() && c->Canvas()->Surface() == surface) c->Canvas()->Attach(nullptr);
      }
    if (made) {
      made->erase(canvas.get());
      for (auto& [g, cv] : graphic) made->erase(cv.get());
    }
    graphic.clear();
    canvas.reset();
    if (surface) cairo_surface_destroy(surface);
  }
};

PaintSurfaces::PaintSurfaces() = default;
PaintSurfaces::~PaintSurfaces() = default;

void PaintSurfaces::Prepare(HWND h, const TRect& dirty, bool erase) {
  TWinControl* c = FindControl(h);
  if (!c) {
    entries_.erase(h);
    return;
  }
  std::unique_ptr<Entry>& e = entries_[h];
  if (e && e->control != c) {  // the handle went to another control: the old one is gone
    e->control = nullptr;
    e.reset();
  }
  if (!e) {
    e = std::make_unique<Entry>();
    e->made = &made_;
    e->handle = h;
    e->control = c;
    e->canvas = std::make_unique<TCanvas>();
    made_.insert(e->canvas.get());
  }
  const Extent ext = ExtentOf(c);
  const int w = ext.width, ht = ext.height;
  const uint32_t background = ColorToPixel(c->Color);
  // The dirty area is in client coordinates; a whole-window one takes the frame too.
  const TRect cleared = erase ? Clip(Moved(dirty, ext.client), TRect{0, 0, w, ht}) : TRect{};
  cairo_surface_t* previous = nullptr;  // the surface a resize replaced
  if (!e->surface || e->width != w || e->height != ht) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, ht);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(s);
      return;
    }
    TrackSurfaceDamage(s);
    // What was painted stays where it was; the new area is erased.
    if (e->surface) {
      cairo_surface_flush(e->surface);
      cairo_t* cr = cairo_create(s);
      cairo_set_source_surface(cr, e->surface, 0, 0);
      cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
      cairo_paint(cr);
      cairo_destroy(cr);
      previous = e->surface;  // still held by the canvases drawing on it; only compared below
      cairo_surface_destroy(e->surface);
    }
    const int oldW = e->surface ? e->width : 0, oldH = e->surface ? e->height : 0;
    e->surface = s;
    e->width = w;
    e->height = ht;
    e->canvas->Attach(s);
    for (auto& [gc, canvas] : e->graphic) canvas->Attach(s);  // also those of children gone meanwhile
    cairo_surface_flush(s);
    uint32_t* px = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s));
    const int stride = cairo_image_surface_get_stride(s) / 4;
    for (int y = 0; y < ht; ++y)
      for (int x = (y < oldH ? oldW : 0); x < w; ++x) px[y * stride + x] = background;
    cairo_surface_mark_dirty(s);
  }
  if (!Empty(cleared)) {
    TCanvas& cv = *e->canvas;
    cv.SaveDC();
    cv.SetOrigin(0, 0);
    cv.ResetClip();
    cv.Brush.Color = c->Color;
    cv.Brush.Style = bsSolid;
    cv.FillRect(cleared);
    cv.RestoreDC(-1);
  }
  // A control with a canvas of its own that draws nowhere (or on what we
  // gave it before) draws on our surface through it.
  auto ours = [&](const TCanvas* cv) { return !cv->Surface() || cv->Surface() == previous || cv->Surface() == e->surface; };
  if (!c->Canvas()) {
    c->SetCanvas(e->canvas.get());
  } else if (c->Canvas() != e->canvas.get() && ours(c->Canvas()) && c->Canvas()->Surface() != e->surface) {
    c->Canvas()->Attach(e->surface);
  }
  for (TControl* g : c->GraphicControls()) {
    TCanvas* gc = g->Canvas();
    auto found = e->graphic.find(g);
    TCanvas* mine = found == e->graphic.end() ? nullptr : found->second.get();
    // A canvas the control brought itself (not one of ours, which may be
    // another parent's if it moved here).
    const bool brought = gc && gc != mine && !made_.count(gc);
    if (brought && !ours(gc)) continue;  // it draws somewhere else
    if (!brought) {
      if (!mine) {
        auto fresh = std::make_unique<TCanvas>();
        mine = fresh.get();
        made_.insert(mine);
        e->graphic[g] = std::move(fresh);
      }
      gc = mine;
      g->SetCanvas(gc);
    }
    if (gc->Surface() != e->surface) gc->Attach(e->surface);
    gc->SetOrigin(ext.client.x + g->Left(), ext.client.y + g->Top());
    // Inside its own area and the parent's client area.
    const TRect inClient = Clip(TRect{0, 0, g->Width(), g->Height()},
                                TRect{-g->Left(), -g->Top(), c->ClientWidth() - g->Left(), c->ClientHeight() - g->Top()});
    gc->SetClipRect(inClient);
  }
}

void PaintSurfaces::TakeDamage(const std::function<void(HWND, const TRect&)>& to) {
  for (auto& [h, e] : entries_) {
    if (!e->surface) continue;
    const TRect d = TakeSurfaceDamage(e->surface);
    if (Empty(d) || !e->control || FindControl(h) != e->control) continue;
    const Extent ext = ExtentOf(e->control);
    to(h, Moved(d, TPoint{-ext.client.x, -ext.client.y}));
  }
}

TCanvas* PaintSurfaces::CanvasOf(HWND h) const {
  auto it = entries_.find(h);
  return it == entries_.end() ? nullptr : it->second->canvas.get();
}

void PaintSurfaces::Prune() {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (FindControl(it->first) != it->second->control) {
      it->second->control = nullptr;  // gone: nothing to detach from
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

void PaintSurfaces::Compose(HWND top, const TRect& area, Picture& out) const {
  TWinControl* c = FindControl(top);
  if (!c) {
    out = Picture{};
    return;
  }
  const int w = std::clamp(c->ClientWidth(), 1, kMaxSide);
  const int h = std::clamp(c->ClientHeight(), 1, kMaxSide);
  TRect todo = Clip(area, TRect{0, 0, w, h});
  if (out.width != w || out.height != h) {
    out.width = w;
    out.height = h;
    out.pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    todo = TRect{0, 0, w, h};
  }
  ComposeInto(c, 0, 0, todo, out);
}

PaintSurfaces::Picture PaintSurfaces::Compose(HWND top) const {
  Picture out;
  Compose(top, TRect{0, 0, kMaxSide, kMaxSide}, out);
  return out;
}

void PaintSurfaces::ComposeInto(TWinControl* c, int ox, int oy, const TRect& clip, Picture& out) const {
  const Extent ext = ExtentOf(c);
  const TRect area = Clip(clip, TRect{ox, oy, ox + ext.width, oy + ext.height});
  if (Empty(area)) return;
  auto it = entries_.find(c->Handle());
  const Entry* e = it == entries_.end() || it->second->control != c ? nullptr : it->second.get();
  if (e && e->surface) {
    const PixelView pv = e->canvas->Pixels();
    const uint32_t background = ColorToPixel(c->Color);
    // The part the surface covers (it may lag behind a resize), then the rest.
    const int coveredRight = std::min(area.Right, ox + pv.width);
    for (int y = area.Top; y < area.Bottom; ++y) {
      uint32_t* row = out.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(out.width);
      const int sy = y - oy;
      int x = area.Left;
      if (sy < pv.height) {
        const uint32_t* src = pv.data + static_cast<size_t>(sy) * static_cast<size_t>(pv.stride);
        for (; x < coveredRight; ++x) row[x] = src[x - ox] | 0xFF000000u;
      }
      std::fill(row + x, row + area.Right, background);
    }
  } else {
    const uint32_t background = ColorToPixel(c->Color);
    for (int y = area.Top; y < area.Bottom; ++y)
      std::fill_n(out.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(out.width) + area.Left,
                  area.Right - area.Left, background);
  }
  // Children lie inside the client area, clipped to it.
  const int cx = ox + ext.client.x, cy = oy + ext.client.y;
  const TRect client = Clip(area, TRect{cx, cy, cx + c->ClientWidth(), cy + c->ClientHeight()});
  if (Empty(client)) return;
  // The caret over the window's own picture, its pixels inverted.
  if (const std::optional<CaretState> caret = WindowCaret(c->Handle()); caret && caret->Shown()) {
    const TRect r = Clip(client, TRect{cx + caret->pos.x, cy + caret->pos.y, cx + caret->pos.x + caret->width,
                                       cy + caret->pos.y + caret->height});
    for (int y = r.Top; y < r.Bottom; ++y) {
      uint32_t* row = out.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(out.width);
      for (int x = r.Left; x < r.Right; ++x) row[x] ^= 0x00FFFFFFu;
    }
  }
  for (TWinControl* child : c->WinControls()) {
    if (!child->Visible()) continue;
    ComposeInto(child, cx + child->Left(), cy + child->Top(), client, out);
  }
}

}  // namespace kov
