/*
 * Runs a separate Xlib client with its own display connection and a small mapped window, so tests
 * can give it the focus, set NumLock and read the key symbols of the presses it gets. Waiting goes
 * through Client::Wait; Focus first waits for MapNotify, then asks for the focus. Focus,
 * SetNumLock and Presses do nothing, or give false or an empty list, when the display did not
 * open.
 */
#include "scriptlib/tests/x11/other_window.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>

struct OtherWindow::Client {
  Display* dpy = nullptr;
  Window window = 0;

  // Waits up to ten seconds for an event that match() accepts.
  template <class Match>
  bool Wait(Match match, XEvent* out = nullptr) {
    // 1000 rounds of up to 10 ms each make the ten seconds; events that do not match are dropped.
    for (int i = 0; i < 1000; ++i) {
      while (XPending(dpy)) {
        XEvent e;
        XNextEvent(dpy, &e);
        if (match(e)) {
          if (out) *out = e;
          return true;
        }
      }
      pollfd p{ConnectionNumber(dpy), POLLIN, 0};
      poll(&p, 1, 10);
    }
    return false;
  }
};

OtherWindow::OtherWindow() : c_(std::make_unique<Client>()) {
  c_->dpy = XOpenDisplay(nullptr);
  if (!c_->dpy) return;
  c_->window = XCreateSimpleWindow(c_->dpy, DefaultRootWindow(c_->dpy), 300, 20, 120, 80, 0, 0, 0xFFFFFF);
  XStoreName(c_->dpy, c_->window, "Other program");
  // Selects just the key, focus and structure events, MapNotify among them, that Wait looks for.
  XSelectInput(c_->dpy, c_->window, KeyPressMask | FocusChangeMask | StructureNotifyMask);
  XMapRaised(c_->dpy, c_->window);
  XSync(c_->dpy, False);
}

OtherWindow::~OtherWindow() {
  if (c_->dpy) XCloseDisplay(c_->dpy);
}

unsigned long OtherWindow::Id() const { return c_->window; }

bool OtherWindow::Focus() {
  if (!c_->dpy || !c_->Wait([](const XEvent& e) { return e.type == MapNotify; })) return false;
  XSetInputFocus(c_->dpy, c_->window, RevertToParent, CurrentTime);
  return c_->Wait([](const XEvent& e) { return e.type == FocusIn; });
}

void OtherWindow::SetNumLock(bool on) {
  if (!c_->dpy) return;
  // The modifier bit NumLock maps to is looked up, not assumed; locking it with 0 clears it.
  const unsigned mask = XkbKeysymToModifiers(c_->dpy, XK_Num_Lock);
  XkbLockModifiers(c_->dpy, XkbUseCoreKbd, mask, on ? mask : 0);
  XSync(c_->dpy, False);
}

std::vector<std::string> OtherWindow::Presses(size_t n) {
  std::vector<std::string> got;
  XEvent e;
  while (c_->dpy && got.size() < n && c_->Wait([](const XEvent& x) { return x.type == KeyPress; }, &e)) {
    KeySym sym = NoSymbol;
    char text[8];
    XLookupString(&e.xkey, text, sizeof text, &sym, nullptr);
    const char* name = XKeysymToString(sym);
    got.push_back(name ? name : "?");
  }
  return got;
}
