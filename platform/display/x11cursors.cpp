#include "platform/display/x11cursors.h"

#include <vector>

// Xlib last: its macros would clash with our names.
#include <X11/Xlib.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xrender.h>

namespace kov::x11 {

namespace {

// The cursor font's shape nearest each standard cursor.
unsigned FontShape(TCursor c) {
  switch (c) {
    case crCross: return XC_crosshair;
    case crIBeam: return XC_xterm;
    case crSizeNESW: return XC_bottom_left_corner;
    case crSizeNS:
    case crVSplit: return XC_sb_v_double_arrow;
    case crSizeNWSE: return XC_bottom_right_corner;
    case crSizeWE:
    case crHSplit: return XC_sb_h_double_arrow;
    case crUpArrow: return XC_sb_up_arrow;
    case crHourGlass:
    case crSQLWait:
    case crAppStart: return XC_watch;
    case crDrag:
    case crMultiDrag: return XC_dotbox;
    case crNoDrop:
    case crNo: return XC_circle;
    case crHelp: return XC_question_arrow;
    case crHandPoint: return XC_hand2;
    case crSizeAll: return XC_fleur;
    default: return XC_left_ptr;
  }
}

}  // namespace

X11Cursors::~X11Cursors() {
  for (auto& [shape, c] : font_) XFreeCursor(dpy_, c);
  for (auto& [n, o] : own_)
    if (o.cursor) XFreeCursor(dpy_, o.cursor);
  if (blank_) XFreeCursor(dpy_, blank_);
}

unsigned long X11Cursors::Get(TCursor c) {
  if (c == crNone) return Blank();
  if (c > 0) {
    CursorRef picture = ScreenCursor(c);
    if (!picture) return FromFont(XC_left_ptr);
    Own& o = own_[c];
    if (o.picture != picture) {
      if (o.cursor) XFreeCursor(dpy_, o.cursor);
      o.picture = picture;
      o.cursor = FromPicture(*picture);
    }
    return o.cursor ? o.cursor : FromFont(XC_left_ptr);
  }
  return FromFont(FontShape(c));
}

unsigned long X11Cursors::FromFont(unsigned shape) {
  auto it = font_.find(shape);
  if (it != font_.end()) return it->second;
  return font_[shape] = XCreateFontCursor(dpy_, shape);
}

unsigned long X11Cursors::Blank() {
  if (blank_) return blank_;
  const Window root = DefaultRootWindow(dpy_);
  static const char nothing[1] = {0};
  const Pixmap p = XCreateBitmapFromData(dpy_, root, nothing, 1, 1);
  XColor black{};
  blank_ = XCreatePixmapCursor(dpy_, p, p, &black, &black, 0, 0);
  XFreePixmap(dpy_, p);
  return blank_;
}

// A picture with its alpha through the render extension; 0 without it.
unsigned long X11Cursors::FromPicture(const CursorImage& image) {
  const DecodedImage& img = image.Image;
  if (img.width <= 0 || img.height <= 0 || img.pixels.size() != static_cast<size_t>(img.width) * img.height) return 0;
  int eventBase = 0, errorBase = 0;
  if (!XRenderQueryExtension(dpy_, &eventBase, &errorBase)) return 0;
  XRenderPictFormat* argb = XRenderFindStandardFormat(dpy_, PictStandardARGB32);
  if (!argb) return 0;
  // Premultiplied words, as the render extension takes them.
  std::vector<uint32_t> words(img.pixels);
  if (!img.hasAlpha)
    for (uint32_t& p : words) p |= 0xFF000000u;
  const unsigned w = static_cast<unsigned>(img.width), h = static_cast<unsigned>(img.height);
  const Window root = DefaultRootWindow(dpy_);
  const Pixmap pixmap = XCreatePixmap(dpy_, root, w, h, 32);
  XImage* ximg = XCreateImage(dpy_, nullptr, 32, ZPixmap, 0, reinterpret_cast<char*>(words.data()), w, h, 32, 0);
  if (!ximg) {
    XFreePixmap(dpy_, pixmap);
    return 0;
  }
  ximg->byte_order = LSBFirst;  // our words as this machine stores them
  const GC gc = XCreateGC(dpy_, pixmap, 0, nullptr);
  XPutImage(dpy_, pixmap, gc, ximg, 0, 0, 0, 0, w, h);
  ximg->data = nullptr;  // ours
  XDestroyImage(ximg);
  XFreeGC(dpy_, gc);
  const Picture picture = XRenderCreatePicture(dpy_, pixmap, argb, 0, nullptr);
  const Cursor cursor = XRenderCreateCursor(dpy_, picture, static_cast<unsigned>(image.HotSpot.x),
                                            static_cast<unsigned>(image.HotSpot.y));
  XRenderFreePicture(dpy_, picture);
  XFreePixmap(dpy_, pixmap);
  return cursor;
}

}  // namespace kov::x11
