// Every message of the line assembler, each from a line that leads to it.
#include <gtest/gtest.h>

#include <string>

#include "compiler/asm/asm386.h"

namespace {

// Pairs an input line with the exact message that AssembleLine must report for it.
struct Case {
  std::string line;
  const char* message;
};

// Every line in the table must fail the same way: AssembleLine returns 0, the command length is 0
// and the message is replaced by the case's text.
TEST(Asm386Messages, EachFailureGivesItsTextAndNoBytes) {
  // The cases are grouped by the stage that rejects them. One message can come from several
  // different lines, for example "Unrecognized operand" from a bare PTR, from CHAR, or from a
  // comma with nothing after it.
  const Case cases[] = {
      // scanner
      {"MOV EAX, " + std::string(256, 'A'), "Too long identifier"},
      {"FLD ST(8)", "FPU registers have indexes 0 to 7"},
      {"FLD ST(X)", "FPU registers have indexes 0 to 7"},
      {"FLD ST(1", "Closing parenthesis expected"},
      {"MOV EAX, [LOCAL.]", "Integer number expected"},
      {"MOV EAX, X", "Unknown identifier"},
      {"MOV EAX, 0x", "Hexadecimal digits after 0x... expected"},
      {"MOV EAX, 0x10h", "Please don't mix 0xXXXX and XXXXh forms"},
      {"MOV EAX, 1A.", "Not a decimal number"},
      {"MOV EAX, 1.5E", "Invalid exponent"},
      {"MOV EAX, 1.5E-", "Invalid exponent"},
      {"MOV AL, ''", "Empty character constant"},
      {"MOV AL, 'ab'", "Unterminated character constant"},
      {"MOV AL, 'a", "Unterminated character constant"},
      {"MOV EAX, <&", "Syntax error"},
      {"MOV EAX, 100000000", "Constant does not fit into operand"},
      // command line
      {"REP REPE MOVSB", "Duplicated REP prefix"},
      {"LOCK LOCK ADD [EAX], EBX", "Duplicated LOCK prefix"},
      {"EAX", "Command mnemonic expected"},
      {"LOCK", "Command mnemonic expected"},
      {"ABCDEFGHIJKLMNOPQ", "Command mnemonic expected"},
      {"MOV EAX, EBX, ECX, EDX", "Extra input after operand"},
      {"MOV EAX, 5+3", "Extra input after operand"},
      // operands
      {"JMP SHORT LONG 1000", "Invalid combination of jump address modifiers"},
      {"JMP NEAR FAR 1000", "Invalid combination of jump address modifiers"},
      {"JMP SHORT FAR 1000", "Invalid combination of jump address modifiers"},
      {"MOV EAX, -EBX", "Integer number expected"},
      {"JMP 10:EAX", "Integer address expected"},
      {"MOV EAX, 1.5", "Floating-point numbers are not allowed in command"},
      {"MOV EAX, [EBX+.5]", "Floating-point numbers are not allowed in command"},
      {"MOV EAX, PTR", "Unrecognized operand"},
      {"MOV EAX, CHAR", "Unrecognized operand"},
      {"MOV EAX,", "Unrecognized operand"},
      {"MOV DWORD PTR DWORD PTR [EAX], 1", "Duplicated size modifier"},
      {"MOV EAX, ES:FS:[EBX]", "Duplicated segment register"},
      {"MOV EAX, DWORD ES [EBX]", "Semicolon expected"},
      {"MOV EAX, [EBX] DWORD [ECX]", "Only one opening bracket allowed"},
      {"MOV EAX, DWORD PTR 5", "Address expression requires brackets"},
      {"MOV EAX, [BX]", "Sorry, 16-bit addressing is not supported"},
      {"MOV EAX, [EBX EBX]", "Syntax error"},
      {"MOV EAX, [EBX", "Syntax error"},
      {"MOV EAX, []", "Syntax error"},
      {"MOV EAX, [EBX-ESI]", "Unable to subtract register"},
      {"MOV EAX, [EBX-LOCAL.1]", "Unable to subtract register"},
      {"XLAT [EBX-AL]", "Unable to subtract register"},
      {"MOV EAX, [EAX*6]", "Invalid scale"},
      {"MOV EAX, [EAX*10.]", "Invalid scale"},
      {"MOV EAX, [EAX*3+EAX*3]", "Invalid scale"},
      {"MOV EAX, [EAX*CONST]", "Undefined scale is not allowed"},
      {"MOV EAX, [EAX*2+EBX*4]", "Only one register may be scaled"},
      {"MOV EAX, [EAX+EBX+ECX]", "Too many registers"},
      {"XLAT [EBX+AL+AL]", "Too many registers"},
      {"XLAT [ECX+AL]", "Invalid address"},
      {"JMP NEAR EAX", "Jump address modifier is not allowed"},
      // matching
      {"FOO EAX", "Unrecognized command"},
      {"REP NOP", "Unrecognized command"},
      {"MOV EAX", "Too few operands"},
      {"RET 8", "Too many operands"},
      {"MOV EAX, ES", "Command does not support given operands"},
      {"LOOP LONG 1000", "Invalid jump size modifier"},
      {"LEA AL, [EAX]", "Bad operand size"},
      {"XADD EAX, BX", "Different size of operands"},
      {"STOS DWORD PTR FS:[EDI]", "Invalid segment register"},
      {"INT 300", "Constant out of expected range"},
      // encoding
      {"INC [EAX]", "Please specify operand size"},
      {"MOV [EAX], 5", "Please specify operand size"},
      {"MOV EAX, [EAX+ESP*4]", "Invalid indexing mode"},
      {"POP CS", "Unable to POP CS"},
      {"MOV AL, 300", "Constant does not fit into operand"},
      {"MOV AX, -32769", "Constant does not fit into operand"},
      {"MOV AL, -129", "Constant does not fit into operand"},
      {"JMP FAR 10000:0", "Constant does not fit into operand"},
      {"JNZ SHORT 2000", "Relative jump out of range, use JNZ LONG form"},
  };
  for (const Case& c : cases) {
    // Length is preset to 99 so that the check below proves a failure writes 0 and does not just
    // leave the field untouched.
    AssembledCommand out;
    out.length = 99;
    // Starts non-empty so the comparison proves the message is overwritten, not appended to or
    // left as it was.
    std::string message = "stale";
    // 0x1000 is the address the command is assembled at. Relative jumps such as "JNZ SHORT 2000"
    // are measured from it, and that target lies more than 127 bytes away however 2000 is read.
    EXPECT_EQ(AssembleLine(c.line, 0x1000, out, message), 0) << c.line;
    EXPECT_EQ(out.length, 0) << c.line;
    EXPECT_EQ(message, c.message) << c.line;
  }
}

// Blank, whitespace-only and comment-only lines also return 0, but the message becomes empty. An
// empty message is how a caller tells a line with no command apart from a failed one.
TEST(Asm386Messages, LinesWithoutCommandGiveNoMessage) {
  for (const char* line : {"", "  \t ", ";", "  ; MOV EAX, EBX"}) {
    AssembledCommand out;
    std::string message = "stale";
    EXPECT_EQ(AssembleLine(line, 0x1000, out, message), 0);
    EXPECT_EQ(message, "") << line;
  }
}

// Cut-off and damaged lines end in a message, never in a crash or in bytes
// beyond the command's 16.
TEST(Asm386Messages, TruncatedAndDamagedLinesFailCleanly) {
  // Resolves only the name V, to the text "[EBP-00000010]", and refuses every other name. This
  // lets "MOV EAX, V[ECX*4]" take the symbol-substitution path while cut-off names stay unknown.
  AsmSymbolResolver resolver = [](std::string_view name, std::string& text) {
    if (name != "V") return false;
    text = "[EBP-00000010]";
    return true;
  };
  // Each line reaches a different part of the assembler: prefixes with segment overrides, a far
  // pointer, an FPU register, a resolved symbol, LOCAL/ARG forms, an MMX command with a decimal
  // immediate, and a float with an exponent.
  const char* lines[] = {
      "LOCK REP MOVS DWORD PTR ES:[EDI], DWORD PTR FS:[ESI]",
      "MOV DWORD PTR GS:[EBX+ESI*8+0x7FFFFFFF], 'x'",
      "JMP FAR 0FFFFh:12345678",
      "FLD ST(7)",
      "MOV EAX, V[ECX*4]",
      "SUB [LOCAL.12+ARG. 3+CONST], -0FFh",
      "PSHUFW MM1, QWORD PTR [EAX][EDX*2], 10.",
      "MOV EAX, 1.5E-3",
  };
  for (std::string line : lines) {
    // Each prefix of the line, from empty to complete, is tried with nothing appended ('\0') and
    // with each of seven damage characters. A line of length L therefore gives (L+1)*8 inputs.
    for (size_t cut = 0; cut <= line.size(); ++cut) {
      for (char damage : {'\0', '[', ']', ':', '*', '\'', ',', ';'}) {
        std::string text = line.substr(0, cut);
        if (damage != '\0') text += damage;
        AssembledCommand out;
        std::string message;
        int n = AssembleLine(text, 0x1000, out, message, resolver);
        EXPECT_LE(n, 16) << text;
        // The returned count must always agree with the length stored in the command, on success
        // and on failure alike.
        EXPECT_EQ(n, out.length) << text;
        // An empty message is accepted only where the text has no command at all: it is blank or
        // begins with ';'.
        if (n == 0 && text.find_first_not_of(" \t") != std::string::npos && text[0] != ';') {
          EXPECT_FALSE(message.empty()) << text;
        }
      }
    }
  }
}

}  // namespace
