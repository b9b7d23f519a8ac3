// The figure state that the screen run time keeps on every control, the
// program-wide input latches, and the figure setters.
#include <cstdlib>

#include "platform/controls.h"
#include "platform/forms.h"

uint8_t PendingLeftDown = 0, PendingLeftUp = 0, PendingRightDown = 0, PendingRightUp = 0, PendingDoubleClick = 0;
uint16_t PendingKey = 0;
uint8_t PendingChar = 0;
uint16_t LatchedKey = 0xFFFF;
uint8_t LatchedChar = 0;
int32_t MouseClientX = 0, MouseClientY = 0;
uint8_t DeferredShow = 0;
uint8_t RefreshSuspended = 0;
TRect RepaintRect{32767, 32767, 0, 0};
TWinControl* RepaintParent = nullptr;
void* MessageHook = nullptr;
uint8_t DesignMode = 0;
uint8_t NativeControlDefaults = 1;
TControl* CurrentFigure = nullptr;

TCustomForm* MainScreenForm = nullptr;
TCustomForm* CurrentForm = nullptr;
std::function<void()> ModalCycleProc;
uint8_t HideCycleGuard = 0;

namespace {

// a * b / c rounded half away from zero; -1 when c is 0.
int MulDivRound(int a, int b, int c) {
  if (c == 0) return -1;
  const long long p = static_cast<long long>(a) * b;
  // The product is formed in long long, so two int factors cannot overflow; half the divisor is
  // added to the magnitude before dividing, then the sign is restored: 10 * 96 / 72 gives (960 +
  // 36) / 72 = 13.
  const long long q = (std::llabs(p) + std::llabs(static_cast<long long>(c)) / 2) / std::llabs(static_cast<long long>(c));
  return static_cast<int>(((p < 0) != (c < 0)) ? -q : q);
}

bool BeingRead(const TControl* c) { return (c->ComponentState & csReading) != 0; }

bool IsTextOrValueFigure(const TControl* c) { return c->ObjKind == 106 || c->ObjKind == 122; }

}  // namespace

void TControl::DrawMoveOutline(int, int, HDC) {}
void TControl::EndMoveOutline(bool) {}
void TControl::SizeToText() {}

void TControl::SetLineColor(TColor c) {
  // While the control is being read, every colour given is kept as FirstLineColor, even one equal
  // to the current colour, because this runs before the equality check.
  if (BeingRead(this)) FirstLineColor = c;
  if (c == LineColor) return;
  LineColor = c;
  // Windowed controls also draw their text in the line colour.
  if (dynamic_cast<TWinControl*>(this)) Font.Color = c;
  if (visible_) Repaint();
}

void TControl::SetFillColor(TColor c) {
  if (BeingRead(this)) FirstFillColor = c;
  if (c == FillColor) return;
  FillColor = c;
  // Windowed controls take the fill as their own Color and stop following the parent's colour.
  if (dynamic_cast<TWinControl*>(this)) {
    Color = c;
    ParentColor = false;
  }
  if (visible_) Repaint();
}

void TControl::SetObjKind(uint8_t kind) { ObjKind = kind; }

void TControl::SetFontName(const std::string& name) {
  if (name == Font.Name) return;
  FontName = name;
  Font.Name = name;
  // Only figures of kind 106 or 122 are sized to their text after a font change.
  if (IsTextOrValueFigure(this)) SizeToText();
  if (visible_) Repaint();
}

void TControl::SetFontStyle(uint8_t style) {
  if (style == FontStyle) return;
  FontStyle = style;
  Font.Style = style;
  if (IsTextOrValueFigure(this)) SizeToText();
  if (visible_) Repaint();
}

void TControl::SetFontHeight(int height) {
  if (height == Font.Height()) return;
  Font.SetHeight(height);
  if (IsTextOrValueFigure(this)) SizeToText();
  if (visible_) Repaint();
}

void TControl::SetFontSize(int points) {
  if (points == GetFontSize()) return;
  // Points become a negative pixel height: 10 points at 96 per inch is MulDivRound(10, 96, 72) =
  // 13, stored as -13.
  SetFontHeight(-MulDivRound(points, Font.PixelsPerInch, 72));
}

// Inverse of SetFontSize: height -13 at 96 per inch gives -MulDivRound(-13, 72, 96) = 10; with
// PixelsPerInch 0 MulDivRound returns -1, so this reads 1.
int32_t TControl::GetFontSize() const { return -MulDivRound(Font.Height(), 72, Font.PixelsPerInch); }

void TControl::SetPage(uint8_t page) {
  if (page == Page) return;
  Page = page;
  // Page 0 leaves visibility as it is; any other page shows the control only while a current form
  // exists and is on that page.
  if (page != 0) SetVisible(CurrentForm && page == CurrentForm->CurrentPage);
  if (visible_) Repaint();
}

void TWinControl::PaintObject() {}
