// An ASM statement compiled into a unit built around it by hand, loaded,
// linked and run: the block's script names must reach the right memory.
#include "compiler/codegen/asmblock.h"

#include <gtest/gtest.h>

#include <cstring>

#include "compiler/codegen/codebuffer.h"
#include "compiler/front/lexer.h"
#include "compiler/front/symbols.h"
#include "scriptlib/core/library_vars.h"
#include "scriptlib/core/loader.h"
#include "scriptlib/core/registration.h"
#include "platform/tests/support/temp_dir.h"
#include "scriptlib/tests/support/machine_code.h"

namespace {

using namespace mc;

class AsmBlockRunTest : public ::testing::Test {
 protected:
  // Registers the compiler helpers, system routines and system variables so the block can name
  // MOD, ISET and POTENTIEL.
  void SetUp() override {
    symbols_.RegisterBuiltins({RegisterCompilerHelpers, RegisterSystemRoutines, RegisterSystemVariables});
  }

  // A unit variable, declared to the compiler at the offset the loader gives it.
  void Global(const std::string& name, uint8_t type, uint32_t size, const std::string& value = "") {
    // Each variable takes the next offset, so they lie back to back in declaration order; the
    // compiler's symbol and the unit's variable list are filled in the same order so both agree.
    TVar v;
    v.name = name;
    v.hash = NameHash(name);
    v.typeCode = type;
    v.size = size;
    v.address = static_cast<int32_t>(dataOffset_);
    dataOffset_ += size;
    symbols_.Vars().push_back(v);
    unit_.variables.push_back(Var(name, type, size, true, value));
  }
  // A 4-byte integer addressed from EBP; -4 matches the SUB ESP,4 of the prologue written by hand
  // below.
  void Local(const std::string& name, int32_t displacement) {
    TVar v;
    v.name = name;
    v.hash = NameHash(name);
    v.typeCode = stInteger;
    v.size = 4;
    v.local = true;
    v.address = displacement;
    symbols_.Vars().push_back(v);
  }
  int32_t Int(const char* name) {
    // Reads the loaded variable by name; a missing one fails the test and reads as 0.
    const TVarRun* v = loader_.FindVariable(name);
    EXPECT_NE(v, nullptr) << name;
    int32_t x = 0;
    if (v) std::memcpy(&x, v->Address, 4);
    return x;
  }

  TempDir tmp_;
  const std::string folder_ = tmp_.path();
  CompileErrorState errors_;
  SymbolTables symbols_{errors_};
  CodeBuffer code_{&errors_};
  QpuUnit unit_;
  uint32_t dataOffset_ = 0;
  ScriptLoader loader_;
};

TEST_F(AsmBlockRunTest, BlockReadsAndWritesScriptVariablesAndCallsBuiltins) {
  Global("A", stInteger, 4, "-17");
  Global("B", stInteger, 4);
  Global("T", stBoolean, 1);
  Global("SUM", stInteger, 4);
  Global("W0", stInteger, 4);
  Global("W1", stInteger, 4);
  Global("P", stInteger, 4);
  Global("K10", stInteger, 4);
  // TEN is a named constant with no storage; the block uses it as an immediate value.
  TVar ten;
  ten.name = "TEN";
  ten.hash = NameHash(ten.name);
  ten.typeCode = stIntConst;
  ten.valueText = "10";
  symbols_.Vars().push_back(ten);
  Local("L", -4);

  const char* source =
      "ASM\n"
      "  mov eax, A\n"
      "  MOV L, EAX\n"
      "  MOV ESI, 5\n"
      "  CALL MOD\n"
      "  MOV B, EAX\n"
      "  MOV EAX, 3\n"
      "  CALL ISET ; consumes bits of POTENTIEL\n"
      "  MOV T, AL\n"
      "  MOV EAX, POTENTIEL\n"
      "  MOV P, EAX\n"
      "  XOR EAX, EAX\n"
      "  MOV ECX, 4\n"
      "again:\n"
      "  ADD EAX, L\n"
      "  DEC ECX\n"
      "  JNZ AGAIN\n"
      "  MOV SUM, EAX\n"
      "  MOV EBX, 1\n"
      "  MOV W0[EBX*4], EAX\n"
      "  MOV DWORD PTR K10, TEN\n"
      "END;";
  TParser parser(source, errors_, &symbols_);
  ASSERT_EQ(parser.Token(), tkAsm);
  // Moves past ASM so the statement compiler starts at the first instruction.
  parser.NextToken();

  // PUSH EBP; MOV EBP,ESP; SUB ESP,4 ... MOV ESP,EBP; POP EBP; RET
  for (uint8_t b : {0x55, 0x8B, 0xEC, 0x81, 0xEC, 0x04, 0x00, 0x00, 0x00}) code_.EmitByte(b);
  ASSERT_TRUE(CompileAsmStatement(parser, symbols_, code_)) << errors_.Text() << " line " << errors_.Line();
  for (uint8_t b : {0x8B, 0xE5, 0x5D, 0xC3}) code_.EmitByte(b);
  EXPECT_EQ(parser.Token(), tkSemicolon);
  // L is a local and TEN a constant, so neither needs a fixup; W1 is never named.
  EXPECT_EQ(code_.VariableFixups().size(), 8u) << "A B T POTENTIEL P SUM W0 K10";
  EXPECT_EQ(code_.RoutineFixups().size(), 2u) << "MOD ISET";

  unit_.stamp = 1;
  unit_.unitFlag = 1;  // a UNIT runs its main block at load
  unit_.mainEntry = 0;
  unit_.code = code_.Code();
  unit_.varFixups = code_.VariableFixups();
  unit_.routineFixups = code_.RoutineFixups();
  // Data size from the declared variables, which Global laid out from offset 0.
  unit_.dataSize = QpuDataSize(unit_);
  // Bits 0..2 are set before loading, because the unit's main block runs during LoadQpuFile.
  LibraryVars.POTENTIEL = 7;
  ASSERT_TRUE(loader_.LoadQpuFile(WriteUnit(folder_, "asmblock.qpu", unit_)));
  ASSERT_EQ(loader_.LoaderLastError, "");
  EXPECT_EQ(loader_.LastRunError, "");
  EXPECT_EQ(Int("A"), -17);
  EXPECT_EQ(Int("B"), -2) << "-17 MOD 5 through the run-time helper";
  EXPECT_EQ(Int("T") & 0xFF, 1) << "ISET(3) with bits 0..2 set";
  EXPECT_EQ(Int("P"), 4) << "ISET consumed bits 0 and 1 of the system variable";
  // L holds -17, added four times as ECX counts down from 4 to 0: -68.
  EXPECT_EQ(Int("SUM"), -68) << "the local and the backward loop";
  EXPECT_EQ(Int("W0"), 0);
  // W0[EBX*4] with EBX at 1 is W0's address plus 4, which Global made W1's.
  EXPECT_EQ(Int("W1"), -68) << "an index after the name reaches the next variable";
  EXPECT_EQ(Int("K10"), 10) << "a named constant keeps its decimal value";
  // The system variable is shared, so it is set back rather than left at 4 for other tests.
  LibraryVars.POTENTIEL = -1;
}

}  // namespace
