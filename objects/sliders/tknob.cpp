/*
 * The knob object keeps its range, KnobSettings and Scale as plain fields and mirrors them into
 * the TiKnob once one is built. Save first pulls the live values out of the knob, then writes a
 * fixed sequence of values followed by the shared links. Load reads the same sequence into locals
 * and commits them only after LoadLinks has read its part, before Component::Load. The designer
 * reads and writes the same fields, refreshing them from the live knob first and pushing edits
 * back into it.
 */
#include "objects/sliders/tknob.h"

#include "objects/buttons/buttonparts.h"
#include "objects/common/designtext.h"
#include "objects/common/objstream.h"
#include "runtime/stores/filehelpers.h"

const ComponentClass kTKnobClass{"TKnob", &NewComponent<TKnob>};

namespace {

// Only codes 0, 3 and 5 have names; any other stored style shows as an empty value.
const char* StyleName(uint8_t style) {
  switch (style) {
    case 0: return "Dot";
    case 3: return "Line";
    case 5: return "Triangle";
    default: return "";
  }
}

}  // namespace

void TKnob::ApplyStored(TiScaleControl& control) {
  auto& knob = static_cast<TiKnob&>(control);
  ApplyRange(knob);
  static_cast<TiKnobSettings&>(knob) = KnobSettings;
  // The knob keeps no minor tick length or alignment: the control's stay.
  TiScaleSettings s = Scale;
  s.TickMinorAlignment = knob.TickMinorAlignment;
  s.TickMinorLength = knob.TickMinorLength;
  static_cast<TiScaleSettings&>(knob) = s;
}

// ---- object data ------------------------------------------------------------------

void TKnob::Save(ScreenStream& stream) {
  // A built knob holds the designer's latest edits, so its settings replace the fields before
  // writing.
  if (TiKnob* knob = Knob()) {
    KnobSettings = *knob;
    Scale = *knob;
  }
  const TiKnobSettings& k = KnobSettings;
  const TiScaleSettings& s = Scale;
  WriteValue(stream, PositionMax);
  WriteValue(stream, PositionMin);
  WriteValue(stream, k.IndicatorSize);
  WriteValue(stream, k.IndicatorMargin);
  stream.WriteByte(k.IndicatorStyle);
  for (int32_t v : {k.RotationMaxDegrees, k.RotationStartDegrees, static_cast<int32_t>(k.IndicatorActiveColor),
                    static_cast<int32_t>(k.IndicatorInactiveColor)})
    WriteValue(stream, v);
  // The major and minor flags are written twice with the same values, keeping the five-flag layout
  // Load expects.
  for (bool flag : {s.ShowTicksMajor, s.ShowTicksMinor, s.ShowTickLabels, s.ShowTicksMajor, s.ShowTicksMinor})
    WriteFlag(stream, flag);
  for (int32_t v : {s.TickLabelMargin, s.TickLabelPrecision, static_cast<int32_t>(s.TickMajorColor),
                    static_cast<int32_t>(s.TickMinorColor), s.TickMajorLength, s.TickMargin, s.TickMajorCount,
                    s.TickMinorCount})
    WriteValue(stream, v);
  SaveLinks(stream);
}

void TKnob::Load(ScreenStream& stream) {
  // Value-initialised, so fields the record does not carry, such as the minor tick alignment and
  // length, stay zero here; ApplyStored keeps the control's own for those.
  TiKnobSettings k{};
  TiScaleSettings s{};
  const double max = ReadValue<double>(stream);
  const double min = ReadValue<double>(stream);
  k.IndicatorSize = ReadValue<int32_t>(stream);
  k.IndicatorMargin = ReadValue<int32_t>(stream);
  k.IndicatorStyle = stream.ReadByte();
  k.RotationMaxDegrees = ReadValue<int32_t>(stream);
  k.RotationStartDegrees = ReadValue<int32_t>(stream);
  k.IndicatorActiveColor = ReadValue<TColor>(stream);
  k.IndicatorInactiveColor = ReadValue<TColor>(stream);
  s.ShowTicksMajor = ReadFlag(stream);
  s.ShowTicksMinor = ReadFlag(stream);
  s.ShowTickLabels = ReadFlag(stream);
  s.ShowTicksMajor = ReadFlag(stream);
  s.ShowTicksMinor = ReadFlag(stream);
  s.TickLabelMargin = ReadValue<int32_t>(stream);
  s.TickLabelPrecision = ReadValue<int32_t>(stream);
  s.TickMajorColor = ReadValue<TColor>(stream);
  s.TickMinorColor = ReadValue<TColor>(stream);
  s.TickMajorLength = ReadValue<int32_t>(stream);
  s.TickMargin = ReadValue<int32_t>(stream);
  s.TickMajorCount = ReadValue<int32_t>(stream);
  s.TickMinorCount = ReadValue<int32_t>(stream);
  // Fields change only after the whole record, links included, has been read.
  LoadLinks(stream);
  PositionMax = max;
  PositionMin = min;
  KnobSettings = k;
  Scale = s;
  Component::Load(stream);
}

// ---- designer ---------------------------------------------------------------------

void TKnob::GetProperty(int32_t index, std::string& caption, int32_t captionMax, std::string& value,
                        int32_t valueMax) {
  // Values come from the live knob when it exists, else from the stored fields.
  TiKnobSettings k = KnobSettings;
  TiScaleSettings s = Scale;
  if (TiKnob* knob = Knob()) k = *knob, s = *knob;
  std::string c, v;
  switch (index) {
    case 1: c = "Max", v = RealText(PositionMax); break;
    case 2: c = "Min", v = RealText(PositionMin); break;
    case 3: c = "Indicator Size", v = IntText(k.IndicatorSize); break;
    case 4: c = "Indicator Margin", v = IntText(k.IndicatorMargin); break;
    case 5: c = "Indicator Style", v = StyleName(k.IndicatorStyle); break;
    case 6: c = "Rotation Max (degrees)", v = IntText(k.RotationMaxDegrees); break;
    case 7: c = "Rotation Start (degrees)", v = IntText(k.RotationStartDegrees); break;
    case 8: c = "PointerActiveColor", v = IntText(k.IndicatorActiveColor); break;
    case 9: c = "PointerInActiveColor", v = IntText(k.IndicatorInactiveColor); break;
    case 10: c = "TickMajorCount", v = IntText(s.TickMajorCount); break;
    case 11: c = "TickMinorCount", v = IntText(s.TickMinorCount); break;
    case 12: c = "ShowLabels", v = FlagText(s.ShowTickLabels); break;
    case 13: c = "ShowTicksMajor", v = FlagText(s.ShowTicksMajor); break;
    case 14: c = "ShowTicksMinor", v = FlagText(s.ShowTicksMinor); break;
    case 15: c = "TickLabelMargin", v = IntText(s.TickLabelMargin); break;
    case 16: c = "Decimals", v = IntText(s.TickLabelPrecision); break;
    case 17: c = "TickMajorColor", v = IntText(s.TickMajorColor); break;
    case 18: c = "TickMinorColor", v = IntText(s.TickMinorColor); break;
    case 19: c = "TickMajorLength", v = IntText(s.TickMajorLength); break;
    case 20: c = "TickMargin", v = IntText(s.TickMargin); break;
    case 21: c = TranslatedCaption(u"Bulle Aide"), v = Hint; break;
    // The expert entry has a caption and an empty value; the dialog opens when SetProperty gets
    // 222.
    case 22: c = TranslatedCaption(u"Expert..."); break;
    default: caption.clear(); return;
  }
  PutProperty(c, v, caption, captionMax, value, valueMax);
}

void TKnob::SetProperty(int32_t index, const std::string& value) {
  // The shared handler takes the expert dialog at 222 and the font and background indices first.
  if (SetSharedProperty(index, 222)) return;
  TiKnob* knob = Knob();
  // Refreshing from the live knob keeps its other current values when the edited blocks are pushed
  // back below.
  if (knob) KnobSettings = *knob, Scale = *knob;
  TiKnobSettings& k = KnobSettings;
  TiScaleSettings& s = Scale;
  const int32_t n = DesignerInt(value, 0);
  // Only the exact text "True" turns a flag on; "true" or "1" turn it off.
  const bool on = value == "True";
  switch (index) {
    // Range ends go through the ordered checks of ChangeMax and ChangeMin and return before the
    // push below.
    case 1: ChangeMax(StrToFloatOrZero(value)); return;
    case 2: ChangeMin(StrToFloatOrZero(value)); return;
    case 3: k.IndicatorSize = n; break;
    case 4: k.IndicatorMargin = n; break;
    case 5:
      // An unknown style name leaves the style unchanged.
      if (value == "Dot") k.IndicatorStyle = 0;
      else if (value == "Line") k.IndicatorStyle = 3;
      else if (value == "Triangle") k.IndicatorStyle = 5;
      break;
    case 6: k.RotationMaxDegrees = n; break;
    case 7: k.RotationStartDegrees = n; break;
    case 10: s.TickMajorCount = n; break;
    case 11: s.TickMinorCount = n; break;
    case 12: s.ShowTickLabels = on; break;
    case 13: s.ShowTicksMajor = on; break;
    case 14: s.ShowTicksMinor = on; break;
    case 15: s.TickLabelMargin = n; break;
    case 16: s.TickLabelPrecision = n; break;
    case 19: s.TickMajorLength = n; break;
    case 20: s.TickMargin = n; break;
    // Cut to 255 characters, the size SaveLinks writes for the hint.
    case 21: Hint = value.substr(0, 255); return;
    // Colours arrive at the listed index plus 200 (8 and 9 as 208 and 209, 17 and 18 as 217 and
    // 218), and the listed indices 8, 9, 17 and 18 themselves fall to the default and change
    // nothing.
    case 208: k.IndicatorActiveColor = static_cast<TColor>(n); break;
    case 209: k.IndicatorInactiveColor = static_cast<TColor>(n); break;
    case 217: s.TickMajorColor = static_cast<TColor>(n); break;
    case 218: s.TickMinorColor = static_cast<TColor>(n); break;
    default: return;
  }
  if (knob) {
    static_cast<TiKnobSettings&>(*knob) = k;
    static_cast<TiScaleSettings&>(*knob) = s;
    knob->Invalidate();
  }
}

void TKnob::Choices() {
  // Each "##n" names the GetProperty index whose choices follow; "COLOR" is the single choice of
  // each colour entry.
  SetChoiceList({"##5", "Dot", "Line", "Triangle", "##8", "COLOR", "##9", "COLOR", "##17", "COLOR", "##18", "COLOR",
                 "##12", "True", "False", "##13", "True", "False", "##14", "True", "False"});
}
