/*
 * Shared helpers for the button objects. LoadGlyphPicture fills a TButtonGlyph from a disk file or
 * a program resource. ExamineButtonGroup and ReleaseGroupOthers move the current figure through
 * its group with figapi, starting from the first member, and end by reselecting the starting
 * figure by name. The other functions build the designer's property texts, set hints untranslated
 * and hide the property screen while a modal dialog runs.
 */
#include "objects/buttons/buttonparts.h"

#include "platform/system/files.h"
#include "platform/controls/forms.h"
#include "platform/system/encoding.h"
#include "runtime/screens/component.h"
#include "runtime/stores/dictionary.h"
#include "runtime/api/figureapi.h"
#include "runtime/figures/pictures.h"
#include "runtime/api/screenapiscreens.h"
#include "runtime/screens/screenlist.h"
#include "runtime/stores/sysvars.h"

bool BitmapChoiceMade = false;
std::string BitmapChoiceName;

bool LoadGlyphPicture(const std::string& name, TButtonGlyph& glyph) {
  if (name.empty()) {
    glyph.Clear();
    return true;
  }
  std::unique_ptr<TBitmap> picture;
  const std::string file = name + ".Bmp";
  if (FileExists(file)) {
    picture = std::make_unique<TBitmap>();
    try {
      picture->LoadFromFile(file);
    } catch (const EInvalidGraphic&) {
      picture.reset();
    }
    // A file that exists but does not read clears the glyph and still returns true. Only a missing
    // file falls through to the resource.
    if (!picture) {
      glyph.Clear();
      return true;
    }
  } else {
    // The resource name stops at the first dot, so "Ok.Bmp" looks up "Ok".
    picture = LoadBitmapResource(name.substr(0, name.find('.')));
    if (!picture) return false;
  }
  // A zero-height picture leaves the glyph unchanged but still counts as success. A 16x16 picture
  // gives one image and a 32x16 picture gives two.
  if (picture->Height() > 0) {
    glyph.SetGlyph(*picture);
    glyph.SetNumGlyphs(picture->Width() == picture->Height() ? 1 : 2);
  }
  return true;
}

namespace {

// Makes the first member of the current figure's group current; gives the
// name to come back to.
std::string GoToFirstMember() {
  std::string name = FigGetName();
  // Stepping back until PreviousGroup fails leaves the first member current.
  while (figapi::PreviousGroup()) {
  }
  return name;
}

}  // namespace

bool ExamineButtonGroup(bool strict) {
  if (!CurrentFigure) return false;
  const std::string name = GoToFirstMember();
  // From the first member, one NextGroup step reaches the second member. If the step fails, the
  // group has a single figure.
  bool found = figapi::NextGroup();
  if (strict) found = found && CurrentFigure->ObjKind == fkButton && CurrentFigure->ObjValue == 0;
  FigSelect(name);
  return found;
}

void ReleaseGroupOthers() {
  if (!CurrentFigure) return;
  const std::string name = GoToFirstMember();
  do {
    // In a do-while, continue still evaluates NextGroup, so the starting figure is skipped without
    // ending the walk.
    if (FigGetName() == name) continue;
    figapi::SetButton(false);
    // A member linked to a variable lets it go too: the variable says what
    // the button shows.
    TControl* member = CurrentFigure;
    // LinkedBit is masked to 0..31 so the shift stays inside the 32-bit word; a bit of 35 clears
    // bit 3.
    if (member->LinkedVar) *member->LinkedVar &= ~(1u << (member->LinkedBit & 31));
  } while (figapi::NextGroup());
  FigSelect(name);
}

// A missing Application counts as not running.
bool ApplicationNotRunning() { return !Application || Application->NotYetRunning != 0; }

TCanvas* ObjectPaintCanvas(DWORD dc) {
  // A zero dc skips the lookup, and a dc with no canvas falls back to the current figure's canvas.
  if (TCanvas* c = dc ? CanvasFromHandle(dc) : nullptr) return c;
  return CurrentFigure ? CurrentFigure->Canvas() : nullptr;
}

void PutPropertyText(std::string& out, const std::string& text, int32_t max) {
  // "Hello" with max 3 gives "Hel"; max -1 copies the whole text.
  out = max >= 0 ? text.substr(0, static_cast<size_t>(max)) : text;
}

std::string TranslatedCaption(const char16_t* key) { return WideToAnsi(TranslateText(key)); }

void HintExpertProperty(int32_t index, const std::string& hint, std::string& caption, int32_t captionMax,
                        std::string& value, int32_t valueMax) {
  std::string c, v;
  // Any index other than 1 and 2 leaves both outputs empty.
  if (index == 1) c = TranslatedCaption(u"Bulle Aide"), v = hint;
  else if (index == 2) c = TranslatedCaption(u"Expert...");
  PutPropertyText(caption, c, captionMax);
  PutPropertyText(value, v, valueMax);
}

void StoreFigureHint(std::string& hint, const std::string& value) {
  hint = value.substr(0, 255);
  const ScriptBool saved = SystemVars.DOTRANSLATE;
  SystemVars.DOTRANSLATE = 0;
  FigSetHint(hint);
  SystemVars.DOTRANSLATE = saved;
}

PropertyScreenHidden::PropertyScreenHidden() {
  ScreenEntry* props = FindScreen("PROPRIETES");
  form_ = props ? props->Form : nullptr;
  wasVisible_ = form_ && form_->Visible();
  // When the screen is not found, neither the constructor nor the destructor does anything.
  if (form_) form_->Hide();
}

PropertyScreenHidden::~PropertyScreenHidden() {
  if (wasVisible_ && form_) form_->Show();
}
