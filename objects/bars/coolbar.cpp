/*
 * Puts a TCoolBar in place of the current figure once, from Cycle or Start, while Unbuilt is set.
 * Once the application runs, PlaceChildren moves every control whose parent is the bar back to its
 * design bounds. This happens a single time from Cycle, and VarSearch runs it again. AutoSize is
 * the only saved setting and the only designer property; Load reads it before the base data.
 */
#include "objects/bars/coolbar.h"

#include <algorithm>

#include "objects/common/designtext.h"
#include "platform/controls/forms.h"
#include "runtime/screens/screenstream.h"

const ComponentClass kCoolBarClass{"CoolBar", &NewComponent<CoolBar>};

void CoolBar::Cycle() {
  if (Unbuilt) Build();
  // ChildrenPlaced is set at the start of PlaceChildren, so this runs once even when the bar or
  // the form is missing.
  if (Application && !Application->NotYetRunning && !ChildrenPlaced) PlaceChildren();
}

void CoolBar::Start() {
  Component::Start();
  if (Unbuilt) Build();
  if (bar_) bar_->SetEnabled(true);
}

void CoolBar::VarSearch() { PlaceChildren(); }

void CoolBar::Build() {
  TControl* figure = CurrentFigure;
  // Without a figure Unbuilt stays set, so the next Cycle or Start tries again.
  if (!figure) return;
  DesignModeOff designOff;
  Unbuilt = 0;
  auto* bar = new TCoolBar(CurrentForm);
  bar->SetFillColor(figure->FillColor);
  bar->Font = figure->Font;
  bar_.Watch(bar);
  ReplaceCurrentPlaceholder(bar);
  bar->Align = alTop;
  if (TWinControl* parent = bar->Parent()) bar->SetBounds(0, 0, parent->ClientWidth(), bar->Height());
  bar->AutoSize = AutoSize != 0;
  bar->FixedSize = false;
  bar->EdgeOuter = esNone;
  bar->EdgeInner = esRaised;
  bar->EdgeBorders = ebLeft | ebTop | ebBottom;
}

void CoolBar::PlaceChildren() {
  ChildrenPlaced = 1;
  TCoolBar* bar = bar_.get();
  if (!bar || !CurrentForm) return;
  const int barWidth = bar->DesignBounds.Width;
  for (int i = 0; i < CurrentForm->ComponentCount(); ++i) {
    auto* c = dynamic_cast<TControl*>(CurrentForm->Components(i));
    if (!c || c->Parent() != bar) continue;
    const TFigureBounds& b = c->DesignBounds;
    int width = b.Width;
    // A window on the bar is a band: its row spans the bar, ending as far
    // from the bar's right edge as in the screen, at any width of the bar.
    const int margin = barWidth - (b.Left + b.Width);
    // Example: the bar is 400 wide in the design and a band has Left 10 and Width 300, which gives
    // a margin of 90. If the live bar is 600 wide, the band becomes 600 - 90 - 10 = 500 wide. A
    // band that reaches past the design bar keeps its design width and gets no anchors.
    if (c->AsWinControl() && barWidth > 0 && margin >= 0) {
      width = std::max(0, bar->Width() - margin - b.Left);
      c->Anchors = akLeft | akTop | akRight;
    }
    c->SetBounds(b.Left, b.Top, width, b.Height);
  }
}

void CoolBar::Save(ScreenStream& stream) { stream.WriteByte(AutoSize); }

void CoolBar::Load(ScreenStream& stream) {
  AutoSize = stream.ReadByte();
  Component::Load(stream);
}

void CoolBar::GetProperty(int32_t index, std::string& caption, int32_t captionMax, std::string& value,
                          int32_t valueMax) {
  PutSingleProperty(index, "AutoSize", TrueFalse(AutoSize), caption, captionMax, value, valueMax);
}

void CoolBar::SetProperty(int32_t index, const std::string& value) {
  if (index != 1) return;
  AutoSize = value == "True";
  if (bar_) bar_->AutoSize = AutoSize != 0;
}

void CoolBar::Choices() { SetChoiceList({"##1", "True", "False"}); }
