// A FOR loop's variable held in EBX while its body runs, and a limit that
// is no constant in EDI. The body is compiled with the variable's reads and
// writes as register operands (EmitHeld); then its code is read back,
// instruction by instruction, and the variable stays in the register only
// where nothing else in that code could see the difference:
//   - no other instruction uses EBX or EDI (a Boolean's right operand, a
//     CASE, an object routine's block, a String's address...);
//   - nothing is called and nothing returns (a routine may read the
//     variable or change EBX; EXIT leaves with the variable unstored);
//   - no memory is reached through a register but EBP and ESP (a VAR
//     parameter, "^" or an address may point at the variable), nor the
//     variable's own memory by name;
//   - for a global, nothing that may fault (an index check, a division
//     whose divisor was not tested first, the x87): a fault ends the call
//     with the variable as the last store left it.
// Any instruction not known here counts against the register. Where it
// fails, the loop is compiled again with the variable in memory.

#include <algorithm>
#include <cstring>

#include "compiler/parser/compilerclass.h"

namespace script_compile {

namespace {

// What one instruction does that matters here.
struct Decoded {
  size_t length = 0;    // 0: not known
  uint8_t regs = 0;     // the general registers it names, as bits 1 << number
  bool otherBase = false;   // a memory operand based on a register other than EBP or ESP
  bool ebpAt = false;       // a memory operand [EBP+disp] without an index
  int32_t ebpDisp = 0;
  bool faults = false;      // UD2, DIV, IDIV
};

// The register a byte operand's number names a part of: AL..BL, then AH..BH.
uint8_t Whole(uint8_t r, bool byte) { return byte ? r & 3 : r; }

// The ModRM operand from code[at]; false past the end.
// memory: the operand is read or written (not LEA's or a NOP's address).
bool ModRm(const std::vector<uint8_t>& c, size_t& at, size_t end, bool regIsRegister, bool byteReg, bool byteRm,
           bool rmIsRegister, bool memory, Decoded& d) {
  if (at >= end) return false;
  const uint8_t modrm = c[at++];
  const uint8_t mod = modrm >> 6, reg = (modrm >> 3) & 7, rm = modrm & 7;
  if (regIsRegister) d.regs |= 1 << Whole(reg, byteReg);
  if (mod == 3) {
    if (rmIsRegister) d.regs |= 1 << Whole(rm, byteRm);
    return true;
  }
  bool hasBase = true, hasIndex = false;
  uint8_t base = rm;
  if (rm == 4) {
    if (at >= end) return false;
    const uint8_t sib = c[at++];
    base = sib & 7;
    const uint8_t index = (sib >> 3) & 7;
    hasIndex = index != 4;
    if (hasIndex) d.regs |= 1 << index;
    if (base == 5 && mod == 0) hasBase = false;
  } else if (rm == 5 && mod == 0) {
    hasBase = false;
  }
  if (hasBase) d.regs |= 1 << base;
  if (memory && hasBase && base != 5 && base != 4) d.otherBase = true;
  int32_t disp = 0;
  if (mod == 1) {
    if (at >= end) return false;
    disp = static_cast<int8_t>(c[at++]);
  } else if (mod == 2 || !hasBase) {
    if (at + 4 > end) return false;
    std::memcpy(&disp, &c[at], 4);
    at += 4;
  }
  if (hasBase && base == 5 && !hasIndex) {
    d.ebpAt = true;
    d.ebpDisp = disp;
  }
  return true;
}

Decoded Decode(const std::vector<uint8_t>& c, size_t at, size_t end) {
  Decoded d;
  const size_t start = at;
  bool word = false;
  for (; at < end && (c[at] == 0x66 || c[at] == 0x2E); ++at)  // CS only in NOP fillers
    if (c[at] == 0x66) word = true;
  if (at >= end) return d;
  const uint8_t op = c[at++];
  const size_t imm32 = word ? 2 : 4;
  size_t imm = 0;
  bool ok = true;
  auto modrm = [&](bool regIsRegister, bool byteReg, bool byteRm, bool rmIsRegister = true, bool memory = true) {
    ok = ModRm(c, at, end, regIsRegister, byteReg, byteRm, rmIsRegister, memory, d);
  };
  if (op < 0x40 && (op & 7) < 4) {
    // ALU r/m,r and r,r/m: the byte forms at even opcodes
    const bool byte = (op & 1) == 0;
    modrm(true, byte, byte);
  } else if (op < 0x40 && ((op & 7) == 4 || (op & 7) == 5)) {
    imm = (op & 7) == 4 ? 1 : imm32;  // ALU AL,imm8 / EAX,imm32
  } else if (op >= 0x40 && op <= 0x5F) {
    d.regs |= 1 << (op & 7);  // INC, DEC, PUSH, POP of a register
  } else if (op == 0x68) {
    imm = imm32;
  } else if (op == 0x6A) {
    imm = 1;
  } else if (op == 0x69 || op == 0x6B) {
    modrm(true, false, false);
    imm = op == 0x69 ? imm32 : 1;
  } else if (op >= 0x70 && op <= 0x7F) {
    imm = 1;
  } else if (op == 0x80 || op == 0x81 || op == 0x83) {
    modrm(false, false, op == 0x80);
    imm = op == 0x81 ? imm32 : 1;
  } else if (op >= 0x84 && op <= 0x8B) {
    const bool byte = (op & 1) == 0;
    modrm(true, byte, byte);
  } else if (op == 0x8D) {
    modrm(true, false, false, true, false);
  } else if (op == 0x8F) {
    modrm(false, false, false);
  } else if (op == 0x90 || op == 0x98 || op == 0x99 || op == 0x9E || op == 0x9F) {
  } else if (op == 0x9B) {
    d.faults = true;  // WAIT raises a pending x87 fault
  } else if (op >= 0x91 && op <= 0x97) {
    d.regs |= 1 | 1 << (op & 7);  // XCHG EAX,reg
  } else if (op == 0xA8) {
    imm = 1;
  } else if (op == 0xA9) {
    imm = imm32;
  } else if (op >= 0xB0 && op <= 0xB7) {
    d.regs |= 1 << Whole(op & 7, true);
    imm = 1;
  } else if (op >= 0xB8 && op <= 0xBF) {
    d.regs |= 1 << (op & 7);
    imm = imm32;
  } else if (op == 0xC0 || op == 0xC1 || (op >= 0xD0 && op <= 0xD3)) {
    modrm(false, false, (op & 1) == 0);
    if (op < 0xD0) imm = 1;
  } else if (op == 0xC6 || op == 0xC7) {
    modrm(false, false, op == 0xC6);
    imm = op == 0xC6 ? 1 : imm32;
  } else if (op >= 0xD8 && op <= 0xDF) {
    modrm(false, false, false, false);  // x87: ST(i) in the register forms
    d.faults = true;                    // where the unit traps
  } else if (op == 0xE9) {
    imm = 4;
  } else if (op == 0xEB) {
    imm = 1;
  } else if (op == 0xF6 || op == 0xF7) {
    if (at >= end) return d;
    const uint8_t ext = (c[at] >> 3) & 7;
    if (ext == 1) return d;
    modrm(false, false, op == 0xF6);
    if (ext == 0) imm = op == 0xF6 ? 1 : imm32;
    if (ext >= 6) d.faults = true;
  } else if (op == 0xFE || op == 0xFF) {
    if (at >= end) return d;
    const uint8_t ext = (c[at] >> 3) & 7;
    if (ext > 1 && !(op == 0xFF && ext == 6)) return d;  // calls and jumps through memory
    modrm(false, false, op == 0xFE);
  } else if (op == 0x0F) {
    if (at >= end) return d;
    const uint8_t op2 = c[at++];
    if (op2 == 0x0B) {
      d.faults = true;
    } else if (op2 == 0x1F) {
      modrm(false, false, false, true, false);
    } else if (op2 >= 0x80 && op2 <= 0x8F) {
      imm = 4;
    } else if (op2 >= 0x90 && op2 <= 0x9F) {
      modrm(false, false, true);
    } else if (op2 == 0xA3 || op2 == 0xAB || op2 == 0xB3 || op2 == 0xBB || op2 == 0xAF) {
      modrm(true, false, false);
    } else if (op2 == 0xBA) {
      modrm(false, false, false);
      imm = 1;
    } else if (op2 == 0xB6 || op2 == 0xBE) {
      modrm(true, false, true);
    } else if (op2 == 0xB7 || op2 == 0xBF) {
      modrm(true, false, false);
    } else {
      return d;
    }
  } else {
    return d;  // calls, returns, string instructions and the rest
  }
  if (!ok || at + imm > end) return d;
  d.length = at + imm - start;
  return d;
}

}  // namespace

bool Compiler::HeldLoopKept(size_t from, size_t to, const Var& v, bool limitHeld) {
  if (heldMisused_) return false;
  const uint8_t held = uint8_t(1 << rEBX | (limitHeld ? 1 << rEDI : 0));
  const std::vector<uint8_t>& c = code_.Code();
  const std::vector<size_t>& own = code_.HeldUses();
  const std::vector<size_t>& quiet = code_.QuietDivisions();
  const bool global = v.storage == Storage::Global;
  const std::string name = v.name;
  // The fix-ups lie in the order of their code.
  const std::vector<QpuVarFixup>& fixups = code_.VariableFixups();
  auto f = std::lower_bound(fixups.begin(), fixups.end(), from,
                            [](const QpuVarFixup& x, size_t at) { return x.codeOffset < at; });
  for (; f != fixups.end() && f->codeOffset < to; ++f)
    if (f->name == name) return false;
  for (size_t at = from; at < to;) {
    const Decoded d = Decode(c, at, to);
    if (!d.length || d.otherBase) return false;
    if (global && d.faults && !std::binary_search(quiet.begin(), quiet.end(), at)) return false;
    if ((d.regs & held) && !std::binary_search(own.begin(), own.end(), at)) return false;
    if (!global && d.ebpAt && d.ebpDisp > v.offset - 4 && d.ebpDisp < v.offset + 4) return false;
    at += d.length;
  }
  return true;
}

}  // namespace script_compile
