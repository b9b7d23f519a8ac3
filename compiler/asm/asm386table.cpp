#include "compiler/asm/asm386table.h"

namespace asm386 {
namespace {

constexpr int HexValue(char c) {
  return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// "0F 84" -> 0x840F: bytes in little-endian order, as the row stores them.
constexpr uint32_t Bytes(std::string_view text) {
  uint32_t v = 0;
  int n = 0;
  for (size_t i = 0; i + 1 < text.size() + 1; i += 3) {
    v |= uint32_t(HexValue(text[i]) * 16 + HexValue(text[i + 1])) << (8 * n++);
  }
  return v;
}

constexpr uint8_t ByteCount(std::string_view text) { return uint8_t((text.size() + 1) / 3); }

constexpr CommandRow kRows[] = {
#define ROW(name, code, mask, length, bits, k1, k2, k3, cls) \
  {Bytes(mask), Bytes(code), length, bits, {k1, k2, k3}, cls, name, ByteCount(code)},
#include "compiler/asm/asm386table.def"
#undef ROW
};

// The table is data: check what the encoder relies on while it is compiled.
constexpr bool RowsAreSound() {
  for (const CommandRow& r : kRows) {
    if (r.codeBytes < 1 || r.codeBytes > 4 || r.length < 1 || r.length > 3) return false;
    bool rep = r.name.starts_with("REP");
    if (r.length + (rep ? 1 : 0) > r.codeBytes) return false;
    if ((r.code & ~r.mask) != 0 && (r.cls >> 4) != 0xE) {
      // free bits hold zero, so the encoder may OR into them
      return false;
    }
  }
  return true;
}
static_assert(RowsAreSound(), "malformed row in asm386table.def");

}  // namespace

std::span<const CommandRow> AsmCommandTable() { return kRows; }

}  // namespace asm386
