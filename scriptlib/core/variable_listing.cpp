/*
 * Turns a loaded unit's simple variables into NAME=value lines. It reads each variable's bytes at
 * its loaded address, in the way its type code says. A variable whose declared size is too small
 * for its type is skipped, and so is any type without a case here.
 */
#include "scriptlib/core/variable_listing.h"

#include <cstdio>
#include <cstring>

namespace {

template <class T>
T Read(const uint8_t* at) {
  T v;
  // memcpy reads the value without needing the byte pointer to be aligned for T.
  std::memcpy(&v, at, sizeof v);
  return v;
}

std::string Real(long double v) {
  char b[64];
  // At most ten significant digits; e.g. 0.1 prints as 0.1 and 1/3 as 0.3333333333.
  std::snprintf(b, sizeof b, "%.10Lg", v);
  return b;
}

}  // namespace

std::vector<std::string> SimpleVariableLines(const TProgRun& unit) {
  std::vector<std::string> lines;
  for (const LoadedVariable& lv : unit.Variables) {
    const QpuVariable& v = lv.entry;
    const uint8_t* at = lv.address;
    // A lying size never makes us read past what the entry holds.
    auto fits = [&](uint32_t n) { return v.size >= n; };
    std::string value;
    switch (v.typeCode) {
      case stBoolean:
        if (!fits(1)) continue;
        value = at[0] ? "TRUE" : "FALSE";
        break;
      case stInteger:
      case stColor:
        if (!fits(4)) continue;
        value = std::to_string(Read<int32_t>(at));
        break;
      case stByte:
        if (!fits(1)) continue;
        value = std::to_string(at[0]);
        break;
      case stWord:
        if (!fits(2)) continue;
        value = std::to_string(Read<uint16_t>(at));
        break;
      case stChar:
        if (!fits(1)) continue;
        value = "\"" + std::string(1, static_cast<char>(at[0])) + "\"";
        break;
      case stReal: {
        if (!fits(10)) continue;
        long double r = 0;
        std::memcpy(&r, at, 10);
        value = Real(r);
        break;
      }
      case stSingle:
        if (!fits(4)) continue;
        value = Real(Read<float>(at));
        break;
      case stDouble:
        if (!fits(8)) continue;
        value = Real(Read<double>(at));
        break;
      case stString: {
        if (!fits(1)) continue;
        // The first byte is the length, capped at size - 1; e.g. size 6 with a length byte of 200
        // shows the 5 bytes that follow.
        size_t n = std::min<size_t>(at[0], v.size - 1);
        value = "\"" + std::string(reinterpret_cast<const char*>(at + 1), n) + "\"";
        break;
      }
      default:
        continue;
    }
    std::string name = v.name;
    // Upper-cases ASCII letters only; all other bytes are left unchanged.
    for (char& c : name)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    lines.push_back(name + "=" + value);
  }
  return lines;
}
