#include "platform/display/x11clipboard.h"

#include <X11/Xatom.h>
#include <poll.h>

#include <chrono>

#include "platform/system/encoding.h"

namespace kov::x11 {

namespace {
// How long a paste waits for the selection's owner.
constexpr auto kAnswerWait = std::chrono::milliseconds(2000);
}  // namespace

X11Clipboard::X11Clipboard(Display* dpy) : dpy_(dpy) {
  win_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), -10, -10, 1, 1, 0, 0, 0);
  clipboard_ = XInternAtom(dpy_, "CLIPBOARD", False);
  targets_ = XInternAtom(dpy_, "TARGETS", False);
  utf8_ = XInternAtom(dpy_, "UTF8_STRING", False);
  text_ = XInternAtom(dpy_, "TEXT", False);
  property_ = XInternAtom(dpy_, "KOV_CLIPBOARD", False);
}

X11Clipboard::~X11Clipboard() { XDestroyWindow(dpy_, win_); }

void X11Clipboard::Put(const std::u16string& text) {
  utf8Text_ = WideToUtf8(text);
  XSetSelectionOwner(dpy_, clipboard_, win_, CurrentTime);
  owner_ = XGetSelectionOwner(dpy_, clipboard_) == win_;
  XFlush(dpy_);
}

std::optional<std::u16string> X11Clipboard::Get() {
  const Window owner = XGetSelectionOwner(dpy_, clipboard_);
  if (owner == None || owner == win_) return std::nullopt;
  XDeleteProperty(dpy_, win_, property_);
  XConvertSelection(dpy_, clipboard_, utf8_, property_, win_, CurrentTime);
  XFlush(dpy_);
  const auto until = std::chrono::steady_clock::now() + kAnswerWait;
  XEvent ev;
  while (!XCheckTypedWindowEvent(dpy_, win_, SelectionNotify, &ev)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd fd{ConnectionNumber(dpy_), POLLIN, 0};
    ::poll(&fd, 1, static_cast<int>(left.count()));
  }
  if (ev.xselection.property == None) return std::nullopt;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(dpy_, win_, property_, 0, 0x1000000, True, AnyPropertyType, &type, &format, &count, &after,
                         &data) != Success || !data)
    return std::nullopt;
  std::optional<std::u16string> text;
  if (format == 8 && type == utf8_) {
    text = Utf8ToWide(std::string_view(reinterpret_cast<const char*>(data), count));
  } else if (format == 8 && type == XA_STRING) {
    std::u16string latin1;
    for (unsigned long i = 0; i < count; ++i) latin1.push_back(data[i]);
    text = latin1;
  }
  XFree(data);
  return text;
}

void X11Clipboard::Answer(const XSelectionRequestEvent& req) {
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.display = req.display;
  reply.xselection.requestor = req.requestor;
  reply.xselection.selection = req.selection;
  reply.xselection.target = req.target;
  reply.xselection.time = req.time;
  // Old clients name no property: the target's name serves.
  const Atom property = req.property == None ? req.target : req.property;
  reply.xselection.property = property;
  if (!owner_ || req.selection != clipboard_) {
    reply.xselection.property = None;
  } else if (req.target == targets_) {
    const Atom offered[] = {targets_, utf8_, text_, XA_STRING};
    XChangeProperty(dpy_, req.requestor, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(offered), 4);
  } else if (req.target == utf8_ || req.target == text_) {
    XChangeProperty(dpy_, req.requestor, property, utf8_, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(utf8Text_.data()), static_cast<int>(utf8Text_.size()));
  } else if (req.target == XA_STRING) {
    std::string latin1;
    for (char16_t c : Utf8ToWide(utf8Text_)) latin1 += c < 0x100 ? static_cast<char>(c) : '?';
    XChangeProperty(dpy_, req.requestor, property, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(latin1.data()), static_cast<int>(latin1.size()));
  } else {
    reply.xselection.property = None;
  }
  XSendEvent(dpy_, req.requestor, False, NoEventMask, &reply);
  XFlush(dpy_);
}

bool X11Clipboard::HandleEvent(const XEvent& ev) {
  if (ev.type == SelectionRequest && ev.xselectionrequest.owner == win_) {
    Answer(ev.xselectionrequest);
    return true;
  }
  if (ev.type == SelectionClear && ev.xselectionclear.window == win_) {
    // Another program put something: it is read from there from now on.
    owner_ = false;
    return true;
  }
  return false;
}

}  // namespace kov::x11
