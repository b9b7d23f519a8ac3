// The display backend on an X server (Xlib). Every top-level form is an X
// window showing the picture its controls painted (blitted on expose and once
// painting is done, with whatever was drawn outside a paint since the last
// pass of the loop); pointer and keyboard input enter the message queue as the
// Windows input would; closing the window from the window manager asks the
// form to close.
#pragma once
#include <memory>
#include <vector>

#include "platform/events/backend.h"

class TBitmap;
class TWinControl;
namespace kov {
class ClipboardProvider;
}

class X11Backend final : public Backend {
 public:
  // Connects to the display (nullptr: $DISPLAY); nullptr when it cannot.
  static std::unique_ptr<X11Backend> Open(const char* display = nullptr);
  ~X11Backend() override;
  X11Backend(const X11Backend&) = delete;
  X11Backend& operator=(const X11Backend&) = delete;

  void WindowCreated(HWND h, const TRect& bounds) override;
  void WindowDestroyed(HWND h) override;
  void WindowShown(HWND h, bool visible) override;
  void WindowMoved(HWND h, const TRect& bounds) override;
  void WindowTextChanged(HWND h, const std::u16string& text) override;
  void WindowRaised(HWND h) override;
  // Minimised: iconified by the window manager, else unmapped; restored and
  // maximised through the manager's states (the form sizes itself too).
  void WindowStateChanged(HWND h, int showState) override;
  void MinimizeOtherPrograms() override;
  void WindowSizeLimits(HWND h, TSize minSize, TSize maxSize) override;
  // A form's window region: its shape on the server, the window manager's
  // frame taken away while it is shaped.
  void WindowShaped(HWND h, const std::vector<TRect>& region) override;
  void Invalidated(HWND h, const TRect& r, bool erase) override;
  void CaretChanged(HWND h, const TRect& r) override;
  void CursorChanged() override;
  void Wait(int wakeFd, int timeoutMs) override;
  void PumpInput() override;
  std::vector<TRect> Monitors() const override;
  bool ShowPopup(HWND h, const TRect& bounds, bool visible, bool grab) override;
  void ForgetPopup(HWND h) override;

  // The window's shape: the union of the rectangles (client coordinates);
  // an empty list makes it rectangular again.
  void SetShape(HWND h, const std::vector<TRect>& region);
  // A pop-up (menu, drop-down list, hint) is placed by us, not the window
  // manager, and has no frame. With grab it takes the pointer while shown so
  // that a click anywhere reaches it; without, the pointer passes through it
  // (a hint). Set before the window is first shown.
  void SetPopup(HWND h, bool popup, bool grab = true);
  // Puts every painted area on the screen now.
  void Flush();

  // The X window of a top-level window (0 when none) and the connection's descriptor.
  unsigned long NativeWindow(HWND h) const;
  // A child X window of a top-level window, for a video device that draws
  // into a window itself; our painting of the parent leaves it alone. Placed
  // in the top-level window's client coordinates, shown while r is not
  // empty. 0 when h has no window on the display.
  unsigned long CreateVideoSurface(HWND topLevel);
  void PlaceVideoSurface(unsigned long surface, const TRect& r);
  void DestroyVideoSurface(unsigned long surface);
  // A child window of a top-level window for another program's window to be
  // embedded in, as the embedder of the XEmbed protocol; placed and
  // destroyed as a video surface. While FocusEmbedded says that control has
  // the focus, the top-level window's keys go to the embedded program; the
  // program's focus requests and its tabbing out come to control as
  // CM_EMBEDFOCUS. 0 when topLevel has no window on the display.
  unsigned long CreateEmbedder(HWND topLevel, HWND control);
  void FocusEmbedded(unsigned long embedder, bool focused);
  // What the display shows of the windows inside a top-level window that
  // devices or other programs draw into (video surfaces, embedded
  // programs), copied into bmp at their places in the client area. Parts
  // off the screen stay as they were in bmp.
  void CopyEmbeddedWindows(HWND topLevel, TBitmap& bmp);
  int ConnectionFd() const;
  // The CLIPBOARD selection of this display, as the clipboard's text provider.
  kov::ClipboardProvider* Clipboard() const;

 private:
  struct Impl;
  explicit X11Backend(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

namespace kov {

// For programs that want a display: installs the X11 backend when DISPLAY
// is set and the display opens (message boxes and popup menus then show as
// windows), else keeps the headless one. Forms made before get their
// windows then. True when the display backend is in use.
bool InstallDisplayBackend();
// The installed display backend while it is the current one, else nullptr.
X11Backend* DisplayBackend();

// Shape (the union of the rectangles in client coordinates, as a window
// region; empty: rectangular) and pop-up role of a top-level window on the
// display; nothing without one.
void SetWindowRegion(HWND h, const std::vector<TRect>& region);
void SetPopupWindow(HWND h, bool popup);

}  // namespace kov
