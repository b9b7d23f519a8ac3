/*
 * Draws a button figure as a glyph loaded from BitmapName with the Message caption, shifted one
 * pixel right and down while pressed. Before the application runs, Cycle only marks the caption
 * for translation. The first running cycle translates the caption, loads the picture, notes
 * whether the figure was unfilled and checks whether the button belongs to an exclusive group.
 * Later cycles copy Enabled to the figure and, in an exclusive group, release the other buttons
 * when this one is clicked. Save and Load use fixed fields: the name in 8 characters, the caption
 * in 255, the layout in 6, then the Enabled flag.
 */
#include "objects/buttons/bmpbut.h"

#include "objects/buttons/buttonparts.h"
#include "objects/common/objstream.h"
#include "platform/system/encoding.h"
#include "runtime/stores/dictionary.h"
#include "runtime/api/figureapi.h"
#include "runtime/figures/figures.h"
#include "runtime/stores/sysvars.h"
#include "runtime/api/screenapiscreens.h"

const ComponentClass kBmpButClass{"BmpBut", &NewComponent<BmpBut>};

bool ButtonPressed() { return figapi::Button(); }

namespace {

constexpr size_t kNameMax = 50;
constexpr int kStoredNameMax = 8;
constexpr int kLayoutMax = 6;

// Converts the text to wide characters for TranslateText, then back to ANSI.
std::string Translated(const std::string& text) { return WideToAnsi(TranslateText(AnsiToWide(text))); }

void SetFigureFilled(bool on) {
  if (auto* f = dynamic_cast<FBase*>(CurrentFigure)) f->SetFilled(on);
}

void SetFigureToggleMode() {
  if (auto* f = dynamic_cast<FBase*>(CurrentFigure)) f->SetToggleMode(1);
}

}  // namespace

void BmpBut::SetBmp(const std::string& name) {
  // The comparison uses the cut name, so a longer name whose first 50 characters match the current
  // one skips the reload.
  const std::string cut = name.substr(0, kNameMax);
  if (cut == BitmapName) return;
  BitmapName = cut;
  LoadPicture();
}

void BmpBut::LoadPicture() { LoadGlyphPicture(BitmapName, Glyph); }

void BmpBut::Start() {
  Component::Start();
  if (CurrentFigure) FigSetMessage("");
}

void BmpBut::Cycle() {
  if (ApplicationNotRunning()) {
    TranslateMessage = true;
    return;
  }
  // Unfilled starts false and is first set in the block below. This copying of the button state
  // into the fill therefore begins on the second running cycle.
  if (Unfilled && Exclusive) SetFigureFilled(figapi::GetButton());
  if (FirstCycle) {
    if (TranslateMessage) Message = Translated(Message);
    LoadPicture();
    Unfilled = !figapi::IsFilled();
    FirstCycle = false;
    Exclusive = ExamineButtonGroup(false);
    if (Exclusive) SetFigureToggleMode();
  }
  if (CurrentFigure) CurrentFigure->SetEnabled(Enabled);
  if (Exclusive && figapi::IsMe() && SystemVars.LBUTTONDOWN) ReleaseGroupOthers();
}

void BmpBut::Paint(DWORD dc) {
  TCanvas* canvas = ObjectPaintCanvas(dc);
  TControl* figure = CurrentFigure;
  if (!canvas || !figure) return;
  canvas->Font.Color = static_cast<TColor>(figapi::GetColor());
  // Disabled takes precedence over pressed.
  const TButtonState state = !Enabled ? bsDisabled : figapi::GetButton() ? bsDown : bsUp;
  const TPoint offset = state == bsDown ? TPoint{1, 1} : TPoint{0, 0};
  Glyph.Draw(*canvas, TRect{0, 0, figure->Width(), figure->Height()}, offset, AnsiToWide(Message),
             ButtonLayoutFromName(GlyphLayout), -1, 4, state, true);
}

void BmpBut::Save(ScreenStream& stream) {
  WriteShortBuffer(stream, std::string_view(BitmapName).substr(0, kStoredNameMax), kStoredNameMax);
  WriteShortBuffer(stream, std::string_view(Message).substr(0, 255), 255);
  WriteShortBuffer(stream, std::string_view(GlyphLayout).substr(0, kLayoutMax), kLayoutMax);
  WriteFlag(stream, Enabled);
}

void BmpBut::Load(ScreenStream& stream) {
  std::string name = ReadShortBuffer(stream, kStoredNameMax);
  std::string message = ReadShortBuffer(stream, 255);
  std::string layout = ReadShortBuffer(stream, kLayoutMax);
  const bool enabled = ReadFlag(stream);
  BitmapName = std::move(name);
  Message = Translated(message);
  GlyphLayout = std::move(layout);
  Enabled = enabled;
  Component::Load(stream);
  LoadPicture();
}

void BmpBut::GetProperty(int32_t index, std::string& caption, int32_t captionMax, std::string& value,
                         int32_t valueMax) {
  std::string c, v;
  switch (index) {
    case 1: c = "BitMap..."; v = BitmapName; break;
    case 2: c = "Alignement"; v = GlyphLayout; break;
    case 3: c = "Message"; v = Message; break;
    case 4: c = "Enabled"; v = Enabled ? "True" : "False"; break;
    default: break;
  }
  // A negative maximum keeps the whole text. Example: captionMax 5 cuts "BitMap..." to "BitMa".
  // Unknown indexes return both texts empty.
  caption = c.substr(0, captionMax >= 0 ? static_cast<size_t>(captionMax) : c.size());
  value = v.substr(0, valueMax >= 0 ? static_cast<size_t>(valueMax) : v.size());
}

void BmpBut::SetProperty(int32_t index, const std::string& value) {
  switch (index) {
    case 1: BitmapName = value.substr(0, kNameMax); break;
    case 2: GlyphLayout = value.substr(0, kLayoutMax); break;
    case 3: Message = value; break;
    case 4: Enabled = value == "True"; break;
    case 201:
      // The flag is cleared first, so only a choice made in this modal screen changes the name.
      // Unlike SetBmp, none of these cases reloads the picture.
      BitmapChoiceMade = false;
      DisplayScreenModal("BMPCHOIC");
      if (BitmapChoiceMade) BitmapName = BitmapChoiceName.substr(0, kNameMax);
      break;
    default: break;
  }
}

void BmpBut::Choices() { SetChoiceList({"##2", "Left", "Top", "Right", "Bottom", "##4", "False", "True"}); }
