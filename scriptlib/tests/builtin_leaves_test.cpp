// Built-ins that compiled code reaches without the gate: the leaves, called
// through their slots, and the few the compiler writes in line. They give
// what the library's routines give at the edges of their indexes, leave the
// caller's x87 registers and its kept registers as they were, take the
// slots their rows plan, and a routine of the unit of the same name still
// wins over the one written in line.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "compiler/parser/scriptcompiler.h"
#include "scriptlib/core/call_gate.h"
#include "scriptlib/core/registration.h"
#include "scriptlib/tests/support/case_table.h"
#include "scriptlib/tests/support/compiled_script.h"
#include "scriptlib/tests/support/machine_code.h"

namespace {

using namespace mc;

TEST(BuiltinLeaves, EachLeafNamesARowAndTakesTheSlotsItPlans) {
  AttachRuntimeEntries();
  size_t leaves = 0;
  for (std::span<const BuiltinLeaf> table : BuiltinLeafTables())
    for (const BuiltinLeaf& l : table) {
      ++leaves;
      const BuiltinRoutine* row = FindBuiltinRoutine(l.name);
      ASSERT_NE(row, nullptr) << l.name << " names no registered routine";
      EXPECT_EQ(row->leaf, l.code) << l.name;
      EXPECT_TRUE(row->built) << l.name;
      // The slot reaches the leaf by a thunk that clears DF: no gate.
      ASSERT_NE(row->entry, nullptr) << l.name;
      EXPECT_EQ(*static_cast<const uint8_t*>(row->entry), 0xFC) << l.name;
    }
  EXPECT_GE(leaves, 20u);
  EXPECT_TRUE(BuiltinsBoundTwice().empty());

  // A leaf that would leave the slots on the stack, or take more, is refused.
  BuiltinRoutine copy = *FindBuiltinRoutine("COPY");
  copy.leafPopBytes = 0;
  std::string why;
  EXPECT_EQ(MakeLeafEntry(copy, &why), nullptr);
  EXPECT_EQ(why, "COPY: the leaf removes 0 bytes, the call pushes 4");
}

struct Kept {
  uint32_t espBefore = 0, espAfter = 0, ebx = 0, esi = 0, edi = 0;
};

// Calls name's slot with the slots setup loads, eight live x87 registers
// and DF set, then reads the registers back.
bool CallLeaf(const char* name, const std::function<void(Code&)>& setup, Kept& k, uint32_t& eax,
              long double (&x87)[8]) {
  static const ScriptReal live[8] = {1.5L, -2.25L, 3e300L, 4.5L, 0.1L, -6.5L, 7.75L, 1e-300L};
  static ScriptReal back[8];
  static uint32_t result;
  static RoutineEntry slot;
  slot = FindBuiltinRoutine(name)->entry;
  Code c;
  for (const ScriptReal& v : live) c.FldT(&v);  // the x87 stack full: a leaf's FLD would fault
  c.MovImm(EBX, 0x0B0B0B0B).MovImm(ESI, 0x05050505).MovImm(EDI, 0x0D0D0D0D);
  c.Store(&k.espBefore, ESP);
  setup(c);
  c.B({0xFD});  // STD
  c.CallCell(&slot);
  c.Store(&k.espAfter, ESP).Store(&k.ebx, EBX).Store(&k.esi, ESI).Store(&k.edi, EDI).Store(&result, EAX);
  for (ScriptReal& b : back) c.FstpT(&b);
  c.Ret();
  Executable exe(c.bytes);
  std::string error;
  const bool ok = CallCompiled(exe.entry(), &error);
  EXPECT_EQ(error, "");
  eax = result;
  for (int i = 0; i < 8; ++i) x87[i] = back[7 - i].Get();
  for (int i = 0; i < 8; ++i) EXPECT_EQ(x87[i], live[i].Get()) << name << ": x87 register " << i;
  return ok;
}

TEST(BuiltinLeaves, KeepTheCallersRegistersAndStack) {
  static ScriptString text, search, out;
  text = "the lazy dog";
  search = "dog";
  struct Case {
    const char* name;
    std::function<void(Code&)> setup;
    uint32_t eax;  // 0xFFFFFFFF: not looked at
    const char* text;
    const char* out;
  };
  const Case cases[] = {
      {"COPY", [](Code& c) { c.MovImm(EAX, Addr(&text)).MovImm(EDX, 5).MovImm(ECX, 4).PushImm(Addr(&out)); },
       0xFFFFFFFF, "the lazy dog", "lazy"},
      {"POS", [](Code& c) { c.MovImm(EAX, Addr(&search)).MovImm(EDX, Addr(&text)); }, 10, "the lazy dog", nullptr},
      {"LENGTH", [](Code& c) { c.MovImm(EAX, Addr(&text)).MovImm(EDX, 255); }, 12, "the lazy dog", nullptr},
      {"INSERT",
       [](Code& c) { c.MovImm(EAX, Addr(&search)).MovImm(EDX, Addr(&text)).MovImm(ECX, 255).PushImm(5); },
       0xFFFFFFFF, "the doglazy dog", nullptr},
      {"DELETE", [](Code& c) { c.MovImm(EAX, Addr(&text)).MovImm(EDX, 255).MovImm(ECX, 4).PushImm(4); },
       0xFFFFFFFF, "thelazy dog", nullptr},
      {"INTTOHEX", [](Code& c) { c.MovImm(EAX, 0xBEEF).MovImm(EDX, 6).MovImm(ECX, Addr(&out)); }, 0xFFFFFFFF,
       "thelazy dog", "00BEEF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Kept k;
    uint32_t eax = 0;
    long double x87[8];
    ASSERT_TRUE(CallLeaf(c.name, c.setup, k, eax, x87));
    EXPECT_EQ(k.espAfter, k.espBefore) << "stack not balanced";
    EXPECT_EQ(k.ebx, 0x0B0B0B0Bu);
    EXPECT_EQ(k.esi, 0x05050505u);
    EXPECT_EQ(k.edi, 0x0D0D0D0Du);
    if (c.eax != 0xFFFFFFFF) {
      EXPECT_EQ(eax, c.eax);
    }
    EXPECT_EQ(text.Str(), c.text);
    if (c.out) {
      EXPECT_EQ(out.Str(), c.out);
    }
  }
}

const char* kDecls = "VAR S, T : STRING; I, K : INTEGER; R : REAL;";

TEST(BuiltinLeaves, SubstringsAtTheEdgesOfTheirIndexes) {
  const std::string x255(255, 'x'), abc = "S := 'abcdef'";
  const std::string fill = "S := ''; FOR I := 1 TO 255 DO S := S + 'x'";
  ExpectCaseTable(
      {
          {abc, "COPY(S, 2147483647, 1)", ""},
          {abc, "COPY(S, -2147483647 - 1, 2)", "ab"},
          {abc, "COPY(S, 3, 2147483647)", "cdef"},
          {abc, "COPY(S, 1, 0)", ""},
          {fill, "COPY(S, 1, 255)", x255},
          {fill, "COPY(S, 255, 9)", "x"},
          {abc + "; DELETE(S, 1, 2147483647)", "S", ""},
          {abc + "; DELETE(S, 6, 1)", "S", "abcde"},
          {abc + "; DELETE(S, -2147483647 - 1, 3)", "S", "abcdef"},
          {abc + "; INSERT('x', S, -2147483647 - 1)", "S", "xabcdef"},
          {abc + "; INSERT('x', S, 2147483647)", "S", "abcdefx"},
          {abc + "; INSERT(S, S, 3)", "S", "ababcdefcdef"},
          {fill + "; INSERT('ab', S, 255)", "S", std::string(254, 'x') + "a"},
          {fill + "; INSERT(S, S, 1)", "S", x255},
          {"", "INTTOSTR(-2147483647 - 1)", "-2147483648"},
          {"", "INTTOSTR(2147483647)", "2147483647"},
          {"", "INTTOHEX(1, 300)", std::string(254, '0') + "1"},
          {"", "INTTOHEX(-2147483647 - 1, 1)", "80000000"},
          {"I := 321", "CHR(I) + CHR(I - 256)", "AA"},
      },
      false, kDecls);
  ExpectCaseTable(
      {
          {fill, "POS('xx', S)", "1"},
          {fill + "; T := S", "POS(T, S)", "1"},
          {fill + "; T := 'y' + S", "POS(T, S)", "0"},
          {"S := 'aaab'", "POS('aab', S)", "2"},
          {"S := 'ab'", "POS('b', S) + POS('abc', S)", "2"},
          {"S := 'abc'", "LENGTH(S) + ORD(S)", "100"},
          {"S := ''", "LENGTH(S) + ORD(S)", "0"},
          {"I := 305419896", "LO(I) + HI(I)", "206"},
          {"I := -1", "HIWORD(I) + LOWORD(I)", "131070"},
          {"I := -2147483647 - 1", "HIWORD(I)", "32768"},
      },
      true, kDecls);
}

// The in-line forms compute in real mode where the call did: ABS of an
// Integer is a Real, which only a store rounds.
TEST(InlineBuiltins, GiveWhatTheCallGave) {
  CompiledScript script;
  std::string error;
  ASSERT_TRUE(script.Compile("PROGRAM P; VAR I, N : INTEGER; R1, R2, R3, R4 : REAL;\n"
                             "BEGIN I := -2147483647 - 1; R1 := ABS(I); I := -7; R2 := ABS(I) / 2;\n"
                             "R3 := -2.5; R3 := ABS(R3) + 1; R4 := ABS();\n"
                             "N := (LO(I) * 2) + LENGTH('abcd'); END.",
                             error))
      << error;
  ScriptLoader loader;
  ASSERT_TRUE(script.Run(loader, error)) << error;
  auto real = [&](const char* name) { return LoadScriptReal(script.Address(name)); };
  EXPECT_EQ(real("R1"), 2147483648.0L);
  EXPECT_EQ(real("R2"), 3.5L);
  EXPECT_EQ(real("R3"), 3.5L);
  EXPECT_EQ(real("R4"), 0.0L);
  EXPECT_EQ(script.Int("N"), 2 * 249 + 4);
}

// ABS of an Integer is a Real wherever it goes: rounded and saturated by the
// store, divided as a real. SQRT takes an Integer or a Real; CHR keeps the
// low byte of its argument.
TEST(InlineBuiltins, AbsSqrtAndChrAtTheEdges) {
  ExpectCaseTable(
      {
          {"K := -7; N := ABS(K)", "N", "7"},
          {"K := 0; N := ABS(K)", "N", "0"},
          {"K := 2147483647; N := ABS(K)", "N", "2147483647"},
          {"K := -2147483647 - 1; N := ABS(K)", "N", "2147483647"},
          {"K := -2147483647 - 1; R := ABS(K); N := R - 2147483647", "N", "1"},
          {"N := ABS(-5)", "N", "5"},
          {"K := -7; N := ABS(K) / 2", "N", "4"},
          {"K := 2147483647; N := ABS(K) + 1", "N", "2147483647"},
          {"K := -7; N := 1 + ABS(K)", "N", "8"},
          {"K := -300; B := ABS(K)", "B", "255"},
          {"R := -2.5; N := ABS(R)", "N", "2"},
          {"K := 10; N := SQRT(K)", "N", "3"},
          {"K := -9; N := SQRT(ABS(K))", "N", "3"},
          {"R := -2.5; N := SQRT(R * R) * 10", "N", "25"},
          {"R := 6.25; N := 1 + SQRT(R)", "N", "3"},
          {"N := SQRT(0) + SQRT(1)", "N", "1"},
          {"U := CHR(0)", "LENGTH(U) * 1000 + ORD(U)", "1000"},
          {"K := 255; U := CHR(K)", "ORD(U)", "255"},
          {"K := -1; U := CHR(K)", "LENGTH(U) * 1000 + ORD(U)", "1255"},
          {"K := 65 + 65536", "ORD(CHR(K)) + ORD(CHR(256))", "65"},
      },
      true, "VAR N, K : INTEGER; B : BYTE; R : REAL; U : STRING;");
}

// A character of a String and a text of at most one character compare in
// place: the same answers as a whole comparison, the index counting modulo
// 256 as everywhere a character is read.
TEST(InlineBuiltins, ShortTextsCompareInPlace) {
  // Three comparisons a row: bit 0, 1 and 2 of I tell which held.
  auto row = [](const std::string& set, const char* a, const char* b, const char* c, const char* expected) {
    return CaseRow{set + "; I := 0; IF " + a + " THEN I := 1; IF " + b + " THEN I := I + 2; IF " + c +
                       " THEN I := I + 4",
                   "I", expected};
  };
  ExpectCaseTable(
      {
          row("S := 'abc'", "S[2] = 'b'", "S[2] <> 'b'", "S[3] = 'b'", "1"),
          row("S := 'abc'", "S = 'a'", "S <> ''", "S = ''", "2"),
          row("S := 'a'", "S = 'a'", "S <> 'a'", "S = 'A'", "1"),
          row("S := ''", "S = ''", "S = 'a'", "S <> ''", "1"),
          row("S := 'abc'", "S[0] = #3", "S[258] = 'b'", "S[2] = ''", "3"),
          row("S := 'x'", "S = ONE", "S[1] = NONE", "S[1] = 'xy'", "1"),
          row("S := 'x' + #0", "S = 'x'", "S[2] = #0", "S[2] <> #0", "2"),
      },
      true, "CONST ONE = 'x'; NONE = ''; VAR S : STRING; I : INTEGER;");
}

std::vector<std::string> RoutineFixups(const std::string& source) {
  BuiltinRegistrars reg;
  reg.helpers = &RegisterCompilerHelpers;
  reg.routines = &RegisterSystemRoutines;
  reg.variables = &RegisterSystemVariables;
  CompileOutput out;
  CompileScriptText(source, reg, out);
  EXPECT_TRUE(out.ok()) << out.errors.Text();
  std::vector<std::string> names;
  for (const QpuRoutineFixup& f : out.unit.routineFixups) names.push_back(f.name);
  return names;
}

TEST(InlineBuiltins, OnlyTheLibrarysOwnRoutinesGoInLine) {
  const std::vector<std::string> inlined = RoutineFixups(
      "PROGRAM P; VAR S : STRING; N : INTEGER; R : REAL;\n"
      "BEGIN N := LENGTH(S) + LO(N) + HI(N) + LOWORD(N) + HIWORD(N) + ORD(S); S := CHR(N); R := ABS(R);\n"
      "N := SYSTEM.LENGTH(S); N := POS(S, S); N := ADDR(LENGTH); END.");
  for (const char* name : {"LENGTH", "LO", "HI", "LOWORD", "HIWORD", "ORD", "CHR", "ABS"})
    EXPECT_EQ(std::count(inlined.begin(), inlined.end(), name), name == std::string("LENGTH") ? 1 : 0) << name;
  EXPECT_NE(std::find(inlined.begin(), inlined.end(), "POS"), inlined.end());

  // ABS of an Integer an Integer variable receives, SQRT, MOD by a plain
  // operand and CHR into a String variable call nothing, not even a
  // conversion, a saturating store or a copy.
  const std::vector<std::string> none = RoutineFixups(
      "PROGRAM P; VAR N, K : INTEGER; R : REAL; S : STRING;\n"
      "BEGIN N := ABS(K); R := SQRT(R); R := SQRT(K); N := K MOD N; N := K MOD 7 + N; S := CHR(N); END.");
  for (const char* name : {"ABS", "SQRT", "MOD", "ESI2REAL", "STOREINTORMAXINTEGER", "PSTRCPY"})
    EXPECT_EQ(std::count(none.begin(), none.end(), name), 0) << name;

  // A unit's own LENGTH is called, even where the library's would go in line.
  CompiledScript own;
  std::string error;
  ASSERT_TRUE(own.Compile("PROGRAM P; VAR S : STRING; N : INTEGER;\n"
                          "FUNCTION LENGTH(VAR T : STRING) : INTEGER; BEGIN RESULT := 99; END;\n"
                          "BEGIN S := 'abc'; N := LENGTH(S); END.",
                          error))
      << error;
  ScriptLoader loader;
  ASSERT_TRUE(own.Run(loader, error)) << error;
  EXPECT_EQ(own.Int("N"), 99);
}

}  // namespace
