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

// A designer text without the blanks and tabs around it.
inline std::string_view TrimDesignerText(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The real number a text holds (blanks around it ignored); 0 when it holds none.
inline double DesignerReal(std::string_view text) {
  text = TrimDesignerText(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  return r.ec == std::errc() && r.ptr == text.data() + text.size() ? v : 0;
}
