#include "platform/tests/x11/x11_probe.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <cctype>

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

void MovePointerTo(unsigned long window, int x, int y) {
  int rx = 0, ry = 0;
  Window child;
  XTranslateCoordinates(dpy, window, DefaultRootWindow(dpy), x, y, &rx, &ry, &child);
  XTestFakeMotionEvent(dpy, -1, rx, ry, CurrentTime);
  XSync(dpy, False);
}

void ClickAt(unsigned long window, int x, int y) {
  MovePointerTo(window, x, y);
  XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
  XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
  XSync(dpy, False);
}

void Type(const char* text) {
  const KeyCode shift = XKeysymToKeycode(dpy, XK_Shift_L);
  for (const char* c = text; *c; ++c) {
    const KeySym sym = *c == '\t' ? XK_Tab : static_cast<KeySym>(std::tolower(static_cast<unsigned char>(*c)));
    const KeyCode key = XKeysymToKeycode(dpy, sym);
    const bool upper = std::isupper(static_cast<unsigned char>(*c));
    if (upper) XTestFakeKeyEvent(dpy, shift, True, CurrentTime);
    XTestFakeKeyEvent(dpy, key, True, CurrentTime);
    XTestFakeKeyEvent(dpy, key, False, CurrentTime);
    if (upper) XTestFakeKeyEvent(dpy, shift, False, CurrentTime);
    XSync(dpy, False);
    usleep(20000);  // a person's pace: each key is handled before the next
  }
}

}  // namespace x11probe
