#include "objects/buttons/buttonparts.h"

#include "platform/files.h"
#include "platform/forms.h"
#include "runtime/component.h"
#include "runtime/figureapi.h"
#include "runtime/pictures.h"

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
    if (!picture) {
      glyph.Clear();
      return true;
    }
  } else {
    picture = LoadBitmapResource(name.substr(0, name.find('.')));
    if (!picture) return false;
  }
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
  while (figapi::PreviousGroup()) {
  }
  return name;
}

}  // namespace

bool ExamineButtonGroup(bool strict) {
  if (!CurrentFigure) return false;
  const std::string name = GoToFirstMember();
  bool found = figapi::NextGroup();
  if (strict) found = found && CurrentFigure->ObjKind == fkButton && CurrentFigure->ObjValue == 0;
  FigSelect(name);
  return found;
}

void ReleaseGroupOthers() {
  if (!CurrentFigure) return;
  const std::string name = GoToFirstMember();
  do {
    if (FigGetName() != name) figapi::SetButton(false);
  } while (figapi::NextGroup());
  FigSelect(name);
}

bool ApplicationNotRunning() { return !Application || Application->NotYetRunning != 0; }

TCanvas* ObjectPaintCanvas(DWORD dc) {
  if (TCanvas* c = dc ? CanvasFromHandle(dc) : nullptr) return c;
  return CurrentFigure ? CurrentFigure->Canvas() : nullptr;
}
