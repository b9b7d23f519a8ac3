/*
 * Supplies the script bodies for the value controls of the current figure and publishes them as a
 * name-to-function table. Each body fetches the figure's object and narrows it to the class it
 * serves. Radios, track bars and exact sliders are matched by exact class name; scale objects,
 * up-downs and buttons are matched by dynamic_cast. When the object is of another class, the body
 * does nothing or returns a zero value. Push and toggle buttons keep their state in one bit of a
 * script variable, which is read and rewritten on each call.
 */
#include "scriptlib/builtins/objects/controls.h"

#include <cmath>
#include <cstring>

#include "objects/buttons/bmpbut.h"
#include "objects/buttons/tcbutton.h"
#include "objects/radios/radioobjects.h"
#include "objects/sliders/tknob.h"
#include "objects/sliders/tslider.h"
#include "objects/tracks/strackbar.h"
#include "objects/tracks/tcupdown.h"
#include "runtime/api/figureapi.h"
#include "runtime/stores/sysvars.h"

namespace {

using namespace figapi;

// The object of the figure being run, possibly null; every caller copes with null through
// HasClassName or dynamic_cast.
Component* FigureObject() { return FigGetObject().object; }

// Compares the exact runtime class name, so unlike ObjectAs a derived class with its own name does
// not match.
bool HasClassName(const Component* obj, const char* name) {
  return obj && std::strcmp(obj->ClassName(), name) == 0;
}

// Routines bound to one class do nothing on an object of any other class.
template <class T>
T* ObjectAs() {
  return dynamic_cast<T*>(FigureObject());
}

// The static_cast rests on the exact name check just made.
TCRadio* Radio() {
  Component* obj = FigureObject();
  return HasClassName(obj, "TCRadio") ? static_cast<TCRadio*>(obj) : nullptr;
}

// Reads false when the figure holds no TCRadio.
void GetRadioB(BuiltinCall& call) {
  TCRadio* r = Radio();
  call.ReturnBool(r && r->GetChecked());
}
// The control's checked state and SetQioBox always receive the same value.
void SetRadio(TCRadio* r, bool state) {
  r->SetChecked(state);
  SetQioBox(state);
}
void SetRadioB(BuiltinCall& call) {
  if (TCRadio* r = Radio()) SetRadio(r, call.Bool(0));
}
// A radio answers for itself; any other object falls back to the figure's check box state from
// FigGetCheckBox.
void GetCheckBoxB(BuiltinCall& call) {
  if (TCRadio* r = Radio()) return call.ReturnBool(r->GetChecked());
  call.ReturnBool(FigGetCheckBox());
}
// Same split as GetCheckBoxB: a radio is set together with its box, anything else through
// FigSetCheckBox.
void SetCheckBoxB(BuiltinCall& call) {
  if (TCRadio* r = Radio()) return SetRadio(r, call.Bool(0));
  FigSetCheckBox(call.Bool(0));
}

// The slider, else the figure's object taken as a knob.
ScaleObject* ScaleObj() { return ObjectAs<ScaleObject>(); }

// True only when the object is a ScaleObject and reports a changed position.
void SliderChangeB(BuiltinCall& call) {
  ScaleObject* s = ScaleObj();
  call.ReturnBool(s && s->PositionChanged());
}
// Compares the real in argument 0 with the value last set; false without a scale object.
void SliderQioChangeB(BuiltinCall& call) {
  ScaleObject* s = ScaleObj();
  call.ReturnBool(s && s->DiffersFromLastSet(call.Real(0)));
}
// Any object that is not a scale object reads 0.
void GetSliderB(BuiltinCall& call) {
  ScaleObject* s = ScaleObj();
  call.ReturnReal(s ? s->GetPosition() : 0);
}
void SetSliderB(BuiltinCall& call) {
  if (ScaleObject* s = ScaleObj()) s->SetPosition(call.Real(0));
}

STrackBar* TrackBar() {
  Component* obj = FigureObject();
  return HasClassName(obj, "STrackBar") ? static_cast<STrackBar*>(obj) : nullptr;
}
TSlider* ExactSlider() {
  Component* obj = FigureObject();
  return HasClassName(obj, "TSlider") ? static_cast<TSlider*>(obj) : nullptr;
}

// A track bar is tried first, then an exact TSlider or TKnob, both read through their ScaleObject
// base; any other object gives false.
void TrackChangeB(BuiltinCall& call) {
  Component* obj = FigureObject();
  if (STrackBar* t = TrackBar()) return call.ReturnBool(t->PositionChanged());
  if (HasClassName(obj, "TSlider") || HasClassName(obj, "TKnob"))
    return call.ReturnBool(static_cast<ScaleObject*>(obj)->PositionChanged());
  call.ReturnBool(false);
}
// Only a track bar is compared here, with an integer argument; sliders never report a change
// through this routine.
void TrackQioChangeB(BuiltinCall& call) {
  STrackBar* t = TrackBar();
  call.ReturnBool(t && t->DiffersFromLastSet(call.Int(0)));
}
void GetTrackBarB(BuiltinCall& call) {
  // A track bar gives its integer position; a TSlider's real position is rounded, so 2.5 gives 2
  // and 3.5 gives 4.
  if (STrackBar* t = TrackBar()) return call.ReturnInt(t->GetPosition());
  // Halves go to the even neighbour, as the default rounding mode does.
  if (TSlider* s = ExactSlider()) return call.ReturnInt(static_cast<int32_t>(std::nearbyint(s->GetPosition())));
  // Any other object reads 0.
  call.ReturnInt(0);
}
// The integer goes to a track bar, else to an exact TSlider; other objects ignore it.
void SetTrackBarB(BuiltinCall& call) {
  if (STrackBar* t = TrackBar()) return t->SetPosition(call.Int(0));
  if (TSlider* s = ExactSlider()) s->SetPosition(call.Int(0));
}
// Selection ends exist on the track bar only.
void SetTrackEndB(BuiltinCall& call) {
  if (STrackBar* t = TrackBar()) t->SetSelEnd(call.Int(0));
}
void SetTrackStartB(BuiltinCall& call) {
  if (STrackBar* t = TrackBar()) t->SetSelStart(call.Int(0));
}

// Reads 0 when the object is not an up-down.
void GetUpDownB(BuiltinCall& call) {
  TCUpDown* u = ObjectAs<TCUpDown>();
  call.ReturnInt(u ? u->GetPosition() : 0);
}
void SetUpDownB(BuiltinCall& call) {
  if (TCUpDown* u = ObjectAs<TCUpDown>()) u->SetPosition(call.Int(0));
}

void ValidButtonB(BuiltinCall& call) {
  // TCButton is tried before BmpBut, so an object that is both is handled as a TCButton.
  if (TCButton* b = ObjectAs<TCButton>()) b->Enabled = call.Bool(0);
  else if (BmpBut* x = ObjectAs<BmpBut>()) x->Enabled = call.Bool(0);
}
// Only the image button has background images.
void ButtonBackImagesB(BuiltinCall& call) {
  // Argument 0 names the up image, argument 1 the down image.
  if (TCButtonEx* b = ObjectAs<TCButtonEx>()) {
    b->ImageUp = call.Str(0);
    b->ImageDown = call.Str(1);
  }
}

// The State bit of an IntBool variable: the word's address and the bit number.
bool ReadBit(const BuiltinCall& call) {
  // Masking with 31 keeps the bit number inside the 32-bit word, so 33 reads bit 1; a missing
  // variable reads as off.
  auto* word = call.Var<uint32_t>(0);
  return word && ((*word >> (call.Extra(0) & 31)) & 1);
}
void WriteBit(const BuiltinCall& call, bool on) {
  auto* word = call.Var<uint32_t>(0);
  if (!word) return;
  // Only the selected bit changes; the other 31 bits of the word are kept.
  uint32_t mask = uint32_t{1} << (call.Extra(0) & 31);
  *word = on ? (*word | mask) : (*word & ~mask);
}

// Starts from the stored bit: a left press on top sets it and a left release clears it. The key in
// argument 1 is checked last, so its going down in the same cycle as a mouse release leaves the
// button pressed.
void PushButtonB(BuiltinCall& call) {
  TControl* c = CurrentFigure;
  // A missing or disabled figure leaves both the variable and the button untouched.
  if (!c || !c->Enabled()) return;
  bool v = ReadBit(call);
  if (TopLBDown()) v = true;
  else if (SystemVars.LBUTTONUP) v = false;
  // Only its own key's release lets it go: another key's is no business of it.
  if (KeyWentDown(call.Word(1))) v = true;
  else if (KeyWentUp(call.Word(1))) v = false;
  // The variable and the button display end with the same value.
  WriteBit(call, v);
  SetButton(v);
}
void ToggleButtonB(BuiltinCall& call) {
  // The stored bit and the key in argument 1 go to ToggleSwitchValue, and v is then written back
  // to the bit.
  bool v = ReadBit(call);
  ToggleSwitchValue(v, call.Word(1));
  WriteBit(call, v);
}

// Registered names paired with their bodies; the names are those scripts call.
const FigureBuiltinBody kBodies[] = {
    {"GETRADIO", GetRadioB},
    {"SETRADIO", SetRadioB},
    {"GETCHECKBOX", GetCheckBoxB},
    {"SETCHECKBOX", SetCheckBoxB},
    {"SLIDERCHANGE", SliderChangeB},
    {"SLIDERQIOCHANGE", SliderQioChangeB},
    {"GETSLIDER", GetSliderB},
    {"SETSLIDER", SetSliderB},
    {"TRACKCHANGE", TrackChangeB},
    {"TRACKQIOCHANGE", TrackQioChangeB},
    {"GETTRACKBAR", GetTrackBarB},
    {"SETTRACKBAR", SetTrackBarB},
    {"SETTRACKEND", SetTrackEndB},
    {"SETTRACKSTART", SetTrackStartB},
    {"GETUPDOWN", GetUpDownB},
    {"SETUPDOWN", SetUpDownB},
    {"VALIDBUTTON", ValidButtonB},
    {"BUTTONBACKIMAGES", ButtonBackImagesB},
    {"PUSHBUTTON", PushButtonB},
    {"TOGGLEBUTTON", ToggleButtonB},
};

}  // namespace

// The span refers to the static array, so it stays valid for the whole run.
std::span<const FigureBuiltinBody> ControlBuiltinBodies() { return kBodies; }
