// Byte-exact encodings of the line assembler, including the choices its table
// order makes (first matching row wins, no disp8, full-size immediates).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "compiler/asm/asm386.h"

namespace {

// Default assembly address for every case; relative targets are absolute, so jump offsets are
// measured from it.
constexpr int32_t kAddress = 0x1000;

// Formats the command's bytes as two-digit upper-case hex separated by single spaces, e.g. bytes
// 8B and C3 give "8B C3".
std::string Hex(const AssembledCommand& c) {
  std::string s;
  char b[4];
  for (int i = 0; i < c.length; ++i) {
    // The space goes before every byte except the first, so the text has no leading or trailing
    // blank and can be compared exactly; b holds a space, two digits and the terminator.
    std::snprintf(b, sizeof b, i ? " %02X" : "%02X", c.code[i]);
    s += b;
  }
  return s;
}

// Assembles at kAddress; gives the bytes, or "!" and the message.
std::string Asm(const std::string& line, int32_t address = kAddress) {
  AssembledCommand c;
  std::string message;
  int n = AssembleLine(line, address, c, message);
  // AssembleLine returns 0 on refusal; the "!" prefix keeps a message from matching any byte
  // string.
  if (n == 0) return "!" + message;
  // The returned count and the stored length must agree, since Hex reads only c.length bytes.
  EXPECT_EQ(n, c.length);
  return Hex(c);
}

struct Case {
  const char* line;
  const char* expected;
};

TEST(Asm386Encode, ChoicesTheTableOrderMakes) {
  // Plain numbers are hex and a trailing dot makes them decimal ("10." gives 0A, "10" gives 10).
  // [EAX*3] is rewritten as [EAX+EAX*2], and [EBP] or [EBX+4] take a full 32-bit displacement
  // because no 8-bit one is used.
  const Case cases[] = {
      {"MOV EAX, EBX", "8B C3"},
      {"ADD EAX, EBX", "03 C3"},
      {"TEST EAX, EBX", "85 D8"},
      {"PUSH EAX", "50"},
      {"INC EAX", "40"},
      {"XCHG EAX, EBX", "93"},
      {"SHL EAX, 1", "C1 E0 01"},
      {"SAR EAX, 1", "D1 F8"},
      {"MOV EAX, 5", "C7 C0 05 00 00 00"},
      {"ADD EAX, 5", "81 C0 05 00 00 00"},
      {"SUB ECX, 5", "81 E9 05 00 00 00"},
      {"CMP EDX, 5", "81 FA 05 00 00 00"},
      {"PUSH 5", "68 05 00 00 00"},
      {"MOV AL, -1", "C6 C0 FF"},
      {"MOV AX, 1234", "66 C7 C0 34 12"},
      {"MOV EAX, [EBX+4]", "8B 83 04 00 00 00"},
      {"MOV EAX, [EBP]", "8B 85 00 00 00 00"},
      {"MOV EAX, [ESP]", "8B 04 24"},
      {"MOV EAX, [EAX*3]", "8B 04 40"},
      {"MOV EAX, [EAX+EAX*2]", "8B 04 40"},
      {"INC DWORD PTR [EAX]", "FF 00"},
      {"RETN 8", "C2 08 00"},
      {"RET", "C3"},
      {"INT 3", "CD 03"},
      {"INT3", "CC"},
      {"MOV EAX, 10.", "C7 C0 0A 00 00 00"},
      {"MOV EAX, 10", "C7 C0 10 00 00 00"},
      {"MOV EAX, 0x10", "C7 C0 10 00 00 00"},
      {"MOV EAX, 10h", "C7 C0 10 00 00 00"},
      {"MOV EAX, 'A'", "C7 C0 41 00 00 00"},
      {"MOV EAX, '\\''", "C7 C0 27 00 00 00"},
      {"PUSH FS", "0F A0"},
      {"PUSH GS", "0F A8"},
      {"POP FS", "0F A1"},
      {"PUSH ES", "06"},
      {"POP DS", "1F"},
      {"MOV AX, ES", "8C C0"},
      {"MOV ES, AX", "8E C0"},
      {"FSTSW AX", "DF E0"},
      {"PUSHA", "66 60"},
      {"PUSHAD", "60"},
      {"PUSHAW", "66 60"},
      {"PUSHF", "66 9C"},
      {"IRET", "66 CF"},
      {"IRETD", "CF"},
      {"CBW", "66 98"},
      {"CWDE", "98"},
      {"CDQ", "99"},
      {"ENTER 10, 2", "C8 10 00 02"},
      {"MOVSW", "66 A5"},
      {"REP MOVSD", "F3 A5"},
      {"REP MOVS DWORD PTR [EDI], DWORD PTR [ESI]", "F3 A5"},
      {"REPNE SCASB", "F2 AE"},
      {"REPZ CMPSB", "F3 A6"},
      {"LOCK XADD [EAX], ECX", "F0 0F C1 08"},
      {"JCC 1000", "70 FE"},
      {"SETCC AL", "0F 90 C0"},
      {"PFADD MM0, MM1", "0F 0F C1 9E"},
      {"PFADD MM1, [EAX+8]", "0F 0F 88 08 00 00 00 9E"},
      {"XLAT [EBX+AL]", "D7"},
      {"MOV EAX, FS:[EBX]", "64 8B 03"},
      {"MOV EAX, DS:[EBX]", "8B 03"},
      {"MOV EAX, SS:[EBP+8]", "8B 85 08 00 00 00"},
      {"MOV EAX, DS:[EBP+8]", "3E 8B 85 08 00 00 00"},
      {"MOV EAX, [1234]", "8B 05 34 12 00 00"},
      {"MOV EAX, [EBX][ESI*4]", "8B 04 B3"},
      {"MOV EAX, [EBP+ESI]", "8B 04 2E"},
      {"MOV EAX, [EAX+ESP]", "8B 04 04"},
      {"MOV EAX, [EAX*2+4]", "8B 84 00 04 00 00 00"},
      {"MOV EAX, [EAX*2+200]", "8B 04 45 00 02 00 00"},
      {"MOV EAX, [ECX*4+CONST]", "8B 04 8D 00 00 00 00"},
      {"MOV EAX, [EBX+CONST]", "8B 83 00 00 00 00"},
      {"MOV EAX, [LOCAL.2]", "8B 85 F8 FF FF FF"},
      {"MOV EAX, [ARG. 1]", "8B 85 08 00 00 00"},
      {"MOV EAX, CR0", "0F 20 C0"},
      {"MOV DR7, EBX", "0F 23 FB"},
      {"FLD ST(1)", "D9 C1"},
      {"FADD ST, ST(2)", "D8 C2"},
      {"FADD QWORD PTR [EAX]", "DC 00"},
      {"FLD TBYTE PTR [EAX]", "DB 28"},
      {"MOVZX EAX, BYTE PTR [ESI]", "0F B6 06"},
      {"MOVZX EAX, AX", "0F B7 C0"},
      {"IN AL, DX", "EC"},
      {"OUT 80, AL", "E6 80"},
      {"JMP FAR 0010:00002000", "EA 00 20 00 00 10 00"},
      {"JMP EAX", "FF E0"},
      {"CALL DWORD PTR [EBX]", "FF 13"},
      {"JMP FWORD PTR [EBX]", "FF 2B"},
      {"IMUL EAX, [EBX], 100", "69 03 00 01 00 00"},
      {"", "!"},
      {"   ; only a comment", "!"},
  };
  for (const Case& c : cases) EXPECT_EQ(Asm(c.line), c.expected) << c.line;
}

// Relaxation, traced from 0x1000: JMP 0F82 fits the 2-byte form, since 0F82 - 1002 = -80h. For
// 0F81 the offset would be -81h, so E9 is used, counting from 1005: 0F81 - 1005 = FFFFFF7C. JZ
// 1081 gives +7F, but JZ 1082 needs 0F 84 with 1082 - 1006 = 7C.
TEST(Asm386Encode, RelativeJumpsAndRelaxation) {
  // the target is a block address; the offset counts from the command's end
  const Case cases[] = {
      {"JMP 1010", "EB 0E"},
      {"JMP 0F82", "EB 80"},
      {"JMP 0F81", "E9 7C FF FF FF"},
      {"JZ 1081", "74 7F"},
      {"JZ 1082", "0F 84 7C 00 00 00"},
      {"JE 0", "0F 84 FA EF FF FF"},
      {"JNE LONG 1010", "0F 85 0A 00 00 00"},
      {"JZ SHORT 1010", "74 0E"},
      {"JZ SHORT 2000", "!Relative jump out of range, use JZ LONG form"},
      {"JMP SHORT CONST", "EB FE"},  // an unspecified target always fits
      {"CALL 1000", "E8 FB FF FF FF"},
      {"LOOP 1000", "E2 FE"},
      {"LOOPW 1000", "67 E2 FD"},
      {"LOOPE 1000", "E1 FE"},
      {"LOOPD 1000", "E2 FE"},
      {"LOOPNZ 1000", "E0 FE"},
      {"JCXZ 1000", "67 E3 FD"},
      {"JECXZ 1000", "E3 FE"},
      {"LOOP 2000", "!Command does not support given operands"},
      {"JECXZ 0", "!Command does not support given operands"},
  };
  // LOOP and JECXZ have only the 8-bit form, so an out-of-range target gives the generic operand
  // message rather than a request for the LONG form.
  for (const Case& c : cases) EXPECT_EQ(Asm(c.line), c.expected) << c.line;
}

// Checks the byte offsets of the displacement, immediate and relative fields; a position of -1
// means that field is absent.
TEST(Asm386Encode, ReportsWhereFixUpsGo) {
  AssembledCommand c;
  std::string message;
  // Encoded as C7, ModRM, SIB, disp32 and imm32, 11 bytes, so the displacement starts at 3 and the
  // immediate at 3 + 4 = 7.
  ASSERT_EQ(AssembleLine("MOV DWORD PTR [00400010+EBX*4], 5", kAddress, c, message), 11) << message;
  EXPECT_EQ(c.dispPos, 3);
  EXPECT_EQ(c.immPos, 7);
  EXPECT_EQ(c.immSize, 4);
  EXPECT_EQ(c.relPos, -1);
  // 0F 85 then rel32: the relative field starts after the two opcode bytes.
  ASSERT_EQ(AssembleLine("JNZ LONG 2000", kAddress, c, message), 6);
  EXPECT_EQ(c.dispPos, -1);
  EXPECT_EQ(c.relPos, 2);
  EXPECT_EQ(c.relSize, 4);
  // The FS prefix takes one byte, so the displacement moves from offset 2 to offset 3.
  ASSERT_EQ(AssembleLine("MOV AL, FS:[1234]", kAddress, c, message), 7);  // 64 8A 05 disp32
  EXPECT_EQ(c.dispPos, 3);
}

// The resolver turns a script name into operand text that the assembler then parses as written;
// returning false marks the name as unknown.
TEST(Asm386Encode, ScriptSymbolsBecomeTheResolversOperandText) {
  AsmSymbolResolver resolver = [](std::string_view name, std::string& text) {
    if (name == "Counter") text = "[00402000]";
    else if (name == "L") text = "[EBP-00000008]";
    else if (name == "P") text = "[00000010]";
    else return false;
    return true;
  };
  auto run = [&](const char* line) {
    AssembledCommand c;
    std::string message;
    if (AssembleLine(line, kAddress, c, message, resolver) == 0) return "!" + message;
    return Hex(c);
  };
  EXPECT_EQ(run("MOV EAX, Counter"), "8B 05 00 20 40 00");
  EXPECT_EQ(run("MOV DWORD PTR L, 8"), "C7 85 F8 FF FF FF 08 00 00 00");
  EXPECT_EQ(run("CALL P"), "FF 15 10 00 00 00");
  // The resolved address becomes the displacement and is combined with the written index, giving
  // SIB 9D and disp32 00402000.
  EXPECT_EQ(run("MOV EAX, Counter[EBX*4]"), "8B 04 9D 00 20 40 00");
  // The substituted memory text carries no size, and INC has no other operand to supply one.
  EXPECT_EQ(run("INC Counter"), "!Please specify operand size");
  EXPECT_EQ(run("MOV EAX, Missing"), "!Unknown identifier");
  // registers and keywords win over script names
  EXPECT_EQ(run("MOV EAX, EBX"), "8B C3");
  // The message differs from the Missing case, so CHAR is refused before the resolver could report
  // it as unknown.
  EXPECT_EQ(run("MOV EAX, CHAR"), "!Unrecognized operand");
}

}  // namespace
