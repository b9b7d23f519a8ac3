/*
 * Runs TCXButton, which draws through a TQXPButton control that is built lazily by Cycle or
 * VarSearch while Unbuilt is set. Build fills the control from the figure and the caption.
 * LoadPicture gives the control a PNG or BMP from disk or the merged archive. The stream record
 * holds the picture name, caption, logic and hint, with no layout or enabled field.
 */
#include "objects/buttons/tcxbutton.h"

#include "objects/buttons/buttonparts.h"
#include "objects/buttons/buttonscript.h"
#include "objects/common/objstream.h"
#include "platform/system/encoding.h"
#include "platform/system/files.h"
#include "platform/controls/forms.h"
#include "platform/system/streams.h"
#include "platform/events/touch.h"
#include "runtime/stores/archive.h"
#include "runtime/stores/dictionary.h"
#include "runtime/stores/filehelpers.h"
#include "runtime/api/figureapi.h"
#include "runtime/api/screenapiscreens.h"
#include "runtime/screens/screenlist.h"
#include "runtime/stores/sysvars.h"

const ComponentClass kTCXButtonClass{"TCXButton", &NewComponent<TCXButton>};

namespace {

std::string Cut(const std::string& s, size_t n) { return s.substr(0, n); }

std::vector<uint8_t> ReadAll(TStream& in) {
  const int64_t size = in.Size();
  // Empty or oversized streams give no data, which LoadPicture treats as no picture.
  if (size <= 0 || size > INT32_MAX) return {};
  std::vector<uint8_t> data(static_cast<size_t>(size));
  in.ReadBuffer(data.data(), static_cast<int32_t>(size));
  return data;
}

}  // namespace

void TCXButton::Build() {
  // Nothing is built without a current form, so Cycle calls Build again while Unbuilt is set.
  if (!CurrentForm) return;
  BuildControl(
      button_, Unbuilt,
      [&](TQXPButton& b, TControl& figure) {
        b.SetLineColor(figure.LineColor);
        b.SetFillColor(figure.FillColor);
        // The control keeps the untranslated caption beside the translated one it shows.
        b.UntranslatedCaption = AnsiToWide(Caption);
        b.SetCaption(TranslateText(b.UntranslatedCaption));
      },
      [&](TQXPButton& b) {
        if (!Hint.empty()) FigSetHint(Hint);
        LoadPicture();
        RegisterTouchIfAvailable(b.Handle());
        SetTabletPenProperty(b.Handle(), false);
      });
}

void TCXButton::SetBmp(const std::string& name) {
  if (name == Bmp) return;
  Bmp = name;
  LoadPicture();
}

void TCXButton::LoadPicture() {
  TQXPButton* b = button_.get();
  // Before Build there is no control, so there is nothing to load; Build's second callback loads
  // the picture.
  if (!b) return;
  // The old picture is dropped first, so any failure below leaves the control without one.
  b->Picture.reset();
  // For "pics\ok.bmp" the disk tries pics\ok.PNG and then pics\ok.BMP; the merged archive tries
  // ok.PNG and then ok.BMP.
  const std::string name = Bmp.substr(0, Bmp.find('.'));
  const size_t slash = name.find_last_of("\\/");
  const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  b->PictureName = TrimBlanks(base);
  std::unique_ptr<TGraphic> picture;
  std::vector<uint8_t> data;
  try {
    if (!name.empty() && FileExists(name + ".PNG")) {
      picture = std::make_unique<TPNGImage>();
      data = ReadPictureFile(name + ".PNG");
    } else if (!name.empty() && FileExists(name + ".BMP")) {
      picture = std::make_unique<TBitmap>();
      data = ReadPictureFile(name + ".BMP");
    } else {
      for (const char* ext : {".PNG", ".BMP"}) {
        if (base.empty() || !MergedFileExists(base + ext)) continue;
        if (std::unique_ptr<TStream> in = OpenMergedFile(base + ext)) {
          picture = std::string(ext) == ".PNG" ? std::unique_ptr<TGraphic>(std::make_unique<TPNGImage>())
                                               : std::unique_ptr<TGraphic>(std::make_unique<TBitmap>());
          data = ReadAll(*in);
        }
        // The first extension the archive holds ends the search, even when opening that file
        // fails.
        break;
      }
    }
    if (picture && !data.empty()) {
      picture->LoadFromMemory(data.data(), data.size());
      picture->Transparent = true;
      if (!picture->Empty()) b->Picture = std::move(picture);
    }
  } catch (const std::exception&) {
    // A picture that does not read leaves the button without one.
  }
  // The control is invalidated on every path, so it redraws with or without a picture.
  b->Invalidate();
}

void TCXButton::Cycle() {
  if (ApplicationNotRunning()) return;
  if (Unbuilt) Build();
  if (TQXPButton* b = button_.get()) b->SetEnabled(Enabled);
}

void TCXButton::VarSearch() {
  Component::VarSearch();
  if (Unbuilt) Build();
  SearchButtonVariables(*this, Logic);
}

void TCXButton::Save(ScreenStream& stream) {
  TQXPButton* b = button_.get();
  WriteShortBuffer(stream, Cut(Bmp, 255), 255);
  // The caption comes from the built control if there is one, otherwise from Caption.
  WriteShortBuffer(stream, Cut(b ? WideToAnsi(b->Caption()) : Caption, 255), 255);
  WriteButtonRec(stream, Logic);
  WriteShortBuffer(stream, Cut(Hint, 255), 255);
  AddButtonScriptLines(Logic, FigGetName(), ButtonScriptStyle::Windowed);
}

void TCXButton::Load(ScreenStream& stream) {
  std::string bmp = ReadShortBuffer(stream, 255);
  std::string caption = ReadShortBuffer(stream, 255);
  ButtonRec logic;
  ReadButtonRec(stream, logic);
  std::string hint = ReadShortBuffer(stream, 255);
  // Fields change only after all four reads, so a short stream leaves them as they were.
  Bmp = std::move(bmp);
  Caption = std::move(caption);
  Logic = std::move(logic);
  Hint = std::move(hint);
  if (!Hint.empty()) FigSetHint(Hint);
  Component::Load(stream);
}

void TCXButton::GetProperty(int32_t index, std::string& caption, int32_t captionMax, std::string& value,
                            int32_t valueMax) {
  HintExpertProperty(index, Hint, caption, captionMax, value, valueMax);
}

void TCXButton::SetProperty(int32_t index, const std::string& value) {
  if (index == 1) {
    StoreFigureHint(Hint, value);
    return;
  }
  if (index != 202) return;
  // The screen stays hidden until the function returns, after the new picture has loaded.
  PropertyScreenHidden hidden;
  Logic.Caption = FigGetText();
  ExchangeButtonRec = Logic;
  DisplayScreenModal("PBOUTON");
  Logic = ExchangeButtonRec;
  FigSetText(Logic.Caption);
  Caption = Logic.Caption;
  SetBmp(Logic.Bitmap);
}
