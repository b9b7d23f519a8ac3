#include "scriptlib/builtins/basic_bitwise.h"

#include <cstdint>
#include <cstring>

namespace {

// Bit numbers count modulo 32, as the processor's shifts do.
uint32_t BitOf(int32_t bit) { return 1u << (static_cast<uint32_t>(bit) & 31); }

// The variable may sit at any address of a packed record.
void ChangeBit(void* word, int32_t bit, bool set) {
  if (!word) return;
  uint32_t v;
  std::memcpy(&v, word, sizeof v);
  v = set ? v | BitOf(bit) : v & ~BitOf(bit);
  std::memcpy(word, &v, sizeof v);
}

KOV_LEAF void SetBitLeaf(void* word, int32_t bit) { ChangeBit(word, bit, true); }
KOV_LEAF void ResetBitLeaf(void* word, int32_t bit) { ChangeBit(word, bit, false); }
// Only a Boolean byte of exactly 1 sets the bit.
KOV_LEAF void FixBitLeaf(void* word, int32_t bit, uint32_t value) { ChangeBit(word, bit, (value & 0xFF) == 1); }
KOV_LEAF uint32_t TestBitLeaf(uint32_t word, int32_t bit) { return (word & BitOf(bit)) != 0; }
// The byte with its lowest bit inverted.
KOV_LEAF uint32_t NotLeaf(uint32_t value) { return (value & 0xFF) ^ 1; }

KOV_LEAF uint32_t LoWordLeaf(uint32_t value) { return value & 0xFFFF; }
KOV_LEAF uint32_t HiWordLeaf(uint32_t value) { return value >> 16; }
KOV_LEAF uint32_t LoLeaf(uint32_t value) { return value & 0xFF; }
KOV_LEAF uint32_t HiLeaf(uint32_t value) { return (value >> 8) & 0xFF; }

const BuiltinLeaf kLeaves[] = {
    KOV_LEAF_ROW("SETBIT", SetBitLeaf, 0), KOV_LEAF_ROW("RESETBIT", ResetBitLeaf, 0),
    KOV_LEAF_ROW("FIXBIT", FixBitLeaf, 0), KOV_LEAF_ROW("TESTBIT", TestBitLeaf, 0),
    KOV_LEAF_ROW("NOT", NotLeaf, 0),       KOV_LEAF_ROW("LOWORD", LoWordLeaf, 0),
    KOV_LEAF_ROW("HIWORD", HiWordLeaf, 0), KOV_LEAF_ROW("LO", LoLeaf, 0),
    KOV_LEAF_ROW("HI", HiLeaf, 0),
};

}  // namespace

std::span<const BuiltinLeaf> BitwiseBuiltinLeaves() { return kLeaves; }
