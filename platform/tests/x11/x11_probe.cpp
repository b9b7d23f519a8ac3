/*
 * The display tests' second client: one Xlib connection, opened by Open and dropped by Close,
 * through which they read the server's window tree, pixels, cursor, properties and focus, and send
 * input as a person would through XTest. Every function uses that one connection, so Open must
 * succeed before any other is called. Input calls end with XSync, so the server has handled the
 * events before the caller looks at what changed. It can also start the window manager that
 * KOV_TEST_WM names, and keeps its process until StopWindowManager ends it.
 */
#include "platform/tests/x11/x11_probe.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/Xatom.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <string>
#include <cstdlib>

namespace x11probe {
namespace {
// The connection every function below shares; null until Open succeeds and again after Close.
Display* dpy = nullptr;
}

bool Open() { return (dpy = XOpenDisplay(nullptr)) != nullptr; }

void Close() {
  if (dpy) XCloseDisplay(dpy);
  dpy = nullptr;
}

// Counts every child of the root, mapped or not, so a toolkit's hidden helper windows count too.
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
    // A window whose attributes cannot be read is skipped, not counted.
    if (XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable) ++viewable;
  }
  if (children) XFree(children);
  return viewable;
}

bool OnlyChild(unsigned long window, ChildWindow& out) {
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(dpy, window, &root, &parent, &children, &n)) return false;
  // Zero children and several children both give id 0 and false, and out.id is written even then.
  out.id = n == 1 ? children[0] : 0;
  if (children) XFree(children);
  if (!out.id) return false;
  unsigned border, depth;
  // XGetGeometry gives x and y relative to the parent, which is window here: in the video test,
  // the panel's (30, 40) plus the destination's (10, 20) gives (40, 60).
  return XGetGeometry(dpy, out.id, &root, &out.x, &out.y, &out.width, &out.height, &border, &depth);
}

long Pixel(unsigned long window, int x, int y) {
  // A 1 x 1 read; the mask keeps the low 24 bits, dropping any higher byte of a 32-bit pixel.
  XImage* image = XGetImage(dpy, window, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return -1;
  const long p = static_cast<long>(XGetPixel(image, 0, 0) & 0xFFFFFF);
  XDestroyImage(image);
  return p;
}

// Only exact matches after the same 24-bit mask count, so a colour one step off is missed; a
// failed read gives 0, the same as no match.
unsigned CountPixels(unsigned long window, int x, int y, unsigned width, unsigned height, long rgb) {
  XImage* image = XGetImage(dpy, window, x, y, width, height, AllPlanes, ZPixmap);
  if (!image) return 0;
  unsigned n = 0;
  for (unsigned row = 0; row < height; ++row)
    for (unsigned col = 0; col < width; ++col)
      if (static_cast<long>(XGetPixel(image, static_cast<int>(col), static_cast<int>(row)) & 0xFFFFFF) == rgb) ++n;
  XDestroyImage(image);
  return n;
}

std::vector<uint32_t> Picture(unsigned long window, int x, int y, unsigned width, unsigned height) {
  std::vector<uint32_t> out;
  XImage* image = XGetImage(dpy, window, x, y, width, height, AllPlanes, ZPixmap);
  if (!image) return out;
  // size_t before the multiply, so a large rectangle's count does not wrap in unsigned.
  out.reserve(size_t{width} * height);
  for (unsigned row = 0; row < height; ++row)
    for (unsigned col = 0; col < width; ++col)
      out.push_back(static_cast<uint32_t>(XGetPixel(image, static_cast<int>(col), static_cast<int>(row)) & 0xFFFFFF));
  XDestroyImage(image);
  return out;
}

void MovePointer(int x, int y) {
  XTestFakeMotionEvent(dpy, DefaultScreen(dpy), x, y, CurrentTime);
  // Waits until the server has moved the pointer, so a following button event lands at the new
  // place.
  XSync(dpy, False);
}

void PressButton(unsigned button, bool down) {
  XTestFakeButtonEvent(dpy, button, down, CurrentTime);
  XSync(dpy, False);
}

void SetKeyRepeat(bool on) {
  if (on) XAutoRepeatOn(dpy);
  else XAutoRepeatOff(dpy);
  XSync(dpy, False);
}

void PressKey(const char* keysymName, bool down) {
  const KeyCode code = XKeysymToKeycode(dpy, XStringToKeysym(keysymName));
  XTestFakeKeyEvent(dpy, code, down, CurrentTime);
  XSync(dpy, False);
}

CursorPicture ShownCursor() {
  CursorPicture out;
  // With no image, the result stays empty: zero size, no pixels.
  XFixesCursorImage* c = XFixesGetCursorImage(dpy);
  if (!c) return out;
  out.width = c->width;
  out.height = c->height;
  out.xhot = c->xhot;
  out.yhot = c->yhot;
  // Xlib hands the words over in longs.
  for (size_t i = 0; i < size_t{c->width} * c->height; ++i) out.pixels.push_back(static_cast<uint32_t>(c->pixels[i]));
  XFree(c);
  return out;
}

CursorPicture FontCursor(unsigned shape) {
  Window root, child;
  int rx = 0, ry = 0, wx, wy;
  unsigned mask;
  XQueryPointer(dpy, DefaultRootWindow(dpy), &root, &child, &rx, &ry, &wx, &wy, &mask);
  // Override-redirect keeps a window manager from framing or moving the window, and InputOnly
  // leaves the screen's pixels untouched while its cursor still shows.
  XSetWindowAttributes a{};
  a.override_redirect = True;
  const Cursor cursor = XCreateFontCursor(dpy, shape);
  a.cursor = cursor;
  const Window w = XCreateWindow(dpy, DefaultRootWindow(dpy), 0, 0, 8, 8, 0, CopyFromParent, InputOnly, CopyFromParent,
                                 CWOverrideRedirect | CWCursor, &a);
  XMapRaised(dpy, w);
  // (4, 4) lies inside the 8 x 8 window at the root's corner, so the server shows that window's
  // cursor.
  MovePointer(4, 4);
  const CursorPicture out = ShownCursor();
  XDestroyWindow(dpy, w);
  // The window goes before the cursor it uses is freed.
  XFreeCursor(dpy, cursor);
  // Puts the pointer back where it was read at the start.
  MovePointer(rx, ry);
  return out;
}

void ResizeWindow(unsigned long window, unsigned width, unsigned height) {
  XResizeWindow(dpy, window, width, height);
  XSync(dpy, False);
}

std::vector<ChildWindow> ViewableTopLevels() {
  std::vector<ChildWindow> out;
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &n);
  for (unsigned i = 0; i < n; ++i) {
    XWindowAttributes a;
    // InputOnly windows are left out as nothing is drawn in them, so FontCursor's window never
    // shows here; x and y are root coordinates, as the parent is the root.
    if (!XGetWindowAttributes(dpy, children[i], &a) || a.map_state != IsViewable || a.c_class == InputOnly) continue;
    out.push_back(ChildWindow{children[i], a.x, a.y, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height)});
  }
  if (children) XFree(children);
  return out;
}

std::vector<ChildWindow> ShapeRectangles(unsigned long window) {
  std::vector<ChildWindow> out;
  int count = 0, ordering = 0;
  XRectangle* r = XShapeGetRectangles(dpy, window, ShapeBounding, &count, &ordering);
  // ChildWindow is reused for each rectangle, with id 0.
  for (int i = 0; i < count; ++i) out.push_back(ChildWindow{0, r[i].x, r[i].y, r[i].width, r[i].height});
  if (r) XFree(r);
  return out;
}

long MotifDecorations(unsigned long window) {
  const Atom hints = XInternAtom(dpy, "_MOTIF_WM_HINTS", False);
  Atom type = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  long out = -1;
  // Reads at most five 32-bit words, the length of the hints.
  if (XGetWindowProperty(dpy, window, hints, 0, 5, False, AnyPropertyType, &type, &format, &n, &after, &data) ==
          Success &&
      data && format == 32 && n >= 3) {
    const long* v = reinterpret_cast<const long*>(data);
    // The third word is returned only when the first word has its 2 bit set; otherwise -1, as when
    // the property is missing, not 32-bit, or shorter than three words.
    if (v[0] & 2) out = v[2];
  }
  if (data) XFree(data);
  return out;
}

// The root's pixels are what the screen shows over all windows.
long ScreenPixel(int x, int y) { return Pixel(DefaultRootWindow(dpy), x, y); }

bool KeysGoTo(unsigned long window) {
  Window w = 0;
  int revert = 0;
  XGetInputFocus(dpy, &w, &revert);
  // PointerRoot means the focus follows the pointer, so keys reach the window only while the
  // caller keeps the pointer over it.
  return w == window || w == PointerRoot;
}

std::string WindowTitle(unsigned long window) {
  char* name = nullptr;
  if (XFetchName(dpy, window, &name) && name) {
    std::string title = name;
    XFree(name);
    return title;
  }
  // A window manager's frame: the title is its client's.
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  std::string title;
  if (XQueryTree(dpy, window, &root, &parent, &children, &count)) {
    // Depth first in the server's stacking order (bottom first), stopping at the first child with
    // a name, so an unnamed frame gives its client's title.
    for (unsigned i = 0; i < count && title.empty(); ++i) title = WindowTitle(children[i]);
    if (children) XFree(children);
  }
  return title;
}

void MovePointerTo(unsigned long window, int x, int y) {
  int rx = 0, ry = 0;
  Window child;
  // Turns window coordinates into root ones; screen -1 tells XTest to use the pointer's current
  // screen.
  XTranslateCoordinates(dpy, window, DefaultRootWindow(dpy), x, y, &rx, &ry, &child);
  XTestFakeMotionEvent(dpy, -1, rx, ry, CurrentTime);
  XSync(dpy, False);
}

void ClickAt(unsigned long window, int x, int y) {
  MovePointerTo(window, x, y);
  XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
  XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
  // One XSync after both events: the release follows the press with no wait between.
  XSync(dpy, False);
}

void Type(const char* text) {
  const KeyCode shift = XKeysymToKeycode(dpy, XK_Shift_L);
  for (const char* c = text; *c; ++c) {
    // For ASCII, a Latin-1 keysym equals the character's code, so the lower-case character is its
    // own keysym; 'A' becomes the 'a' key pressed with Shift held.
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

namespace {
// The spawned manager's process id; 0 when none runs.
pid_t wmPid = 0;

// Whether a window of the probe's own, mapped now, is framed within a second.
bool NewWindowFramed() {
  // A manager reparents a window it frames, so the window's parent stops being the root; this
  // polls up to 100 times at 10 ms.
  const Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 8, 8, 0, 0, 0);
  XMapWindow(dpy, w);
  XSync(dpy, False);
  bool framed = false;
  for (int i = 0; i < 100 && !framed; ++i) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (XQueryTree(dpy, w, &root, &parent, &children, &n)) framed = parent != root;
    if (children) XFree(children);
    if (!framed) usleep(10000);
  }
  XDestroyWindow(dpy, w);
  XSync(dpy, False);
  return framed;
}
}  // namespace

bool StartWindowManagerIfAsked() {
  const char* wm = std::getenv("KOV_TEST_WM");
  // Unset or empty asks for no manager: success with nothing started. The frame check needs the
  // connection, hence the next test.
  if (!wm || !*wm) return true;
  if (!dpy) return false;
  char* const argv[] = {const_cast<char*>(wm), const_cast<char*>("--sm-disable"), nullptr};
  // posix_spawnp searches PATH for the name and passes on this process's environment.
  if (posix_spawnp(&wmPid, wm, nullptr, nullptr, argv, environ) != 0) {
    wmPid = 0;
    return false;
  }
  // Ready once it frames the windows mapped from then on; one mapped while
  // it starts may be left as it is (or never shown), so each try is new.
  for (int i = 0; i < 60; ++i)
    if (NewWindowFramed()) return true;
  StopWindowManager();
  return false;
}

void StopWindowManager() {
  if (wmPid <= 0) return;
  kill(wmPid, SIGTERM);
  // Reaps the process so no zombie stays; clearing the id makes a second call do nothing.
  waitpid(wmPid, nullptr, 0);
  wmPid = 0;
}

WindowStateSeen StateOf(unsigned long window) {
  WindowStateSeen seen;
  XWindowAttributes a{};
  if (!XGetWindowAttributes(dpy, window, &a)) return seen;
  seen.viewable = a.map_state == IsViewable;
  seen.width = static_cast<unsigned>(a.width);
  seen.height = static_cast<unsigned>(a.height);
  // Reads up to 64 items of a property of the given type; Xlib hands 32-bit items over as longs,
  // hence unsigned long.
  auto list = [&](const char* name, Atom type) {
    std::vector<unsigned long> out;
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom property = XInternAtom(dpy, name, False);
    if (XGetWindowProperty(dpy, window, property, 0, 64, False, type, &actual, &format, &count, &after, &data) ==
            Success &&
        data && format == 32)
      out.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
    if (data) XFree(data);
    return out;
  };
  const std::vector<unsigned long> icccm = list("WM_STATE", XInternAtom(dpy, "WM_STATE", False));
  // The first word of WM_STATE is the state; a missing property means not iconic.
  seen.iconic = !icccm.empty() && icccm[0] == IconicState;
  const std::vector<unsigned long> net = list("_NET_WM_STATE", XA_ATOM);
  auto has = [&](const char* name) {
    const Atom atom = XInternAtom(dpy, name, False);
    for (unsigned long v : net)
      if (v == atom) return true;
    return false;
  };
  seen.hidden = has("_NET_WM_STATE_HIDDEN");
  // Maximised only when both the vertical and horizontal states are set.
  seen.maximized = has("_NET_WM_STATE_MAXIMIZED_VERT") && has("_NET_WM_STATE_MAXIMIZED_HORZ");
  return seen;
}

void Minimize(unsigned long window) {
  XIconifyWindow(dpy, window, DefaultScreen(dpy));
  XSync(dpy, False);
}

void ScreenSize(unsigned& width, unsigned& height) {
  width = static_cast<unsigned>(DisplayWidth(dpy, DefaultScreen(dpy)));
  height = static_cast<unsigned>(DisplayHeight(dpy, DefaultScreen(dpy)));
}

bool ManagerRunning() {
  // A running manager owns the selection WM_S followed by the screen number; no owner means none
  // manages the screen.
  const std::string name = "WM_S" + std::to_string(DefaultScreen(dpy));
  return XGetSelectionOwner(dpy, XInternAtom(dpy, name.c_str(), False)) != 0;
}

}  // namespace x11probe
