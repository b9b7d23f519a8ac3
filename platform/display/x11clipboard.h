// The clipboard's text on an X display: the CLIPBOARD selection. Putting
// text makes our window its owner and answers other programs' requests for
// it (UTF8_STRING, STRING, TEXT, TARGETS); getting text asks the owner for
// it, waiting a little for the answer. Transfers in pieces (INCR) are not
// offered.
#pragma once
#include <string>

#include "platform/events/clipboard.h"

#include <X11/Xlib.h>

namespace kov::x11 {

class X11Clipboard final : public ClipboardProvider {
 public:
  // Uses dpy for a window of its own; the caller keeps dpy open longer.
  explicit X11Clipboard(Display* dpy);
  ~X11Clipboard() override;
  X11Clipboard(const X11Clipboard&) = delete;
  X11Clipboard& operator=(const X11Clipboard&) = delete;

  void Put(const std::u16string& text) override;
  // Text when another program owns the selection and answers in time.
  std::optional<std::u16string> Get() override;
  // Takes the selection events of its window; false for any other event.
  bool HandleEvent(const XEvent& ev);

 private:
  void Answer(const XSelectionRequestEvent& req);

  Display* dpy_;
  Window win_ = 0;
  Atom clipboard_, targets_, utf8_, text_, property_;
  bool owner_ = false;
  std::string utf8Text_;
};

}  // namespace kov::x11
