/*
 * Builds, measures and reads FDL frames as bytes. Encode lays out the fields; FrameLength tells
 * from a prefix how long the frame will be, so bytes can be gathered one at a time; Decode reads a
 * frame of exactly that length.
 */
#include "profibus/sim/frame.h"

#include <cstdio>

namespace dpsim {

// The sum wraps at 256, e.g. 05 + 00 + 49 gives 4E.
uint8_t Fcs(const uint8_t* p, size_t n) {
  unsigned s = 0;
  for (size_t i = 0; i < n; ++i) s += p[i];
  return uint8_t(s);
}

Bytes Encode(const Frame& f) {
  if (f.sd == kSC) return {kSC};
  if (f.sd == kSD4) return {kSD4, f.da, f.sa};
  Bytes b;
  // SD1 and SD3 sum from DA; SD2 sums past its four-byte header, with LE = 3 + data, e.g. 2 data
  // bytes give LE 5.
  if (f.sd == kSD3 || (f.sd != kSD2 && f.data.empty())) {
    b = {f.sd == kSD3 ? kSD3 : kSD1, f.da, f.sa, f.fc};
    b.insert(b.end(), f.data.begin(), f.data.end());
    b.push_back(Fcs(b.data() + 1, b.size() - 1));
  } else {
    const uint8_t le = uint8_t(3 + f.data.size());
    b = {kSD2, le, le, kSD2, f.da, f.sa, f.fc};
    b.insert(b.end(), f.data.begin(), f.data.end());
    b.push_back(Fcs(b.data() + 4, b.size() - 4));
  }
  b.push_back(kED);
  return b;
}

int FrameLength(const uint8_t* p, size_t n) {
  if (n == 0) return 0;
  switch (p[0]) {
    case kSC: return 1;
    case kSD4: return 3;
    case kSD1: return 6;
    case kSD3: return 14;
    case kSD2:
      if (n < 4) {
        // Refuse early what can never be a header, so noise is not swallowed.
        if (n >= 2 && (p[1] < 3 || p[1] > kMaxSd2Length)) return -1;
        if (n >= 3 && p[2] != p[1]) return -1;
        return 0;
      }
      if (p[1] != p[2] || p[3] != kSD2 || p[1] < 3 || p[1] > kMaxSd2Length) return -1;
      // SD, LE twice and SD, then LE bytes, FCS and ED: LE + 6 in all.
      return p[1] + 6;
    default: return -1;
  }
}

bool Decode(const uint8_t* p, size_t n, Frame& out) {
  const int len = FrameLength(p, n);
  if (len <= 0 || size_t(len) != n) return false;
  out = Frame{};
  out.sd = p[0];
  if (p[0] == kSC) return true;
  if (p[0] == kSD4) {
    out.da = p[1];
    out.sa = p[2];
    return true;
  }
  const size_t head = p[0] == kSD2 ? 4 : 1;
  out.da = p[head];
  out.sa = p[head + 1];
  out.fc = p[head + 2];
  out.data.assign(p + head + 3, p + n - 2);
  // A bad check sum or end delimiter still decodes, with checksOk false.
  out.checksOk = p[n - 1] == kED && p[n - 2] == Fcs(p + head, n - 2 - head);
  return true;
}

std::string Hex(const Bytes& b) {
  std::string s;
  char buf[4];
  for (size_t i = 0; i < b.size(); ++i) {
    std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", b[i]);
    s += buf;
  }
  return s;
}

}  // namespace dpsim
