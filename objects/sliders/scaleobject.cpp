/*
 * Shared half of the slider and knob objects: Cycle, Start or a position accessor builds the scale
 * control through Build, which takes the derived class's NewControl and ApplyStored. Position
 * reads and writes go through the built control and keep LastSeen and LastSet for change tests.
 * SaveLinks and LoadLinks carry the shared tail of the object data, settings then hint, and
 * SaveLinks also adds the script lines that bind the variable.
 */
#include "objects/sliders/scaleobject.h"

#include <cmath>
#include <cstdio>

#include "objects/buttons/buttonparts.h"
#include "objects/common/designtext.h"
#include "objects/common/objstream.h"
#include "objects/common/scriptlines.h"
#include "objects/common/varsearch.h"
#include "platform/controls/forms.h"
#include "runtime/stores/clampdouble.h"
#include "runtime/stores/realtext.h"
#include "runtime/api/figureapi.h"
#include "runtime/api/screenapiscreens.h"

namespace {

constexpr int kHintBuffer = 255;  // 256 bytes with the length byte

}  // namespace

// Up to 15 significant digits with trailing zeros dropped, so 100.0 shows as "100" and 0.25 as
// "0.25".
std::string RealText(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.15g", v);
  return text;
}

// ---- building ---------------------------------------------------------------------

void ScaleObject::Cycle() {
  // Waits for the application loop; once built, every later cycle returns at once. The variable
  // search needs a control.
  if (!Unbuilt || ApplicationNotRunning()) return;
  Build();
  if (control_) VarSearch();
}

void ScaleObject::Start() {
  Component::Start();
  if (Unbuilt) Build();
  if (control_) control_->SetEnabled(false);
}

void ScaleObject::VarSearch() {
  Component::VarSearch();
  SearchLinkedVariables(*this, Settings.Variable, Settings.Condition);
}

void ScaleObject::Build() {
  BuildControlWith(
      control_, Unbuilt, [this](TCustomForm* form) { return NewControl(form); },
      [&](TiScaleControl& control, TControl& figure) {
        // Only when Loaded is set does the control get the stored settings and the figure's fill
        // colour as its background.
        if (Loaded) {
          ApplyStored(control);
          control.BackGroundColor = figure.FillColor;
        }
        control.SetObjKind(figure.ObjKind);
        // Tick labels round as every text of a real does (2.5 gives "3").
        control.LabelText = [](double v, int decimals) { return FixedRealText(v, decimals); };
      },
      [&](TiScaleControl& control) {
        control.SetFillColor(control.BackGroundColor);
        FigSetHint(Hint);
        control.TickLabelFont = control.Font;
      });
}

void ScaleObject::ApplyRange(TiScaleControl& c) const {
  // When SetPositionMax reports false, the min goes in first so the max can then be set above it;
  // stored -50..-10 on a control at 0..100 takes this path.
  if (c.SetPositionMax(PositionMax)) {
    c.SetPositionMin(PositionMin);
  } else {
    c.SetPositionMin(PositionMin);
    c.SetPositionMax(PositionMax);
  }
}

void ScaleObject::ChangeMax(double v) {
  TiScaleControl* c = control_.get();
  // Strictly above the min: with PositionMin 0, a max of 0 is refused and PositionMax is reset
  // from the control, or left as is when nothing is built.
  if (v > PositionMin) {
    PositionMax = v;
    if (c) c->SetPositionMax(v);
  } else if (c) {
    PositionMax = c->PositionMax();
  }
}

void ScaleObject::ChangeMin(double v) {
  TiScaleControl* c = control_.get();
  if (v < PositionMax) {
    PositionMin = v;
    if (c) c->SetPositionMin(v);
  } else if (c) {
    PositionMin = c->PositionMin();
  }
}

// ---- accessors --------------------------------------------------------------------

long double ScaleObject::GetPosition() {
  if (Unbuilt) Build();
  return control_ ? control_->Position() : 0;
}

void ScaleObject::SetPosition(long double x) {
  if (Unbuilt) Build();
  TiScaleControl* c = control_.get();
  // Not a number: the position stays and nothing is remembered.
  if (!c || std::isnan(x)) return;
  const double v = ClampToDouble(x);
  // Equality is tested on the clamped value, so a value that clamps to the shown position changes
  // nothing.
  if (c->Position() == v) return;
  c->SetPosition(v);
  LastSet = LastSetIsClamped() ? v : x;
  LastSeen = c->Position();
}

bool ScaleObject::PositionChanged() {
  const long double now = GetPosition();
  // Each call moves LastSeen forward, so a second call in a row returns false unless the position
  // moved in between.
  const bool changed = now != LastSeen;
  LastSeen = now;
  return changed;
}

// ---- object data ------------------------------------------------------------------

void ScaleObject::SaveLinks(ScreenStream& stream) {
  WriteTrackRec(stream, Settings);
  WriteShortBuffer(stream, Hint, kHintBuffer);
  const std::string& v = Settings.Variable;
  AddScriptLine("Commut_Fig('" + FigGetName() + "');");
  // The three binding lines appear only with a variable; for "Speed" the last reads "If
  // SliderChange or Start_Scen Then Speed:=GetSlider;".
  AddScriptLineIf(!v.empty(), "If WinApparition Then SetSlider(" + v + ");");
  AddScriptLineIf(!v.empty(), "If SliderQIOChange(" + v + ") Then SetSlider(" + v + ");");
  AddScriptLineIf(!v.empty(), "If SliderChange or Start_Scen Then " + v + ":=GetSlider;");
  const bool conditional = Settings.ConditionOn && !Settings.Condition.empty();
  AddScriptLineIf(conditional, "If " + Settings.Condition + " Then ShowControl");
  AddScriptLineIf(conditional, "Else HideControl;");
}

void ScaleObject::LoadLinks(ScreenStream& stream) {
  TrackRec settings;
  ReadTrackRec(stream, settings);
  std::string hint = ReadShortBuffer(stream, kHintBuffer);
  Settings = std::move(settings);
  Hint = std::move(hint);
  if (!Hint.empty()) FigSetHint(Hint);
}

// ---- designer ---------------------------------------------------------------------

bool ScaleObject::SetSharedProperty(int32_t index, int32_t expertIndex) {
  TiScaleControl* c = control_.get();
  TControl* figure = CurrentFigure;
  if (index == expertIndex) {
    PropertyScreenHidden hidden;
    // The dialog edits a copy through ExchangeTrackRec, which is copied back after the modal call
    // returns.
    ExchangeTrackRec = Settings;
    DisplayScreenModal("PTrackB");
    Settings = ExchangeTrackRec;
    return true;
  }
  switch (index) {
    case 504:
      // 504 copies the whole figure font, 509 only its name, height and style; either counts as
      // handled even with nothing built.
      if (c && figure) c->TickLabelFont = figure->Font;
      break;
    case 507:
      if (c && figure) c->BackGroundColor = figure->FillColor, c->Invalidate();
      break;
    case 509:
      if (c && figure) {
        c->TickLabelFont.Name = figure->Font.Name;
        c->TickLabelFont.SetHeight(figure->Font.Height());
        c->TickLabelFont.Style = figure->Font.Style;
      }
      break;
    default: return false;
  }
  return true;
}

void ScaleObject::PutProperty(const std::string& c, const std::string& v, std::string& caption, int32_t captionMax,
                              std::string& value, int32_t valueMax) const {
  PutDesignerText(caption, c, captionMax);
  PutDesignerText(value, v, valueMax);
}
