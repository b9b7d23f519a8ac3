// The control layer's window on the screen run time. The run time keeps the
// input latches (keys, mouse buttons and position), the current figure and
// form, the design mode and the name of the last dropped file in an object of
// its own; the control layer only reports what reached a control and asks the
// little it must know, through the host the run time installs. Without one,
// reports go nowhere and every question gets the neutral answer.
#pragma once
#include <cstdint>
#include <string>

#include "platform/system/handles.h"
#include "platform/system/wintypes.h"

class TControl;
class TCustomForm;

namespace kov {

class FigureHost {
 public:
  // A mouse message reached a form or windowed control, at (x, y) of the
  // receiver's client area.
  virtual void MouseMessage(UINT, int32_t, int32_t) {}
  // The controls have had that message.
  virtual void MouseMessageDone() {}
  // A left press (down) or release reached control c. Its edge byte and the
  // variable bit it drives are the host's to set, when the run time's cycle
  // takes that edge; without a host, at once.
  virtual void LeftEdgeReached(TControl* c, bool down);
  // The right-button release latch; the dispatch over overlapping drawn
  // controls reads and sets it so that only the first one opens its menu.
  virtual bool RightUpLatched() const { return false; }
  virtual void SetRightUpLatched(bool) {}
  // A right-button release reached drawn controls (once per release).
  virtual void RightUpReachedFigure() {}
  // A key went down, or up, in window (a control's own, not a system dialog's).
  virtual void KeyDown(uint16_t, HWND) {}
  virtual void KeyUp(uint16_t, HWND) {}
  // A character in the 8-bit code page was typed.
  virtual void KeyPress(uint8_t) {}
  // Files were dropped on a control; name is the first of them.
  virtual void FilesDropped(const std::string&) {}
  // Bounds set now are design bounds.
  virtual bool InDesignMode() const { return false; }
  // The form screen code acts on; the layer sets it for the length of a
  // paint or a message hook call and puts it back after.
  virtual TCustomForm* CurrentForm() const { return nullptr; }
  virtual void SetCurrentForm(TCustomForm*) {}
  // A control or form is being destroyed: the run time lets go of it.
  virtual void ControlGone(TControl*) {}
  virtual void FormGone(TCustomForm*) {}

 protected:
  // Hosts live as long as the program, and nothing deletes one through this
  // class: no destructor runs at exit while controls may still go.
  ~FigureHost() = default;
};

// One host; nullptr goes back to the neutral one.
void SetFigureHost(FigureHost* host);
FigureHost& Host();

}  // namespace kov
