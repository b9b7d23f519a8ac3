// Input edges, the click rule, buttons, exclusive groups, blinking,
// two-picture buttons and drag and drop on the current figure.
#include <cstdlib>
#include <map>

#include "platform/system/clock.h"
#include "platform/system/encoding.h"
#include "platform/controls/forms.h"
#include "runtime/screens/figurestate.h"
#include "runtime/screens/component.h"
#include "runtime/api/figureapi.h"
#include "runtime/api/figureapiinternal.h"
#include "runtime/stores/sysvars.h"

using namespace figapi_internal;

namespace {

TControl* gDragSource = nullptr;
std::string gDropName;
bool gBlinkFlag = false;
DWORD gBlinkTime = 0;

// What each figure that offers a drag would give, as its handler last said:
// a drag the platform starts (a combo's) names its source only at the drop.
std::map<TControl*, std::string> gDragValues;

// Forgets the drag source, and a figure's drag value, when it is freed.
class DragSourceWatch : public TComponent {
 public:
  DragSourceWatch() : TComponent(nullptr) {}
  void Watch(TControl* c) {
    if (gDragSource && gDragSource != c && !gDragValues.count(gDragSource)) gDragSource->RemoveFreeNotification(this);
    gDragSource = c;
    if (c) c->FreeNotification(this);
  }
  void Offer(TControl* c, std::string_view value) {
    auto [at, added] = gDragValues.try_emplace(c);
    at->second = std::string(value.substr(0, 255));
    if (added) c->FreeNotification(this);
  }

 protected:
  void Notification(TComponent* c, TOperation op) override {
    if (op == opRemove) {
      if (c == gDragSource) gDragSource = nullptr;
      gDragValues.erase(static_cast<TControl*>(c));
    }
    TComponent::Notification(c, op);
  }
};
// Never freed: it must outlive every control.
DragSourceWatch& Watcher() {
  static auto* w = new DragSourceWatch;
  return *w;
}

// Reads and clears one edge byte of the current figure.
bool TakeEdge(uint8_t TControl::*edge) {
  TControl* c = CurrentFigure;
  if (!c) return false;
  bool r = c->*edge != 0;
  c->*edge = 0;
  return r;
}

}  // namespace

TControl* DragSourceFigure() { return gDragSource; }

void ResetFigureInputState() {
  Watcher().Watch(nullptr);
  for (const auto& [c, value] : gDragValues) c->RemoveFreeNotification(&Watcher());
  gDragValues.clear();
  gDropName.clear();
  gBlinkFlag = false;
  gBlinkTime = 0;
}

uint8_t GetKeyChar() { return LatchedChar; }
uint16_t GetVirtualKey() { return LatchedKey; }

namespace figapi {

bool TopLBDown() { return TakeEdge(&TControl::LeftDownEdge); }
bool TopLBUp() { return TakeEdge(&TControl::LeftUpEdge); }
bool TopRBDown() { return TakeEdge(&TControl::RightDownEdge); }
bool TopRBUp() { return TakeEdge(&TControl::RightUpEdge); }
bool Arrive() { return TakeEdge(&TControl::MouseEntered); }
bool Depart() { return TakeEdge(&TControl::MouseLeft); }

bool IsMe() {
  TControl* c = CurrentFigure;
  if (!c || !CurrentForm) return false;
  if (!PageShown(c)) return false;
  if (!c->Visible() || !Screen || Screen->ActiveForm() != CurrentForm) return false;
  // Each edge belongs to the figure the pointer was over when it happened,
  // however late a busy cycle latches it.
  TControl* over = nullptr;
  const TSystemVariables& v = SystemVars;
  if ((v.LBUTTONDOWN || v.LBUTTONUP || v.DBCLICK) && kov::LatchedEdgeOver(over)) return over == c;
  return c->MouseInside != 0;
}

bool DoubleClick() { return SystemVars.DBCLICK && IsMe(); }
bool KeyUp() { return LatchedKey == 0xFFFF; }
bool KeyWentDown(uint16_t key) { return key != 0 && key != 0xFFFF && LatchedKey == key; }
bool KeyWentUp(uint16_t key) { return key != 0 && key != 0xFFFF && LatchedKey == 0xFFFF && LatchedKeyUp == key; }

uint16_t KeyHere() {
  if (!CurrentFigure || LatchedKey == 0 || LatchedKey == 0xFFFF) return 0;
  for (const TControl* c = FindControl(LatchedKeyWindow); c; c = c->Parent())
    if (c == CurrentFigure) return LatchedKey;
  return 0;
}

bool LooseFocus() {
  TControl* c = CurrentFigure;
  if (!c) return false;
  if (c->Focused) c->HadFocus = 1;
  if (c->HadFocus == 0 || c->Focused) return false;
  c->HadFocus = 0;
  return true;
}

bool BlinkN() {
  DWORD now = GetTickCount();
  // The tick count wraps; the distance either way is what counts.
  DWORD ahead = now - gBlinkTime;
  DWORD behind = gBlinkTime - now;
  if ((ahead < behind ? ahead : behind) > 499) {
    gBlinkTime = now;
    gBlinkFlag = !gBlinkFlag;
  }
  return gBlinkFlag;
}

// ---- Buttons ----

void SetButton(bool on) {
  TControl* c = CurrentFigure;
  if (!c || (c->Pressed != 0) == on) return;
  c->Pressed = on ? 1 : 0;
  if (c->Visible() && c->ObjKind != 0) c->Repaint();
}

bool GetButton() { return CurrentFigure && CurrentFigure->Pressed != 0; }

bool Button() {
  TControl* c = CurrentFigure;
  if (!c) return false;
  if (c->ObjKind == fkButton || c->ObjKind == fkXPButton) {
    // A press whose release has not come yet keeps its down edge.
    bool clicked = TopLBUp() && TopLBDown();
    TWinControl* parent = c->Parent();
    if (clicked && parent && static_cast<TControl*>(parent)->Focused && parent->CanFocus()) parent->SetFocus();
    bool me = IsMe();
    if (c->ToggleMode == 0 && (!me || clicked)) SetButton(false);
    return c->ObjKind == fkButton ? clicked : clicked && me;
  }
  // Drawn figures used as buttons follow the cycle's latched buttons.
  if (!IsMe()) {
    SetButton(false);
    return false;
  }
  if (SystemVars.LBUTTONDOWN) {
    SetButton(true);
    return false;
  }
  if (SystemVars.LBUTTONUP && GetButton()) {
    SetButton(false);
    return true;
  }
  return false;
}

void Exclusive() {
  if (!CurrentFigure) return;
  while (PreviousGroup()) {
  }
  TControl* chosen = nullptr;
  do {
    if (TopLBDown()) chosen = CurrentFigure;
  } while (NextGroup());
  if (!chosen) return;  // left on the tail
  // A member pressed after the chosen one, whose press a later cycle takes,
  // keeps its check: its own turn comes.
  do {
    if (CurrentFigure != chosen && !kov::PressPending(CurrentFigure)) SetCheck(0);
  } while (PreviousGroup());
}

void ExclusiveButton() {
  if (!CurrentFigure || !SystemVars.LBUTTONDOWN) return;
  while (PreviousGroup()) {
  }
  TControl* kept = nullptr;
  do {
    if (TopLBDown()) {
      SetButton(true);
      if (!kept) kept = CurrentFigure;
    }
  } while (NextGroup());
  if (!kept) return;
  do {
    if (CurrentFigure != kept) SetButton(false);
  } while (PreviousGroup());
}

bool Drop() {
  TControl* c = CurrentFigure;
  if (!c) return false;
  c->OnDragOver = [](TObject*, TObject*, int, int, TDragState, bool& accept) { accept = true; };
  c->OnDragDrop = [c](TObject*, TObject* source, int, int) {
    c->Dropped = 1;
    c->DropSource = dynamic_cast<TControl*>(source);
    // The figure the pointer came from is the source, whatever figure was
    // made the source last (a combo's drag starts without a release on it).
    const auto offered = gDragValues.find(c->DropSource);
    if (offered != gDragValues.end() && c->DropSource != gDragSource) {
      Watcher().Watch(c->DropSource);
      SetDropName(offered->second);
      SystemVars.DRAGFROM = c->DropSource->Name();
    }
  };
  return TakeEdge(&TControl::Dropped);
}

}  // namespace figapi

using namespace figapi;

bool FigButtonOwner(std::string_view upPicture, std::string_view downPicture) {
  if (!CurrentFigure) return false;
  if (!IsMe()) {
    FigLoadBitmap(upPicture);
    SetButton(false);
    return false;
  }
  if (TopLBDown()) {
    FigLoadBitmap(downPicture);
    SetButton(true);
    return false;
  }
  if (TopLBUp() && GetButton()) {
    SetButton(false);
    FigLoadBitmap(upPicture);
    return true;
  }
  return false;
}

bool FigToggleOwner(std::string_view upPicture, std::string_view downPicture) {
  if (!CurrentFigure) return false;
  if (SystemVars.START_SCEN) {
    FigLoadBitmap(upPicture);
    return false;
  }
  if (TopLBDown()) {
    SetButton(!GetButton());
    if (GetButton()) {
      FigLoadBitmap(downPicture);
      return true;
    }
    FigLoadBitmap(upPicture);
  }
  return false;
}

void FigLoadBitmap(std::string_view name) {
  TControl* c = CurrentFigure;
  if (!c || c->ObjKind != fkBitmap) return;
  if (name != FigGetMessage()) FigSetMessage(name);
}

void FigLoadBitmapFromRes(std::string_view name) {
  TControl* c = CurrentFigure;
  if (!c || c->ObjKind != fkBitmap || !HasDrawnText(c) || name == FigGetMessage()) return;
  FigSetMessage(name);
  const DrawnFigureHooks& h = GetDrawnFigureHooks();
  if (!h.LoadBitmapResource) return;
  std::string_view base = name.substr(0, name.find('.'));
  h.LoadBitmapResource(c, std::string(base));
}

void ToggleSwitchValue(bool& state, uint16_t key) {
  TControl* c = CurrentFigure;
  if (!c || !c->Enabled()) return;
  if (c->ObjKind == fkButton) {
    const DrawnFigureHooks& h = GetDrawnFigureHooks();
    if (IsDrawn(c) && h.SetToggleMode) h.SetToggleMode(c, true);
    else c->ToggleMode = 1;
    if (figapi::KeyWentDown(key)) SetButton(!GetButton());
    state = GetButton();
    return;
  }
  if (TopLBDown() || figapi::KeyWentDown(key)) {
    SetButton(!GetButton());
    state = GetButton();
    SetButton(state);
  }
}

void FigDrag(std::string_view value) {
  if (gDragSource && SystemVars.LBUTTONUP) {
    gDragSource->DragMode = dmManual;
    Watcher().Watch(nullptr);
    return;
  }
  TControl* c = CurrentFigure;
  if (!c) return;
  Watcher().Offer(c, value);
  auto becomeSource = [&] {
    Watcher().Watch(c);
    SetDropName(value);
    SystemVars.DRAGFROM = c->Name();
  };
  if (c->ObjKind == fkCombo) {
    c->DragMode = dmAutomatic;
    if (TopLBUp()) becomeSource();
    return;
  }
  if (TopLBDown()) {
    c->DragMode = dmManual;
    // A drawn figure drags at once; a control waits for the pointer to move,
    // so that clicks on it still work. A press already released (a click
    // quicker than a cycle) drags nothing.
    if (GetKeyState(VK_LBUTTON) < 0) c->BeginDrag(dynamic_cast<TWinControl*>(c) == nullptr);
    becomeSource();
  }
}

std::string GetDropName() { return gDropName; }
void SetDropName(std::string_view name) { gDropName = std::string(name.substr(0, 255)); }
