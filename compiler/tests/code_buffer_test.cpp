/*
 * Checks the code-generation helpers. CodeBuffer writes little-endian bytes, patches them later,
 * shifts fix-ups, marks and pending patches when a byte is inserted, records variable and routine
 * fix-ups, and fails with a compile error at a size limit. GereReg pushes the caller-saved
 * registers still in use when a context is saved, pops them in reverse when it is restored, and
 * parks a unit qualifier string over that span. EaxStateStack pushes and pops EAX only while in
 * integer mode and remembers the mode at each level.
 */
#include "compiler/codegen/codebuffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/front/lexer.h"
#include "compiler/front/symbols.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the code from offset `from` to the end, for checking only what a step appended.
Bytes Tail(const CodeBuffer& c, size_t from) { return Bytes(c.Code().begin() + from, c.Code().end()); }

TEST(CodeBuffer, EmittersWriteLittleEndianInOrder) {
  CodeBuffer c;
  // 0x068B is written low byte first, giving 8B 06.
  c.EmitWord(0x068B);  // MOV EAX,[ESI]
  EXPECT_EQ(c.Code(), (Bytes{0x8B, 0x06}));
  size_t at = c.Position();
  c.EmitDword(0x12345678);
  c.EmitBytes(1, 2, 3);
  c.EmitBytes(4, 5, 6, 7);
  // 0xFFFFFFF0 is -16, written as F0 FF FF FF after the opcode and ModRM bytes.
  c.EmitBytesDword(0x8B, 0x85, 0xFFFFFFF0);  // MOV EAX,[EBP-16]
  c.EmitWait();
  c.EmitRet();
  EXPECT_EQ(Tail(c, at), (Bytes{0x78, 0x56, 0x34, 0x12, 1, 2, 3, 4, 5, 6, 7, 0x8B, 0x85, 0xF0,
                                0xFF, 0xFF, 0xFF, 0x9B, 0xC3}));
}

TEST(CodeBuffer, LeaFromTheFrameForEachRegister) {
  CodeBuffer c;
  // The register name is matched case-insensitively, and the ModRM byte selects it: 85 for EAX, 95
  // for EDX, BD for EDI. The 32-bit displacement -260 is FC FE FF FF.
  c.EmitLeaEbp("EAX", -4);
  c.EmitLeaEbp("edx", 8);
  c.EmitLeaEbp("EDI", -260);
  c.EmitLeaEbp("EBX", 1);  // no such form
  EXPECT_EQ(c.Code(), (Bytes{0x8D, 0x85, 0xFC, 0xFF, 0xFF, 0xFF, 0x8D, 0x95, 8, 0, 0, 0, 0x8D,
                             0xBD, 0xFC, 0xFE, 0xFF, 0xFF}));
}

TEST(CodeBuffer, ForwardJumpLandsWhereItIsPatched) {
  CodeBuffer c;
  // E9 followed by a four-byte placeholder. The patch later stores the distance from the end of
  // the jump (5) to the current position (8), which is 3.
  auto j = c.EmitJumpForward();
  c.EmitBytes(0x90, 0x90, 0x90);
  c.PatchJumpHere(j);
  EXPECT_EQ(c.Code(), (Bytes{0xE9, 3, 0, 0, 0, 0x90, 0x90, 0x90}));
  // Overwrites four bytes at offset 1 in little-endian order, so the high byte AA lands at offset
  // 4.
  c.PatchDword(1, 0xAABBCCDD);
  EXPECT_EQ(c.Position(), 8u) << "patching leaves the code pointer";
  EXPECT_EQ(c.Code()[4], 0xAA);
}

TEST(CodeBuffer, InsertedByteMovesFixupsAndPendingPatches) {
  CodeBuffer c;
  TVar global;
  global.name = "COUNT";
  global.address = 0x20;
  std::string qualifier;
  c.EmitByte(0x90);                       // 0
  size_t mark = c.Position();             // the insertion point
  auto moved = c.Mark();                  // at 1, like the code after it
  c.EmitByte(0xBE);                       // MOV ESI,imm32 at 1
  c.EmitVariableAddress(global, 0, qualifier);  // operand at 2
  auto patch = c.EmitPatchDword();        // at 6
  TFunc f;
  f.name = "COPY";
  c.EmitRoutineCall(f, 3, qualifier);     // FF 15 at 10, operand at 12
  // Everything at or after the insertion point moves up one byte: the variable fix-up goes from 2
  // to 3, the routine fix-up from 12 to 13, the patch from 6 to 7, and the mark from 1 to 2.
  c.InsertByte(mark, 0x50);               // PUSH EAX in front of the address code

  EXPECT_EQ(c.VariableFixups()[0].codeOffset, 3u);
  EXPECT_EQ(c.RoutineFixups()[0].codeOffset, 13u);
  EXPECT_EQ(c.PatchPosition(patch), 7u);
  EXPECT_EQ(c.MarkPosition(moved), 2u);
  c.Patch(patch, 0x11223344);
  EXPECT_EQ(c.Code(), (Bytes{0x90, 0x50, 0xBE, 0x20, 0, 0, 0, 0x44, 0x33, 0x22, 0x11, 0xFF, 0x15,
                             3, 0, 0, 0}));

  // Entries before the insertion point stay where they are.
  c.InsertByte(0, 0x90);
  EXPECT_EQ(c.VariableFixups()[0].codeOffset, 4u);
  // Inserting at the very end moves nothing. The routine fix-up stays at the 14 it reached after
  // the insertion at 0.
  c.InsertByte(c.Position(), 0xC3);
  EXPECT_EQ(c.RoutineFixups()[0].codeOffset, 14u);
}

TEST(CodeBuffer, FixupsCarryTheQualifierOnceAndSkipFrameVariables) {
  CodeBuffer c;
  std::string qualifier = "PCKOVDP";
  TVar global, local, field;
  global.name = "APSLAVES";
  local.name = "I";
  local.local = true;
  local.address = -8;
  field.name = "F";
  field.objectField = true;
  // The qualifier is appended, after a space, to the first fix-up's name and is then cleared, so
  // the second fix-up carries the bare name.
  c.EmitVariableAddress(global, 5, qualifier);
  EXPECT_TRUE(qualifier.empty());
  c.EmitVariableAddress(global, 0, qualifier);
  // A local writes its frame offset -8 (bytes 8 to 11) and an object field writes no fix-up
  // either, so only the two globals are recorded.
  c.EmitVariableAddress(local, 0, qualifier);
  c.EmitVariableAddress(field, 0, qualifier);
  ASSERT_EQ(c.VariableFixups().size(), 2u);
  EXPECT_EQ(c.VariableFixups()[0].name, "APSLAVES PCKOVDP");
  EXPECT_EQ(c.VariableFixups()[0].addend, 5u);
  EXPECT_EQ(c.VariableFixups()[1].name, "APSLAVES");
  EXPECT_TRUE(local.referenced && global.referenced);
  EXPECT_EQ(Bytes(c.Code().begin() + 8, c.Code().begin() + 12), (Bytes{0xF8, 0xFF, 0xFF, 0xFF}));
}

TEST(CodeBuffer, GrowsPastTheClassicSizeAndFailsCleanlyAtItsLimit) {
  CodeBuffer big;
  // Emits 40 bytes more than the initial size to show the buffer grows instead of failing.
  for (size_t i = 0; i < kCodeBufferInitialSize / 4 + 10; ++i) big.EmitDword(uint32_t(i));
  EXPECT_TRUE(big.Ok());
  EXPECT_EQ(big.Position(), kCodeBufferInitialSize + 40);

  CompileErrorState errors;
  // Limited to 8 bytes: two dwords fill it exactly, and the next byte fails without moving the
  // position. Reset clears the failure.
  CodeBuffer small(&errors, 8);
  small.EmitDword(1);
  small.EmitDword(2);
  small.EmitByte(3);  // one past the limit
  small.EmitByte(4);
  EXPECT_FALSE(small.Ok());
  EXPECT_EQ(small.Position(), 8u);
  EXPECT_EQ(errors.Text(), "Erreur Compilation");
  small.Reset();
  EXPECT_TRUE(small.Ok());
  EXPECT_EQ(small.Position(), 0u);
}

// Save pushes only EAX, ECX, EDX and ESI, always in that order whatever the order they were taken
// in. Restore pops them in reverse.
TEST(GereReg, SavePushesLiveRegistersAndRestorePopsThemBack) {
  struct Case {
    std::vector<const char*> taken;
    Bytes save, restore;
  };
  const Case cases[] = {
      {{"EAX", "EDX"}, {0x50, 0x52}, {0x5A, 0x58}},
      {{"ESI", "ECX", "EAX", "EDX"}, {0x50, 0x51, 0x52, 0x56}, {0x5E, 0x5A, 0x59, 0x58}},
      {{"EBX", "EDI"}, {}, {}},  // never saved by the caller
      {{}, {}, {}},
  };
  for (const Case& k : cases) {
    CodeBuffer c;
    std::string qualifier;
    GereReg reg(c, &qualifier);
    for (const char* r : k.taken) reg.Take(r);
    reg.Save();
    EXPECT_EQ(c.Code(), k.save);
    EXPECT_FALSE(reg.IsTaken("EAX")) << "a new context starts free";
    reg.Take("EAX");
    reg.Restore();
    EXPECT_EQ(Tail(c, k.save.size()), k.restore);
    for (const char* r : k.taken) EXPECT_TRUE(reg.IsTaken(r)) << r;
  }
}

// Depth counts the base context, so two Saves give 3. Each Save clears the qualifier and each
// Restore brings back the one parked with it. A Restore with no matching Save emits nothing.
TEST(GereReg, NestedContextsAndTheParkedQualifier) {
  CodeBuffer c;
  std::string qualifier = "UNITA";
  GereReg reg(c, &qualifier);
  reg.Take("EAX");
  reg.Save();  // 50
  EXPECT_TRUE(qualifier.empty());
  reg.Take("EDX");
  qualifier = "UNITB";
  reg.Save();  // 52
  EXPECT_EQ(reg.Depth(), 3u);
  reg.Restore();  // 5A
  EXPECT_EQ(qualifier, "UNITB");
  reg.Restore();  // 58
  EXPECT_EQ(qualifier, "UNITA");
  reg.Restore();  // unmatched: nothing
  EXPECT_EQ(c.Code(), (Bytes{0x50, 0x52, 0x5A, 0x58}));

  reg.Save();
  reg.Save();
  reg.Take("ECX");
  // Returns to the base context and frees the registers, emitting no pops.
  reg.DropContexts();
  EXPECT_EQ(reg.Depth(), 1u);
  EXPECT_FALSE(reg.IsTaken("EAX"));
  reg.Take("eax");
  EXPECT_TRUE(reg.IsTaken("EAX"));
  reg.ResetContext();
  EXPECT_FALSE(reg.IsTaken("EAX"));
  reg.Take("XYZ");  // unknown names are ignored
  EXPECT_FALSE(reg.IsTaken("XYZ"));
}

// A push emits 50 only when integerMode is set, and it records the mode. The matching pop restores
// that mode and emits 58 only if the push did, so the inner pair here emits nothing.
TEST(EaxStateStack, SavesEaxOnlyInIntegerMode) {
  CodeBuffer c;
  EaxStateStack s(c);
  s.PushEaxState();
  s.PopEaxState();
  EXPECT_TRUE(c.Code().empty());
  EXPECT_FALSE(s.integerMode);

  s.integerMode = true;
  s.PushEaxState();
  s.integerMode = false;  // the nested code leaves integer mode
  s.PushEaxState();
  s.PopEaxState();
  EXPECT_FALSE(s.integerMode);
  s.PopEaxState();
  EXPECT_TRUE(s.integerMode);
  EXPECT_EQ(c.Code(), (Bytes{0x50, 0x58}));
}

}  // namespace

namespace {

// The lexer stores "SYSTEM" from "system.X" in its qualifier slot. GereReg parks it on Save and
// puts it back on Restore.
TEST(GereReg, ParksTheLexersQualifier) {
  CompileErrorState errors;
  TParser p("system.X", errors);
  CodeBuffer c;
  GereReg reg(c, p.UnitQualifierSlot());
  EXPECT_EQ(p.UnitQualifier(), "SYSTEM");
  reg.Save();
  EXPECT_EQ(p.UnitQualifier(), "");
  reg.Restore();
  EXPECT_EQ(p.UnitQualifier(), "SYSTEM");
}

}  // namespace
