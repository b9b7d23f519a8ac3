/*
 * Registers the TCShTrend screen object, which holds a trend's settings block while a screen is
 * stored or designed and builds the TShiftTrend control when it runs. The first Cycle creates the
 * control, moves the block into or out of it, runs the starting cycle step and, when sampling is
 * on, starts a timer calling Sample every SamplePeriod × 10 ms; later cycles run the normal step.
 * Load and Save move a length-prefixed hint and the raw block through the screen stream, and the
 * designer edits the block through numbered properties, pushed to a live control. Print paints the
 * control onto the printer canvas and restores its state.
 */
#include "objects/shifttrend/tcshtrend.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "objects/buttons/buttonparts.h"
#include "objects/common/designtext.h"
#include "platform/draw/printer.h"
#include "platform/controls/timer.h"
#include "runtime/api/figureapi.h"
#include "runtime/stores/globalvars.h"
#include "runtime/stores/realtext.h"
#include "runtime/api/screenapiscreens.h"
#include "runtime/screens/screenlist.h"
#include "runtime/stores/sysvars.h"

const ComponentClass kTCShTrendClass{"TCShTrend", &NewComponent<TCShTrend>};

void RegisterShiftTrendObjects() {
  RegisterObjectClass("TCShTrend", "", fkWindow, &kTCShTrendClass);
  // On a screen closing, its trends save curves the autosave has not written yet.
  AddScreenClosedHook(&TShiftTrend::SaveTrendsOf);
}

namespace {

// A new object's block is all zeros; CreateTrend then copies the control's defaults into it, since
// FromStream is not 1.
void ZeroSettings(ShiftTrendSettings& s) { std::memset(static_cast<void*>(&s), 0, sizeof s); }

constexpr size_t kCurveSlots = sizeof ShiftTrendSettings::Curve / sizeof ShiftTrendSettings::Curve[0];

// Addresses in a stored block belong to the process that wrote it. The block
// is packed, so its slots are reached one by one, never through a reference
// to the whole (misaligned) array.
void ForgetStoredReferences(ShiftTrendSettings& s) {
  for (size_t i = 0; i < kCurveSlots; ++i) s.Curve[i] = nullptr;
  s.PositionOut = nullptr;
  s.ScrollRequest = nullptr;
  s.CursorPoint = nullptr;
  s.FirstPoint = nullptr;
}

// The designer text is trimmed before conversion.
int32_t TextInt(std::string_view text) { return DesignerInt(TrimDesignerText(text), 0); }

}  // namespace

TCShTrend::TCShTrend() {
  Kind = fkWindow;
  ZeroSettings(Settings);
}

TCShTrend::~TCShTrend() { StopTimer(); }

void TCShTrend::StopTimer() {
  if (!timer_) return;
  // The callback captures this, so it is detached before the timer goes.
  timer_->SetOnTimer(nullptr);
  timer_->SetEnabled(false);
  timer_.reset();
}

// ---- stored data ------------------------------------------------------------------

void TCShTrend::Load(ScreenStream& stream) {
  // A record cut short is a damaged screen, told as every other one is.
  uint8_t slot[256] = {};
  // The hint slot holds a length byte followed by up to 255 characters.
  stream.ReadBuffer(slot, sizeof slot);
  ShiftTrendSettings settings;
  stream.ReadBuffer(&settings, sizeof settings);
  Hint.assign(reinterpret_cast<const char*>(slot + 1), slot[0]);
  Settings = settings;
  ForgetStoredReferences(Settings);
  if (!Hint.empty()) FigSetHint(Hint);
  // Makes CreateTrend give the control this stored block instead of taking the control's defaults.
  FromStream = 1;
  Component::Load(stream);
}

void TCShTrend::Save(ScreenStream& stream) {
  uint8_t slot[256] = {};
  // Cut to 255 so the length fits its single byte.
  const size_t n = std::min<size_t>(Hint.size(), 255);
  slot[0] = static_cast<uint8_t>(n);
  std::memcpy(slot + 1, Hint.data(), n);
  stream.Write(slot, sizeof slot);
  stream.Write(&Settings, sizeof Settings);
}

// ---- the trend ----------------------------------------------------------------------

void TCShTrend::CreateTrend() {
  // VarSearch and Cycle both call this; the flag makes the control exist once.
  if (NeedsCreate == 0) return;
  NeedsCreate = 0;
  auto* t = new TShiftTrend(CurrentForm);
  trend_.Watch(t);
  if (FromStream == 1) {
    // The stored block has no curve references, so the new control's own lists are kept.
    for (size_t i = 0; i < kCurveSlots; ++i) Settings.Curve[i] = t->Settings.Curve[i];
    t->Settings = Settings;
  } else {
    Settings = t->Settings;
  }
  // The record and the control are validated separately, since afterwards they are two copies.
  TShiftTrend::Validate(Settings);
  t->Validate();
  ReplaceCurrentPlaceholder(t, true);
  FigSetHint(Hint);
}

void TCShTrend::Cycle() {
  if (NeedsCreate == 1) {
    CreateTrend();
    TShiftTrend* t = trend_.get();
    if (!t) return;
    t->CycleStep(true);
    // With no sampled variable no timer is made, and points come only from outside.
    if (!t->SamplingEnabled()) return;
    t->Sample();
    timer_ = std::make_unique<TTimer>(nullptr);
    // The period is in tens of milliseconds: a stored one past what the
    // timer's milliseconds can hold waits as long as they can.
    timer_->SetInterval(static_cast<int32_t>(
        std::clamp<int64_t>(int64_t{Settings.SamplePeriod} * 10, INT32_MIN, INT32_MAX)));
    // A tick after the scenario ends stops the timer instead of sampling.
    timer_->SetOnTimer([this] { TimerTick(); });
    return;
  }
  if (TShiftTrend* t = trend_.get()) t->CycleStep(false);
}

void TCShTrend::TimerTick() {
  if (SystemVars.END_SCEN) {
    StopTimer();
    return;
  }
  if (TShiftTrend* t = trend_.get()) t->Sample();
}

void TCShTrend::VarSearch() { CreateTrend(); }

void TCShTrend::Print(TPrinter& printer) {
  TShiftTrend* t = trend_.get();
  if (!t) return;
  TCanvas& c = printer.Canvas();
  // The Restore object below undoes the flags, origin and point width even when PaintAll throws.
  t->Painting = t->Printing = true;
  c.Font = t->Font;
  c.Font.Color = t->LineColor;
  c.Brush.Style = bsClear;
  c.SetOrigin(t->PrintOriginX, t->PrintOriginY);
  const int32_t pixelsPerPoint = t->Settings.PixelsPerPoint;
  // The printout shows the points the screen shows.
  if (SystemVars.INT_SYS[9] == kIntSys10WidePrint)
    t->Settings.PixelsPerPoint = static_cast<int32_t>(std::lround(t->PrintScaleX));
  struct Restore {
    TShiftTrend* t;
    TCanvas& c;
    int32_t pixelsPerPoint;
    ~Restore() {
      t->Settings.PixelsPerPoint = pixelsPerPoint;
      c.SetOrigin(0, 0);
      t->Painting = t->Printing = false;
    }
  } restore{t, c, pixelsPerPoint};
  t->PaintAll(c);
}

// ---- designer -----------------------------------------------------------------------

void TCShTrend::Choices() {
  SetChoiceList({"##2", "True", "False", "##7", "COLOR", "##8", "COLOR", "##9", "COLOR", "##10", "COLOR", "##11",
                 "COLOR"});
}

void TCShTrend::GetProperty(int32_t index, std::string& caption, int32_t captionMax, std::string& value,
                            int32_t valueMax) {
  static const char16_t* const kCaptions[] = {
      u"Bulle Aide", u"Grille",     u"NX",         u"NSubX",      u"NY",         u"NSubY",
      u"Couleur Axes", u"Couleur P1", u"Couleur P2", u"Couleur P3", u"Couleur P4", u"YMax",
      u"YMin",       u"Décimales",  u"Larg. Stylo Impr.", u"Var1", u"Var2",       u"Var3",
      u"Var4",       u"Echantillonage X10ms"};
  // Only 1..20 are properties; any other index gives an empty caption and value.
  if (index < 1 || index > 20) {
    caption.clear();
    value.clear();
    return;
  }
  PutPropertyText(caption, TranslatedCaption(kCaptions[index - 1]), captionMax);
  const ShiftTrendSettings& s = Settings;
  std::string shown;
  switch (index) {
    case 1: shown = Hint; break;
    case 2: shown = TrueFalse(s.Grid); break;
    case 3: shown = std::to_string(s.NX); break;
    case 4: shown = std::to_string(s.NSubX); break;
    case 5: shown = std::to_string(s.NY); break;
    case 6: shown = std::to_string(s.NSubY); break;
    case 7: shown = std::to_string(s.AxisColor); break;
    // Indexes 8..11 show the pens of curves 1..4.
    case 8: case 9: case 10: case 11: shown = std::to_string(s.PenColor[index - 8]); break;
    case 12: shown = RealToText(s.YMax.Get()); break;
    case 13: shown = RealToText(s.YMin.Get()); break;
    case 14: shown = std::to_string(s.Decimals); break;
    case 15: shown = std::to_string(s.PrintPenWidth); break;
    case 16: case 17: case 18: case 19: shown = s.VarName[index - 16].Str(); break;
    default: shown = std::to_string(s.SamplePeriod); break;
  }
  PutPropertyText(value, shown, valueMax);
}

void TCShTrend::SetProperty(int32_t index, const std::string& value) {
  ShiftTrendSettings& s = Settings;
  switch (index) {
    // Colours are set under 207 (axes and text together) and 208..211 (the four pens); 7..11 fall
    // to the default and change nothing.
    case 1: Hint = value.substr(0, 255); break;
    case 2: s.Grid = value == "True" ? 1 : 0; break;
    case 3: s.NX = TextInt(value); break;
    case 4: s.NSubX = TextInt(value); break;
    case 5: s.NY = TextInt(value); break;
    case 6: s.NSubY = TextInt(value); break;
    case 12: s.YMax = DesignerReal(value); break;
    case 13: s.YMin = DesignerReal(value); break;
    case 14: s.Decimals = TextInt(value); break;
    case 15: s.PrintPenWidth = TextInt(value); break;
    case 16: case 17: case 18: case 19: s.VarName[index - 16] = value; break;
    // A sample period below one is raised to one.
    case 20: s.SamplePeriod = std::max(1, TextInt(value)); break;
    case 207: s.AxisColor = s.TextColor = TextInt(value); break;
    case 208: case 209: case 210: case 211: s.PenColor[index - 208] = TextInt(value); break;
    default: break;
  }
  // Keeps YMin at or below YMax whichever bound was edited.
  if (s.YMin.Get() > s.YMax.Get()) std::swap(s.YMin, s.YMax);
  s.PenWidth = std::max(1, int32_t{s.PenWidth});
  // A designer that calls before the control exists only changes the record.
  if (TShiftTrend* t = trend_.get()) {
    // The whole record goes to the live control, except that its font keeps the control's own
    // height, then the control repaints.
    t->Settings = s;
    t->Settings.FontHeight = t->Font.Height();
    t->Perform(STM_REPAINT, 0, 0);
  }
}
