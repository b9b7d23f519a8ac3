// The desktop around the program: the top-level windows of every program,
// the processes that own them, keyboard events sent to whatever window has
// the keyboard, and restarting the machine. Under X11 the windows come from
// the window manager's client list and keys go through XTest; without a
// display there are no other windows and keys enter our own input queue.
// Tests install a fake.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/system/wintypes.h"

struct DesktopWindow {
  unsigned long id = 0;
  std::string title;
  int pid = 0;  // 0: unknown
};

class Desktop {
 public:
  virtual ~Desktop() = default;
  // Top-level windows with a non-empty title, shown or hidden.
  virtual std::vector<DesktopWindow> Windows() = 0;
  // The file name of the program a process runs (under an emulator, the
  // program it runs, not the emulator); "???" when it cannot be read.
  virtual std::string ProgramName(int pid);
  virtual void Raise(unsigned long window) = 0;
  // Ends a process at once; false when it could not be signalled.
  virtual bool Kill(int pid);
  // False when a key sent now would reach no window (without a display, a
  // program with no window of its own has nothing that takes keys).
  virtual bool KeysReachAWindow() { return true; }
  // A virtual key pressed or released.
  virtual void KeyEvent(WORD vk, bool down, bool extended) = 0;
  // The virtual key that types ch in the keyboard layout and the Shift (1),
  // Ctrl (2) and Alt (4) it needs; false when the layout has no key for it.
  virtual bool KeyOfChar(char ch, WORD& vk, int& modifiers) = 0;
  // Restarts this machine with a message to its users; false when refused.
  virtual bool Reboot(const std::string& message);
};

// The display's desktop when the X11 backend is in use, else the one without
// display; a desktop a test installed wins over both.
Desktop& CurrentDesktop();
void SetDesktop(Desktop* desktop);  // nullptr: back to the default

// The virtual key and modifiers of a character on a US keyboard.
bool UsKeyOfChar(char ch, WORD& vk, int& modifiers);
