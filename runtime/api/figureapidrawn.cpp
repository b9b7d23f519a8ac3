// The current-figure API's view of the drawn-figure classes: the hooks it
// starts with.
#include <algorithm>
#include <map>
#include <memory>

#include "platform/draw/bitmap.h"
#include "runtime/api/figureapi.h"
#include "runtime/figures/figures.h"
#include "runtime/figures/pictures.h"
#include "runtime/figures/screencontrols.h"

namespace {

FBase* Base(const TControl* c) { return dynamic_cast<FBase*>(const_cast<TControl*>(c)); }
FExtension* Ext(const TControl* c) { return dynamic_cast<FExtension*>(const_cast<TControl*>(c)); }

// The handle given out for each picture figure's bitmap: scripts hand the
// number back, so one figure keeps one handle while its bitmap lives.
struct GivenHandle {
  HBITMAP handle = 0;
  const TGraphic* picture = nullptr;
};
std::map<const TControl*, GivenHandle>& Given() {
  static std::map<const TControl*, GivenHandle> m;
  return m;
}

uint32_t PictureHandle(const TControl* c) {
  FExtension* f = Ext(c);
  auto* bmp = f ? dynamic_cast<TBitmap*>(f->Picture.get()) : nullptr;
  if (!bmp) return 0;
  GivenHandle& g = Given()[c];
  if (g.picture == bmp && BitmapFromHandle(g.handle)) return g.handle;
  auto copy = std::make_shared<TBitmap>();
  copy->Assign(*bmp);
  g = {CreateBitmapHandle(copy), bmp};
  return g.handle;
}

void SetPictureHandle(TControl* c, uint32_t h) {
  FExtension* f = Ext(c);
  auto* bmp = f ? dynamic_cast<TBitmap*>(f->Picture.get()) : nullptr;
  std::shared_ptr<TBitmap> src = BitmapFromHandle(h);
  if (!bmp || !src) return;  // a stale or forged handle changes nothing
  bmp->Assign(*src);
  Given()[c] = {h, bmp};
  f->Repaint();
}

bool LoadResourcePicture(TControl* c, const std::string& name) {
  FExtension* f = Ext(c);
  if (!f) return false;
  std::unique_ptr<TBitmap> bmp = LoadBitmapResource(name);
  if (!bmp) return false;
  int w = bmp->Width(), h = bmp->Height();
  f->Picture = std::move(bmp);
  // Zeroed first, so that the new size always counts as a change.
  f->SetBounds(f->Left(), f->Top(), 0, f->Height());
  f->SetBounds(f->Left(), f->Top(), w, h);
  return true;
}

}  // namespace

DrawnFigureHooks DrawnFigureClassHooks() {
  DrawnFigureHooks h;
  h.IsDrawn = [](const TControl* c) { return Base(c) != nullptr; };
  h.HasText = [](const TControl* c) { return Ext(c) != nullptr; };
  // Every hook checks the figure's class: a placeholder or an object's
  // control is left alone and reads as empty.
  h.GetText = [](const TControl* c) {
    const FBase* b = Base(c);
    return b ? b->GetText() : std::u16string();
  };
  h.SetText = [](TControl* c, const std::u16string& t) {
    if (FBase* b = Base(c)) b->SetText(t);
  };
  h.GetValue = [](const TControl* c) {
    const FBase* b = Base(c);
    return b ? b->Value : 0.0L;
  };
  h.SetValue = [](TControl* c, long double v) {
    if (FBase* b = Base(c)) b->SetValue(v);
  };
  h.GetFilled = [](const TControl* c) {
    const FBase* b = Base(c);
    return b && b->Filled != 0;
  };
  h.SetFilled = [](TControl* c, bool on) {
    if (FBase* b = Base(c)) b->SetFilled(on);
  };
  h.GetDecimals = [](const TControl* c) {
    const FBase* b = Base(c);
    return b ? static_cast<int32_t>(b->Decimals) : 0;
  };
  h.SetDecimals = [](TControl* c, int32_t d) {
    if (FBase* b = Base(c)) b->SetDecimals(static_cast<uint8_t>(std::clamp(d, 0, 255)));
  };
  h.GetAngle = [](const TControl* c) {
    const FBase* b = Base(c);
    return b ? b->Angle : 0;
  };
  h.SetAngle = [](TControl* c, int32_t a) {
    if (FBase* b = Base(c)) b->SetAngle(a);
  };
  h.SetPenWidth = [](TControl* c, int32_t w) {
    if (FBase* b = Base(c)) b->SetPenWidth(w);
  };
  h.SetToggleMode = [](TControl* c, bool on) {
    if (FBase* b = Base(c)) b->SetToggleMode(on ? 1 : 0);
  };
  h.GetBitmapHandle = PictureHandle;
  h.SetBitmapHandle = SetPictureHandle;
  h.SetStretch = [](TControl* c, int32_t s) {
    if (FBase* b = Base(c)) b->SetPictureMode(s);
  };
  h.LoadBitmapResource = LoadResourcePicture;
  return h;
}

FigureObjectHooks FigureControlClassHooks() {
  FigureObjectHooks h;
  h.ItemAttributeLine = [](TControl* c, int32_t i) -> const std::string* {
    if (auto* lb = dynamic_cast<TQListBox*>(c)) return lb->ItemAttributes.Line(i);
    if (auto* cb = dynamic_cast<TQComboBox*>(c)) return cb->ItemAttributes.Line(i);
    return nullptr;
  };
  return h;
}
