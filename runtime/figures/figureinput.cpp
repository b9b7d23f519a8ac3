#include "runtime/figures/figureinput.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/draw/bitmap.h"
#include "platform/controls/forms.h"
#include "platform/system/resources.h"
#include "platform/system/streams.h"
#include "runtime/stores/archive.h"
#include "runtime/figures/figures.h"
#include "runtime/screens/component.h"
#include "runtime/screens/screenlist.h"
#include "runtime/stores/sysvars.h"
#include "runtime/screens/figurestate.h"

namespace {

void MousePosition(int32_t x, int32_t y) {
  SystemVars.XMOUSE = x;
  SystemVars.YMOUSE = y;
}

void ShiftState(bool shift, bool ctrl, bool alt) {
  SystemVars.SHIFTACTIVED = shift;
  SystemVars.CTRLACTIVED = ctrl;
  SystemVars.ALTACTIVED = alt;
}

// The control's screen object paints, with the control the current figure
// for the length of it (restored on every way out).
void PaintRunObject(TControl* control, HDC dc) {
  KeptCurrentFigure restore;
  CurrentFigure = control;
  AsComponent(control->RunObject)->Paint(dc);
}

void VolumeChanged(WPARAM event, char drive) {
  SystemVars.USBCHANGE = static_cast<int32_t>(event);
  SystemVars.DRIVECHANGE = std::string(1, drive);
}

// A bitmap resource is a .bmp without its file header: put one in front.
std::unique_ptr<TBitmap> BitmapFromResource(const std::string& name) {
  const ResourceData r = FindResourceData(RT_BITMAP, name);
  if (!r || r.size < 40) return nullptr;
  uint32_t headerSize = 0, colours = 0;
  uint16_t bits = 0;
  std::memcpy(&headerSize, r.data, 4);
  std::memcpy(&bits, r.data + 14, 2);
  if (r.size >= 36) std::memcpy(&colours, r.data + 32, 4);
  if (bits <= 8 && colours == 0) colours = 1u << bits;
  const uint32_t offset = 14 + headerSize + 4 * (bits <= 8 ? colours : 0);
  std::vector<uint8_t> file(14 + r.size);
  const uint32_t fileSize = static_cast<uint32_t>(file.size());
  file[0] = 'B';
  file[1] = 'M';
  std::memcpy(&file[2], &fileSize, 4);
  std::memcpy(&file[10], &offset, 4);
  std::memcpy(&file[14], r.data, r.size);
  auto bmp = std::make_unique<TBitmap>();
  bmp->LoadFromMemory(file.data(), file.size());
  return bmp;
}

std::unique_ptr<TBitmap> BitmapFromMergedFile(const std::string& name) {
  std::unique_ptr<TStream> s = OpenMergedFile(name + ".Bmp");
  if (!s) return nullptr;
  const std::string bytes = s->ReadRest();
  auto bmp = std::make_unique<TBitmap>();
  bmp->LoadFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  return bmp;
}

// Row by row, the runs of pixels that differ from the key colour, each as
// the rectangle the window region takes (one pixel in from the thin border).
std::vector<TRect> RegionOf(const TBitmap& bmp) {
  std::vector<TRect> region;
  const PixelView px = bmp.Pixels();
  if (!px.data || px.width <= 0 || px.height <= 0) return region;
  const uint32_t key = px.At(0, 0) & 0x00FFFFFFu;
  for (int y = 0; y < px.height; ++y) {
    int x = 0;
    while (x < px.width) {
      while (x < px.width && (px.At(x, y) & 0x00FFFFFFu) == key) ++x;
      const int start = x;
      while (x < px.width && (px.At(x, y) & 0x00FFFFFFu) != key) ++x;
      if (x > start) region.push_back(TRect{start + 1, y + 1, x + 1, y + 2});
    }
  }
  return region;
}

}  // namespace

namespace {
// In place before main: a program that makes figures links this file.
const bool g_figureHooks = (InstallFigureHooks(), true);
}  // namespace

void InstallFigureHooks() {
  kov::FigureInputHooks hooks;
  hooks.MousePosition = MousePosition;
  hooks.ShiftState = ShiftState;
  hooks.PaintRunObject = PaintRunObject;
  kov::SetFigureInputHooks(hooks);
  kov::SetVolumeChangeHook(VolumeChanged);
}

void SetWindowShape(TCustomForm* form, const std::string& name) {
  if (!form) return;
  if (name.empty()) {
    form->ShapeBitmap.reset();
    SetWindowRegion(form->Handle(), {});
    form->ShapeName.clear();
    return;
  }
  if (name == form->ShapeName) return;
  form->ShapeBitmap.reset();
  form->BorderStyle = bsSansCaption;
  std::unique_ptr<TBitmap> bmp;
  try {
    bmp = BitmapFromResource(name);
    if (!bmp) bmp = BitmapFromMergedFile(name);
  } catch (const std::exception&) {
    bmp.reset();  // an unreadable picture leaves the window rectangular
  }
  if (!bmp) {
    form->ShapeName = name;
    return;
  }
  if (bmp->PixelFormat != pf24bit && bmp->PixelFormat != pf32bit) return;
  SetWindowRegion(form->Handle(), RegionOf(*bmp));
  form->SetBounds(form->Left(), form->Top(), bmp->Width(), bmp->Height());
  form->ShapeBitmap = std::move(bmp);
  form->ShapeName = name;
}

void ReplacePlaceholderControl(TControl* old, TControl* now) {
  if (!old || !now || old == now) return;
  // Whoever keeps the placeholder (the current figure, one saved to be put
  // back) keeps the control from now on: the placeholder is about to go.
  FigureReplaced(old, now);
  const std::string name = old->Name();
  old->SetName("Tmp");
  now->SetName(name);

  now->EventKind = old->EventKind;
  now->EventProc = old->EventProc;
  // The placeholder's layout goes to the new control; the placeholder, about
  // to be freed, takes no more room beside it.
  now->Align = old->Align;
  now->Anchors = old->Anchors;
  old->Align = alNone;
  now->ObjTag1 = old->ObjTag1;
  now->ObjTag2 = old->ObjTag2;
  now->RunObject = old->RunObject;
  // The group number too: controls built on the first cycle come before the
  // loader links the groups by it.
  now->Tag = old->Tag;
  now->GroupPrev = old->GroupPrev;
  now->GroupNext = old->GroupNext;
  now->CompoPrev = old->CompoPrev;
  now->CompoNext = old->CompoNext;
  now->FigureStyle = old->FigureStyle;
  now->Font = old->Font;
  now->SetObjKind(old->ObjKind);
  now->SetPage(old->Page);
  now->DesignBounds = old->DesignBounds;
  now->ObjValue = old->ObjValue;
  now->ObjString = old->ObjString;
  now->ObjString2 = old->ObjString2;
  now->FigureOptions = old->FigureOptions;

  // The placeholder's children move to the new control, drawn ones and
  // windowed ones each after those it already has. They change parent: a
  // child listed by two parents would be freed with the placeholder while
  // the new control still held it.
  auto* oldWin = dynamic_cast<TWinControl*>(old);
  auto* newWin = dynamic_cast<TWinControl*>(now);
  if (oldWin && newWin) {
    for (TControl* c : std::vector<TControl*>(oldWin->GraphicControls())) c->SetParent(newWin);
    for (TWinControl* c : std::vector<TWinControl*>(oldWin->WinControls())) c->SetParent(newWin);
  }

  // The neighbours in both chains point back at the new control.
  if (now->GroupPrev) now->GroupPrev->GroupNext = now;
  if (now->GroupNext) now->GroupNext->GroupPrev = now;
  if (now->CompoPrev) now->CompoPrev->CompoNext = now;
  if (now->CompoNext) now->CompoNext->CompoPrev = now;

  for (const auto& screen : ScreenList()) {
    if (!screen->Figures) continue;
    auto it = std::find(screen->Figures->begin(), screen->Figures->end(), old);
    if (it != screen->Figures->end()) {
      *it = now;
      break;
    }
  }
  ReplaceAnimatedFigure(old, now);
  if (now->Align != alNone && now->Parent()) now->Parent()->Realign();
}
