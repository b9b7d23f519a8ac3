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

// The cast drops const so one helper serves both the const getter hooks and the mutating setter
// hooks. It yields null for any control whose class does not derive from FBase.
FBase* Base(const TControl* c) { return dynamic_cast<FBase*>(const_cast<TControl*>(c)); }
FExtension* Ext(const TControl* c) { return dynamic_cast<FExtension*>(const_cast<TControl*>(c)); }

// The handle given out for each picture figure's bitmap: scripts hand the
// number back, so one figure keeps one handle while its bitmap lives.
struct GivenHandle {
  HBITMAP handle = 0;
  const TGraphic* picture = nullptr;
};
// A function-local static, so the map is built on first use. Entries are keyed by the control's
// address and are never erased here.
std::map<const TControl*, GivenHandle>& Given() {
  static std::map<const TControl*, GivenHandle> m;
  return m;
}

// Returns 0 when the figure has no bitmap picture. A cached handle is reused only while it still
// refers to the same picture object and still resolves. Otherwise a fresh copy of the bitmap is
// registered, so later edits to the figure's picture do not change what an earlier handle shows.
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

// Copies the handle's bitmap into the figure's own picture instead of sharing it. It then records
// the handle as the figure's, so a following PictureHandle returns this same number rather than
// making a new copy.
void SetPictureHandle(TControl* c, uint32_t h) {
  FExtension* f = Ext(c);
  auto* bmp = f ? dynamic_cast<TBitmap*>(f->Picture.get()) : nullptr;
  std::shared_ptr<TBitmap> src = BitmapFromHandle(h);
  if (!bmp || !src) return;  // a stale or forged handle changes nothing
  bmp->Assign(*src);
  Given()[c] = {h, bmp};
  f->Repaint();
}

// Returns false when the control is not an FExtension or the resource does not load. On success
// the figure takes ownership of the bitmap and is resized to the bitmap's width and height.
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
  h.GetText = [](const TControl* c) { return Base(c)->GetText(); };
  h.SetText = [](TControl* c, const std::u16string& t) { Base(c)->SetText(t); };
  h.GetValue = [](const TControl* c) { return Base(c)->Value; };
  h.SetValue = [](TControl* c, long double v) { Base(c)->SetValue(v); };
  h.GetFilled = [](const TControl* c) { return Base(c)->Filled != 0; };
  h.SetFilled = [](TControl* c, bool on) { Base(c)->SetFilled(on); };
  h.GetDecimals = [](const TControl* c) { return static_cast<int32_t>(Base(c)->Decimals); };
  // Out-of-range values are clamped before narrowing instead of wrapping: 300 becomes 255 and -4
  // becomes 0.
  h.SetDecimals = [](TControl* c, int32_t d) { Base(c)->SetDecimals(static_cast<uint8_t>(std::clamp(d, 0, 255))); };
  h.GetAngle = [](const TControl* c) { return Base(c)->Angle; };
  h.SetAngle = [](TControl* c, int32_t a) { Base(c)->SetAngle(a); };
  h.SetPenWidth = [](TControl* c, int32_t w) { Base(c)->SetPenWidth(w); };
  h.SetToggleMode = [](TControl* c, bool on) { Base(c)->SetToggleMode(on ? 1 : 0); };
  h.GetBitmapHandle = PictureHandle;
  h.SetBitmapHandle = SetPictureHandle;
  h.SetStretch = [](TControl* c, int32_t s) { Base(c)->SetPictureMode(s); };
  h.LoadBitmapResource = LoadResourcePicture;
  return h;
}

FigureObjectHooks FigureControlClassHooks() {
  FigureObjectHooks h;
  // Returns the stored attribute line of item i for the two list classes that keep such lines, and
  // null for any other control.
  h.ItemAttributeLine = [](TControl* c, int32_t i) -> const std::string* {
    if (auto* lb = dynamic_cast<TQListBox*>(c)) return lb->ItemAttributes.Line(i);
    if (auto* cb = dynamic_cast<TQComboBox*>(c)) return cb->ItemAttributes.Line(i);
    return nullptr;
  };
  return h;
}
