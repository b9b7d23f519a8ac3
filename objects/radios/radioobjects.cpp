/*
 * Shows a switch figure as a radio button, built from the figure's colors, font, caption and
 * checked state on the first Cycle or Start, or on the first access to the checked state.
 * RadioObjectBase holds the build and the checked state. TCRadio adds a case record of variable
 * and condition settings plus a hint; Save stores these and also turns them into script lines for
 * the screen. Its designer edits the hint directly and edits the case record through the "PCASE"
 * screen.
 */
#include "objects/radios/radioobjects.h"

#include "objects/common/designtext.h"
#include "objects/common/objstream.h"
#include "objects/common/scriptlines.h"
#include "platform/system/encoding.h"
#include "platform/events/messages.h"
#include "runtime/stores/dictionary.h"
#include "runtime/api/figureapi.h"
#include "runtime/api/screenapiscreens.h"
#include "runtime/figures/screencontrols.h"

const ComponentClass kTCRadioClass{"TCRadio", &NewComponent<TCRadio>};
const ComponentClass kRadioBClass{"RadioB", &NewComponent<RadioB>};

void RegisterRadioObjects() {
  // Both are registered as switch figures; TCRADIO has no unit name.
  RegisterObjectClass("TCRADIO", "", fkSwitch, &kTCRadioClass);
  RegisterObjectClass("RADIOB", "RADIOBUT", fkSwitch, &kRadioBClass);
}

namespace {

constexpr int kHintBuffer = 255;  // 256 bytes with the length byte

}  // namespace

// ---- the radio --------------------------------------------------------------------

void RadioObjectBase::Cycle() { BuildIfNeeded(); }

void RadioObjectBase::Start() {
  Component::Start();
  // Only a radio built here is disabled; one built earlier keeps its state.
  if (!Unbuilt) return;
  BuildIfNeeded();
  if (radio_) radio_->SetEnabled(false);
}

void RadioObjectBase::BuildIfNeeded() {
  if (!Unbuilt) return;
  BuildControl(
      radio_, Unbuilt,
      [&](TUnicodeRadioButton& radio, TControl& figure) {
        radio.Color = figure.Color;
        radio.SetFillColor(figure.FillColor);
        radio.Font = figure.Font;
        radio.SetObjKind(figure.ObjKind);
        // Only a checkbox figure has a checked state to copy.
        if (auto* sw = dynamic_cast<TCustomCheckBox*>(&figure)) {
          radio.ClicksDisabled = true;  // taking the figure's state is no click
          radio.SetChecked(sw->Checked());
          radio.ClicksDisabled = false;
        }
        radio.SetCaption(figure.Caption());
        // The untranslated caption is taken only from a TQCheckBox figure, and only when
        // KeepsUntranslatedCaption() is true.
        if (KeepsUntranslatedCaption()) {
          if (auto* box = dynamic_cast<TQCheckBox*>(&figure)) radio.UntranslatedCaption = box->UntranslatedCaption;
        }
      },
      [](TUnicodeRadioButton&) {});
}

bool RadioObjectBase::CheckedState() {
  // Builds on demand, so a query before the first Cycle still reads the figure's state.
  BuildIfNeeded();
  return radio_ && radio_->Checked();
}

void RadioObjectBase::SetCheckedState(bool on) {
  BuildIfNeeded();
  TUnicodeRadioButton* radio = radio_.get();
  if (!radio) return;
  // When the state is about to change while the radio's parent is hidden, focus first goes to the
  // window that figapi::GetHwnd gives.
  if (radio->Checked() != on && radio->Parent() && !radio->Parent()->Visible())
    SetFocus(static_cast<HWND>(figapi::GetHwnd()));
  radio->SetChecked(on);
}

// ---- TCRadio ----------------------------------------------------------------------

void TCRadio::Save(ScreenStream& stream) {
  // Save also queues script lines: for figure "R1" with variable "X" and no condition, it adds
  // Commut_Fig('R1'); and the three SetRadio/GetRadio lines for X.
  WriteCaseRec(stream, Settings);
  WriteShortBuffer(stream, Hint, kHintBuffer);
  const std::string& v = Settings.Variable;
  AddScriptLine("Commut_Fig('" + FigGetName() + "');");
  AddScriptLineIf(!v.empty(), "If WinApparition then SetRadio(" + v + ");");
  AddScriptLineIf(!v.empty(), "If " + v + "<>GetQIOBOX Then SetRadio(" + v + ");");
  AddScriptLineIf(!v.empty(), v + ":=GetRadio;");
  // The show/hide pair is added only when the condition is on and its text is not empty.
  const bool conditional = Settings.ConditionOn && !Settings.Condition.empty();
  AddScriptLineIf(conditional, "If " + Settings.Condition + " Then ShowControl");
  AddScriptLineIf(conditional, "Else HideControl;");
}

void TCRadio::Load(ScreenStream& stream) {
  CaseRec settings;
  ReadCaseRec(stream, settings);
  std::string hint = ReadShortBuffer(stream, kHintBuffer);
  // Fields are set only after both reads.
  Settings = std::move(settings);
  Hint = std::move(hint);
  // An empty hint is not passed to the figure.
  if (!Hint.empty()) FigSetHint(Hint);
  Component::Load(stream);
}

void TCRadio::VarSearch() {
  Component::VarSearch();
  const std::string names[] = {AnsiUpperCase(Settings.Variable), AnsiUpperCase(Settings.Condition)};
  // While searching, a match between SearchName and the upper-cased variable or condition makes
  // the figure blink; otherwise the current figure is shown.
  if (SearchActive) {
    for (const std::string& n : names)
      if (n == SearchName) Blinking = 1;
  } else if (CurrentFigure) {
    CurrentFigure->Show();
  }
  // Both names are listed, even when empty, each with the screen name and figure name.
  if (CrossRefActive && CrossRefList) {
    const std::string where = ":" + CrossRefScreen + " " + FigGetName();
    CrossRefList->push_back(Settings.Variable + "\t\t" + where);
    CrossRefList->push_back(Settings.Condition + "\t\t" + where);
  }
}

void TCRadio::GetProperty(int32_t index, std::string& caption, int32_t captionMax, std::string& value,
                          int32_t valueMax) {
  const char* key = index == 1 ? "Bulle Aide" : index == 2 ? "Expert..." : nullptr;
  if (!key) {
    caption.clear();
    return;
  }
  // The caption key is translated before it is cut to captionMax; property 2 has an empty value.
  PutDesignerText(caption, WideToAnsi(TranslateText(AnsiToWide(key))), captionMax);
  PutDesignerText(value, index == 1 ? Hint : std::string(), valueMax);
}

void TCRadio::SetProperty(int32_t index, const std::string& value) {
  switch (index) {
    case 1: Hint = value; break;
    case 202: EditSettings(); break;
    case 509:
      if (Radio()) Radio()->SetFontName(value);
      break;
    default: break;
  }
}

void TCRadio::EditSettings() {
  // The properties screen, when shown, is hidden during the modal editor and shown again
  // afterwards.
  TCustomForm* properties = FindRegisteredScreen("PROPRIETES");
  const bool shown = properties && properties->Visible();
  if (shown) properties->Hide();
  // The settings travel through ExchangeCaseRec and are copied back once the modal screen closes,
  // whatever happened in it.
  ExchangeCaseRec = Settings;
  DisplayScreenModal("PCASE");
  Settings = ExchangeCaseRec;
  if (shown) properties->Show();
}
