// x86 line assembler: one line of assembler text in, the machine code of one
// 32-bit protected-mode command out. Table-driven (asm386table.def): the first
// table row that accepts the written operands is encoded. Displacements are
// always 32 bits and immediates always full operand size.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Called for an identifier in operand position that is no register or keyword.
// On success it gives the operand text that stands for the name (for example
// "[00401000]" or "[EBP-00000008]"); the scanner reads on in that text
// followed by the rest of the line. False gives "Unknown identifier".
using AsmSymbolResolver = std::function<bool(std::string_view name, std::string& operandText)>;

struct AssembledCommand {
  uint8_t code[16] = {};
  int length = 0;
  // Where the parts that may need a fix-up were placed inside code[], -1 when
  // absent: the 4-byte displacement or absolute address of the memory operand,
  // the first immediate, and the relative offset of a jump.
  int dispPos = -1;
  int immPos = -1;
  int immSize = 0;
  int relPos = -1;
  int relSize = 0;
};

// Assembles Text at the block address Address (used only for relative jumps).
// Returns the length; 0 on failure with the reason in Message (at most 255
// characters). A line with no command (empty or only a comment) gives 0 and an
// empty Message.
int AssembleLine(std::string_view text, int32_t address, AssembledCommand& command,
                 std::string& message, const AsmSymbolResolver& resolver = {});

namespace asm386 {

enum class OperandKind : uint8_t {
  None, Register, Fpu, Mmx, Control, Debug, Segment, Immediate, FarAddress, Memory, Xlat
};

constexpr int kNone = -1;

// One written operand.
struct AsmOperand {
  OperandKind kind = OperandKind::None;
  uint8_t size = 0;        // 0 (not given), 1, 2, 4, 6, 8, 10
  int8_t index = kNone;    // index register, or the register number of a register operand (8 = unspecified)
  uint8_t scale = 0;       // 1, 2, 4, 8
  int8_t base = kNone;
  int32_t offset = 0;      // displacement, immediate or far offset
  bool unspecified = false;  // value came from CONST or OFFSET
  int32_t segment = kNone;   // 0..5 (ES CS SS DS FS GS); the selector of a far address
  uint8_t jumpModifiers = 0;
};

enum JumpModifier : uint8_t { kShort = 1, kLong = 2, kNear = 4, kFar = 8 };

}  // namespace asm386
