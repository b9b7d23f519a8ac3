#include "platform/display/x11backend.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "platform/system/encoding.h"
#include "platform/controls/controls.h"
#include "platform/controls/cursors.h"
#include "platform/events/messages.h"
#include "platform/controls/paintsurfaces.h"
#include "platform/draw/bitmap.h"
#include "platform/display/x11forms.h"
#include "platform/display/x11keys.h"
#include "platform/display/displaydialogs.h"

// Xlib last: its macros (KeyPress, None, Bool...) would clash with our names.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include "platform/display/x11clipboard.h"
#include "platform/display/x11cursors.h"
#include "platform/system/hostreport.h"

namespace {

TRect Unite(const TRect& a, const TRect& b) {
  if (a.Right <= a.Left || a.Bottom <= a.Top) return b;
  if (b.Right <= b.Left || b.Bottom <= b.Top) return a;
  return TRect{std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
               std::max(a.Bottom, b.Bottom)};
}

TRect Meet(const TRect& a, const TRect& b) {
  TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom)};
  if (r.Right <= r.Left || r.Bottom <= r.Top) return TRect{};
  return r;
}

bool IsEmpty(const TRect& r) { return r.Right <= r.Left || r.Bottom <= r.Top; }

// X sizes are positive and 16-bit.
unsigned Side(int v) { return static_cast<unsigned>(std::clamp(v, 1, 32767)); }

// A failed request on a window that just went away must not end the program
// (Xlib's default handler exits).
int IgnoreXError(Display* d, XErrorEvent* e) {
  static int reported = 0;
  if (reported < 5) {
    ++reported;
    char text[128];
    XGetErrorText(d, e->error_code, text, sizeof text);
    ReportToHost("X request " + std::to_string(e->request_code) + " failed: " + text);
  }
  return 0;
}

// The XEmbed protocol's messages and focus details.
enum : long {
  kXEmbedEmbeddedNotify = 0,
  kXEmbedWindowActivate = 1,
  kXEmbedWindowDeactivate = 2,
  kXEmbedRequestFocus = 3,
  kXEmbedFocusIn = 4,
  kXEmbedFocusOut = 5,
  kXEmbedFocusNext = 6,
  kXEmbedFocusPrev = 7,
  kXEmbedFocusCurrent = 0,
};

}  // namespace

struct X11Backend::Impl {
  struct Win {
    HWND handle = 0;
    Window xw = 0;
    TRect bounds;  // client area in screen coordinates, as X has it
    bool mapped = false;
    bool shownOnce = false;
    bool popup = false;
    bool grab = true;  // a pop-up that takes the pointer
    bool grabbed = false;
    TSize minSize{}, maxSize{};
    TRect dirty{};  // client coordinates
    // Geometries asked of X whose notices have not come back yet: a notice
    // of one of them is our own echo, anything else a move by the user.
    std::vector<TRect> requested;
    kov::PaintSurfaces::Picture picture;
    // The form's window state (SW_SHOWNORMAL, SW_SHOWMINIMIZED,
    // SW_SHOWMAXIMIZED); minimised without a window manager, the window is
    // simply not mapped.
    int state = SW_SHOWNORMAL;
    XIC ic = nullptr;  // the input method's context for the window's keys
    unsigned long cursor = 0;  // the X cursor defined on the window
  };

  Display* dpy = nullptr;
  XIM im = nullptr;
  int screen = 0;
  Window root = 0;
  Visual* visual = nullptr;
  int depth = 0;
  GC gc = nullptr;
  bool directPixels = false;  // the visual takes our ARGB32 words as they are
  bool hasShape = false;
  Atom wmProtocols = 0, wmDelete = 0, netWmName = 0, netWmPid = 0, utf8String = 0, motifHints = 0, netWmType = 0,
       netWmTypeDialog = 0, netWmTypeUtility = 0, netWmTypeNormal = 0;
  // Window states as the window manager keeps them.
  Atom wmState = 0, wmManagerSelection = 0, netWmState = 0, netWmStateHidden = 0, netWmStateMaxV = 0,
       netWmStateMaxH = 0, netClientList = 0;
  std::map<HWND, Win> wins;
  std::map<Window, HWND> byX;
  // A window that another program's window is embedded in.
  struct Embedder {
    Window top = 0;  // the X window of its top-level window
    HWND control = 0;
    Window client = 0;  // the embedded window, once it is there
    bool focused = false;
  };
  std::map<Window, Embedder> embedders;
  Atom xembed = 0;
  kov::PaintSurfaces surfaces;
  // Set while X told us a new geometry, so that passing it to the form does
  // not echo back as a request.
  bool fromServer = false;
  bool pumping = false;
  std::chrono::steady_clock::time_point lastFlush{};
  // A window was left out of the last flush for its paints still to come:
  // it is looked at again at the next pump, when they may have come, not a
  // frame later, when a loop that never waits may have invalidated it again.
  bool deferred = false;
  std::unique_ptr<kov::x11::X11Clipboard> clipboard;
  std::unique_ptr<kov::x11::X11Cursors> cursors;
  // Where the pointer was last seen over one of our windows (screen coordinates).
  Window pointerWin = 0;
  TPoint pointerAt{};
  // A window of ours just gained the focus: the keymap that follows is the
  // keyboard's state then.
  bool keymapAfterFocus = false;

  ~Impl() {
    clipboard.reset();
    cursors.reset();
    for (auto& [h, w] : wins) {
      if (w.ic) XDestroyIC(w.ic);
      XDestroyWindow(dpy, w.xw);
    }
    if (im) XCloseIM(im);
    if (gc) XFreeGC(dpy, gc);
    if (dpy) XCloseDisplay(dpy);
  }

  Win* Find(HWND h) {
    auto it = wins.find(h);
    return it == wins.end() ? nullptr : &it->second;
  }
  HWND HandleOf(Window xw) const {
    auto it = byX.find(xw);
    return it == byX.end() ? 0 : it->second;
  }

  void SetTitle(Win& w, const std::u16string& text) {
    // The old property in Latin-1, the newer one in UTF-8.
    std::string latin1;
    for (char16_t c : text) latin1 += c < 0x100 ? static_cast<char>(c) : '?';
    XChangeProperty(dpy, w.xw, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(latin1.data()), static_cast<int>(latin1.size()));
    const std::string utf8 = WideToUtf8(text);
    XChangeProperty(dpy, w.xw, netWmName, utf8String, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
  }

  void ApplySizeHints(Win& w) {
    XSizeHints* hints = XAllocSizeHints();
    if (!hints) return;
    hints->flags = PPosition | PSize | USPosition | USSize;
    hints->x = w.bounds.Left;
    hints->y = w.bounds.Top;
    hints->width = static_cast<int>(Side(w.bounds.Width()));
    hints->height = static_cast<int>(Side(w.bounds.Height()));
    TSize mn = w.minSize, mx = w.maxSize;
    if (kov::x11::TraitsOf(w.handle).fixedSize) mn = mx = TSize{hints->width, hints->height};
    if (mn.cx > 0 || mn.cy > 0) {
      hints->flags |= PMinSize;
      hints->min_width = std::max(1, mn.cx);
      hints->min_height = std::max(1, mn.cy);
    }
    if (mx.cx > 0 || mx.cy > 0) {
      hints->flags |= PMaxSize;
      hints->max_width = mx.cx > 0 ? mx.cx : 32767;
      hints->max_height = mx.cy > 0 ? mx.cy : 32767;
    }
    XSetWMNormalHints(dpy, w.xw, hints);
    XFree(hints);
  }

  // ---- window states -----------------------------------------------------------

  bool ManagerRunning() const { return XGetSelectionOwner(dpy, wmManagerSelection) != 0; }

  // The atoms of a window's list property (_NET_WM_STATE, _NET_CLIENT_LIST).
  std::vector<unsigned long> ListProperty(Window xw, Atom property, Atom type) {
    std::vector<unsigned long> out;
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, xw, property, 0, 4096, False, type, &actual, &format, &count, &after, &data) ==
            Success &&
        data && format == 32)
      out.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
    if (data) XFree(data);
    return out;
  }

  // What the window manager made of the window: its state, or 0 while it
  // keeps none (withdrawn, or no manager).
  int ManagedState(Window xw) {
    const std::vector<unsigned long> icccm = ListProperty(xw, wmState, wmState);
    if (icccm.empty() || icccm[0] == WithdrawnState) return 0;
    const std::vector<unsigned long> net = ListProperty(xw, netWmState, XA_ATOM);
    auto has = [&](Atom a) { return std::find(net.begin(), net.end(), a) != net.end(); };
    if (icccm[0] == IconicState || has(netWmStateHidden)) return SW_SHOWMINIMIZED;
    return has(netWmStateMaxV) && has(netWmStateMaxH) ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
  }

  // Asks the manager to add or remove the maximised state of a mapped window.
  void SendMaximized(Win& w, bool on) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w.xw;
    e.xclient.message_type = netWmState;
    e.xclient.format = 32;
    e.xclient.data.l[0] = on ? 1 : 0;  // _NET_WM_STATE_ADD, _REMOVE
    e.xclient.data.l[1] = static_cast<long>(netWmStateMaxV);
    e.xclient.data.l[2] = static_cast<long>(netWmStateMaxH);
    e.xclient.data.l[3] = 1;  // a normal application
    XSendEvent(dpy, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  }

  // Before a map: the state the window is to come up in, for the manager.
  void PrepareStateForMap(Win& w) {
    if (XWMHints* hints = XAllocWMHints()) {
      hints->flags = StateHint | InputHint;
      hints->input = True;
      hints->initial_state = w.state == SW_SHOWMINIMIZED ? IconicState : NormalState;
      XSetWMHints(dpy, w.xw, hints);
      XFree(hints);
    }
    if (w.state == SW_SHOWMAXIMIZED) {
      Atom both[2] = {netWmStateMaxV, netWmStateMaxH};
      XChangeProperty(dpy, w.xw, netWmState, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(both), 2);
    } else {
      XDeleteProperty(dpy, w.xw, netWmState);
    }
  }

  // Maps a window the form shows, in its state: a minimised one without a
  // manager stays unmapped, as nothing else could show it iconic.
  void MapInState(Win& w) {
    if (w.state == SW_SHOWMINIMIZED && !ManagerRunning()) return;
    PrepareStateForMap(w);
    XMapRaised(dpy, w.xw);
  }

  // The program changed the state of a shown window.
  void ApplyState(Win& w, int was) {
    const bool manager = ManagerRunning();
    if (w.state == SW_SHOWMINIMIZED) {
      if (manager) XIconifyWindow(dpy, w.xw, screen);
      else XUnmapWindow(dpy, w.xw);
      return;
    }
    // Out of the icon: mapped again (ICCCM's way back to the normal state).
    if (was == SW_SHOWMINIMIZED) {
      if (manager) PrepareStateForMap(w);
      XMapRaised(dpy, w.xw);
    }
    if (manager) SendMaximized(w, w.state == SW_SHOWMAXIMIZED);
  }

  // The manager changed the window's state (its user minimised, maximised
  // or restored it): the form follows.
  void StateFromManager(HWND h, Win& w) {
    const int now = ManagedState(w.xw);
    if (now == 0 || now == w.state) return;
    w.state = now;
    fromServer = true;
    kov::x11::FormStateShownByDisplay(h, now);
    fromServer = false;
  }

  // The window manager's frame: none for a frameless form or a shaped one
  // (its shape is the whole window), a border without a title for a
  // caption-less one, else the manager's own.
  void ApplyDecorations(HWND h, Win& w) {
    const kov::x11::FormTraits f = kov::x11::TraitsOf(h);
    // flags: decorations; decorations: none, or the border alone.
    long motif[5] = {2, 0, 0, 0, 0};
    if (!f.frameless && !f.shaped) {
      if (!f.captionless) {
        XDeleteProperty(dpy, w.xw, motifHints);
        return;
      }
      motif[2] = 2;
    }
    XChangeProperty(dpy, w.xw, motifHints, motifHints, 32, PropModeReplace, reinterpret_cast<unsigned char*>(motif),
                    5);
  }

  // Frame, type and stacking of a form's window, fixed when it is first shown.
  void PrepareFirstMap(HWND h, Win& w) {
    const kov::x11::FormTraits f = kov::x11::TraitsOf(h);
    if (w.popup) {
      XSetWindowAttributes a{};
      a.override_redirect = True;
      a.save_under = True;
      XChangeWindowAttributes(dpy, w.xw, CWOverrideRedirect | CWSaveUnder, &a);
      // Without the grab the pointer goes to what lies below, as over a hint.
      if (!w.grab && hasShape) XShapeCombineRectangles(dpy, w.xw, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
      return;
    }
    ApplySizeHints(w);
    ApplyDecorations(h, w);
    Atom type = netWmTypeNormal;
    if (f.dialog || f.modal) type = netWmTypeDialog;
    if (f.toolWindow) type = netWmTypeUtility;
    XChangeProperty(dpy, w.xw, netWmType, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&type), 1);
    // A modal form stays above the form it was opened from.
    if (f.modal) {
      const HWND owner = GetActiveWindow();
      if (Win* o = owner != h ? Find(owner) : nullptr) XSetTransientForHint(dpy, w.xw, o->xw);
    }
  }

  void Request(Win& w) {
    const TRect& b = w.bounds;
    XMoveResizeWindow(dpy, w.xw, b.Left, b.Top, Side(b.Width()), Side(b.Height()));
    w.requested.push_back(TRect{b.Left, b.Top, b.Left + static_cast<int>(Side(b.Width())),
                                b.Top + static_cast<int>(Side(b.Height()))});
    if (w.requested.size() > 16) w.requested.erase(w.requested.begin());
  }

  // A part of window h (its client coordinates; h may be a child) in the
  // client coordinates of its top-level window, cut to h's own bounds.
  TRect InTopLevel(HWND h, const TRect& r) {
    const HWND top = kov::TopLevelWindow(h);
    if (h == top) return r;
    TWinControl* c = FindControl(h);
    TWinControl* t = FindControl(top);
    if (!c || !t) return TRect{};
    const TPoint co = c->ClientOrigin(), to = t->ClientOrigin();
    // The whole window, border and scroll bars included, in its client coordinates.
    TRect window{0, 0, c->ClientWidth(), c->ClientHeight()};
    if (TWinControl* p = c->Parent()) {
      const TPoint bo = p->ClientToScreen(TPoint{c->Left(), c->Top()});
      window = TRect{bo.x - co.x, bo.y - co.y, bo.x - co.x + c->Width(), bo.y - co.y + c->Height()};
    }
    const TRect in = Meet(r, window);
    if (IsEmpty(in)) return TRect{};
    return TRect{in.Left + co.x - to.x, in.Top + co.y - to.y, in.Right + co.x - to.x, in.Bottom + co.y - to.y};
  }

  void AddDirty(Win& w, const TRect& r) {
    w.dirty = Unite(w.dirty, Meet(r, TRect{0, 0, w.bounds.Width(), w.bounds.Height()}));
  }

  void Blit(Win& w, const TRect& area) {
    const kov::PaintSurfaces::Picture& p = w.picture;
    const TRect r = Meet(area, TRect{0, 0, p.width, p.height});
    if (IsEmpty(r)) return;
    if (directPixels) {
      XImage* img = XCreateImage(dpy, visual, static_cast<unsigned>(depth), ZPixmap, 0,
                                 reinterpret_cast<char*>(const_cast<uint32_t*>(p.pixels.data())),
                                 static_cast<unsigned>(p.width), static_cast<unsigned>(p.height), 32, p.width * 4);
      if (!img) return;
      img->byte_order = LSBFirst;  // our words as this machine stores them; Xlib swaps for the server
      XPutImage(dpy, w.xw, gc, img, r.Left, r.Top, r.Left, r.Top, static_cast<unsigned>(r.Width()),
                static_cast<unsigned>(r.Height()));
      img->data = nullptr;  // ours
      XDestroyImage(img);
      return;
    }
    // Any other visual: one pixel at a time through its colour masks.
    XImage* img = XCreateImage(dpy, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                               static_cast<unsigned>(r.Width()), static_cast<unsigned>(r.Height()), 32, 0);
    if (!img) return;
    img->data = static_cast<char*>(std::malloc(static_cast<size_t>(img->bytes_per_line) * img->height));
    if (!img->data) {
      XDestroyImage(img);
      return;
    }
    auto scale = [](uint32_t v, unsigned long mask) -> unsigned long {
      if (!mask) return 0;
      int shift = 0;
      while (!((mask >> shift) & 1)) ++shift;
      const unsigned long top = mask >> shift;
      return ((v * top + 127) / 255) << shift;
    };
    for (int y = r.Top; y < r.Bottom; ++y)
      for (int x = r.Left; x < r.Right; ++x) {
        const uint32_t px = p.pixels[static_cast<size_t>(y) * static_cast<size_t>(p.width) + static_cast<size_t>(x)];
        const unsigned long v = scale((px >> 16) & 0xFF, visual->red_mask) |
                                scale((px >> 8) & 0xFF, visual->green_mask) | scale(px & 0xFF, visual->blue_mask);
        XPutPixel(img, x - r.Left, y - r.Top, v);
      }
    XPutImage(dpy, w.xw, gc, img, 0, 0, r.Left, r.Top, static_cast<unsigned>(r.Width()),
              static_cast<unsigned>(r.Height()));
    XDestroyImage(img);  // frees the data
  }

  // settledOnly: leaves out windows with paints still to come (a loop that
  // only peeks), so that no half-painted picture reaches the screen.
  void FlushAll(bool settledOnly = false) {
    lastFlush = std::chrono::steady_clock::now();
    deferred = false;
    surfaces.Prune();
    // What was drawn outside a paint (a sample, a script, a click redrawing
    // its figure at once) shows as well as what was painted.
    surfaces.TakeDamage([this](HWND h, const TRect& r) {
      if (Win* w = Find(kov::TopLevelWindow(h))) AddDirty(*w, InTopLevel(h, r));
    });
    for (auto& [h, w] : wins) {
      if (!w.mapped || IsEmpty(w.dirty)) continue;
      if (settledOnly && kov::x11::PaintPending(h)) {
        deferred = true;
        continue;
      }
      const TRect area = w.dirty;
      w.dirty = TRect{};
      surfaces.Compose(h, area, w.picture);
      Blit(w, area);
    }
    UpdateCursors();
    XFlush(dpy);
  }

  // Each window shows the cursor its controls ask for under the pointer; a
  // screen cursor (the hourglass) shows over all of them.
  void UpdateCursors() {
    if (!cursors) return;
    const TCursor everywhere = kov::ScreenWideCursor();
    for (auto& [h, w] : wins) {
      if (!w.mapped) continue;
      TCursor want = crArrow;
      if (everywhere != crDefault) want = everywhere;
      else if (w.xw == pointerWin) want = kov::CursorShownAt(h, pointerAt);
      const unsigned long c = cursors->Get(want);
      if (c == w.cursor) continue;
      XDefineCursor(dpy, w.xw, c);
      w.cursor = c;
    }
  }

  void NotePointer(Window xw, int rootX, int rootY) {
    pointerWin = xw;
    pointerAt = TPoint{rootX, rootY};
  }

  void Grab(Win& w, bool on) {
    if (on && !w.grabbed) {
      w.grabbed = XGrabPointer(dpy, w.xw, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                               GrabModeAsync, GrabModeAsync, 0, 0, CurrentTime) == GrabSuccess;
    } else if (!on && w.grabbed) {
      XUngrabPointer(dpy, CurrentTime);
      w.grabbed = false;
    }
  }

  // The input method, when the display has one for our locale: it composes
  // dead keys and foreign scripts; without it keys are looked up one by one.
  void OpenInputMethod() {
    // Xlib reads multibyte text in the locale's encoding: a UTF-8 one if the
    // program still runs in the plain C locale.
    const char* loc = std::setlocale(LC_CTYPE, nullptr);
    if (!loc || !std::strcmp(loc, "C") || !std::strcmp(loc, "POSIX")) {
      loc = std::setlocale(LC_CTYPE, "");
      if (!loc || !std::strcmp(loc, "C") || !std::strcmp(loc, "POSIX")) std::setlocale(LC_CTYPE, "C.UTF-8");
    }
    if (!XSupportsLocale()) return;
    // The one the user's settings name; else Xlib's own (compose tables, dead keys).
    if (XSetLocaleModifiers("")) im = XOpenIM(dpy, nullptr, nullptr, nullptr);
    if (!im && XSetLocaleModifiers("@im=none")) im = XOpenIM(dpy, nullptr, nullptr, nullptr);
  }

  void CreateInputContext(Win& w, long eventMask) {
    if (!im) return;
    w.ic = XCreateIC(im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, w.xw, XNFocusWindow,
                     w.xw, nullptr);
    if (!w.ic) return;
    long filter = 0;
    if (!XGetICValues(w.ic, XNFilterEvents, &filter, nullptr) && (filter & ~eventMask))
      XSelectInput(dpy, w.xw, eventMask | filter);
  }

  void Key(XKeyEvent& ev, bool down) {
    char buf[64];
    KeySym typed = 0;
    std::string text;
    const Win* w = Find(HandleOf(ev.window));
    if (down && w && w->ic) {
      Status status = 0;
      int n = Xutf8LookupString(w->ic, &ev, buf, sizeof buf, &typed, &status);
      if (status == XBufferOverflow) {
        std::string big(static_cast<size_t>(n), '\0');
        n = Xutf8LookupString(w->ic, &ev, big.data(), n, &typed, &status);
        big.resize(static_cast<size_t>(std::max(n, 0)));
        text = big;
      } else if (status == XLookupChars || status == XLookupBoth) {
        text.assign(buf, static_cast<size_t>(std::max(n, 0)));
      }
      if (status != XLookupKeySym && status != XLookupBoth) typed = 0;
    } else {
      XLookupString(&ev, buf, sizeof buf, &typed, nullptr);
    }
    // A text the input method committed comes without a key (keycode 0).
    const KeySym plain = ev.keycode ? XLookupKeysym(&ev, 0) : 0;
    // Keypad keys as NumLock makes them; every other key as its unshifted symbol.
    const bool keypad = typed >= 0xff80 && typed <= 0xffbd;
    WORD vk = kov::VirtualKeyOfKeysym(keypad ? typed : plain);
    if (!vk) vk = kov::VirtualKeyOfKeysym(typed);
    const bool ctrl = ev.state & ControlMask;
    if (plain == 0xfe03 || typed == 0xfe03) {
      // AltGr is Ctrl+Alt to Windows programs: the characters it makes stay WM_CHAR.
      kov::QueueKeyInput(VK_CONTROL, down, 0);
      kov::QueueKeyInput(VK_MENU, down, 0);
      return;
    }
    // Committed text of an input method, and text the code page cannot
    // hold, goes as a composition result so that Unicode controls keep it.
    if (down && !ctrl) {
      const std::u16string wide = kov::UnicodeOfText(text);
      if (!wide.empty() && (ev.keycode == 0 || wide != kov::CharsOfText(text))) {
        if (vk) kov::QueueKeyInput(vk, down, 0);
        kov::QueueImeText(wide);
        return;
      }
    }
    // Printable text as the input method made it; control codes (Return,
    // Ctrl+letter...) from the key.
    std::u16string chars = down && !ctrl ? kov::CharsOfText(text) : std::u16string();
    if (chars.empty() && down) {
      if (const char16_t ch = kov::CharOfKeysym(typed, ctrl)) chars = ch;
    }
    size_t next = 0;
    if (vk) kov::QueueKeyInput(vk, down, chars.empty() ? 0 : chars[next++]);
    for (; next < chars.size(); ++next) kov::QueueCharInput(chars[next]);
  }

  // Keys let go while another window had the focus (a window manager's
  // Alt+F4, Alt+Tab) are up again; keys held down as we get it are down.
  void TakeKeymap(const XKeymapEvent& ev) {
    std::bitset<256> down;
    for (int code = 8; code < 256; ++code) {
      if (!(static_cast<unsigned char>(ev.key_vector[code / 8]) & (1u << (code % 8)))) continue;
      const KeySym ks = XkbKeycodeToKeysym(dpy, static_cast<KeyCode>(code), 0, 0);
      if (ks == 0xfe03) {  // AltGr: Ctrl+Alt, as its presses give
        down.set(VK_CONTROL);
        down.set(VK_MENU);
      } else if (const WORD vk = kov::VirtualKeyOfKeysym(ks)) {
        down.set(vk);
      }
    }
    kov::QueueKeyboardState(down);
  }

  void Configure(HWND h, Win& w, const XConfigureEvent& ev) {
    int x = ev.x, y = ev.y;
    if (!ev.send_event) {
      // Real events of a framed window are relative to the frame.
      Window child;
      XTranslateCoordinates(dpy, w.xw, root, 0, 0, &x, &y, &child);
    }
    const TRect now{x, y, x + ev.width, y + ev.height};
    auto echo = std::find(w.requested.begin(), w.requested.end(), now);
    if (echo != w.requested.end()) {
      w.requested.erase(w.requested.begin(), echo + 1);
      return;
    }
    w.requested.clear();
    const bool resized = now.Width() != w.bounds.Width() || now.Height() != w.bounds.Height();
    w.bounds = now;
    if (resized) AddDirty(w, TRect{0, 0, now.Width(), now.Height()});
    fromServer = true;
    const TRect kept = kov::x11::FormMovedByDisplay(h, now);
    fromServer = false;
    // A size outside the form's limits (no window manager held it to the
    // hints) goes back to the size the form kept.
    if (!(kept == now) && !IsEmpty(kept)) {
      w.bounds = kept;
      Request(w);
      AddDirty(w, TRect{0, 0, kept.Width(), kept.Height()});
    }
  }

  // ---- embedding -------------------------------------------------------------

  void SendXEmbed(Window to, long message, long detail = 0, long data1 = 0, long data2 = 0) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = to;
    e.xclient.message_type = xembed;
    e.xclient.format = 32;
    e.xclient.data.l[0] = CurrentTime;
    e.xclient.data.l[1] = message;
    e.xclient.data.l[2] = detail;
    e.xclient.data.l[3] = data1;
    e.xclient.data.l[4] = data2;
    XSendEvent(dpy, to, False, NoEventMask, &e);
  }

  // The embedded window: the embedder's one child, taken when it first shows.
  void Adopt(Window embedder, Embedder& e, Window client) {
    if (e.client == client) return;
    e.client = client;
    SendXEmbed(client, kXEmbedEmbeddedNotify, 0, static_cast<long>(embedder), 0);
    if (e.focused) {
      SendXEmbed(client, kXEmbedWindowActivate);
      SendXEmbed(client, kXEmbedFocusIn, kXEmbedFocusCurrent);
    }
  }
  void FindClient(Window embedder, Embedder& e) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(dpy, embedder, &root, &parent, &children, &count)) return;
    if (count > 0) Adopt(embedder, e, children[0]);
    if (children) XFree(children);
  }

  // What the embedded program says, and its window coming and going.
  bool HandleEmbedding(const XEvent& ev) {
    if (ev.type == ClientMessage && ev.xclient.message_type == xembed) {
      auto it = embedders.find(ev.xclient.window);
      if (it == embedders.end()) return true;
      switch (ev.xclient.data.l[1]) {
        case kXEmbedRequestFocus: PostMessage(it->second.control, CM_EMBEDFOCUS, 0, 0); break;
        case kXEmbedFocusNext: PostMessage(it->second.control, CM_EMBEDFOCUS, 1, 0); break;
        case kXEmbedFocusPrev: PostMessage(it->second.control, CM_EMBEDFOCUS, 2, 0); break;
        default: break;
      }
      return true;
    }
    if (ev.type == MapNotify) {
      auto it = embedders.find(ev.xmap.event);
      if (it == embedders.end()) return false;
      if (ev.xmap.window != it->first) Adopt(it->first, it->second, ev.xmap.window);
      return true;
    }
    if (ev.type == DestroyNotify) {
      auto it = embedders.find(ev.xdestroywindow.event);
      if (it == embedders.end()) return false;
      if (it->second.client == ev.xdestroywindow.window) it->second.client = 0;
      return true;
    }
    return false;
  }

  // Keys of a top-level window whose embedded program has the focus go to
  // that program, sent as the embedder of XEmbed sends them.
  bool ForwardKey(XEvent& ev) {
    if (ev.type != KeyPress && ev.type != KeyRelease) return false;
    for (auto& [embedder, e] : embedders) {
      if (!e.focused || e.top != ev.xkey.window) continue;
      if (!e.client) FindClient(embedder, e);
      if (!e.client) return false;
      XEvent key = ev;
      key.xkey.window = e.client;
      key.xkey.subwindow = 0;
      XSendEvent(dpy, e.client, False, NoEventMask, &key);
      return true;
    }
    return false;
  }

  // The top-level window gained or lost the focus: so did its embedded windows.
  void ActivateEmbedded(Window top, bool active) {
    for (auto& [embedder, e] : embedders)
      if (e.top == top && e.client) SendXEmbed(e.client, active ? kXEmbedWindowActivate : kXEmbedWindowDeactivate);
  }

  void Handle(XEvent& ev) {
    const HWND h = HandleOf(ev.xany.window);
    Win* w = h ? Find(h) : nullptr;
    if (ev.type == MappingNotify) {
      XRefreshKeyboardMapping(&ev.xmapping);
      return;
    }
    if (clipboard && clipboard->HandleEvent(ev)) return;
    if (!embedders.empty() && HandleEmbedding(ev)) return;
    if (ev.type == KeymapNotify) {
      if (keymapAfterFocus) TakeKeymap(ev.xkeymap);
      keymapAfterFocus = false;
      return;
    }
    if (!w) return;
    switch (ev.type) {
      case Expose:
        AddDirty(*w, TRect{ev.xexpose.x, ev.xexpose.y, ev.xexpose.x + ev.xexpose.width,
                           ev.xexpose.y + ev.xexpose.height});
        // Never painted yet: ask for it.
        if (!surfaces.CanvasOf(h)) InvalidateRect(h, nullptr, TRUE);
        break;
      case ConfigureNotify: Configure(h, *w, ev.xconfigure); break;
      case MapNotify:
        if (w->popup && w->grab) Grab(*w, true);
        break;
      case UnmapNotify: Grab(*w, false); break;
      case PropertyNotify:
        if (ev.xproperty.atom == wmState || ev.xproperty.atom == netWmState) StateFromManager(h, *w);
        break;
      case ClientMessage:
        if (ev.xclient.message_type == wmProtocols && static_cast<Atom>(ev.xclient.data.l[0]) == wmDelete)
          PostMessage(h, WM_CLOSE, 0, 0);
        break;
      case EnterNotify: NotePointer(w->xw, ev.xcrossing.x_root, ev.xcrossing.y_root); break;
      case LeaveNotify:
        if (pointerWin == w->xw && ev.xcrossing.mode == NotifyNormal) pointerWin = 0;
        break;
      case MotionNotify:
        NotePointer(w->xw, ev.xmotion.x_root, ev.xmotion.y_root);
        kov::QueueMouseInput(h, kov::MouseAction::Move, TPoint{ev.xmotion.x, ev.xmotion.y});
        break;
      case ButtonPress:
      case ButtonRelease: {
        const bool down = ev.type == ButtonPress;
        const TPoint p{ev.xbutton.x, ev.xbutton.y};
        // The server's time of the press: a busy loop may read the two
        // presses of a double click far apart.
        const uint32_t at = static_cast<uint32_t>(ev.xbutton.time);
        NotePointer(w->xw, ev.xbutton.x_root, ev.xbutton.y_root);
        kov::QueueMouseInput(h, kov::MouseAction::Move, p);
        switch (ev.xbutton.button) {
          case Button1:
            kov::QueueMouseInput(h, down ? kov::MouseAction::LeftDown : kov::MouseAction::LeftUp, p, 0, at);
            break;
          case Button2:
            kov::QueueMouseInput(h, down ? kov::MouseAction::MiddleDown : kov::MouseAction::MiddleUp, p, 0, at);
            break;
          case Button3:
            kov::QueueMouseInput(h, down ? kov::MouseAction::RightDown : kov::MouseAction::RightUp, p, 0, at);
            break;
          case Button4:
          case Button5:
            if (down) kov::QueueMouseInput(h, kov::MouseAction::Wheel, p, ev.xbutton.button == Button4 ? 120 : -120);
            break;
          default: break;
        }
        break;
      }
      case KeyPress: Key(ev.xkey, true); break;
      case KeyRelease: Key(ev.xkey, false); break;
      case FocusIn: {
        keymapAfterFocus = true;
        if (w->ic) XSetICFocus(w->ic);
        if (ev.xfocus.detail != NotifyPointer) ActivateEmbedded(w->xw, true);
        // The window manager gave us the focus (a click, Alt+Tab): the form becomes active.
        if (kov::x11::TraitsOf(h).acceptsActivation && GetActiveWindow() != h) SetActiveWindow(h);
        break;
      }
      case FocusOut:
        if (w->ic) XUnsetICFocus(w->ic);
        if (ev.xfocus.detail != NotifyInferior && ev.xfocus.detail != NotifyPointer) ActivateEmbedded(w->xw, false);
        break;
      default: break;
    }
  }

  void Drain() {
    while (XPending(dpy) > 0) {
      XEvent ev;
      XNextEvent(dpy, &ev);
      if (ForwardKey(ev)) continue;
      // The input method takes what it composes (a dead key, then the letter).
      if (XFilterEvent(&ev, 0)) continue;
      Handle(ev);
    }
  }

  void Pump() {
    // A handler run from here (a move, a resize) may peek messages itself.
    if (pumping) return;
    pumping = true;
    Drain();
    // A loop that never waits still shows its changes, about sixty times a second.
    if (deferred || std::chrono::steady_clock::now() - lastFlush >= std::chrono::milliseconds(16)) FlushAll(true);
    pumping = false;
  }
};

std::unique_ptr<X11Backend> X11Backend::Open(const char* display) {
  Display* dpy = XOpenDisplay(display);
  if (!dpy) return nullptr;
  XSetErrorHandler(IgnoreXError);
  auto impl = std::make_unique<Impl>();
  impl->dpy = dpy;
  impl->screen = DefaultScreen(dpy);
  impl->root = RootWindow(dpy, impl->screen);
  impl->visual = DefaultVisual(dpy, impl->screen);
  impl->depth = DefaultDepth(dpy, impl->screen);
  impl->gc = XCreateGC(dpy, impl->root, 0, nullptr);
  impl->directPixels = (impl->depth == 24 || impl->depth == 32) && impl->visual->red_mask == 0xFF0000 &&
                       impl->visual->green_mask == 0x00FF00 && impl->visual->blue_mask == 0x0000FF;
  int eventBase = 0, errorBase = 0;
  impl->hasShape = XShapeQueryExtension(dpy, &eventBase, &errorBase);
  impl->wmProtocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
  impl->wmDelete = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
  impl->netWmName = XInternAtom(dpy, "_NET_WM_NAME", False);
  impl->netWmPid = XInternAtom(dpy, "_NET_WM_PID", False);
  impl->utf8String = XInternAtom(dpy, "UTF8_STRING", False);
  impl->motifHints = XInternAtom(dpy, "_MOTIF_WM_HINTS", False);
  impl->netWmType = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE", False);
  impl->netWmTypeDialog = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE_DIALOG", False);
  impl->netWmTypeUtility = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE_UTILITY", False);
  impl->netWmTypeNormal = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE_NORMAL", False);
  impl->wmState = XInternAtom(dpy, "WM_STATE", False);
  impl->wmManagerSelection = XInternAtom(dpy, ("WM_S" + std::to_string(impl->screen)).c_str(), False);
  impl->netWmState = XInternAtom(dpy, "_NET_WM_STATE", False);
  impl->netWmStateHidden = XInternAtom(dpy, "_NET_WM_STATE_HIDDEN", False);
  impl->netWmStateMaxV = XInternAtom(dpy, "_NET_WM_STATE_MAXIMIZED_VERT", False);
  impl->netWmStateMaxH = XInternAtom(dpy, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
  impl->netClientList = XInternAtom(dpy, "_NET_CLIENT_LIST", False);
  impl->xembed = XInternAtom(dpy, "_XEMBED", False);
  // Held keys repeat as presses without releases, as on Windows.
  Bool supported = False;
  XkbSetDetectableAutoRepeat(dpy, True, &supported);
  impl->OpenInputMethod();
  impl->clipboard = std::make_unique<kov::x11::X11Clipboard>(dpy);
  impl->cursors = std::make_unique<kov::x11::X11Cursors>(dpy);
  return std::unique_ptr<X11Backend>(new X11Backend(std::move(impl)));
}

X11Backend::X11Backend(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
X11Backend::~X11Backend() = default;

void X11Backend::WindowCreated(HWND h, const TRect& bounds) {
  Impl& d = *impl_;
  XSetWindowAttributes a{};
  a.background_pixmap = 0;  // no background: our picture covers it all
  a.bit_gravity = NorthWestGravity;
  const long events = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                     KeyReleaseMask | StructureNotifyMask | FocusChangeMask | EnterWindowMask | LeaveWindowMask |
                     KeymapStateMask | PropertyChangeMask;
  a.event_mask = events;
  const Window xw = XCreateWindow(d.dpy, d.root, bounds.Left, bounds.Top, Side(bounds.Width()), Side(bounds.Height()),
                                  0, CopyFromParent, InputOutput, CopyFromParent,
                                  CWBackPixmap | CWBitGravity | CWEventMask, &a);
  if (!xw) return;
  XSetWMProtocols(d.dpy, xw, &d.wmDelete, 1);
  XClassHint cls{const_cast<char*>("kov"), const_cast<char*>("Kov")};
  XSetClassHint(d.dpy, xw, &cls);
  // Whose window it is: the process and its machine, as other programs
  // (a window list, EXELANCER in another program) find a window's owner.
  const long pid = getpid();
  XChangeProperty(d.dpy, xw, d.netWmPid, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) == 0) {
    char* names[] = {host};
    XTextProperty machine{};
    if (XStringListToTextProperty(names, 1, &machine)) {
      XSetWMClientMachine(d.dpy, xw, &machine);
      XFree(machine.value);
    }
  }
  Impl::Win w;
  w.handle = h;
  w.xw = xw;
  w.bounds = bounds;
  d.CreateInputContext(w, events);
  d.wins[h] = w;
  d.byX[xw] = h;
}

void X11Backend::WindowDestroyed(HWND h) {
  Impl& d = *impl_;
  Impl::Win* w = d.Find(h);
  if (!w) return;
  d.Grab(*w, false);
  if (d.pointerWin == w->xw) d.pointerWin = 0;
  d.byX.erase(w->xw);
  if (w->ic) XDestroyIC(w->ic);
  XDestroyWindow(d.dpy, w->xw);
  d.wins.erase(h);
  XFlush(d.dpy);
}

void X11Backend::WindowShown(HWND h, bool visible) {
  Impl& d = *impl_;
  Impl::Win* w = d.Find(h);
  if (!w || w->mapped == visible) return;
  w->mapped = visible;
  if (visible) {
    if (!w->shownOnce) {
      w->shownOnce = true;
      d.PrepareFirstMap(h, *w);
    }
    // Placed where the form says (a window manager may have moved it while hidden).
    d.Request(*w);
    if (w->popup) XMapRaised(d.dpy, w->xw);
    else d.MapInState(*w);
    d.AddDirty(*w, TRect{0, 0, w->bounds.Width(), w->bounds.Height()});
    kov::x11::InvalidateWindowTree(h);
  } else {
    d.Grab(*w, false);
    XUnmapWindow(d.dpy, w->xw);
  }
  XFlush(d.dpy);
}

void X11Backend::WindowMoved(HWND h, const TRect& bounds) {
  Impl& d = *impl_;
  Impl::Win* w = d.Find(h);
  if (!w) return;
  if (d.fromServer) return;  // X already has it
  const bool resized = bounds.Width() != w->bounds.Width() || bounds.Height() != w->bounds.Height();
  w->bounds = bounds;
  d.Request(*w);
  if (resized) {
    d.AddDirty(*w, TRect{0, 0, bounds.Width(), bounds.Height()});
    if (w->shownOnce && !w->popup) d.ApplySizeHints(*w);
  }
}

void X11Backend::WindowStateChanged(HWND h, int showState) {
  Impl& d = *impl_;
  Impl::Win* w = d.Find(h);
  if (!w || w->popup || d.fromServer || w->state == showState) return;
  const int was = w->state;
  w->state = showState;
  if (!w->mapped) return;  // shown in that state when the form shows
  d.ApplyState(*w, was);
  XFlush(d.dpy);
}

void X11Backend::MinimizeOtherPrograms() {
  Impl& d = *impl_;
  if (!d.ManagerRunning()) return;  // nothing could show them again
  for (const unsigned long xw : d.ListProperty(d.root, d.netClientList, XA_WINDOW)) {
    if (d.byX.count(xw)) continue;
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d.dpy, xw, &a) || a.map_state != IsViewable) continue;
    XIconifyWindow(d.dpy, xw, d.screen);
  }
  XFlush(d.dpy);
}

void X11Backend::WindowTextChanged(HWND h, const std::u16string& text) {
  Impl& d = *impl_;
  if (Impl::Win* w = d.Find(h)) d.SetTitle(*w, text);
}

void X11Backend::WindowRaised(HWND h) {
  Impl& d = *impl_;
  Impl::Win* w = d.Find(h);
  if (!w || !w->mapped) return;
  XRaiseWindow(d.dpy, w->xw);
}

void X11Backend::Invalidated(HWND h, const TRect& r, bool erase) {
  Impl& d = *impl_;
  Impl::Win* w = d.Find(kov::TopLevelWindow(h));
  if (!w) return;
  d.surfaces.Prepare(h, r, erase);
  d.AddDirty(*w, d.InTopLevel(h, r));
}

void X11Backend::CaretChanged(HWND h, const TRect& r) {
  Impl& d = *impl_;
  if (Impl::Win* w = d.Find(kov::TopLevelWindow(h))) d.AddDirty(*w, d.InTopLevel(h, r));
}

void X11Backend::Flush() { impl_->FlushAll(); }

void X11Backend::CursorChanged() {
  impl_->UpdateCursors();
  // Done by the server before the long work that follows starts.
  XSync(impl_->dpy, False);
}

void X11Backend::Wait(int wakeFd, int timeoutMs) {
  Impl& d = *impl_;
  // Everything asked for has been painted by now: show it.
  d.FlushAll();
  if (XPending(d.dpy) > 0) return;
  // Both the queue's wake-up and the X connection (poll: no limit on descriptor numbers).
  pollfd fds[2] = {{wakeFd, POLLIN, 0}, {ConnectionNumber(d.dpy), POLLIN, 0}};
  ::poll(fds, 2, timeoutMs < 0 ? -1 : timeoutMs);
}

void X11Backend::PumpInput() { impl_->Pump(); }

std::vector<TRect> X11Backend::Monitors() const {
  const Impl& d = *impl_;
  return {TRect{0, 0, DisplayWidth(d.dpy, d.screen), DisplayHeight(d.dpy, d.screen)}};
}

void X11Backend::SetShape(HWND h, const std::vector<TRect>& region) {
  Impl& d = *impl_;
  Impl::Win* w = d.Find(h);
  if (!w || !d.hasShape) return;
  if (region.empty()) {
    XShapeCombineMask(d.dpy, w->xw, ShapeBounding, 0, 0, 0, ShapeSet);
  } else {
    std::vector<XRectangle> rects;
    rects.reserve(region.size());
    for (const TRect& r : region) {
      if (IsEmpty(r)) continue;
      rects.push_back(XRectangle{static_cast<short>(std::clamp(r.Left, -32768, 32767)),
                                 static_cast<short>(std::clamp(r.Top, -32768, 32767)),
                                 static_cast<unsigned short>(Side(r.Width())),
                                 static_cast<unsigned short>(Side(r.Height()))});
    }
    XShapeCombineRectangles(d.dpy, w->xw, ShapeBounding, 0, 0, rects.data(), static_cast<int>(rects.size()), ShapeSet,
                            Unsorted);
  }
  XFlush(d.dpy);
}

void X11Backend::WindowShaped(HWND h, const std::vector<TRect>& region) {
  Impl& d = *impl_;
  Impl::Win* w = d.Find(h);
  if (!w || w->popup) return;
  // A window region counts from the window's outer corner, where the thin
  // border of a caption-less window puts the client area one pixel in; the
  // X window is the client area alone.
  const int in = kov::x11::TraitsOf(h).frameless ? 0 : 1;
  std::vector<TRect> client;
  client.reserve(region.size());
  for (const TRect& r : region) client.push_back(TRect{r.Left - in, r.Top - in, r.Right - in, r.Bottom - in});
  SetShape(h, client);
  if (w->shownOnce) d.ApplyDecorations(h, *w);
  XFlush(d.dpy);
}

void X11Backend::WindowSizeLimits(HWND h, TSize minSize, TSize maxSize) {
  Impl& d = *impl_;
  Impl::Win* w = d.Find(h);
  if (!w) return;
  w->minSize = minSize;
  w->maxSize = maxSize;
  if (w->shownOnce && !w->popup) d.ApplySizeHints(*w);
}

void X11Backend::SetPopup(HWND h, bool popup, bool grab) {
  if (Impl::Win* w = impl_->Find(h)) {
    w->popup = popup;
    w->grab = grab;
  }
}

bool X11Backend::ShowPopup(HWND h, const TRect& bounds, bool visible, bool grab) {
  if (!NativeWindow(h)) {
    if (!visible) return true;
    WindowCreated(h, bounds);
    SetPopup(h, true, grab);
  }
  if (visible) WindowMoved(h, bounds);
  WindowShown(h, visible);
  return true;
}

void X11Backend::ForgetPopup(HWND h) {
  if (NativeWindow(h)) WindowDestroyed(h);
}

unsigned long X11Backend::NativeWindow(HWND h) const {
  auto it = impl_->wins.find(h);
  return it == impl_->wins.end() ? 0 : it->second.xw;
}

unsigned long X11Backend::CreateVideoSurface(HWND topLevel) {
  Impl& d = *impl_;
  Impl::Win* w = d.Find(topLevel);
  if (!w) return 0;
  const Window s = XCreateSimpleWindow(d.dpy, w->xw, 0, 0, 1, 1, 0, 0, BlackPixel(d.dpy, DefaultScreen(d.dpy)));
  XFlush(d.dpy);
  return s;
}

void X11Backend::PlaceVideoSurface(unsigned long surface, const TRect& r) {
  Impl& d = *impl_;
  if (!surface) return;
  if (r.Width() <= 0 || r.Height() <= 0) {
    XUnmapWindow(d.dpy, surface);
  } else {
    XMoveResizeWindow(d.dpy, surface, r.Left, r.Top, Side(r.Width()), Side(r.Height()));
    XMapWindow(d.dpy, surface);
  }
  XFlush(d.dpy);
}

void X11Backend::DestroyVideoSurface(unsigned long surface) {
  if (!surface) return;
  impl_->embedders.erase(surface);
  XDestroyWindow(impl_->dpy, surface);
  XFlush(impl_->dpy);
}

unsigned long X11Backend::CreateEmbedder(HWND topLevel, HWND control) {
  Impl& d = *impl_;
  Impl::Win* w = d.Find(topLevel);
  const unsigned long s = CreateVideoSurface(topLevel);
  if (!s) return 0;
  // Its child's coming and going, and what the child sends it.
  XSelectInput(d.dpy, s, SubstructureNotifyMask);
  d.embedders[s] = Impl::Embedder{w->xw, control, 0, false};
  XFlush(d.dpy);
  return s;
}

void X11Backend::FocusEmbedded(unsigned long embedder, bool focused) {
  Impl& d = *impl_;
  auto it = d.embedders.find(embedder);
  if (it == d.embedders.end() || it->second.focused == focused) return;
  Impl::Embedder& e = it->second;
  e.focused = focused;
  if (!e.client) d.FindClient(embedder, e);  // sends the focus itself when it finds one
  else if (focused) {
    d.SendXEmbed(e.client, kXEmbedWindowActivate);
    d.SendXEmbed(e.client, kXEmbedFocusIn, kXEmbedFocusCurrent);
  } else {
    d.SendXEmbed(e.client, kXEmbedFocusOut);
  }
  XFlush(d.dpy);
}

namespace {

// One colour channel of a true-colour pixel, as 8 bits.
uint32_t Channel(unsigned long pixel, unsigned long mask) {
  if (!mask) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  const unsigned long top = mask >> shift;
  const unsigned long v = (pixel & mask) >> shift;
  return static_cast<uint32_t>(v * 255 / top);
}

// Window win, whose top left corner stands at (x, y) of bmp, as the screen
// shows it; then those of its windows whose depth differs, which its own
// image leaves undefined.
void CopyShownWindow(Display* dpy, Window win, int x, int y, TBitmap& bmp) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(dpy, win, &a) || a.map_state != IsViewable || a.c_class == InputOnly) return;
  int sx = 0, sy = 0;
  Window child;
  if (!XTranslateCoordinates(dpy, win, a.root, 0, 0, &sx, &sy, &child)) return;
  // Only what lies on the screen can be read.
  const int screen = XScreenNumberOfScreen(a.screen);
  const TRect shown = Meet(TRect{sx, sy, sx + a.width, sy + a.height},
                           TRect{0, 0, DisplayWidth(dpy, screen), DisplayHeight(dpy, screen)});
  if (!IsEmpty(shown) && a.visual && a.visual->c_class == TrueColor) {
    if (XImage* image = XGetImage(dpy, win, shown.Left - sx, shown.Top - sy, Side(shown.Width()),
                                  Side(shown.Height()), AllPlanes, ZPixmap)) {
      for (int row = 0; row < image->height; ++row) {
        const int by = y + shown.Top - sy + row;
        uint32_t* line = bmp.ScanLine(by);
        if (!line) continue;
        for (int col = 0; col < image->width; ++col) {
          const int bx = x + shown.Left - sx + col;
          if (bx < 0 || bx >= bmp.Width()) continue;
          const unsigned long p = XGetPixel(image, col, row);
          line[bx] = 0xFF000000u | Channel(p, a.visual->red_mask) << 16 | Channel(p, a.visual->green_mask) << 8 |
                     Channel(p, a.visual->blue_mask);
        }
      }
      XDestroyImage(image);
    }
  }
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(dpy, win, &root, &parent, &children, &n)) return;
  for (unsigned i = 0; i < n; ++i) {
    XWindowAttributes c;
    if (XGetWindowAttributes(dpy, children[i], &c) && c.depth != a.depth)
      CopyShownWindow(dpy, children[i], x + c.x, y + c.y, bmp);
  }
  if (children) XFree(children);
}

}  // namespace

void X11Backend::CopyEmbeddedWindows(HWND topLevel, TBitmap& bmp) {
  Impl& d = *impl_;
  Impl::Win* w = d.Find(topLevel);
  if (!w || !w->mapped) return;
  XSync(d.dpy, False);
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d.dpy, w->xw, &root, &parent, &children, &n)) return;
  for (unsigned i = 0; i < n; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(d.dpy, children[i], &a)) CopyShownWindow(d.dpy, children[i], a.x, a.y, bmp);
  }
  if (children) XFree(children);
}

int X11Backend::ConnectionFd() const { return ConnectionNumber(impl_->dpy); }

kov::ClipboardProvider* X11Backend::Clipboard() const { return impl_->clipboard.get(); }

// ---- installation -------------------------------------------------------------

namespace kov {

namespace {
X11Backend* g_display = nullptr;  // never freed: forms may outlive any owner at exit
}

bool InstallDisplayBackend() {
  if (g_display) {
    SetBackend(g_display);
    return true;
  }
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return false;
  std::unique_ptr<X11Backend> b = X11Backend::Open(name);
  if (!b) {
    ReportToHost("cannot open display \"" + Utf8ToAnsi(name) + "\"; running without windows");
    return false;
  }
  g_display = b.release();
  ClaimUiThread();
  RegisterDisplayBackend(g_display);
  SetBackend(g_display);
  SetClipboardProvider(g_display->Clipboard());
  x11::AdoptForms(*g_display);
  InstallDisplayDialogs();
  return true;
}

X11Backend* DisplayBackend() {
  return g_display && &CurrentBackend() == static_cast<Backend*>(g_display) ? g_display : nullptr;
}

void SetWindowRegion(HWND h, const std::vector<TRect>& region) {
  if (X11Backend* b = DisplayBackend()) b->SetShape(h, region);
}
void SetPopupWindow(HWND h, bool popup) {
  if (X11Backend* b = DisplayBackend()) b->SetPopup(h, popup);
}

}  // namespace kov
