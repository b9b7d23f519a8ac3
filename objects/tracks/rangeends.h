// A range end changed through the designer's property list: the stored end
// takes the value and the control follows when the ends stay in order;
// otherwise the stored end takes the control's back.
#pragma once
#include <cstdint>

template <class Control>
void ChangeStoredMax(int16_t& max, int16_t min, int32_t value, Control* control) {
  max = static_cast<int16_t>(value);
  if (!control) return;
  if (max > min) {
    control->SetMax(max);
  } else {
    max = static_cast<int16_t>(control->Max());
  }
}

template <class Control>
void ChangeStoredMin(int16_t& min, int16_t max, int32_t value, Control* control) {
  min = static_cast<int16_t>(value);
  if (!control) return;
  if (min < max) {
    control->SetMin(min);
  } else {
    min = static_cast<int16_t>(control->Min());
  }
}
