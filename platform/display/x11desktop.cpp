// The desktop of an X display: the window manager's client list (or the
// root's children without one), _NET_WM_PID for the owner, _NET_ACTIVE_WINDOW
// to raise, and XTest for keys. A connection of its own, so that nothing
// here disturbs the backend's event stream.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <map>
#include <memory>

#include "platform/display/desktop.h"
#include "platform/display/x11keys.h"

namespace {

class X11Desktop final : public Desktop {
 public:
  explicit X11Desktop(Display* d) : dpy_(d), root_(DefaultRootWindow(d)) {
    int minCode = 0, maxCode = 0;
    XDisplayKeycodes(dpy_, &minCode, &maxCode);
    std::map<WORD, bool> onKeypad;
    for (int kc = maxCode; kc >= minCode; --kc) {
      const KeySym sym = XkbKeycodeToKeysym(dpy_, static_cast<KeyCode>(kc), 0, 0);
      const WORD vk = kov::VirtualKeyOfKeysym(sym);
      if (!vk) continue;
      // The keypad's Left or Delete types "4" or "." while NumLock is on: a
      // key that also has a key of its own goes out on that one.
      const bool keypad = IsKeypadKey(sym);
      if (keycodes_.count(vk) && keypad && !onKeypad[vk]) continue;
      keycodes_[vk] = static_cast<KeyCode>(kc);
      onKeypad[vk] = keypad;
    }
  }
  ~X11Desktop() override { XCloseDisplay(dpy_); }

  std::vector<DesktopWindow> Windows() override {
    std::vector<DesktopWindow> out;
    managed_ = false;
    std::vector<Window> list = ClientList();
    if (!list.empty()) {
      managed_ = true;
    } else {
      Window rootReturn, parent, *children = nullptr;
      unsigned n = 0;
      if (XQueryTree(dpy_, root_, &rootReturn, &parent, &children, &n) && children) {
        list.assign(children, children + n);
        XFree(children);
      }
    }
    for (Window w : list) {
      std::string title = Title(w);
      if (!title.empty()) out.push_back({w, title, Pid(w)});
    }
    return out;
  }

  void Raise(unsigned long window) override {
    if (managed_) {
      XEvent e{};
      e.xclient.type = ClientMessage;
      e.xclient.window = window;
      e.xclient.message_type = Intern("_NET_ACTIVE_WINDOW");
      e.xclient.format = 32;
      e.xclient.data.l[0] = 2;  // from a pager: the request is the user's
      e.xclient.data.l[1] = CurrentTime;
      XSendEvent(dpy_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    } else {
      XRaiseWindow(dpy_, window);
      // Only a window on the screen can take the focus (a hidden one is
      // raised for when it shows).
      XWindowAttributes a;
      if (XGetWindowAttributes(dpy_, window, &a) && a.map_state == IsViewable)
        XSetInputFocus(dpy_, window, RevertToParent, CurrentTime);
    }
    XSync(dpy_, False);
  }

  void KeyEvent(WORD vk, bool down, bool) override {
    auto it = keycodes_.find(vk);
    if (it == keycodes_.end()) return;
    XTestFakeKeyEvent(dpy_, it->second, down ? True : False, CurrentTime);
    XSync(dpy_, False);
  }

  bool KeyOfChar(char ch, WORD& vk, int& modifiers) override {
    const KeySym sym = static_cast<unsigned char>(ch);  // Latin-1 key symbols are their codes
    const KeyCode kc = XKeysymToKeycode(dpy_, sym);
    if (!kc) return false;
    vk = kov::VirtualKeyOfKeysym(XkbKeycodeToKeysym(dpy_, kc, 0, 0));
    if (!vk) return false;
    if (XkbKeycodeToKeysym(dpy_, kc, 0, 0) == sym) return modifiers = 0, true;
    if (XkbKeycodeToKeysym(dpy_, kc, 0, 1) == sym) return modifiers = 1, true;
    return false;
  }

 private:
  ::Atom Intern(const char* name) { return XInternAtom(dpy_, name, False); }

  // A window property as 32-bit items (longs in Xlib); empty when absent.
  std::vector<unsigned long> Property(Window w, const char* name, ::Atom type) {
    ::Atom actual;
    int format;
    unsigned long count = 0, rest = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> out;
    if (XGetWindowProperty(dpy_, w, Intern(name), 0, 4096, False, type, &actual, &format, &count, &rest, &data) ==
            Success &&
        data && format == 32) {
      const auto* items = reinterpret_cast<const unsigned long*>(data);
      out.assign(items, items + count);
    }
    if (data) XFree(data);
    return out;
  }

  std::vector<Window> ClientList() {
    std::vector<unsigned long> v = Property(root_, "_NET_CLIENT_LIST", XA_WINDOW);
    return std::vector<Window>(v.begin(), v.end());
  }

  int Pid(Window w) {
    std::vector<unsigned long> v = Property(w, "_NET_WM_PID", XA_CARDINAL);
    return v.empty() ? 0 : static_cast<int>(v[0]);
  }

  std::string Title(Window w) {
    ::Atom actual;
    int format;
    unsigned long count = 0, rest = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(dpy_, w, Intern("_NET_WM_NAME"), 0, 1024, False, Intern("UTF8_STRING"), &actual, &format,
                           &count, &rest, &data) == Success &&
        data && format == 8)
      title.assign(reinterpret_cast<char*>(data), count);
    if (data) XFree(data);
    if (title.empty()) {
      char* name = nullptr;
      if (XFetchName(dpy_, w, &name) && name) {
        title = name;
        XFree(name);
      }
    }
    return title;
  }

  Display* dpy_;
  Window root_;
  bool managed_ = false;
  std::map<WORD, KeyCode> keycodes_;
};

}  // namespace

namespace {

// The desktop's own connection asks about other programs' windows, which
// may go away between the list and the question: a failed request there is
// no fault of the program (Xlib's default handler would end it). Failures
// of other connections go to the handler that was there before.
Display* desktopDisplay = nullptr;
XErrorHandler previousHandler = nullptr;

int DesktopErrors(Display* d, XErrorEvent* e) {
  if (d == desktopDisplay || !previousHandler) return 0;
  return previousHandler(d, e);
}

}  // namespace

std::unique_ptr<Desktop> MakeX11Desktop() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return nullptr;
  desktopDisplay = d;
  if (XErrorHandler was = XSetErrorHandler(DesktopErrors); was != DesktopErrors) previousHandler = was;
  int event, error, major, minor;
  if (!XTestQueryExtension(d, &event, &error, &major, &minor)) {
    XCloseDisplay(d);
    return nullptr;
  }
  return std::make_unique<X11Desktop>(d);
}
