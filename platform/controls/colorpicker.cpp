/*
 * A drop-down colour chooser. With a display and no responder, SetDroppedDown shows a pop-up
 * TPickerPanel, which PaintPanel draws and whose presses EntryAt maps to ChooseEntry. Otherwise it
 * posts CM_COLORPICKERANSWER, and Answer takes the responder's choice from the message loop.
 * EntryRect holds the whole layout: PanelSize, EntryAt and PaintPanel all derive from it.
 */
#include "platform/controls/colorpicker.h"

#include "platform/controls/ctrlpaint.h"
#include "platform/controls/dialogs.h"
#include "platform/draw/canvas.h"
#include "platform/events/backend.h"

namespace {

// Sizes in pixels. The panel is 2*2+8*18 = 148 wide.
constexpr int kPerRow = 8;
constexpr int kCell = 18;
constexpr int kMargin = 2;
constexpr int kGap = 4;
constexpr int kCustomHeight = 22;

ColorPickerResponder& Responder() {
  static ColorPickerResponder r;
  return r;
}

// Without a panel to click, the responder answers.
bool Answered() { return Responder() || !DisplayInUse(); }

// The pop-up panel of a dropped-down chooser.
class TPickerPanel : public TWinControl {
 public:
  // The panel has no owner and starts hidden; the chooser's panel_ owns it.
  explicit TPickerPanel(TColorPickerButton* picker) : TWinControl(nullptr), picker_(picker) { visible_ = false; }
  ~TPickerPanel() override { ForgetPopupWindow(Handle()); }
  std::string ClassName() const override { return "TPickerPanel"; }
  void PaintWindow() override {
    if (TCanvas* c = Canvas()) picker_->PaintPanel(*c);
  }

 protected:
  void Dispatch(TMessage& m) override {
    if (m.Msg == WM_LBUTTONDOWN) {
      const int i = picker_->EntryAt(TPoint{m.XPos(), m.YPos()});
      // A press off every entry closes the panel. A press on an entry chooses it, which closes the
      // panel too.
      if (i >= 0) picker_->ChooseEntry(i);
      else picker_->SetDroppedDown(false);
      return;
    }
    if (m.Msg == WM_KEYDOWN && m.WParam == VK_ESCAPE) {
      picker_->SetDroppedDown(false);
      return;
    }
    TWinControl::Dispatch(m);
  }

 private:
  TColorPickerButton* picker_;
};

// Rounds up: 40 colours make 5 rows, 41 make 6.
int Rows(size_t n) { return static_cast<int>((n + kPerRow - 1) / kPerRow); }

}  // namespace

ColorPickerResponder SetColorPickerResponder(ColorPickerResponder r) {
  ColorPickerResponder old = std::move(Responder());
  Responder() = std::move(r);
  return old;
}

const std::vector<TColor>& TColorPickerButton::StandardColors() {
  // Five rows of eight: darks, mids, brights, pure colours, pastels.
  static const std::vector<TColor> colors = {
      RGB(0x00, 0x00, 0x00), RGB(0x99, 0x33, 0x00), RGB(0x33, 0x33, 0x00), RGB(0x00, 0x33, 0x00),
      RGB(0x00, 0x33, 0x66), RGB(0x00, 0x00, 0x80), RGB(0x33, 0x33, 0x99), RGB(0x33, 0x33, 0x33),
      RGB(0x80, 0x00, 0x00), RGB(0xFF, 0x66, 0x00), RGB(0x80, 0x80, 0x00), RGB(0x00, 0x80, 0x00),
      RGB(0x00, 0x80, 0x80), RGB(0x00, 0x00, 0xFF), RGB(0x66, 0x66, 0x99), RGB(0x80, 0x80, 0x80),
      RGB(0xFF, 0x00, 0x00), RGB(0xFF, 0x99, 0x00), RGB(0x99, 0xCC, 0x00), RGB(0x33, 0x99, 0x66),
      RGB(0x33, 0xCC, 0xCC), RGB(0x33, 0x66, 0xFF), RGB(0x80, 0x00, 0x80), RGB(0x96, 0x96, 0x96),
      RGB(0xFF, 0x00, 0xFF), RGB(0xFF, 0xCC, 0x00), RGB(0xFF, 0xFF, 0x00), RGB(0x00, 0xFF, 0x00),
      RGB(0x00, 0xFF, 0xFF), RGB(0x00, 0xCC, 0xFF), RGB(0x99, 0x33, 0x66), RGB(0xC0, 0xC0, 0xC0),
      RGB(0xFF, 0x99, 0xCC), RGB(0xFF, 0xCC, 0x99), RGB(0xFF, 0xFF, 0x99), RGB(0xCC, 0xFF, 0xCC),
      RGB(0xCC, 0xFF, 0xFF), RGB(0x99, 0xCC, 0xFF), RGB(0xCC, 0x99, 0xFF), RGB(0xFF, 0xFF, 0xFF),
  };
  return colors;
}

TColorPickerButton::TColorPickerButton(TComponent* owner) : TWinControl(owner) {
  SetBounds(0, 0, 24, 22);
  TabStop = true;
}

TColorPickerButton::~TColorPickerButton() {
  Destroying();
  // A panel still dropped down is taken off the screen before panel_ frees it.
  if (dropped_ && panel_) kov::ShowAsPopup(panel_.get(), false, true);
}

void TColorPickerButton::SetSelectionColor(TColor c) {
  if (c == selection_) return;
  selection_ = c;
  // Only a real change sets the flag, and nothing clears it again.
  changed_ = true;
  Invalidate();
}

std::vector<TColor> TColorPickerButton::PanelColors() const {
  std::vector<TColor> v = StandardColors();
  if (ShowSystemColors)
    for (int i = COLOR_SCROLLBAR; i <= COLOR_INFOBK; ++i) v.push_back(SysColor(i));
  return v;
}

TRect TColorPickerButton::EntryRect(int i) const {
  const size_t n = StandardColors().size();
  const size_t all = PanelColors().size();
  // Valid entries are 0 to all, and all only when CustomText is set. Any other index gets an empty
  // rectangle, which holds no point.
  if (i < 0 || static_cast<size_t>(i) > all || (static_cast<size_t>(i) == all && CustomText.empty())) return TRect{};
  const int width = kMargin * 2 + kPerRow * kCell;
  if (static_cast<size_t>(i) == all) {
    // With no system colours, all == n == 40, so top = 2+5*18+4 = 96, and the button is
    // {2,96,146,118}.
    const int top = kMargin + Rows(n) * kCell + (all > n ? kGap + Rows(all - n) * kCell : 0) + kGap;
    return TRect{kMargin, top, width - kMargin, top + kCustomHeight};
  }
  // System colours count from zero again in their own block, below the standard rows and a gap.
  // Entry 41 gives k=1 at x=20, y=96.
  const size_t k = static_cast<size_t>(i) < n ? static_cast<size_t>(i) : static_cast<size_t>(i) - n;
  const int top = kMargin + (static_cast<size_t>(i) < n ? 0 : Rows(n) * kCell + kGap);
  const int x = kMargin + static_cast<int>(k % kPerRow) * kCell;
  const int y = top + static_cast<int>(k / kPerRow) * kCell;
  return TRect{x, y, x + kCell, y + kCell};
}

TSize TColorPickerButton::PanelSize() const {
  const int all = static_cast<int>(PanelColors().size());
  // The last entry's bottom plus the margin gives the height. Entry 39 ends at 92, so the panel is
  // 94 high; with the button it is 120.
  const TRect last = EntryRect(CustomText.empty() ? all - 1 : all);
  return TSize{kMargin * 2 + kPerRow * kCell, last.Bottom + kMargin};
}

int TColorPickerButton::EntryAt(TPoint p) const {
  const int all = static_cast<int>(PanelColors().size());
  // The loop includes the more-colours slot, and that slot's empty rectangle never matches when it
  // has no text.
  for (int i = 0; i <= all; ++i) {
    const TRect r = EntryRect(i);
    if (p.x >= r.Left && p.x < r.Right && p.y >= r.Top && p.y < r.Bottom) return i;
  }
  return -1;
}

void TColorPickerButton::ChooseEntry(int i) {
  const std::vector<TColor> colors = PanelColors();
  if (i < 0 || static_cast<size_t>(i) > colors.size()) return;
  if (static_cast<size_t>(i) == colors.size()) {
    MoreColors();
    return;
  }
  SetSelectionColor(colors[static_cast<size_t>(i)]);
  SetDroppedDown(false);
}

void TColorPickerButton::MoreColors() {
  if (CustomText.empty()) return;
  // The panel goes first: the dialog takes its place.
  SetDroppedDown(false);
  TColorDialog dlg;
  dlg.Color = selection_;
  // The selection changes only when the dialog is confirmed.
  if (dlg.Execute(Handle())) SetSelectionColor(dlg.Color);
}

void TColorPickerButton::SetDroppedDown(bool d) {
  if (d == dropped_) return;
  dropped_ = d;
  Invalidate();
  if (Answered()) {
    // No panel is built in this mode. A drop posts the answer request, so the responder is asked
    // later from the message loop rather than inside this call.
    if (d) PostMessage(Handle(), CM_COLORPICKERANSWER, 0, 0);
    return;
  }
  // The panel is built on the first drop that needs it.
  if (!panel_) panel_ = std::make_unique<TPickerPanel>(this);
  if (d) {
    const TSize s = PanelSize();
    // The panel opens just below the button, in screen coordinates.
    const TPoint at = ClientToScreen(TPoint{0, Height()});
    panel_->SetBounds(at.x, at.y, s.cx, s.cy);
    panel_->SetVisible(true);
  } else {
    panel_->SetVisible(false);
  }
  kov::ShowAsPopup(panel_.get(), d, true);
}

void TColorPickerButton::Answer() {
  // An answer that arrives after the chooser has closed is ignored.
  if (!dropped_) return;
  // With no responder, the default answer closes without a choice.
  const ColorPickerAnswer a = Responder() ? Responder()(*this) : ColorPickerAnswer{};
  switch (a.action) {
    case ColorPickerAnswer::Choose:
      SetSelectionColor(a.color);
      break;
    case ColorPickerAnswer::MoreColors:
      MoreColors();
      break;
    case ColorPickerAnswer::Close: break;
  }
  // The chooser closes after any answer. After MoreColors it is already closed, so this call does
  // nothing.
  SetDroppedDown(false);
}

void TColorPickerButton::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CM_COLORPICKERANSWER: Answer(); return;
    case WM_LBUTTONDOWN:
      // The press still reaches the base class, because the case breaks rather than returns.
      SetDroppedDown(!dropped_);
      break;
    default: break;
  }
  TWinControl::Dispatch(m);
}

void TColorPickerButton::PaintWindow() {
  TCanvas* c = Canvas();
  if (!c) return;
  TRect r = ClientRect();
  kov::DrawButtonFace(*c, r, dropped_);
  kov::DrawArrow(*c, r, 1, ArrowColor);
}

void TColorPickerButton::PaintPanel(TCanvas& c) {
  const TSize s = PanelSize();
  TRect r{0, 0, s.cx, s.cy};
  c.Brush.Style = bsSolid;
  c.Brush.Color = clBtnFace;
  c.FillRect(r);
  kov::Frame3D(c, r, clBtnHighlight, clBtnShadow);
  const std::vector<TColor> colors = PanelColors();
  c.Pen.Color = clGray;
  for (size_t i = 0; i < colors.size(); ++i) {
    const TRect e = EntryRect(static_cast<int>(i));
    c.Brush.Color = colors[i];
    // Each swatch is inset 2 pixels. A selected one also gets a black frame around the whole cell,
    // and the pen and brush are then restored for the next swatch.
    c.Rectangle(e.Left + 2, e.Top + 2, e.Right - 2, e.Bottom - 2);
    if (colors[i] == selection_) {
      c.Brush.Style = bsClear;
      c.Pen.Color = clBlack;
      c.Rectangle(e);
      c.Pen.Color = clGray;
      c.Brush.Style = bsSolid;
    }
  }
  if (!CustomText.empty()) {
    TRect e = EntryRect(static_cast<int>(colors.size()));
    kov::DrawButtonFace(c, e, false);
    c.Brush.Style = bsClear;
    c.Font.Color = clBtnText;
    c.DrawText(CustomText, e, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
}
