/*
 * Keeps an up-down screen object's stored settings in step with its live control and the group
 * member it pairs with. Build makes the control from the figure once, while Unbuilt is set, and
 * the accessors build on demand before reading or setting it. Cycle waits for the running loop,
 * then runs VarSearch, which attaches the partner, and TakePartnerValue, which copies the
 * partner's value. Save also emits the script lines that drive the object at run time.
 */
#include "objects/tracks/tcupdown.h"

#include <algorithm>
#include <cmath>

#include "objects/buttons/buttonparts.h"
#include "objects/common/designtext.h"
#include "objects/common/objstream.h"
#include "objects/tracks/rangeends.h"
#include "objects/common/scriptlines.h"
#include "objects/common/varsearch.h"
#include "runtime/api/figureapi.h"
#include "runtime/api/screenapiscreens.h"

const ComponentClass kTCUpDownClass{"TCUpDown", &NewComponent<TCUpDown>};

namespace {

constexpr int kTextBuffer = 255;  // 256 bytes with the length byte

TUDAlignButton AlignOf(const std::string& text) { return text == "Left" ? udLeft : udRight; }

// Zero or negative increments become 1, so the designer stores no step below 1.
int32_t ValidIncrement(int32_t n) { return n > 0 ? n : 1; }

// Rounded half to even, within the Integer range.
int32_t RoundedValue(long double x) {
  // NaN gives 0 and out-of-range values are clamped first; with the default rounding mode 2.5
  // gives 2, 3.5 gives 4, and 1e12 gives 2147483647.
  if (std::isnan(x)) return 0;
  return static_cast<int32_t>(std::nearbyint(std::clamp<long double>(x, INT32_MIN, INT32_MAX)));
}

TWinControl* Windowed(TControl* c) { return dynamic_cast<TWinControl*>(c); }

}  // namespace

// ---- building ---------------------------------------------------------------------

void TCUpDown::Cycle() {
  // Once, at the first cycle after the loop started, even when an accessor
  // (GETUPDOWN in the screen's first cycle) built the control before it.
  if (!partnerPending_ || ApplicationNotRunning()) return;
  partnerPending_ = false;
  if (Unbuilt) Build();
  // Pending is already cleared at this point, so a figure that could not be built is not retried
  // at later cycles.
  if (!updown_) return;
  VarSearch();
  TakePartnerValue();
}

void TCUpDown::Start() {
  Component::Start();
  if (Unbuilt) Build();
  if (updown_) updown_->SetEnabled(false);
}

void TCUpDown::Build() {
  BuildControl(
      updown_, Unbuilt,
      [&](TUpDown& updown, TControl& figure) {
        updown.Color = figure.Color;
        updown.SetFillColor(figure.FillColor);
        updown.SetMax(Max);
        updown.SetMin(Min);
        updown.SetObjKind(figure.ObjKind);
      },
      [&](TUpDown& updown) {
        // Only the exact text "Hor" swaps width and height and turns the control horizontal; any
        // other text leaves the control's orientation as it is.
        if (Orientation == "Hor") {
          updown.SetBounds(updown.Left(), updown.Top(), updown.Height(), updown.Width());
          updown.SetOrientation(udHorizontal);
        }
        updown.SetAlignButton(AlignOf(AlignButton));
        updown.SetIncrement(Increment);
        FigSetHint(Hint);
      });
}

TUpDown* TCUpDown::Built() {
  if (Unbuilt) Build();
  return updown_.get();
}

bool TCUpDown::FollowAttributeWord() {
  TUpDown* updown = updown_.get();
  if (!updown) return true;
  // A zero attribute word detaches any partner attached earlier and clears Associated, so a later
  // non-zero word attaches again.
  if (updown->FigureStyle == 0) {
    if (Associated) {
      Associated = 0;
      updown->SetAssociate(nullptr);
    }
    return true;
  }
  if (Associated) return true;
  // Associated is set even when no partner is found below, so no further attempt is made until the
  // word returns to zero.
  Associated = 1;
  // A partner already present is kept, and the caller then skips the linked-variable search.
  if (updown->Associate()) return false;
  TWinControl* partner = Windowed(updown->GroupNext);
  if (!partner) partner = Windowed(updown->GroupPrev);
  if (partner) updown->SetAssociate(partner);
  return true;
}

void TCUpDown::TakePartnerValue() {
  TUpDown* updown = updown_.get();
  TWinControl* partner = updown ? updown->Associate() : nullptr;
  if (!Associated || !partner) return;
  // FigGetValue and FigSetValue act on CurrentFigure, so the partner is made current here and the
  // previous figure is restored afterwards.
  TControl* saved = CurrentFigure;
  CurrentFigure = partner;
  const long double value = FigGetValue();
  // The position takes the rounded, unclamped value and only the partner is pulled into Min..Max:
  // 150.7 with Max 100 passes 151 to the position and sets the partner to 100.
  updown->SetPosition(RoundedValue(value));
  if (value < Min) {
    FigSetValue(Min);
  } else if (value > Max) {
    FigSetValue(Max);
  }
  CurrentFigure = saved;
}

void TCUpDown::VarSearch() {
  Component::VarSearch();
  if (!FollowAttributeWord()) return;
  SearchLinkedVariables(*this, Settings.Variable, Settings.Condition);
}

// ---- accessors --------------------------------------------------------------------

int16_t TCUpDown::GetPosition() {
  TUpDown* updown = Built();
  return updown ? static_cast<int16_t>(updown->Position()) : 0;
}

void TCUpDown::SetPosition(int32_t value) {
  if (TUpDown* updown = Built()) updown->SetPosition(value);
}

int32_t TCUpDown::GetMax() {
  TUpDown* updown = Built();
  return updown ? updown->Max() : 0;
}

int32_t TCUpDown::GetMin() {
  TUpDown* updown = Built();
  return updown ? updown->Min() : 0;
}

// ---- object data ------------------------------------------------------------------

void TCUpDown::Save(ScreenStream& stream) {
  // Text fields are written as 255-character buffers, and this order must match Load.
  WriteShortBuffer(stream, Orientation, kTextBuffer);
  stream.WriteInt16(Max);
  stream.WriteInt16(Min);
  WriteShortBuffer(stream, AlignButton, kTextBuffer);
  stream.WriteInt32(Increment);
  WriteCaseRec(stream, Settings);
  WriteShortBuffer(stream, Hint, kTextBuffer);
  const std::string& v = Settings.Variable;
  // The script lines select this figure, read GETUPDOWN into the variable when one is named, and
  // show or hide the control when a condition is both enabled and non-empty.
  AddScriptLine("Commut_Fig('" + FigGetName() + "');");
  AddScriptLineIf(!v.empty(), v + ":=GETUPDOWN;");
  const bool conditional = Settings.ConditionOn && !Settings.Condition.empty();
  AddScriptLineIf(conditional, "If " + Settings.Condition + " Then ShowControl");
  AddScriptLineIf(conditional, "Else HideControl;");
}

void TCUpDown::Load(ScreenStream& stream) {
  std::string orientation = ReadShortBuffer(stream, kTextBuffer);
  const int16_t max = stream.ReadInt16();
  const int16_t min = stream.ReadInt16();
  std::string align = ReadShortBuffer(stream, kTextBuffer);
  const int32_t increment = stream.ReadInt32();
  CaseRec settings;
  ReadCaseRec(stream, settings);
  std::string hint = ReadShortBuffer(stream, kTextBuffer);
  // Fields are assigned only after the whole record is read, in the order Save wrote it.
  Orientation = std::move(orientation);
  Max = max;
  Min = min;
  AlignButton = std::move(align);
  Increment = increment;
  Settings = std::move(settings);
  Hint = std::move(hint);
  if (!Hint.empty()) FigSetHint(Hint);
  Component::Load(stream);
}

// ---- designer ---------------------------------------------------------------------

void TCUpDown::GetProperty(int32_t index, std::string& caption, int32_t captionMax, std::string& value,
                           int32_t valueMax) {
  std::string c, v;
  switch (index) {
    case 1: c = "Orientation", v = Orientation; break;
    case 2: c = "Max", v = std::to_string(Max); break;
    case 3: c = "Min", v = std::to_string(Min); break;
    case 4: c = "AlignButton", v = AlignButton; break;
    case 5: c = "Increment", v = std::to_string(Increment); break;
    case 6: c = TranslatedCaption(u"Bulle Aide"), v = Hint; break;
    case 7: c = TranslatedCaption(u"Expert..."); break;
    default: caption.clear(); return;
  }
  PutDesignerText(caption, c, captionMax);
  PutDesignerText(value, v, valueMax);
}

void TCUpDown::SetProperty(int32_t index, const std::string& value) {
  TUpDown* updown = updown_.get();
  const int32_t n = DesignerInt(value, 0);
  switch (index) {
    case 1:
      if (value == Orientation) break;
      Orientation = value.substr(0, kTextBuffer);
      // Only "Ver" gives vertical here, so "Hor" or any other text makes the control horizontal.
      if (updown) updown->SetOrientation(Orientation == "Ver" ? udVertical : udHorizontal);
      break;
    case 2: ChangeStoredMax(Max, Min, n, updown); break;
    case 3: ChangeStoredMin(Min, Max, n, updown); break;
    case 4:
      // The control gets the full text, while the stored copy is cut to 255 characters.
      if (updown) updown->SetAlignButton(AlignOf(value));
      AlignButton = value.substr(0, kTextBuffer);
      break;
    case 5:
      Increment = ValidIncrement(n);
      if (updown) updown->SetIncrement(Increment);
      break;
    case 6: Hint = value.substr(0, kTextBuffer); break;
    case 207: EditSettings(); break;
    default: break;
  }
}

void TCUpDown::EditSettings() {
  // The guard lives across the modal screen; Settings goes out through the shared ExchangeCaseRec
  // and is copied back from whatever the screen left there.
  PropertyScreenHidden hidden;
  ExchangeCaseRec = Settings;
  DisplayScreenModal("PUPDOWN");
  Settings = ExchangeCaseRec;
}

void TCUpDown::Choices() { SetChoiceList({"##1", "Hor", "Ver", "##4", "Right", "Left"}); }
