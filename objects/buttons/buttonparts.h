// What the button objects share: the glyph picture by name, the exclusive
// groups of their figures, and the designer's bitmap choice.
#pragma once
#include <string>

#include "platform/buttonglyph.h"
#include "platform/canvas.h"

// Loads name + ".Bmp" from the current folder, else the program's bitmap
// resource named by name up to its first ".". A picture taller than 0 goes
// into the glyph with one image when square and two (up, disabled)
// otherwise. An empty name clears the glyph. Gives false when neither source
// exists (the glyph keeps what it had); an unreadable file gives no picture.
bool LoadGlyphPicture(const std::string& name, TButtonGlyph& glyph);

// The current figure's group from its first member on: true when there is a
// second member, and, with strict, that member is a button figure of object
// value 0. The current figure stays current.
bool ExamineButtonGroup(bool strict);
// Clears the button state of every other member of the current figure's group.
void ReleaseGroupOthers();

// The application loop has not started yet.
bool ApplicationNotRunning();
// The canvas a run object's paint draws on: the one behind dc, else the
// current figure's.
TCanvas* ObjectPaintCanvas(DWORD dc);

// Left by the designer's bitmap chooser screen: whether a choice was made,
// and the name chosen.
extern bool BitmapChoiceMade;
extern std::string BitmapChoiceName;
