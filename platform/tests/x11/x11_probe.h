// What another client sees on the display, without Xlib's names in the test.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace x11probe {

struct ChildWindow {
  unsigned long id = 0;
  int x = 0, y = 0;
  unsigned width = 0, height = 0;
};

bool Open();
void Close();
unsigned TopLevelCount();
// Those of them that are mapped (a toolkit's hidden helper windows are not).
unsigned ViewableTopLevelCount();
// The only child of the window, if it has exactly one.
bool OnlyChild(unsigned long window, ChildWindow& out);
// 0xRRGGBB, or -1 when it cannot be read.
long Pixel(unsigned long window, int x, int y);
// How many pixels of a rectangle of the window are 0xRRGGBB rgb.
unsigned CountPixels(unsigned long window, int x, int y, unsigned width, unsigned height, long rgb);
// A rectangle of the window row by row, each pixel 0xRRGGBB; empty when it
// cannot be read.
std::vector<uint32_t> Picture(unsigned long window, int x, int y, unsigned width, unsigned height);
// A person's input through XTest: a left click at a point of a window, and
// text typed key by key (ASCII; "\t" is Tab, capitals with Shift).
void ClickAt(unsigned long window, int x, int y);
void MovePointerTo(unsigned long window, int x, int y);
void Type(const char* text);

// The pointer, as a person moves it (XTest): to a screen point, a button
// pressed or let go. Each waits until the server has done it.
void MovePointer(int x, int y);
void PressButton(unsigned button, bool down);
void PressKey(const char* keysymName, bool down);
// Whether a key held down repeats (the server's setting, for every client).
void SetKeyRepeat(bool on);

// The cursor the display shows now (XFixes): its picture as 0xAARRGGBB
// words and its hot spot.
struct CursorPicture {
  unsigned width = 0, height = 0;
  int xhot = 0, yhot = 0;
  std::vector<uint32_t> pixels;
  bool operator==(const CursorPicture&) const = default;
};
CursorPicture ShownCursor();
// The picture of a shape of the X cursor font, as the display shows it
// (read over a window of the probe's own, the pointer put back after).
CursorPicture FontCursor(unsigned shape);

// Resizes a window as a window manager would for a person dragging its edge.
void ResizeWindow(unsigned long window, unsigned width, unsigned height);

// The top-level windows that are mapped, with their places.
std::vector<ChildWindow> ViewableTopLevels();

// The window manager that KOV_TEST_WM names (openbox), started on the
// display with its packaged settings and waited for until it manages the
// screen: false when it could not be. True at once when none is named.
// Call after Open; StopWindowManager ends the one started.
bool StartWindowManagerIfAsked();
void StopWindowManager();

// The window's bounding shape as the server keeps it (XShape): its
// rectangles in the window's coordinates; one rectangle, the whole window,
// when it has no shape of its own.
std::vector<ChildWindow> ShapeRectangles(unsigned long window);
// The decorations a window asks of the window manager (_MOTIF_WM_HINTS),
// or -1 when it asks nothing of them.
long MotifDecorations(unsigned long window);
// A pixel of the screen as shown, 0xRRGGBB.
long ScreenPixel(int x, int y);
// The title a window (or, under a window manager's frame, its client) shows,
// as the window's 8-bit name; empty when it has none.
std::string WindowTitle(unsigned long window);
// Whether keys typed now reach the window: it has the focus, or the focus
// follows the pointer (no window manager), which the caller keeps over it.
bool KeysGoTo(unsigned long window);

// A client window's state as the display keeps it: mapped and viewable,
// iconic by the window manager (WM_STATE), hidden and maximised by its
// states (_NET_WM_STATE), and its size.
struct WindowStateSeen {
  bool viewable = false, iconic = false, hidden = false, maximized = false;
  unsigned width = 0, height = 0;
};
WindowStateSeen StateOf(unsigned long window);
// Minimises a window as a person does through the window manager
// (WM_CHANGE_STATE to the root); nothing happens without a manager.
void Minimize(unsigned long window);
// The screen's size.
void ScreenSize(unsigned& width, unsigned& height);
// Whether a window manager manages the screen.
bool ManagerRunning();

}  // namespace x11probe
