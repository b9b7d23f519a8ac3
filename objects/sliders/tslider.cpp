/*
 * Registers both the slider and knob classes and implements the slider, which follows the knob's
 * pattern with an orientation on top. The orientation is kept as a single character, turned into a
 * TiOrientation only when it reaches the control. Save and Load share one fixed layout with the
 * slider's own order of values, ending in the shared links before Component::Load. The designer
 * lists 25 entries and pushes edits into the live slider.
 */
#include "objects/sliders/tslider.h"

#include "objects/buttons/buttonparts.h"
#include "objects/common/designtext.h"
#include "objects/common/objstream.h"
#include "objects/sliders/tknob.h"
#include "runtime/stores/filehelpers.h"

const ComponentClass kTSliderClass{"TSlider", &NewComponent<TSlider>};

void RegisterSliderObjects() {
  // Both classes register as window objects under upper-case names.
  RegisterObjectClass("TSLIDER", "", fkWindow, &kTSliderClass);
  RegisterObjectClass("TKNOB", "", fkWindow, &kTKnobClass);
}

namespace {

// Indexed by the stored PointerStyle, 0 to 4.
const char* const kPointerStyles[] = {"Led", "Pointer", "Bar", "LightBar", "BarColor"};

// Only 'V' is vertical; any other character, 'H' included, gives horizontal.
TiOrientation OrientationOf(char c) { return c == 'V' ? ioVertical : ioHorizontal; }

}  // namespace

void TSlider::ApplyStored(TiScaleControl& control) {
  auto& slider = static_cast<TiSlider&>(control);
  slider.SetOrientation(OrientationOf(Orientation));
  ApplyRange(slider);
  static_cast<TiSliderSettings&>(slider) = SliderSettings;
  // Unlike the knob, the slider stores the minor tick alignment and length, so the whole scale
  // block is applied.
  static_cast<TiScaleSettings&>(slider) = Scale;
}

// ---- object data ------------------------------------------------------------------

void TSlider::Save(ScreenStream& stream) {
  // A built slider's current values replace the fields before anything is written.
  if (TiSlider* slider = Slider()) {
    SliderSettings = *slider;
    Scale = *slider;
  }
  const TiSliderSettings& p = SliderSettings;
  const TiScaleSettings& s = Scale;
  // The orientation character is the first byte; Load reads the same order back, so any new value
  // must go into both at the same place.
  stream.WriteByte(static_cast<uint8_t>(Orientation));
  WriteValue(stream, PositionMax);
  WriteValue(stream, PositionMin);
  WriteValue(stream, p.EndsMargin);
  stream.WriteByte(p.OrientationTickMarks);
  WriteValue(stream, p.PointerWidth);
  WriteValue(stream, p.PointerHeight);
  stream.WriteByte(p.PointerStyle);
  WriteValue(stream, p.PointerIndicatorInactiveColor);
  WriteValue(stream, p.PointerIndicatorActiveColor);
  for (bool flag : {p.ReverseScale, s.ShowTicksMajor, s.ShowTicksMinor, s.ShowTickLabels}) WriteFlag(stream, flag);
  for (int32_t v : {s.TickLabelPrecision, s.TickLabelMargin, s.TickMajorCount, static_cast<int32_t>(s.TickMajorColor),
                    s.TickMajorLength})
    WriteValue(stream, v);
  // The minor tick alignment is one byte between the two groups of ints.
  stream.WriteByte(s.TickMinorAlignment);
  for (int32_t v : {s.TickMinorCount, static_cast<int32_t>(s.TickMinorColor), s.TickMinorLength, s.TickMargin,
                    static_cast<int32_t>(p.TrackColor)})
    WriteValue(stream, v);
  SaveLinks(stream);
}

void TSlider::Load(ScreenStream& stream) {
  TiSliderSettings p{};
  TiScaleSettings s{};
  // Everything goes into locals first; fields change only after LoadLinks has read the settings
  // and hint.
  const char orientation = static_cast<char>(stream.ReadByte());
  const double max = ReadValue<double>(stream);
  const double min = ReadValue<double>(stream);
  p.EndsMargin = ReadValue<int32_t>(stream);
  p.OrientationTickMarks = stream.ReadByte();
  p.PointerWidth = ReadValue<int32_t>(stream);
  p.PointerHeight = ReadValue<int32_t>(stream);
  p.PointerStyle = stream.ReadByte();
  p.PointerIndicatorInactiveColor = ReadValue<TColor>(stream);
  p.PointerIndicatorActiveColor = ReadValue<TColor>(stream);
  p.ReverseScale = ReadFlag(stream);
  s.ShowTicksMajor = ReadFlag(stream);
  s.ShowTicksMinor = ReadFlag(stream);
  s.ShowTickLabels = ReadFlag(stream);
  s.TickLabelPrecision = ReadValue<int32_t>(stream);
  s.TickLabelMargin = ReadValue<int32_t>(stream);
  s.TickMajorCount = ReadValue<int32_t>(stream);
  s.TickMajorColor = ReadValue<TColor>(stream);
  s.TickMajorLength = ReadValue<int32_t>(stream);
  s.TickMinorAlignment = stream.ReadByte();
  s.TickMinorCount = ReadValue<int32_t>(stream);
  s.TickMinorColor = ReadValue<TColor>(stream);
  s.TickMinorLength = ReadValue<int32_t>(stream);
  s.TickMargin = ReadValue<int32_t>(stream);
  p.TrackColor = ReadValue<TColor>(stream);
  LoadLinks(stream);
  Orientation = orientation;
  PositionMax = max;
  PositionMin = min;
  SliderSettings = p;
  Scale = s;
  Component::Load(stream);
}

// ---- designer ---------------------------------------------------------------------

void TSlider::GetProperty(int32_t index, std::string& caption, int32_t captionMax, std::string& value,
                          int32_t valueMax) {
  TiSliderSettings p = SliderSettings;
  TiScaleSettings s = Scale;
  // Shown values come from the live slider when built, else from the stored fields.
  if (TiSlider* slider = Slider()) p = *slider, s = *slider;
  std::string c, v;
  switch (index) {
    case 1: c = "Orientation", v = Orientation == 'V' ? "Vertical" : "Horizontal"; break;
    case 2: c = "Max", v = RealText(PositionMax); break;
    case 3: c = "Min", v = RealText(PositionMin); break;
    case 4: c = "ReverseScale", v = FlagText(p.ReverseScale); break;
    case 5: c = "Endmargins", v = IntText(p.EndsMargin); break;
    // Styles 5 and above show an empty value rather than indexing past the five names.
    case 6: c = "PointerStyle", v = p.PointerStyle < 5 ? kPointerStyles[p.PointerStyle] : ""; break;
    case 7: c = "PointerWidth", v = IntText(p.PointerWidth); break;
    case 8: c = "PointerHeight", v = IntText(p.PointerHeight); break;
    case 9: c = "PointerActiveColor", v = IntText(p.PointerIndicatorActiveColor); break;
    case 10: c = "PointerInActiveColor", v = IntText(p.PointerIndicatorInactiveColor); break;
    // 0 shows as Right and any other value as Left.
    case 11: c = "OrientationMarks", v = p.OrientationTickMarks == 0 ? "Right" : "Left"; break;
    case 12: c = "TickMajorCount", v = IntText(s.TickMajorCount); break;
    case 13: c = "TickMinorCount", v = IntText(s.TickMinorCount); break;
    case 14: c = "ShowLabels", v = FlagText(s.ShowTickLabels); break;
    case 15: c = "ShowTicksMajor", v = FlagText(s.ShowTicksMajor); break;
    case 16: c = "ShowTicksMinor", v = FlagText(s.ShowTicksMinor); break;
    case 17: c = "TickLabelMargin", v = IntText(s.TickLabelMargin); break;
    case 18: c = "Decimals", v = IntText(s.TickLabelPrecision); break;
    case 19: c = "TickMajorColor", v = IntText(s.TickMajorColor); break;
    case 20: c = "TickMinorColor", v = IntText(s.TickMinorColor); break;
    case 21: c = "TickMajorLength", v = IntText(s.TickMajorLength); break;
    case 22: c = "TickMargin", v = IntText(s.TickMargin); break;
    case 23: c = "TrackColor", v = IntText(p.TrackColor); break;
    case 24: c = TranslatedCaption(u"Bulle Aide"), v = Hint; break;
    case 25: c = TranslatedCaption(u"Expert..."); break;
    default: caption.clear(); return;
  }
  PutProperty(c, v, caption, captionMax, value, valueMax);
}

void TSlider::SetProperty(int32_t index, const std::string& value) {
  // Shared handling first: the expert dialog opens at 225, the entry GetProperty lists as 25.
  if (SetSharedProperty(index, 225)) return;
  TiSlider* slider = Slider();
  // Refreshed from the live slider so pushing both blocks back keeps values changed on the control
  // since the last read.
  if (slider) SliderSettings = *slider, Scale = *slider;
  TiSliderSettings& p = SliderSettings;
  TiScaleSettings& s = Scale;
  const int32_t n = DesignerInt(value, 0);
  const bool on = value == "True";
  switch (index) {
    case 1:
      // Only the first character counts: "Vertical" stores 'V' and "Horizontal" 'H'. Empty text,
      // or the same first letter, changes nothing.
      if (value.empty() || value[0] == Orientation) return;
      Orientation = value[0];
      // Orientation goes straight to the control and returns without the block push below.
      if (slider) slider->SetOrientation(OrientationOf(Orientation));
      return;
    case 2: ChangeMax(StrToFloatOrZero(value)); return;
    case 3: ChangeMin(StrToFloatOrZero(value)); return;
    case 4: p.ReverseScale = on; break;
    case 5: p.EndsMargin = n; break;
    case 6:
      // An unmatched name leaves the style as it was.
      for (uint8_t i = 0; i < 5; ++i)
        if (value == kPointerStyles[i]) p.PointerStyle = i;
      break;
    case 7: p.PointerWidth = n; break;
    case 8: p.PointerHeight = n; break;
    // Any text other than "Right", empty included, gives 1, which GetProperty shows as Left.
    case 11: p.OrientationTickMarks = value == "Right" ? 0 : 1; break;
    case 12: s.TickMajorCount = n; break;
    case 13: s.TickMinorCount = n; break;
    case 14: s.ShowTickLabels = on; break;
    case 15: s.ShowTicksMajor = on; break;
    case 16: s.ShowTicksMinor = on; break;
    case 17: s.TickLabelMargin = n; break;
    case 18: s.TickLabelPrecision = n; break;
    case 21: s.TickMajorLength = n; break;
    case 22: s.TickMargin = n; break;
    // Cut to the 255 characters SaveLinks writes.
    case 24: Hint = value.substr(0, 255); return;
    // Colour edits come at the listed index plus 200, so 9, 10, 19, 20 and 23 arrive as 209, 210,
    // 219, 220 and 223; the plain indices fall to the default and do nothing.
    case 209: p.PointerIndicatorActiveColor = static_cast<TColor>(n); break;
    case 210: p.PointerIndicatorInactiveColor = static_cast<TColor>(n); break;
    case 219: s.TickMajorColor = static_cast<TColor>(n); break;
    case 220: s.TickMinorColor = static_cast<TColor>(n); break;
    case 223: p.TrackColor = static_cast<TColor>(n); break;
    default: return;
  }
  // Indices that returned above skip this push; the rest overwrite both blocks and repaint.
  if (slider) {
    static_cast<TiSliderSettings&>(*slider) = p;
    static_cast<TiScaleSettings&>(*slider) = s;
    slider->Invalidate();
  }
}

void TSlider::Choices() {
  // Each "##n" is followed by the choices for GetProperty index n, with "COLOR" as the single
  // choice of the colour entries.
  SetChoiceList({"##1", "Horizontal", "Vertical", "##4", "True", "False", "##6", "Led", "Pointer", "Bar", "LightBar",
                 "BarColor", "##9", "COLOR", "##10", "COLOR", "##19", "COLOR", "##20", "COLOR", "##23", "COLOR", "##11",
                 "Right", "Left", "##14", "True", "False", "##15", "True", "False", "##16", "True", "False"});
}
