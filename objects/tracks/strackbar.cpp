/*
 * Keeps a track-bar screen object's stored settings and its live bar in step. Build runs from
 * Cycle, Start or any accessor while Unbuilt is set, and makes the bar from the figure with the
 * stored range, orientation, ticks, frequency and selection. After that the accessors read and
 * change only the bar. Save and Load move the stored fields through the screen stream in one fixed
 * order. Designer indexes 1 to 7 map onto the same fields, and SetProperty updates a bar only if
 * one already exists.
 */
#include "objects/tracks/strackbar.h"

#include "objects/common/designtext.h"
#include "objects/common/objstream.h"
#include "objects/tracks/rangeends.h"
#include "objects/tracks/tcupdown.h"
#include "platform/controls/forms.h"

const ComponentClass kSTrackBarClass{"STrackBar", &NewComponent<STrackBar>};

void RegisterTrackObjects() {
  RegisterObjectClass("STrackBar", "TrackBar", fkWindow, &kSTrackBarClass);
  RegisterObjectClass("TCUPDOWN", "", fkWindow, &kTCUpDownClass);
}

namespace {

constexpr int kOrientationChars = 3;
constexpr int kAspectChars = 4;

// Any aspect other than "Up" or "Down", including an empty one, gives ticks on both sides.
TTickMark TickMarksOf(const std::string& aspect) {
  if (aspect == "Up") return tmBottomRight;
  if (aspect == "Down") return tmTopLeft;
  return tmBoth;
}

TTrackBarOrientation OrientationOf(const std::string& text) { return text == "Ver" ? trVertical : trHorizontal; }

// Sets both ends whatever order the stored ones are in relative to the bar's.
void ApplyRange(TTrackBar& bar, int max, int min) {
  // When the bar's SetMax reports false, the minimum is set first and the maximum tried again, so
  // the outcome does not depend on which end the bar would take first.
  if (bar.SetMax(max)) {
    bar.SetMin(min);
  } else {
    bar.SetMin(min);
    bar.SetMax(max);
  }
}

}  // namespace

// ---- building ---------------------------------------------------------------------

void STrackBar::Cycle() {
  if (Unbuilt) Build();
}

void STrackBar::Start() {
  Component::Start();
  if (Unbuilt) Build();
  if (bar_) bar_->SetEnabled(false);
}

void STrackBar::Build() {
  BuildControl(
      bar_, Unbuilt,
      [&](MTrackBar& bar, TControl& figure) {
        bar.Color = figure.Color;
        bar.SetFillColor(figure.FillColor);
        ApplyRange(bar, Max, Min);
        bar.SetObjKind(figure.ObjKind);
      },
      [&](MTrackBar& bar) {
        // A vertical bar keeps the figure's corner but swaps width and height, so a 200 by 20
        // figure gives a 20 by 200 bar.
        if (OrientationOf(Orientation) == trVertical) {
          bar.SetBounds(bar.Left(), bar.Top(), bar.Height(), bar.Width());
          bar.SetOrientation(trVertical);
        }
        ApplyAspect();
        bar.SetFrequency(Frequency);
        bar.SetSelStart(SelStart);
        bar.SetSelEnd(SelEnd);
      });
}

void STrackBar::ApplyAspect() {
  if (bar_) bar_->SetTickMarks(TickMarksOf(Aspect));
}

// Returns null when there is still no bar after the build attempt, and every accessor below checks
// for that.
MTrackBar* STrackBar::Built() {
  if (Unbuilt) Build();
  return bar_.get();
}

// ---- accessors --------------------------------------------------------------------

int32_t STrackBar::GetPosition() {
  MTrackBar* bar = Built();
  return bar ? bar->Position() : 0;
}

void STrackBar::SetPosition(int32_t value) {
  // LastSet is updated even when the bar is missing or already at the value, so DiffersFromLastSet
  // compares against what script code last asked for.
  if (MTrackBar* bar = Built(); bar && bar->Position() != value) bar->SetPosition(value);
  LastSet = value;
}

bool STrackBar::PositionChanged() {
  const int32_t now = GetPosition();
  // The first call compares with LastSeen's initial 0, so a bar starting at position 5 reports one
  // change and then none until it moves.
  const bool changed = now != LastSeen;
  LastSeen = now;
  return changed;
}

int32_t STrackBar::GetMax() {
  MTrackBar* bar = Built();
  return bar ? bar->Max() : 0;
}

void STrackBar::SetMax(int32_t value) {
  if (MTrackBar* bar = Built(); bar && value > bar->Min()) bar->SetMax(value);
}

int32_t STrackBar::GetMin() {
  MTrackBar* bar = Built();
  return bar ? bar->Min() : 0;
}

void STrackBar::SetMin(int32_t value) {
  if (MTrackBar* bar = Built(); bar && value < bar->Max()) bar->SetMin(value);
}

int32_t STrackBar::GetSelStart() {
  MTrackBar* bar = Built();
  return bar ? bar->SelStart() : 0;
}

void STrackBar::SetSelStart(int32_t value) {
  if (MTrackBar* bar = Built()) bar->SetSelStart(value);
}

int32_t STrackBar::GetSelEnd() {
  MTrackBar* bar = Built();
  return bar ? bar->SelEnd() : 0;
}

void STrackBar::SetSelEnd(int32_t value) {
  if (MTrackBar* bar = Built()) bar->SetSelEnd(value);
}

// ---- object data ------------------------------------------------------------------

void STrackBar::Save(ScreenStream& stream) {
  // Orientation is cut to 3 characters and Aspect to 4, and this field order must match Load
  // exactly.
  WriteShortBuffer(stream, Orientation.substr(0, kOrientationChars), kOrientationChars);
  stream.WriteInt16(Max);
  stream.WriteInt16(Min);
  WriteShortBuffer(stream, Aspect.substr(0, kAspectChars), kAspectChars);
  stream.WriteInt32(Frequency);
  stream.WriteInt32(SelStart);
  stream.WriteInt32(SelEnd);
}

void STrackBar::Load(ScreenStream& stream) {
  // Every field is read into a local and assigned only after all are read, before the base
  // component reads its own part.
  std::string orientation = ReadShortBufferCut(stream, kOrientationChars);
  const int16_t max = stream.ReadInt16();
  const int16_t min = stream.ReadInt16();
  std::string aspect = ReadShortBufferCut(stream, kAspectChars);
  const int32_t frequency = stream.ReadInt32();
  const int32_t selStart = stream.ReadInt32();
  const int32_t selEnd = stream.ReadInt32();
  Orientation = std::move(orientation);
  Max = max;
  Min = min;
  Aspect = std::move(aspect);
  Frequency = frequency;
  SelStart = selStart;
  SelEnd = selEnd;
  Component::Load(stream);
}

// ---- designer ---------------------------------------------------------------------

void STrackBar::GetProperty(int32_t index, std::string& caption, int32_t captionMax, std::string& value,
                            int32_t valueMax) {
  std::string c, v;
  switch (index) {
    case 1: c = "Orientation", v = Orientation; break;
    case 2: c = "Max", v = std::to_string(Max); break;
    case 3: c = "Min", v = std::to_string(Min); break;
    case 4: c = "Aspect", v = Aspect; break;
    case 5: c = "Frequency", v = std::to_string(Frequency); break;
    case 6: c = "SelStart", v = std::to_string(SelStart); break;
    case 7: c = "SelEnd", v = std::to_string(SelEnd); break;
    default: caption.clear(); return;
  }
  PutDesignerText(caption, c, captionMax);
  PutDesignerText(value, v, valueMax);
}

void STrackBar::SetProperty(int32_t index, const std::string& value) {
  // Uses the existing bar without building one, so edits made before the bar exists change only
  // the stored fields.
  MTrackBar* bar = bar_.get();
  const int32_t n = DesignerInt(value, 0);
  switch (index) {
    case 1:
      // The comparison happens before truncation, so "Vertical" differs from "Ver", is cut to
      // "Ver" and is applied.
      if (value == Orientation) break;
      Orientation = value.substr(0, kOrientationChars);
      if (bar) bar->SetOrientation(OrientationOf(Orientation));
      break;
    // For example, with Min 0 and a bar, a new Max of -5 is stored and then reverted to the bar's
    // maximum; without a bar, -5 stays.
    case 2: ChangeStoredMax(Max, Min, n, bar); break;
    case 3: ChangeStoredMin(Min, Max, n, bar); break;
    case 4:
      Aspect = value.substr(0, kAspectChars);
      ApplyAspect();
      break;
    case 5:
      Frequency = n;
      if (bar) bar->SetFrequency(Frequency);
      break;
    case 6:
      SelStart = n;
      if (bar) bar->SetSelStart(SelStart);
      break;
    case 7:
      SelEnd = n;
      if (bar) bar->SetSelEnd(SelEnd);
      break;
    case 507:
      if (CurrentForm) CurrentForm->Repaint();
      break;
    default: break;
  }
}

void STrackBar::Choices() {
  // Each "##n" entry heads the choices for property n: orientation at 1 and aspect at 4.
  SetChoiceList({"##1", "Hor", "Ver", "##4", "Up", "Down", "Both"});
}
