/*
 * Connects the X11 display backend to the form layer: each function finds the form or windowed
 * control behind a handle and reads its state or changes it. TraitsOf turns a form's border style,
 * region and state into flags. FormMovedByDisplay and FormStateShownByDisplay apply moves and
 * state changes that the display reports. PaintPending and InvalidateWindowTree walk a control and
 * its windowed children recursively. AdoptForms replays each existing form to a Backend as a
 * series of creation events. A handle with no control or form behind it makes every function
 * return its default or do nothing.
 */
#include "platform/display/x11forms.h"

#include <vector>

#include "platform/controls/forms.h"

namespace kov::x11 {

namespace {
// The dynamic_cast gives null both when no control has this handle and when the control is not a
// form, so every caller treats both cases alike.
TCustomForm* FormOf(HWND h) { return dynamic_cast<TCustomForm*>(FindControl(h)); }
}  // namespace

FormTraits TraitsOf(HWND h) {
  FormTraits t;
  TCustomForm* f = FormOf(h);
  if (!f) return t;
  t.isForm = true;
  const TFormBorderStyle s = f->BorderStyle;
  // bsNone is not counted as fixed size; frameless reports that style instead, and only
  // bsSizeable-like styles leave both false.
  t.fixedSize = s == bsSingle || s == bsDialog || s == bsSansCaption || s == bsToolWindow;
  t.frameless = s == bsNone;
  t.captionless = s == bsSansCaption;
  t.shaped = GetWindowRegion(h) != nullptr;
  t.dialog = s == bsDialog;
  t.toolWindow = s == bsToolWindow || s == bsSizeToolWin;
  t.modal = (f->FormState & fsModal) != 0;
  t.acceptsActivation = f->Visible() && f->Enabled();
  return t;
}

TRect FormMovedByDisplay(HWND h, const TRect& b) {
  TCustomForm* f = FormOf(h);
  if (!f) return b;
  // Equal bounds return at once, so the display echoing the form's own placement never reaches
  // SetBounds or Invalidate.
  if (f->BoundsRect() == b) return b;
  const bool resized = f->Width() != b.Width() || f->Height() != b.Height();
  f->SetBounds(b.Left, b.Top, b.Width(), b.Height());
  if (resized) f->Invalidate();
  // The bounds are read back from the form rather than returning b, so any adjustment SetBounds
  // makes is what the display gets.
  return f->BoundsRect();
}

void FormStateShownByDisplay(HWND h, int showState) {
  TCustomForm* f = FormOf(h);
  if (!f) return;
  // Any show state other than the two named ones, SW_SHOWNORMAL included, becomes wsNormal.
  f->WindowStateShown(showState == SW_SHOWMINIMIZED ? wsMinimized
                      : showState == SW_SHOWMAXIMIZED ? wsMaximized
                                                      : wsNormal);
}

bool PaintPending(HWND h) {
  TWinControl* c = FindControl(h);
  if (!c) return false;
  // Passing a null rectangle only asks whether an update region exists; the search stops at the
  // first control that has one, depth first.
  if (GetUpdateRect(h, nullptr, FALSE)) return true;
  for (TWinControl* child : c->WinControls())
    if (PaintPending(child->Handle())) return true;
  return false;
}

void AdoptForms(Backend& b) {
  if (!Screen) return;
  for (int i = Screen->FormCount() - 1; i >= 0; --i) {
    TCustomForm* f = Screen->Forms(i);
    // Each form is announced with WindowCreated before any other call about its handle, and
    // WindowShown comes last, after its limits, caption, region and state.
    b.WindowCreated(f->Handle(), f->BoundsRect());
    b.WindowSizeLimits(f->Handle(), f->MinTrackSize(), f->MaxTrackSize());
    if (!f->Caption().empty()) b.WindowTextChanged(f->Handle(), f->Caption());
    if (const std::vector<TRect>* region = GetWindowRegion(f->Handle())) b.WindowShaped(f->Handle(), *region);
    // wsMinimized maps to SW_SHOWMINIMIZED and every other non-normal state to SW_SHOWMAXIMIZED.
    if (f->WindowState() != wsNormal)
      b.WindowStateChanged(f->Handle(), f->WindowState() == wsMinimized ? SW_SHOWMINIMIZED : SW_SHOWMAXIMIZED);
    if (f->Visible()) b.WindowShown(f->Handle(), true);
  }
}

void InvalidateWindowTree(HWND h) {
  TWinControl* c = FindControl(h);
  if (!c) return;
  InvalidateRect(h, nullptr, TRUE);
  // A copy of the handles: invalidating must not change the list, but be safe.
  std::vector<HWND> children;
  // The handles are gathered before recursing, so no WinControls list is iterated while the
  // recursive calls run.
  for (TWinControl* child : c->WinControls()) children.push_back(child->Handle());
  for (HWND child : children) InvalidateWindowTree(child);
}

}  // namespace kov::x11
