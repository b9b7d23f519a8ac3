// Selection by name, group walks, geometry, colours, drawn-figure properties,
// visibility and focus of the current figure.
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/draw/bitmap.h"
#include "platform/draw/canvas.h"
#include "platform/controls/dialogs.h"
#include "platform/system/encoding.h"
#include "platform/controls/forms.h"
#include "runtime/screens/component.h"
#include "runtime/api/figureapi.h"
#include "runtime/api/figureapiinternal.h"
#include "runtime/screens/figurestate.h"

namespace {
// Each hook in gDrawn and gObjects may be null, so every caller in this file checks the function
// pointer before calling it.
DrawnFigureHooks gDrawn = DrawnFigureClassHooks();
FigureObjectHooks gObjects = FigureControlClassHooks();
}  // namespace

// The Set functions replace the whole hook set. The Get functions return references to this
// storage, so a later Set changes what an earlier reference sees.
void SetDrawnFigureHooks(const DrawnFigureHooks& hooks) { gDrawn = hooks; }
const DrawnFigureHooks& GetDrawnFigureHooks() { return gDrawn; }
void SetFigureObjectHooks(const FigureObjectHooks& hooks) { gObjects = hooks; }
const FigureObjectHooks& GetFigureObjectHooks() { return gObjects; }

namespace figapi_internal {

// False for a null control or when the IsDrawn hook is missing, so the other drawn-figure helpers
// can rely on it.
bool IsDrawn(const TControl* c) { return c && gDrawn.IsDrawn && gDrawn.IsDrawn(c); }
bool HasDrawnText(const TControl* c) { return IsDrawn(c) && gDrawn.HasText && gDrawn.HasText(c); }

// Dereferences c at once, so the caller must pass a control. Page 0 counts as shown on every page;
// any other page needs a current form whose CurrentPage equals it.
bool PageShown(const TControl* c) {
  if (c->Page == 0) return true;
  return CurrentForm && c->Page == CurrentForm->CurrentPage;
}

}  // namespace figapi_internal

using namespace figapi_internal;

// ---- Selection and identity ------------------------------------------------

namespace {
// Where each name was last found on each form: handlers select their figures
// by name every cycle, and a busy form would make that a search each time.
// An entry is only a hint, checked against the form's list before use.
std::unordered_map<const TComponent*, std::unordered_map<std::string, int>>& SelectHints() {
  // Keyed by the form's address. operator[] in FigSelect creates a form's inner map on its first
  // selection.
  static std::unordered_map<const TComponent*, std::unordered_map<std::string, int>> hints;
  return hints;
}
}  // namespace

bool FigSelect(std::string_view name) {
  if (!CurrentForm) return false;
  // The upper-cased name is the key, so a hint found as "Pump" also serves "PUMP" and "pump".
  std::string key = UpperCaseName(name);
  auto& hints = SelectHints()[CurrentForm];
  // A hint is used only if its index is still inside the component list and the control there
  // still carries the same upper-cased name. For example, if "PUMP" was recorded at 5 and a
  // deletion shifted another control into slot 5, the names differ and the code searches instead.
  if (auto it = hints.find(key); it != hints.end() && it->second < CurrentForm->ComponentCount()) {
    TComponent* k = CurrentForm->Components(it->second);
    if (auto* c = dynamic_cast<TControl*>(k); c && UpperCaseName(c->Name()) == key) {
      CurrentFigure = c;
      return true;
    }
  }
  // On a failed search the result is false, CurrentFigure stays as it was, and any stale hint is
  // left in place.
  auto* c = dynamic_cast<TControl*>(CurrentForm->FindComponent(std::string(name)));
  if (!c) return false;
  hints[key] = c->ComponentIndex();
  CurrentFigure = c;
  return true;
}

// Gives an empty string when no figure is current.
std::string FigGetName() { return CurrentFigure ? CurrentFigure->Name() : std::string(); }

uint8_t FigGetKind() { return CurrentFigure ? CurrentFigure->ObjKind : 0; }

// RunObject comes first. An ActiveX figure without one yields the control itself; any other case
// gives an empty FigureObject.
FigureObject FigGetObject() {
  FigureObject r;
  if (!CurrentFigure) return r;
  if (CurrentFigure->RunObject)
    r.object = AsComponent(CurrentFigure->RunObject);
  else if (CurrentFigure->ObjKind == fkActiveX)
    r.control = CurrentFigure;
  return r;
}

namespace figapi {

// ---- Groups ------------------------------------------------------------------
namespace {
// A null link leaves CurrentFigure unchanged and returns false, so a walk ends at the end of its
// chain.
bool MoveTo(TControl* next) {
  if (!next) return false;
  CurrentFigure = next;
  return true;
}
}  // namespace

bool NextGroup() { return CurrentFigure && MoveTo(CurrentFigure->GroupNext); }
bool PreviousGroup() { return CurrentFigure && MoveTo(CurrentFigure->GroupPrev); }
bool NextGroupCompo() { return CurrentFigure && MoveTo(CurrentFigure->CompoNext); }
bool PreviousGroupCompo() { return CurrentFigure && MoveTo(CurrentFigure->CompoPrev); }

// ---- Geometry ----------------------------------------------------------------

void SetXOrg(int32_t x) {
  // Moves the left edge and keeps the right edge fixed. For example, Left 10 and Width 50 put the
  // right edge at 60; x = 20 gives width 60 - 20 = 40.
  TControl* c = CurrentFigure;
  if (!c || x == c->Left()) return;
  c->SetBounds(x, c->Top(), c->Left() + c->Width() - x, c->Height());
}

void SetYOrg(int32_t y) {
  TControl* c = CurrentFigure;
  // Same as SetXOrg on the vertical axis: the bottom edge stays and the height absorbs the change.
  if (!c || y == c->Top()) return;
  c->SetBounds(c->Left(), y, c->Width(), c->Top() + c->Height() - y);
}

void SetXFin(int32_t x) {
  // Moves the right edge with the left edge fixed: width = x - Left. For example, Left 10 and x 70
  // give width 60.
  if (TControl* c = CurrentFigure) c->SetBounds(c->Left(), c->Top(), x - c->Left(), c->Height());
}

void SetYFin(int32_t y) {
  if (TControl* c = CurrentFigure) c->SetBounds(c->Left(), c->Top(), c->Width(), y - c->Top());
}

int32_t GetXOrg() { return CurrentFigure ? CurrentFigure->Left() : 0; }
int32_t GetYOrg() { return CurrentFigure ? CurrentFigure->Top() : 0; }
// The Fin values are the right and bottom edges, Left + Width and Top + Height.
int32_t GetXFin() { return CurrentFigure ? CurrentFigure->Left() + CurrentFigure->Width() : 0; }
int32_t GetYFin() { return CurrentFigure ? CurrentFigure->Top() + CurrentFigure->Height() : 0; }

void Displace(int32_t dx, int32_t dy) {
  TControl* c = CurrentFigure;
  // Moves by an offset from the current position. Two zero offsets skip SetBounds altogether.
  if (!c || (dx == 0 && dy == 0)) return;
  c->SetBounds(c->Left() + dx, c->Top() + dy, c->Width(), c->Height());
}

void ODisplace(int32_t dx, int32_t dy) {
  TControl* c = CurrentFigure;
  if (!c) return;
  // The offset is taken from the design position, not the current one, so repeated calls do not
  // add up. For example, design Left 100 with dx 5 gives Left 105 however often it is called.
  c->SetBounds(c->DesignBounds.Left + dx, c->DesignBounds.Top + dy, c->Width(), c->Height());
}

void OEnlarge(int32_t dx, int32_t dy) {
  TControl* c = CurrentFigure;
  if (!c) return;
  // The size is the design size plus the deltas; the position stays where it currently is.
  c->SetBounds(c->Left(), c->Top(), c->DesignBounds.Width + dx, c->DesignBounds.Height + dy);
}

// ---- Colours and drawn-figure properties -----------------------------------------

void SetColor(int32_t color) {
  if (CurrentFigure) CurrentFigure->SetLineColor(static_cast<TColor>(color));
}
int32_t GetColor() { return CurrentFigure ? static_cast<int32_t>(CurrentFigure->LineColor) : 0; }

void SetFillColor(int32_t color) {
  TControl* c = CurrentFigure;
  if (!c) return;
  // The fill colour is set for every kind; the four kinds below also get it as their line colour.
  c->SetFillColor(static_cast<TColor>(color));
  // Lines and texts have no area of their own: they show the fill colour.
  switch (c->ObjKind) {
    case fkLine:
    case fkPolyLine:
    case fkText:
    case fkValue:
      c->SetLineColor(static_cast<TColor>(color));
      break;
    default:
      break;
  }
}
int32_t GetFillColor() { return CurrentFigure ? static_cast<int32_t>(CurrentFigure->FillColor) : 0; }

void FirstColors() {
  TControl* c = CurrentFigure;
  if (!c) return;
  // Restores both colours from the FirstFillColor and FirstLineColor fields.
  c->SetFillColor(c->FirstFillColor);
  c->SetLineColor(c->FirstLineColor);
}

int32_t WinBkgndColor() {
  // The colour of the figure's parent window, or 0 when there is no figure or no parent.
  if (!CurrentFigure || !CurrentFigure->Parent()) return 0;
  return static_cast<int32_t>(CurrentFigure->Parent()->Color);
}

void Filled() {
  // Can only switch filling on; nothing in this file sets it back to false.
  if (IsDrawn(CurrentFigure) && gDrawn.SetFilled) gDrawn.SetFilled(CurrentFigure, true);
}
bool IsFilled() {
  if (!CurrentFigure) return false;
  // Figures that are not drawn always report filled. A drawn figure with no GetFilled hook reports
  // not filled.
  if (!IsDrawn(CurrentFigure)) return true;
  return gDrawn.GetFilled && gDrawn.GetFilled(CurrentFigure);
}

void SetPenWidth(int32_t width) {
  if (IsDrawn(CurrentFigure) && gDrawn.SetPenWidth) gDrawn.SetPenWidth(CurrentFigure, width);
}
// Reads the PenWidth field directly, while setting it goes through the hook.
int32_t GetPenWidth() { return IsDrawn(CurrentFigure) ? CurrentFigure->PenWidth : 0; }

void SetNDecimales(int32_t decimals) {
  if (IsDrawn(CurrentFigure) && gDrawn.SetDecimals) gDrawn.SetDecimals(CurrentFigure, decimals);
}
int32_t GetNDecimales() {
  return IsDrawn(CurrentFigure) && gDrawn.GetDecimals ? gDrawn.GetDecimals(CurrentFigure) : 0;
}

void SetAngle(int32_t angle) {
  if (IsDrawn(CurrentFigure) && gDrawn.SetAngle) gDrawn.SetAngle(CurrentFigure, angle);
}
int32_t GetAngle() { return IsDrawn(CurrentFigure) && gDrawn.GetAngle ? gDrawn.GetAngle(CurrentFigure) : 0; }

namespace {
// Needs both the bitmap kind and a drawn-figure class.
bool IsPicture(const TControl* c) { return c && c->ObjKind == fkBitmap && IsDrawn(c); }
}  // namespace

void SetHandleBmp(int32_t handle) {
  TControl* c = CurrentFigure;
  if (!IsPicture(c) || !gDrawn.GetBitmapHandle || !gDrawn.SetBitmapHandle) return;
  uint32_t h = static_cast<uint32_t>(handle);
  // The handle is compared as unsigned, and the setter runs only when it differs from the current
  // one.
  if (h != gDrawn.GetBitmapHandle(c)) gDrawn.SetBitmapHandle(c, h);
}
int32_t GetHandleBmp() {
  TControl* c = CurrentFigure;
  if (!IsPicture(c) || !gDrawn.GetBitmapHandle) return 0;
  return static_cast<int32_t>(gDrawn.GetBitmapHandle(c));
}
void StretchBmp(int32_t state) {
  if (IsPicture(CurrentFigure) && gDrawn.SetStretch) gDrawn.SetStretch(CurrentFigure, state);
}

bool ChoosePaletteColor(int32_t& color, HWND owner) {
  // Kept for the run of the program, as the dialog leaves them.
  static std::vector<TColor> custom = [] {
    std::vector<TColor> v;
    for (int i = 0; i < 16; ++i) v.push_back(static_cast<TColor>(i * 0x100000));
    return v;
  }();
  TColorDialog dlg;
  dlg.Options = 0x80;  // solid colours only
  dlg.Color = static_cast<TColor>(color);
  dlg.CustomColors = custom;
  const bool chosen = dlg.Execute(owner);
  custom = dlg.CustomColors;  // as the dialog left them, chosen or cancelled
  if (!chosen) return false;
  color = static_cast<int32_t>(dlg.Color);
  return true;
}

// The dialog's owner is the current form's window, or 0 when there is no form.
bool GetPaletteColor(int32_t& color) { return ChoosePaletteColor(color, CurrentForm ? CurrentForm->Handle() : 0); }

int32_t StringWidth(std::string_view text) {
  TControl* c = CurrentFigure;
  // Measures text in the current figure's font and returns 0 when no figure is current.
  if (!c) return 0;
  TCustomForm* active = Screen ? Screen->ActiveForm() : nullptr;
  TCanvas* canvas = active ? active->Canvas() : nullptr;
  // Without a form canvas to borrow, a scratch canvas measures the same.
  if (!canvas) {
    // Made once at first need as a 1x1 bitmap and kept for reuse by later calls.
    static TBitmap* scratch = [] {
      auto* b = new TBitmap;
      b->SetSize(1, 1);
      return b;
    }();
    canvas = &scratch->Canvas();
  }
  // The borrowed canvas gets its own font back after the measurement.
  TFont saved = canvas->Font;
  canvas->Font = c->Font;
  int32_t w = canvas->TextWidth(std::string(text));
  canvas->Font = saved;
  return w;
}

// ---- Visibility and focus --------------------------------------------------------

void HideControl() {
  if (CurrentFigure) CurrentFigure->SetVisible(false);
}

void ShowControl() {
  TControl* c = CurrentFigure;
  // A hidden figure on a page other than the one shown stays hidden.
  if (c && !c->Visible() && PageShown(c)) c->SetVisible(true);
}

bool ControlVisible() { return CurrentFigure && CurrentFigure->Visible(); }
// Reads the Focused field: any nonzero value counts as focused.
bool GetFocus() { return CurrentFigure && CurrentFigure->Focused != 0; }

int32_t GetHwnd() {
  TControl* c = CurrentFigure;
  if (!c) return 0;
  // A windowed control gives its own handle. Otherwise a figure with a run object gives that
  // object's active page window through the hook; anything else gives 0.
  if (auto* w = dynamic_cast<TWinControl*>(c)) return static_cast<int32_t>(w->Handle());
  if (c->RunObject && gObjects.ActivePageWindow)
    return static_cast<int32_t>(gObjects.ActivePageWindow(AsComponent(c->RunObject)));
  return 0;
}

// The current form's window handle, or 0 without a form.
int32_t GetMainHwnd() { return CurrentForm ? static_cast<int32_t>(CurrentForm->Handle()) : 0; }

}  // namespace figapi
