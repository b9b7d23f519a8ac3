// The command table of the x86 line assembler (rows in asm386table.def).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace asm386 {

// Operand kinds of the table.
enum Asm386Kind : uint8_t {
  kGenReg = 1,          // general register, ModR/M reg, datasize
  kGenRegOp = 2,        // general register, low bits of the last opcode byte
  kReg32 = 3,           // 32-bit register, ModR/M reg
  kAcc = 4,             // AL/AX/EAX, implicit
  kAx = 5,              // AX
  kDxPort = 6,          // DX
  kClCount = 7,         // CL
  kSt0 = 8,
  kFpuOp = 9,           // ST(i) in the last opcode byte
  kMmxReg = 10, kMmxReg2 = 11,
  kRm = 12,             // register or memory, datasize
  kRm8 = 13, kRm16 = 14, kRm32 = 15,
  kReg32Rm = 16,        // 32-bit register in r/m
  kMmxRm = 17, kMmxOnly = 18, kMmxRm2 = 19, kMmxOnly2 = 20,
  kJumpRm = 21,         // near indirect jump target
  kAddress = 22,        // memory of any size (LEA)
  kFarPtrLoad = 23,     // m16:32 for LDS and the like
  kFarPtrJump = 24,     // m16:32 for far JMP/CALL
  kDescriptor = 25,     // 6-byte descriptor
  kBoundPair = 26,
  kMem16 = 27, kMem16b = 28, kMem32 = 29, kMem64 = 30, kMem80 = 31,
  kMem32b = 32, kMem64b = 33, kMem80b = 34,
  kFpuEnv = 35, kFpuState = 36, kFxState = 37,
  kSrcString = 38,      // [ESI]
  kDstString = 39,      // [EDI]
  kXlat = 40,           // [EBX+AL]
  kImm = 41, kImm2 = 42,
  kImmS8 = 44,          // -128..127
  kImmOne = 45,         // 1
  kImm8 = 46, kImm8b = 47,  // -128..255
  kImm16 = 48,          // 0..65535
  kMoffs = 49,          // absolute address
  kRel8 = 50, kRel32 = 51,
  kFarImm = 52,         // selector:offset
  kSegReg = 53,         // ModR/M reg
  kSegRegOp = 54,       // in the opcode byte
  kCtrlReg = 55, kDbgReg = 56,
  kImplicit = 128,      // 128.. implicit operands, never written
};

struct CommandRow {
  uint32_t mask;
  uint32_t code;
  uint8_t length;
  uint8_t bits;
  uint8_t kinds[3];
  uint8_t cls;
  std::string_view name;
  uint8_t codeBytes;    // how many code bytes the row lists
};

std::span<const CommandRow> AsmCommandTable();

}  // namespace asm386
