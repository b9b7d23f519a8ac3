// What another client sees on the display, without Xlib's names in the test.
#pragma once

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
// A person's input through XTest: a left click at a point of a window, and
// text typed key by key (ASCII; "\t" is Tab, capitals with Shift).
void ClickAt(unsigned long window, int x, int y);
void MovePointerTo(unsigned long window, int x, int y);
void Type(const char* text);

}  // namespace x11probe
