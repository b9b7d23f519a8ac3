// What a curve file holds, laid out from the file format itself (not by the
// list's own writer): the magic (the byte 6 and "KOVANT"), RingStart, then
// the points slot by slot, the oldest point sitting in slot RingStart, each
// X and Y as doubles and the flags as an int32, little-endian.
#pragma once
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "objects/shifttrend/pointlist.h"

inline std::string CurveFileOf(const TiPlotDataNullList& c) {
  std::string out("\x06KOVANT", 7);
  auto put = [&](const void* p, size_t n) { out.append(static_cast<const char*>(p), n); };
  const int32_t n = c.Count(), start = c.RingStart();
  put(&start, 4);
  for (int32_t slot = 0; slot < n; ++slot) {
    const CurvePoint* p = c.PointAt((slot - start + n) % n);
    put(&p->X, 8);
    put(&p->Y, 8);
    put(&p->Flags, 4);
  }
  return out;
}

// The whole file, empty when there is none.
inline std::string FileBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
