#include "scriptlib/builtins/basic_bitwise.h"

#include <cstdint>

namespace {

// Bit numbers count modulo 32, as the processor's shifts do.
uint32_t BitOf(const BuiltinCall& call) { return 1u << (static_cast<uint32_t>(call.Int(1)) & 31); }

void ChangeBit(BuiltinCall& call, bool set) {
  auto* word = call.Var<uint32_t>(0);
  if (!word) return;
  if (set) *word |= BitOf(call);
  else *word &= ~BitOf(call);
}

void SetBit(BuiltinCall& call) { ChangeBit(call, true); }
void ResetBit(BuiltinCall& call) { ChangeBit(call, false); }
// Only a Boolean byte of exactly 1 sets the bit.
void FixBit(BuiltinCall& call) { ChangeBit(call, call.Byte(2) == 1); }
void TestBit(BuiltinCall& call) { call.ReturnBool((static_cast<uint32_t>(call.Int(0)) & BitOf(call)) != 0); }
// The byte with its lowest bit inverted.
void Not(BuiltinCall& call) { call.ReturnInt(call.Byte(0) ^ 1); }

uint32_t Value(const BuiltinCall& call) { return static_cast<uint32_t>(call.Int(0)); }
void LoWord(BuiltinCall& call) { call.ReturnInt(static_cast<int32_t>(Value(call) & 0xFFFF)); }
void HiWord(BuiltinCall& call) { call.ReturnInt(static_cast<int32_t>(Value(call) >> 16)); }
void Lo(BuiltinCall& call) { call.ReturnInt(static_cast<int32_t>(Value(call) & 0xFF)); }
void Hi(BuiltinCall& call) { call.ReturnInt(static_cast<int32_t>((Value(call) >> 8) & 0xFF)); }

const FigureBuiltinBody kBodies[] = {
    {"SETBIT", SetBit}, {"RESETBIT", ResetBit}, {"FIXBIT", FixBit}, {"TESTBIT", TestBit}, {"NOT", Not},
    {"LOWORD", LoWord}, {"HIWORD", HiWord},     {"LO", Lo},         {"HI", Hi},
};

}  // namespace

std::span<const FigureBuiltinBody> BitwiseBuiltinBodies() { return kBodies; }
