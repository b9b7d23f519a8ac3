// Small helpers of the designer's property texts.
#pragma once
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

// A designer text cut to the room the caller has (no limit below 0).
inline void PutDesignerText(std::string& out, std::string_view text, int32_t max) {
  out.assign(text.substr(0, max >= 0 ? static_cast<size_t>(max) : text.size()));
}

// The designer list of an object with one setting: index 1 gives it, any
// other index ends the list.
inline void PutSingleProperty(int32_t index, std::string_view name, std::string_view shown, std::string& caption,
                              int32_t captionMax, std::string& value, int32_t valueMax) {
  if (index != 1) {
    caption.clear();
    return;
  }
  PutDesignerText(caption, name, captionMax);
  PutDesignerText(value, shown, valueMax);
}

inline const char* TrueFalse(uint8_t b) { return b ? "True" : "False"; }

// The decimal value of text; fallback when it is not a number.
inline int32_t DesignerInt(std::string_view text, int32_t fallback) {
  int32_t n = fallback;
  if (std::from_chars(text.data(), text.data() + text.size(), n).ec != std::errc()) return fallback;
  return n;
}
