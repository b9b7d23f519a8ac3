// Profibus FDL frames as they travel on the line: start delimiters, the
// check sum, building a frame from its fields and cutting a byte stream into
// frames.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace dpsim {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kSD1 = 0x10;  // no data
constexpr uint8_t kSD2 = 0x68;  // variable data length
constexpr uint8_t kSD3 = 0xA2;  // 8 data bytes
constexpr uint8_t kSD4 = 0xDC;  // token
constexpr uint8_t kSC = 0xE5;   // short acknowledgement
constexpr uint8_t kED = 0x16;
constexpr uint8_t kBroadcast = 127;
constexpr int kMaxSd2Length = 249;  // LE counts DA, SA, FC and up to 246 data bytes

// Sum of the bytes modulo 256.
uint8_t Fcs(const uint8_t* p, size_t n);

// One frame with its fields. For SD1/SD2/SD3 frames `data` holds the data unit
// (address extensions included); SD4 carries only DA and SA.
struct Frame {
  uint8_t sd = 0;
  uint8_t da = 0, sa = 0, fc = 0;
  Bytes data;
  bool checksOk = true;  // FCS and end delimiter right (always true for SC, SD4)
};

// Bytes on the line of a frame: SC when sd is kSC, SD1 when data is empty and
// sd is not kSD2/kSD3, SD3 when sd is kSD3 (data must be 8 bytes), else SD2.
Bytes Encode(const Frame& f);

// Length of a whole frame that starts with these bytes: 0 when more bytes are
// needed to tell, -1 when they cannot start a frame.
int FrameLength(const uint8_t* p, size_t n);
// Reads a whole frame (n = FrameLength); false for a malformed one.
bool Decode(const uint8_t* p, size_t n, Frame& out);

// "10 05 00 49 4E 16"
std::string Hex(const Bytes& b);

}  // namespace dpsim
