/*
 * Checks that inline assembly blocks are turned into bytes in a CodeBuffer. AssembleAsmBlock
 * resolves script variables, constants, routines and labels against SymbolTables and records a
 * fix-up at each global or routine displacement; ReadAsmBlockLines and CompileAsmStatement obtain
 * those lines from the parser's tokens. The fixture adds symbols, runs the block, and renders the
 * bytes and fix-ups as strings so whole results can be compared. Symbols must be declared before
 * the block is assembled, and the code buffer is reset between cases so offsets start at 0.
 */
#include "compiler/codegen/asmblock.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "compiler/codegen/codebuffer.h"
#include "compiler/front/lexer.h"
#include "compiler/front/symbols.h"

namespace {

// Uppercase hex pairs separated by single spaces with none leading: {0x8B, 0x05} gives "8B 05",
// and no bytes give "".
std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string s;
  char buf[4];
  for (uint8_t b : bytes) {
    std::snprintf(buf, sizeof buf, s.empty() ? "%02X" : " %02X", b);
    s += buf;
  }
  return s;
}

// Numbers the source lines from 1 in the order given. The block reports a failing line by its
// 0-based index instead.
std::vector<AsmBlockLine> Lines(std::initializer_list<const char*> texts) {
  std::vector<AsmBlockLine> lines;
  int32_t n = 1;
  for (const char* t : texts) lines.push_back({t, n++});
  return lines;
}

class AsmBlockTest : public ::testing::Test {
 protected:
  // Appends an upper-cased 4-byte integer variable. The returned reference points into the vector,
  // so it is only good until the next push, which is why callers use it at once.
  TVar& Var(const std::string& name, int32_t address, bool local = false) {
    TVar v;
    v.name = UpperName(name);
    v.hash = NameHash(v.name);
    v.typeCode = stInteger;
    v.size = 4;
    v.address = address;
    v.local = local;
    symbols_.Vars().push_back(v);
    return symbols_.Vars().back();
  }
  // A constant is a variable switched to stIntConst whose value is kept as text. The cases show
  // "$10" assembling as 0x10 and "-5" as FB FF FF FF.
  void Constant(const std::string& name, const std::string& value) {
    Var(name, 0).typeCode = stIntConst;
    symbols_.Vars().back().valueText = value;
  }
  // The routine's address is a cell that CALL reaches indirectly, as FF 15 followed by the cell
  // and a routine fix-up.
  void Routine(const std::string& name, uint32_t cell) {
    TFunc f;
    f.name = UpperName(name);
    f.hash = NameHash(f.name);
    f.address = cell;
    symbols_.Funcs().push_back(f);
  }
  // The block's bytes, or "error: text @index".
  std::string Assemble(const std::vector<AsmBlockLine>& lines) {
    // Starts at -1. On failure AssembleAsmBlock sets it to the failing line's 0-based position, so
    // "@1" means the second line.
    int32_t index = -1;
    std::string error = AssembleAsmBlock(lines, symbols_, code_, index);
    if (!error.empty()) return "error: " + error + " @" + std::to_string(index);
    return Hex(code_.Code());
  }
  // Variable fix-ups are listed first, then routine fix-ups. "var X@2+8;" means the displacement
  // is at code byte 2 with addend 8.
  std::string Fixups() const {
    std::string s;
    for (const QpuVarFixup& f : code_.VariableFixups())
      s += "var " + f.name + "@" + std::to_string(f.codeOffset) + "+" + std::to_string(f.addend) + ";";
    for (const QpuRoutineFixup& f : code_.RoutineFixups())
      s += "routine " + f.name + "@" + std::to_string(f.codeOffset) + ";";
    return s;
  }

  // Declared before symbols_ and code_ because both receive it in their initializers, and members
  // are constructed in declaration order.
  CompileErrorState errors_;
  SymbolTables symbols_{errors_};
  CodeBuffer code_{&errors_};
};

TEST_F(AsmBlockTest, ScriptNamesBecomeMemoryOperandsWithFixupsAtTheDisplacement) {
  struct Case {
    const char* line;
    const char* bytes;
    const char* fixups;
  };
  const Case cases[] = {
      {"MOV EAX, X", "8B 05 40 00 00 00", "var X@2+0;"},
      // The immediate equals the address; only the displacement is bound.
      {"MOV DWORD PTR FIVE, 5", "C7 05 05 00 00 00 05 00 00 00", "var FIVE@2+0;"},
      {"mov dword ptr loc, 8", "C7 85 F8 FF FF FF 08 00 00 00", ""},
      {"MOV EAX, PARAM", "8B 85 0C 00 00 00", ""},
      {"CALL P", "FF 15 10 00 00 00", "routine P@2;"},
      // An index after the name moves the displacement; the fix-up keeps the difference.
      {"MOV EAX, X[8]", "8B 05 40 00 00 00", "var X@2+8;"},
      {"MOV EAX, X[EBX*4]", "8B 04 9D 40 00 00 00", "var X@3+0;"},
      // A variable at data offset 0 still gets a displacement to bind.
      {"INC DWORD PTR ZERO[EBX]", "FF 83 00 00 00 00", "var ZERO@2+0;"},
      {"MOV AL, ZERO[EAX*2]", "8A 04 45 00 00 00 00", "var ZERO@3+0;"},
      // An absolute address whose first hex digit is a letter.
      {"PUSH SYSV", "FF 35 00 10 00 F7", "var SYSV@2+0;"},
      {"MOV ECX, TEN", "C7 C1 10 00 00 00", ""},
      {"MOV ECX, MINUS", "C7 C1 FB FF FF FF", ""},
      // The local declared last hides the global of the same name.
      {"MOV EAX, HIDDEN", "8B 85 F4 FF FF FF", ""},
  };
  // Globals become [disp32] operands with a variable fix-up. Locals become EBP-relative operands
  // with no fix-up: LOC at -8 gives 85 F8 FF FF FF.
  Var("X", 0x40);
  Var("FIVE", 5);
  Var("LOC", -8, true);
  Var("PARAM", 12, true);
  Var("ZERO", 0);
  Var("SYSV", static_cast<int32_t>(0xF7001000u));
  Constant("TEN", "$10");
  Constant("MINUS", "-5");
  Var("HIDDEN", 0x80);
  // A second HIDDEN, declared last and local, is the one the block resolves.
  Var("HIDDEN", -12, true);
  Routine("P", 0x10);
  for (const Case& c : cases) {
    // Clears the code and fix-ups so every case's offsets start at 0.
    code_.Reset();
    EXPECT_EQ(Assemble(Lines({c.line})), c.bytes) << c.line;
    EXPECT_EQ(Fixups(), c.fixups) << c.line;
  }
  // Vars()[0] is X, which was emitted by the first case.
  EXPECT_TRUE(symbols_.Vars()[0].referenced) << "an emitted variable counts as used";
}

// A script symbol named as one of the table's placeholders (an unspecified
// register or constant) is the symbol; one named as a real register could
// be read as either and is refused.
TEST_F(AsmBlockTest, ScriptNamesThatAreRegisterNamesAreTheSymbolOrAnError) {
  struct Case {
    const char* line;
    const char* result;
    const char* fixups;
  };
  const Case cases[] = {
      {"MOV EAX, r32", "8B 05 40 00 00 00", "var R32@2+0;"},
      {"MOV AX, R16", "66 8B 05 44 00 00 00", "var R16@3+0;"},
      {"MOV AL, r8", "8A 05 48 00 00 00", "var R8@2+0;"},
      {"MOV EAX, offset", "8B 05 4C 00 00 00", "var OFFSET@2+0;"},
      {"PUSH Fpu", "FF 35 50 00 00 00", "var FPU@2+0;"},
      {"MOV ECX, CONST", "C7 C1 07 00 00 00", ""},
      {"MOV ECX, X", "8B 0D 58 00 00 00", "var X@2+0;"},  // whose operand text holds CONST
      {"MOVD MM1, mm0", "error: Register name used for a script symbol @0", ""},
      {"MOV DX, cs", "error: Register name used for a script symbol @0", ""},
  };
  // Each of these names coincides with a placeholder or register name of the instruction table.
  Var("R32", 0x40);
  Var("R16", 0x44);
  Var("R8", 0x48);
  Var("OFFSET", 0x4C);
  Var("FPU", 0x50);
  Var("MM0", 0x54);
  Var("X", 0x58);
  Var("CS", 0x5C);
  Constant("CONST", "7");
  for (const Case& c : cases) {
    code_.Reset();
    EXPECT_EQ(Assemble(Lines({c.line})), c.result) << c.line;
    EXPECT_EQ(Fixups(), c.fixups) << c.line;
  }
}

// Each case is a whole block. Labels occupy no bytes; a one-byte jump to a label placed after it
// reads 00, and a backward one is negative from the next instruction.
TEST_F(AsmBlockTest, LabelsForwardBackwardAndAsWholeIdentifiersOnly) {
  struct Case {
    std::vector<AsmBlockLine> lines;
    const char* bytes;
  };
  const Case cases[] = {
      {Lines({"ALONE:"}), ""},
      // Long in the first sizing pass, short once the label is placed.
      {Lines({"JZ DONE", "MOV EAX, 1", "DONE:", "RET"}), "74 06 C7 C0 01 00 00 00 C3"},
      {Lines({"  top:\t", "DEC ECX", "JNZ TOP ; again", "LOOPD top", "JMP LONG TOP"}),
       "49 75 FD E2 FB E9 F6 FF FF FF"},
      // L1 is not found inside L10, nor AX inside EAX.
      {Lines({"L1:", "L10:", "AX:", "JMP L10", "MOV EAX, 1", "JMP L1"}), "EB FE C7 C0 01 00 00 00 EB F6"},
      // A label in a comment or a character constant is left alone.
      {Lines({"A:", "MOV AL, 'A' ; not A", "JMP A"}), "C6 C0 41 EB FB"},
      {Lines({"; comment only", "NOP", "   ;", "RET"}), "90 C3"},
      {Lines({"@@1:", "NOP", "JMP @@1"}), "90 EB FD"},
      // Defined twice: every reference ends at the last definition.
      {Lines({"L:", "NOP", "JMP L", "L:", "RET"}), "90 EB 00 C3"},
  };
  for (const Case& c : cases) {
    code_.Reset();
    EXPECT_EQ(Assemble(c.lines), c.bytes) << c.lines.front().text;
  }
}

TEST_F(AsmBlockTest, ForwardJumpShortOnlyInTheLastPassIsPaddedWithNops) {
  // 31 forward jumps to one label: in the sizing passes the first ten still
  // see the label too far and stay long; placed for good, all fit a byte.
  std::vector<AsmBlockLine> lines;
  for (int i = 0; i < 31; ++i) lines.push_back({"JZ END_", i + 1});
  lines.push_back({"END_:", 32});
  lines.push_back({"RET", 33});
  ASSERT_EQ(Assemble(lines).find("error"), std::string::npos);
  const std::vector<uint8_t>& code = code_.Code();
  // 10 long-sized slots of six bytes, 21 short jumps of two bytes and the RET add up to 103 bytes,
  // which places the label at offset 102.
  ASSERT_EQ(code.size(), 10 * 6 + 21 * 2 + 1u);
  for (int i = 0; i < 10; ++i) {
    size_t at = size_t(i) * 6;
    EXPECT_EQ(code[at], 0x74);
    // Jump i starts at 6*i, so its displacement is 102 minus the end of its two-byte form: 100 for
    // the first.
    EXPECT_EQ(code[at + 1], 102 - at - 2) << "jump " << i << " lands on the label";
    for (int k = 2; k < 6; ++k) EXPECT_EQ(code[at + k], 0x90);
  }
  // The last jump starts at 60+20*2 = 100 and ends at 102, exactly at the label, so its
  // displacement is 0.
  EXPECT_EQ(Hex({code.end() - 3, code.end()}), "74 00 C3");
}

TEST_F(AsmBlockTest, FirstFailingLineEndsTheBlockWithItsMessage) {
  struct Case {
    std::vector<AsmBlockLine> lines;
    const char* result;
  };
  // The 30 MOVs take six bytes each, as "C7 C0 01 00 00 00" shows elsewhere, which puts 180 bytes
  // between the two definitions of L.
  std::vector<AsmBlockLine> duplicateFar = Lines({"L:", "JMP L"});
  for (int i = 0; i < 30; ++i) duplicateFar.push_back({"MOV EAX, 1", 3 + i});
  duplicateFar.push_back({"L:", 40});
  const Case cases[] = {
      {Lines({"NOP", "L1: MOV EAX, 1"}), "error: Unrecognized operand @1"},
      {Lines({"JMP SHORT FWD", "FWD:"}), "error: Relative jump out of range, use JMP LONG form @0"},
      {Lines({"NOP", "LOOP FWD", "FWD:"}), "error: Command does not support given operands @1"},
      {Lines({"JMP NOWHERE"}), "error: Unknown identifier @0"},
      {Lines({"MOV EAX, FIELD"}), "error: Unknown identifier @0"},
      {Lines({"CALL P[4]"}), "error: Invalid address @0"},
      // Pass 2 sized the jump against the first definition, a byte away.
      {duplicateFar, "error: Duplicated label L @1"},
  };
  // An object field cannot be named in a block and gives "Unknown identifier". A routine cannot
  // take an index and gives "Invalid address".
  Var("FIELD", 4).objectField = true;
  Routine("P", 0x10);
  for (const Case& c : cases) {
    code_.Reset();
    EXPECT_EQ(Assemble(c.lines), c.result) << c.lines.back().text;
    // A failing block leaves no bytes and no fix-ups behind, even when earlier lines had already
    // assembled.
    EXPECT_EQ(code_.Position(), 0u) << c.result;
    EXPECT_EQ(Fixups(), "");
  }
}

// The block text is rebuilt from tokens: single spaces, a trailing space, brace comments dropped,
// ';' comments kept, and reading stops at END. Constant N's "10" is written in as 0xA, while the
// literal 10 after ECX assembles as 0x10.
TEST_F(AsmBlockTest, StatementReadsLinesFromTokensUpToEndAndAssemblesThem) {
  Constant("N", "10");
  std::string source =
      "ASM MOV EAX,N\n"
      "  MOV ECX , 10  ; ten\n"
      "LBL:\n"
      "  MOV AL,'A' { gone }\n"
      "  JMP LBL END; X";
  // The parser already stands on the first token, ASM.
  TParser parser(source, errors_, &symbols_);
  ASSERT_EQ(parser.Token(), tkAsm);
  parser.NextToken();
  std::vector<AsmBlockLine> lines;
  // Reading the lines consumes tokens, so it runs on a copy. The original parser is then handed to
  // CompileAsmStatement, which reads them again.
  TParser copy = parser;
  ASSERT_TRUE(ReadAsmBlockLines(copy, lines));
  std::vector<std::pair<std::string, int32_t>> got;
  for (const AsmBlockLine& l : lines) got.push_back({l.text, l.sourceLine});
  EXPECT_EQ(got, (std::vector<std::pair<std::string, int32_t>>{{"MOV EAX,0xA ", 1},
                                                               {"MOV ECX , 10 ; ten ", 2},
                                                               {"LBL: ", 3},
                                                               {"MOV AL,'A' ", 4},
                                                               {"JMP LBL ", 5}}));
  ASSERT_TRUE(CompileAsmStatement(parser, symbols_, code_)) << errors_.Text();
  EXPECT_EQ(Hex(code_.Code()), "C7 C0 0A 00 00 00 C7 C1 10 00 00 00 C6 C0 41 EB FB");
  // Only the text up to END belongs to the block. The ';' that follows is left for the statement
  // parser.
  EXPECT_EQ(parser.Token(), tkSemicolon) << "the parser stands after END";
}

// Errors are reported at the source line of the offending text. A block with no END fails with
// "End Manquant" at its last line, 3.
TEST_F(AsmBlockTest, StatementErrorsNameTheSourceLine) {
  struct Case {
    const char* source;
    const char* text;
    int32_t line;
  };
  const Case cases[] = {
      {"ASM\n  NOP\n\n  L1: NOP\nEND", "Unrecognized operand", 4},
      {"ASM\n  NOP\n  NOP", "End Manquant", 3},
  };
  for (const Case& c : cases) {
    // A fresh error state per case, because the errors set by a failing case would otherwise carry
    // over into the next one.
    CompileErrorState errors;
    TParser parser(c.source, errors, &symbols_);
    parser.NextToken();
    code_.Reset();
    EXPECT_FALSE(CompileAsmStatement(parser, symbols_, code_)) << c.source;
    EXPECT_EQ(errors.Text(), c.text);
    EXPECT_EQ(errors.Line(), c.line);
    EXPECT_TRUE(errors.Stop());
    EXPECT_EQ(code_.Position(), 0u);
  }
}

}  // namespace
