/*
 * Runs the two button components over button figures. TCButton keeps a glyph, a caption and
 * ButtonRec logic. Load and Save move these through the screen stream in one fixed order, and Save
 * also adds the script lines. Cycle sets up the exclusive group on its first call and releases the
 * other members on a press. TCButtonEx reuses that stored record and adds up and down pictures. It
 * also follows a Boolean variable through the figure's linked bit and flashes the down face after
 * a release. Every method works through CurrentFigure and figapi.
 */
#include "objects/buttons/tcbutton.h"

#include "objects/buttons/buttonparts.h"
#include "objects/buttons/buttonscript.h"
#include "objects/common/objstream.h"
#include "platform/system/clock.h"
#include "platform/controls/dialogs.h"
#include "platform/system/encoding.h"
#include "platform/system/files.h"
#include "platform/controls/forms.h"
#include "platform/system/streams.h"
#include "runtime/stores/archive.h"
#include "runtime/stores/dictionary.h"
#include "runtime/stores/filehelpers.h"
#include "runtime/api/figureapi.h"
#include "runtime/figures/figures.h"
#include "runtime/stores/globalvars.h"
#include "runtime/figures/pictures.h"
#include "runtime/api/screenapiscreens.h"
#include "runtime/screens/screenlist.h"
#include "runtime/stores/sysvars.h"

const ComponentClass kTCButtonClass{"TCButton", &NewComponent<TCButton>};
const ComponentClass kTCButtonExClass{"TCButtonEx", &NewComponent<TCButtonEx>};

namespace {

constexpr int kLayoutMax = 6;

std::string Cut(const std::string& s, size_t n) { return s.substr(0, n); }

// The helpers below do nothing when the current figure is not an FBase.
FBase* Figure() { return dynamic_cast<FBase*>(CurrentFigure); }

void SetFigureFilled(bool on) {
  if (FBase* f = Figure()) f->SetFilled(on);
}

void SetFigureToggleMode() {
  if (FBase* f = Figure()) f->SetToggleMode(1);
}

void RepaintFigure() {
  if (CurrentFigure && CurrentFigure->Visible()) CurrentFigure->Repaint();
}

}  // namespace

// ---- stored data ------------------------------------------------------------

TCButton::Stored TCButton::ReadStored(ScreenStream& stream) {
  Stored s;
  // The read order must match WriteStored field for field. Every value goes into a local Stored
  // before anything is applied.
  s.bmp = ReadShortBuffer(stream, 255);
  s.caption = ReadShortBuffer(stream, 255);
  s.layout = ReadShortBuffer(stream, kLayoutMax);
  s.enabled = ReadFlag(stream);
  ReadButtonRec(stream, s.logic);
  s.hint = ReadShortBuffer(stream, 255);
  return s;
}

void TCButton::Apply(const Stored& s) {
  Bmp = s.bmp;
  FigSetMessage(s.caption);  // the figure keeps the key text
  CaptionText = TranslateText(AnsiToWide(s.caption));
  GlyphLayout = s.layout;
  Enabled = s.enabled;
  Logic = s.logic;
  Hint = s.hint;
  if (!Hint.empty()) FigSetHint(Hint);
}

void TCButton::WriteStored(ScreenStream& stream) const {
  WriteShortBuffer(stream, Cut(Bmp, 255), 255);
  // The caption is written from the figure's message, so the untranslated text is stored, not
  // CaptionText.
  WriteShortBuffer(stream, Cut(FigGetMessage(), 255), 255);
  WriteShortBuffer(stream, Cut(GlyphLayout, kLayoutMax), kLayoutMax);
  WriteFlag(stream, Enabled);
  WriteButtonRec(stream, Logic);
  WriteShortBuffer(stream, Cut(Hint, 255), 255);
}

void TCButton::Load(ScreenStream& stream) {
  // Apply runs only after the whole record is read, so a stream that ends early throws before any
  // field changes.
  Apply(ReadStored(stream));
  Component::Load(stream);
  LoadPicture();
}

void TCButton::Save(ScreenStream& stream) {
  WriteStored(stream);
  AddButtonScriptLines(Logic, FigGetName(), ButtonScriptStyle::Full);
}

// ---- picture and face ----------------------------------------------------------

void TCButton::SetBmp(const std::string& name) {
  // The same name skips the reload. A new name is kept even if loading it fails.
  if (name == Bmp) return;
  Bmp = name;
  LoadPicture();
}

bool TCButton::LoadPicture() { return LoadGlyphPicture(Bmp, Glyph); }

void TCButton::Start() {
  Component::Start();
  CaptionText = TranslateText(AnsiToWide(FigGetMessage()));
}

TButtonState TCButton::CurrentState() const {
  // Disabled takes precedence over pressed, so a disabled button that is down paints as disabled.
  return !Enabled ? bsDisabled : figapi::GetButton() ? bsDown : bsUp;
}

void TCButton::PaintGlyphFace(TCanvas& canvas, TButtonState state) {
  TControl* figure = CurrentFigure;
  canvas.Font = figure->Font;
  canvas.Font.Color = figure->LineColor;
  // The down face shifts the glyph and caption one pixel right and down.
  const TPoint offset = state == bsDown ? TPoint{1, 1} : TPoint{0, 0};
  Glyph.Draw(canvas, TRect{0, 0, figure->Width(), figure->Height()}, offset, CaptionText,
             ButtonLayoutFromName(GlyphLayout), -1, 4, state, true);
}

void TCButton::Paint(DWORD dc) {
  TCanvas* canvas = ObjectPaintCanvas(dc);
  if (!canvas || !CurrentFigure) return;
  // Fill and caption are refreshed on every paint, so changes to the figure show at the next
  // paint.
  Unfilled = !figapi::IsFilled();
  CaptionText = TranslateText(AnsiToWide(FigGetMessage()));
  PaintGlyphFace(*canvas, CurrentState());
}

// ---- cycle ----------------------------------------------------------------------

void TCButton::Cycle() {
  if (ApplicationNotRunning() || !CurrentFigure) return;
  // This runs before the first-cycle setup, so on the first call Exclusive is still false. After
  // that, an exclusive member that started unfilled is filled while pressed and unfilled when
  // released.
  if (Unfilled && Exclusive) SetFigureFilled(figapi::GetButton());
  if (FirstCycle) {
    LoadPicture();
    Unfilled = !figapi::IsFilled();
    FirstCycle = false;
    Exclusive = false;
    // Only a toggle button joins an exclusive group, and only when the group's second member is a
    // button figure with value 0.
    if (Logic.ToggleButton) Exclusive = ExamineButtonGroup(true);
    if (Exclusive) SetFigureToggleMode();
  }
  CurrentFigure->SetEnabled(Enabled);
  // While figapi::IsMe() holds and the left mouse button is down, every other member is released,
  // and so is its linked bit.
  if (Exclusive && figapi::IsMe() && SystemVars.LBUTTONDOWN) ReleaseGroupOthers();
}

void TCButton::VarSearch() {
  Component::VarSearch();
  SearchButtonVariables(*this, Logic);
}

// ---- designer ----------------------------------------------------------------------

void TCButton::EditLogic() {
  {
    // The scope ends before the repaint, so the property screen comes back first.
    PropertyScreenHidden hidden;
    Logic.Caption = FigGetMessage();
    // The modal screen edits ExchangeButtonRec. Logic is copied in before the screen runs and
    // copied back after.
    ExchangeButtonRec = Logic;
    DisplayScreenModal("PBOUTON");
    Logic = ExchangeButtonRec;
    FigSetMessage(Logic.Caption);
    // Translation is left on after the dialog, whatever its value was before.
    SystemVars.DOTRANSLATE = 1;
    Bmp = Logic.Bitmap;
    LoadPicture();
    GlyphLayout = Cut(Logic.Layout, kLayoutMax);
  }
  CaptionText = TranslateText(AnsiToWide(FigGetMessage()));
  RepaintFigure();
}

void TCButton::GetProperty(int32_t index, std::string& caption, int32_t captionMax, std::string& value,
                           int32_t valueMax) {
  HintExpertProperty(index, Hint, caption, captionMax, value, valueMax);
}

void TCButton::SetProperty(int32_t index, const std::string& value) {
  // Index 202 opens the expert dialog. Every index except 1 and 202 is ignored.
  if (index == 1) {
    StoreFigureHint(Hint, value);
  } else if (index == 202) {
    EditLogic();
  }
}

// ---- TCButtonEx ------------------------------------------------------------------

std::unique_ptr<TGraphic> LoadButtonImage(const std::string& name) {
  const size_t dot = name.rfind('.');
  // The last dot starts the extension: "a.b.PNG" gives ".PNG", while ".png" matches no branch and
  // returns null.
  const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
  std::unique_ptr<TGraphic> picture;
  if (ext == ".BMP") picture = std::make_unique<TBitmap>();
  else if (ext == ".JPG") picture = std::make_unique<TJPEGImage>();
  else if (ext == ".PNG") picture = std::make_unique<TPNGImage>();
  else if (ext == ".WMF") picture = std::make_unique<TMetafile>();
  else return nullptr;
  std::unique_ptr<TStream> in = OpenMergedFile(name);
  if (!in) return nullptr;
  try {
    const int64_t size = in->Size();
    // Empty files, and files too large for a 32-bit read, are refused before any allocation.
    if (size <= 0 || size > INT32_MAX) return nullptr;
    std::vector<uint8_t> data(static_cast<size_t>(size));
    in->ReadBuffer(data.data(), static_cast<int32_t>(size));
    picture->LoadFromMemory(data.data(), data.size());
  } catch (const std::exception&) {
    return nullptr;
  }
  if (picture->Empty()) return nullptr;
  picture->Transparent = true;
  return picture;
}

void TCButtonEx::LoadImages() {
  PictureUp = ImageUp.empty() ? nullptr : LoadButtonImage(ImageUp);
  PictureDown = ImageDown.empty() ? nullptr : LoadButtonImage(ImageDown);
  // CurrentPicture pointed into the pictures just replaced, so it is cleared before Paint can use
  // it.
  CurrentPicture = nullptr;
  TGraphic* sizing = PictureUp ? PictureUp.get() : PictureDown.get();
  // If both names are empty, or the layout is "Bottom", the figure keeps its size.
  if (sizing && GlyphLayout != "Bottom" && CurrentFigure)
    CurrentFigure->SetBounds(CurrentFigure->Left(), CurrentFigure->Top(), sizing->Width(), sizing->Height());
}

void TCButtonEx::Load(ScreenStream& stream) {
  // Both names are read before Apply, matching Save's order, so a short stream changes nothing.
  Stored s = ReadStored(stream);
  std::string up = ReadShortBuffer(stream, 255);
  std::string down = ReadShortBuffer(stream, 255);
  Apply(s);
  ImageUp = std::move(up);
  ImageDown = std::move(down);
  Component::Load(stream);
  LoadPicture();
  LoadImages();
}

void TCButtonEx::Save(ScreenStream& stream) {
  WriteStored(stream);
  WriteShortBuffer(stream, Cut(ImageUp, 255), 255);
  WriteShortBuffer(stream, Cut(ImageDown, 255), 255);
  // Linked style leaves out the action, push and toggle lines, because FollowVariable keeps the
  // figure and the variable in step.
  AddButtonScriptLines(Logic, FigGetName(), ButtonScriptStyle::Linked);
}

void TCButtonEx::FollowVariable() {
  TControl* figure = CurrentFigure;
  if (FirstCycle) {
    // On the first call the button takes the variable's bit, and the variable's address is linked
    // so ReleaseGroupOthers can clear it.
    const bool on = GetVarBit(Logic.Variable);
    figapi::SetButton(on);
    VarState = ButtonState = on;
    if (auto* f = dynamic_cast<FExtension*>(figure)) f->PressesOff = f->PenWidth == 2;
    void* address = nullptr;
    int32_t bit = 0;
    if (GetVarBitAddress(Logic.Variable, address, bit)) {
      figure->LinkedVar = static_cast<uint32_t*>(address);
      figure->LinkedBit = bit;
    }
    VarState = figapi::GetButton();
    return;
  }
  // If no address was found, the variable is not followed after the first call.
  if (!figure->LinkedVar) return;
  const bool bitNow = ((*figure->LinkedVar >> (figure->LinkedBit & 31)) & 1) != 0;
  bool changed = false, state = false;
  // A variable change takes precedence over a button change in the same cycle. For example, if the
  // bit goes from 0 to 1 while the button is up, the button is set, ButtonState becomes true and a
  // toggle releases the other members.
  if (bitNow != VarState) {
    VarState = bitNow;
    figapi::SetButton(bitNow);
    changed = true, state = bitNow;
  } else if (figapi::GetButton() != ButtonState) {
    changed = true, state = figapi::GetButton();
  }
  if (changed) ButtonState = state;
  if (changed && Logic.ToggleButton && state) ReleaseGroupOthers();
}

void TCButtonEx::Cycle() {
  TControl* figure = CurrentFigure;
  if (ApplicationNotRunning() || !figure) return;
  if (!FirstCycle) {
    TCustomForm* form = GetParentForm(figure);
    // After the first call, a hidden figure or a hidden parent form skips the whole cycle, flash
    // included.
    if (!figure->Visible() || (form && !form->Visible())) return;
  }
  if (FirstCycle) {
    // The figure's starting fill turns the flash on or off, and the figure is then drawn unfilled.
    FlashOn = figapi::IsFilled();
    SetFigureFilled(false);
    if (Logic.ToggleButton) SetFigureToggleMode();
    LoadPicture();
    LoadImages();
  }
  figure->SetEnabled(Enabled);
  if (!Logic.Variable.empty()) {
    const bool first = FirstCycle;
    FollowVariable();
    // With a variable, the first call stops after linking, so the flash check starts on the next
    // cycle.
    if (first) {
      FirstCycle = false;
      return;
    }
  }
  FirstCycle = false;
  if (FlashOn && FlashPending) {
    ++FlashStart;
    if (GetTickCount() - FlashStart >= 500) {
      FlashPending = false;
      FlashStart = 0;
      RepaintFigure();
    }
  }
}

void TCButtonEx::Paint(DWORD dc) {
  TCanvas* canvas = ObjectPaintCanvas(dc);
  TControl* figure = CurrentFigure;
  if (!canvas || !figure) return;
  TButtonState state = CurrentState();
  const bool down = figapi::GetButton();
  // A paint that sees the button up after a paint that saw it down marks a release and starts the
  // flash.
  if (Enabled && !down && LastPainted) {
    FlashPending = true;
    FlashStart = GetTickCount();
  }
  LastPainted = down;
  if (FlashOn && FlashPending && state != bsDisabled) state = bsDown;
  if (auto* f = dynamic_cast<FExtension*>(figure)) f->FaceByObject = 1;
  if (ImageUp.empty() && ImageDown.empty()) {
    Unfilled = !figapi::IsFilled();
    CaptionText = TranslateText(AnsiToWide(FigGetMessage()));
    PaintGlyphFace(*canvas, state);
    return;
  }
  // Both pictures must have loaded; if either is missing, nothing is drawn. A disabled button also
  // draws no picture.
  if (!PictureUp || !PictureDown) return;
  if (state == bsUp) CurrentPicture = PictureUp.get();
  else if (state == bsDown) CurrentPicture = PictureDown.get();
  else CurrentPicture = nullptr;
  if (!CurrentPicture) return;
  canvas->CopyMode = SRCCOPY;
  canvas->Draw(0, 0, *CurrentPicture);
  if (CaptionText.empty()) return;
  canvas->Font = figure->Font;
  canvas->Font.Color = figure->LineColor;
  canvas->Brush.Style = bsClear;
  const int pw = CurrentPicture->Width(), ph = CurrentPicture->Height();
  if (GlyphLayout == "Bottom") {
    // Bottom layout puts the caption, centred and wrapped, in a band under the picture.
    TRect r{0, ph, pw, ph + 1000};
    canvas->DrawText(CaptionText, r, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
    return;
  }
  TRect measure{0, 0, pw, 0};
  // DT_CALCRECT only measures the wrapped text in the picture's width; it draws nothing.
  canvas->DrawText(CaptionText, measure, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
  const int shift = state == bsDown ? 1 : 0;
  // The text block is centred vertically. A picture 40 high with text 14 high gives a top of 13,
  // or 14 when down.
  const int top = (ph - (measure.Bottom - measure.Top)) / 2 + shift;
  TRect r{shift, top, pw + shift, ph + shift};
  canvas->DrawText(CaptionText, r, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
}

namespace {

// The designer's picture chooser, made once.
TOpenPictureDialog& ButtonPictureDialog() {
  static TOpenPictureDialog dialog = [] {
    TOpenPictureDialog d;
    d.Title = "Image";
    d.Filter = "Images |*.BMP;*.PNG;*.WMF;*.JPG";
    return d;
  }();
  return dialog;
}

}  // namespace

void TCButtonEx::ChooseImage(std::string& name) {
  TOpenPictureDialog& dialog = ButtonPictureDialog();
  dialog.InitialDir = GetFileDir(name);
  dialog.FileName = ExtractFileBaseName(name);
  // Cancelling leaves the name unchanged.
  if (!dialog.Execute()) return;
  const std::string ext = AnsiUpperCase(GetFileExt(dialog.FileName));
  const std::string base = ExtractFileBaseName(dialog.FileName);
  if (ext == ".BMP" || ext == ".JPG" || ext == ".PNG" || ext == ".WMF") {
    const std::string folder = GetProjectFolder();
    CopyFile(dialog.FileName, (folder.empty() ? "" : IncludeTrailingPathDelimiter(folder)) + base + ext, false);
  }
  // The folder is dropped and the extension upper-cased, so "C:\pics\Up.png" becomes "Up.PNG",
  // which the exact compare in LoadButtonImage accepts.
  name = base + ext;
}

void TCButtonEx::GetProperty(int32_t index, std::string& caption, int32_t captionMax, std::string& value,
                             int32_t valueMax) {
  std::string c, v;
  switch (index) {
    case 1: c = TranslatedCaption(u"Bulle Aide"); v = Hint; break;
    case 2: c = TranslatedCaption(u"BK Image UP"); v = ImageUp; break;
    case 3: c = TranslatedCaption(u"BK Image Down"); v = ImageDown; break;
    case 4: c = TranslatedCaption(u"Forcage..."); v = figapi::GetButton() ? "On" : "Off"; break;
    case 5: c = TranslatedCaption(u"Expert..."); break;
    default: break;
  }
  PutPropertyText(caption, c, captionMax);
  PutPropertyText(value, v, valueMax);
}

void TCButtonEx::SetProperty(int32_t index, const std::string& value) {
  switch (index) {
    case 1:
      StoreFigureHint(Hint, value);
      break;
    case 2:
    case 3:
      (index == 2 ? ImageUp : ImageDown) = Cut(value, 255);
      LoadImages();
      RepaintFigure();
      break;
    case 202:
    case 203: {
      {
        PropertyScreenHidden hidden;
        ChooseImage(index == 202 ? ImageUp : ImageDown);
      }
      LoadImages();
      RepaintFigure();
      break;
    }
    case 204:
      // Flips the figure's button state, which is the value entry 4 shows.
      figapi::SetButton(!figapi::GetButton());
      RepaintFigure();
      break;
    case 205:
      EditLogic();
      break;
    default:
      break;
  }
}
