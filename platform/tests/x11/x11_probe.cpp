#include "platform/tests/x11/x11_probe.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace x11probe {
namespace {
Display* dpy = nullptr;
}

bool Open() { return (dpy = XOpenDisplay(nullptr)) != nullptr; }

void Close() {
  if (dpy) XCloseDisplay(dpy);
  dpy = nullptr;
}

unsigned TopLevelCount() {
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &n);
  if (children) XFree(children);
  return n;
}

unsigned ViewableTopLevelCount() {
  Window root, parent, *children = nullptr;
  unsigned n = 0, viewable = 0;
  XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &n);
  for (unsigned i = 0; i < n; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable) ++viewable;
  }
  if (children) XFree(children);
  return viewable;
}

bool OnlyChild(unsigned long window, ChildWindow& out) {
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(dpy, window, &root, &parent, &children, &n)) return false;
  out.id = n == 1 ? children[0] : 0;
  if (children) XFree(children);
  if (!out.id) return false;
  unsigned border, depth;
  return XGetGeometry(dpy, out.id, &root, &out.x, &out.y, &out.width, &out.height, &border, &depth);
}

long Pixel(unsigned long window, int x, int y) {
  XImage* image = XGetImage(dpy, window, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return -1;
  const long p = static_cast<long>(XGetPixel(image, 0, 0) & 0xFFFFFF);
  XDestroyImage(image);
  return p;
}

}  // namespace x11probe
