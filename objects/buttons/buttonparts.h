// What the button objects share: the glyph picture by name, the exclusive
// groups of their figures, and the designer's bitmap choice.
#pragma once
#include <cstdint>
#include <string>

#include "platform/draw/buttonglyph.h"
#include "platform/draw/canvas.h"

class TCustomForm;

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

// The designer's property texts: text cut to max characters (no limit
// below 0), and the translation of a caption key.
void PutPropertyText(std::string& out, const std::string& text, int32_t max);
std::string TranslatedCaption(const char16_t* key);
// The two-entry property list of the plain buttons: 1 the hint, 2 the expert dialog.
void HintExpertProperty(int32_t index, const std::string& hint, std::string& caption, int32_t captionMax,
                        std::string& value, int32_t valueMax);
// Stores the hint (at most 255 characters) and sets it as the current
// figure's hint untranslated.
void StoreFigureHint(std::string& hint, const std::string& value);

// The designer's property screen hidden while an expert dialog runs, and
// shown again after when it was visible.
class PropertyScreenHidden {
 public:
  PropertyScreenHidden();
  ~PropertyScreenHidden();
  PropertyScreenHidden(const PropertyScreenHidden&) = delete;
  PropertyScreenHidden& operator=(const PropertyScreenHidden&) = delete;

 private:
  TCustomForm* form_ = nullptr;
  bool wasVisible_ = false;
};

// The application loop has not started yet.
bool ApplicationNotRunning();
// The canvas a run object's paint draws on: the one behind dc, else the
// current figure's.
TCanvas* ObjectPaintCanvas(DWORD dc);

// Left by the designer's bitmap chooser screen: whether a choice was made,
// and the name chosen.
extern bool BitmapChoiceMade;
extern std::string BitmapChoiceName;
