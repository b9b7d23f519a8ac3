/*
 * Checks the tables of built-in helpers, routines and variables that the registrars hand to the
 * compiler and to the loader. A registrar is called with three callbacks, taking helpers, then
 * routines, then variables. Each row is flattened to text cells so it can be compared with a
 * golden tab-separated file, and with the compiler-only signature registrars, which must give the
 * same rows without addresses. Other tests count each registrar's share, check that variables
 * point at storage of their type's size, that aliases share one entry and that an attached gate
 * replaces one, and run routine bodies directly through BuiltinCall. The last test registers into
 * the compiler's symbol tables and looks names up in any case.
 */
#include "scriptlib/core/registration.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/parser/scriptcompiler.h"
#include "compiler/front/symbols.h"
#include "scriptlib/core/builtin_rows.h"
#include "scriptlib/core/library_vars.h"

namespace {

// Reads KOV_TEST_DATA/builtins.tsv, skips empty lines and lines starting with '#', and splits the
// rest on tabs; getline drops a trailing empty cell. A missing file gives no rows, which the size
// check reports.
std::vector<std::vector<std::string>> ReadGolden() {
  std::ifstream in(std::string(KOV_TEST_DATA) + "/builtins.tsv");
  std::vector<std::vector<std::string>> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> cells;
    std::stringstream ss(line);
    std::string cell;
    while (std::getline(ss, cell, '\t')) cells.push_back(cell);
    rows.push_back(cells);
  }
  return rows;
}

// What the three registrars hand a consumer, in the golden file's shape;
// the loader's by default, whose variables all have storage.
std::vector<std::vector<std::string>> Registered(const BuiltinRegistrars& r = {RegisterCompilerHelpers,
                                                                               RegisterSystemRoutines,
                                                                               RegisterSystemVariables},
                                                 bool addressed = true) {
  // Rows come in callback order. An H row holds name, kind, result and count; an R row holds the
  // same plus one byValue/type/name cell per parameter; a V row holds name and type. Every routine
  // must carry flag 1, and must have an address exactly when addressed is true.
  std::vector<std::vector<std::string>> rows;
  r.helpers([&](std::string_view n, uint8_t kind, RoutineEntry, uint8_t result, int32_t count) {
    rows.push_back({"H", std::string(n), std::to_string(kind), std::to_string(result),
                    std::to_string(count)});
  });
  r.routines([&](std::string_view n, uint8_t kind, RoutineEntry address, uint8_t result, int32_t count,
                 const uint8_t* byValue, const uint8_t* types, const std::string_view* names, int32_t flag) {
    EXPECT_EQ(flag, 1) << n;
    EXPECT_EQ(address != nullptr, addressed) << n;
    std::vector<std::string> r = {"R", std::string(n), std::to_string(kind),
                                  std::to_string(result), std::to_string(count)};
    for (int i = 0; i < count; ++i)
      r.push_back(std::to_string(byValue[i]) + "/" + std::to_string(types[i]) + "/" +
                  std::string(names[i]));
    rows.push_back(r);
  });
  r.variables([&](std::string_view n, uint8_t type, void* address) {
    EXPECT_EQ(address != nullptr, addressed) << n;
    rows.push_back({"V", std::string(n), std::to_string(type)});
  });
  return rows;
}

// Joins the cells with ' | ' so a failing row prints whole; {V, X, 4} gives 'V | X | 4'.
std::string Join(const std::vector<std::string>& r) {
  std::string s;
  for (const auto& c : r) s += (s.empty() ? "" : " | ") + c;
  return s;
}

TEST(Registration, MatchesTheGoldenTableRowForRow) {
  auto golden = ReadGolden();
  auto got = Registered();
  // The file holds 549 callable rows, 24 helpers plus 525 routines, and 100 variables.
  ASSERT_EQ(golden.size(), 549u + 100u) << "golden file unreadable or incomplete";
  ASSERT_EQ(got.size(), golden.size());
  for (size_t i = 0; i < golden.size(); ++i) EXPECT_EQ(Join(got[i]), Join(golden[i])) << "row " << i;

  size_t helpers = 0, routines = 0, variables = 0;
  std::set<std::string> routineNames, variableNames;
  for (const auto& r : got) {
    if (r[0] == "V") {
      ++variables;
      EXPECT_TRUE(variableNames.insert(r[1]).second) << "registered twice: " << r[1];
    } else {
      // Helpers and routines share one name set, so a helper and a routine with the same name also
      // count as a duplicate.
      r[0] == "H" ? ++helpers : ++routines;
      EXPECT_TRUE(routineNames.insert(r[1]).second) << "registered twice: " << r[1];
    }
  }
  EXPECT_EQ(helpers, 24u);
  EXPECT_EQ(routines, 525u);
  EXPECT_EQ(variables, 100u);
  // A name with bodies in two tables would run whichever table comes last.
  EXPECT_EQ(BuiltinsBoundTwice(), std::vector<std::string>{});
}

// A compiler alone (qpc) registers the compiler's view, without code or
// storage: it must give the loader's rows in the loader's order, or units
// would call the wrong slots.
TEST(Registration, TheCompilersViewAgreesWithTheLoadersTableRowForRow) {
  const auto loader = Registered();
  // The signature registrars give no addresses, so addressed is false here.
  const auto view = Registered({RegisterHelperSignatures, RegisterRoutineSignatures, RegisterVariableSignatures}, false);
  ASSERT_EQ(view.size(), loader.size());
  for (size_t i = 0; i < view.size(); ++i) EXPECT_EQ(Join(view[i]), Join(loader[i])) << "row " << i;

  // Both compile a script to the same unit, but for the addresses the
  // loader writes over.
  const std::string source =
      "PROGRAM P;\nVAR I : INTEGER; S : STRING;\nBEGIN\n  I := I MOD 7;\n  S := INTTOSTR(I) + SCTIME;\n"
      "  IF START_SCEN THEN BT_100 := LENGTH(S);\n  ASM\n    MOV EAX, POTENTIEL\n    CALL ISET\n  END;\nEND.\n";
  // Compiles the same source with each set of registrars; the two units must match byte for byte
  // outside the fixup slots.
  CompileOutput alone, loaded;
  CompileScriptText(source, {RegisterHelperSignatures, RegisterRoutineSignatures, RegisterVariableSignatures}, alone);
  CompileScriptText(source, {RegisterCompilerHelpers, RegisterSystemRoutines, RegisterSystemVariables}, loaded);
  ASSERT_FALSE(alone.errors.HasError()) << alone.errors.Text();
  ASSERT_FALSE(loaded.errors.HasError()) << loaded.errors.Text();
  const QpuUnit &a = alone.unit, &b = loaded.unit;
  ASSERT_EQ(a.code.size(), b.code.size());
  ASSERT_EQ(a.varFixups.size(), b.varFixups.size());
  ASSERT_EQ(a.routineFixups.size(), b.routineFixups.size());
  // Marks the four bytes at each fixup offset, the bytes the loader overwrites with an address, so
  // the comparison below skips them. Both units must list the same names at the same offsets, and
  // variable fixups must have the same addend.
  std::vector<bool> written(a.code.size(), false);
  for (size_t i = 0; i < a.varFixups.size(); ++i) {
    EXPECT_EQ(a.varFixups[i].name, b.varFixups[i].name);
    EXPECT_EQ(a.varFixups[i].codeOffset, b.varFixups[i].codeOffset);
    EXPECT_EQ(a.varFixups[i].addend, b.varFixups[i].addend);
    for (uint32_t k = 0; k < 4; ++k) written[a.varFixups[i].codeOffset + k] = true;
  }
  for (size_t i = 0; i < a.routineFixups.size(); ++i) {
    EXPECT_EQ(a.routineFixups[i].name, b.routineFixups[i].name);
    EXPECT_EQ(a.routineFixups[i].codeOffset, b.routineFixups[i].codeOffset);
    for (uint32_t k = 0; k < 4; ++k) written[a.routineFixups[i].codeOffset + k] = true;
  }
  for (size_t i = 0; i < a.code.size(); ++i) {
    if (written[i]) continue;
    EXPECT_EQ(a.code[i], b.code[i]) << "code byte " << i;
  }
  // Keeps the test from passing with nothing compared: the source must produce both routine fixups
  // and variable fixups.
  EXPECT_FALSE(a.routineFixups.empty());
  EXPECT_GE(a.varFixups.size(), 4u) << "the system variables are reached through fixups";
}

TEST(Registration, EachRegistrarCoversItsShare) {
  size_t io = 0, ioVars = 0;
  RegisterIoRoutines([&](std::string_view, uint8_t, RoutineEntry, uint8_t, int32_t,
                         const uint8_t*, const uint8_t*, const std::string_view*, int32_t) { ++io; });
  RegisterIoVariables([&](std::string_view, uint8_t, void*) { ++ioVars; });
  // The IO registrars give 462 of the 525 routines and 85 of the 100 variables.
  EXPECT_EQ(io, 462u);
  EXPECT_EQ(ioVars, 85u);
}

TEST(Registration, VariablesPointAtStorageOfTheirSize) {
  // Size in bytes by type code; codes past 9 are 0. Word is checked on its own at 2 bytes, and
  // BT100 and BT_500 are 4 bytes whatever their code.
  const size_t sizeOf[27] = {0, 0, 0, 1, 4, 10, 1, 1, 0, 256};
  for (const BuiltinVariable& v : BuiltinVariables()) {
    if (v.name == "BT100" || v.name == "BT_500") {
      EXPECT_EQ(v.size, 4u) << v.name << ": the cycle stores 32 bits";
    } else if (v.typeCode == stWord) {
      EXPECT_EQ(v.size, 2u) << v.name;
    } else {
      EXPECT_EQ(v.size, sizeOf[v.typeCode]) << v.name;
    }
  }
  // Resetting puts POTENTIEL at -1 and NTBUSTYPE at 1, the values the bit tests and the port
  // records start from.
  ResetLibraryVariables();
  EXPECT_EQ(LibraryVars.POTENTIEL, -1);
  EXPECT_EQ(LibraryVars.NTBUSTYPE, 1);
}

TEST(Registration, SharedNamesReachOneEntry) {
  // Aliases such as GO2 and COMMUT_FIG, or @ and ADDR, resolve to the same entry, while distinct
  // routines such as COMPUTE2 and DIFFUSE do not.
  auto entry = [](const char* n) { return FindBuiltinRoutine(n)->entry; };
  EXPECT_EQ(entry("GO2"), entry("COMMUT_FIG"));
  EXPECT_EQ(entry("@"), entry("ADDR"));
  EXPECT_NE(entry("COMPUTE2"), entry("DIFFUSE"));
}

TEST(Registration, AnAttachedGateReplacesTheEntry) {
  const BuiltinRoutine* row = FindBuiltinRoutine("GETTEXT");
  // The row's index is its distance from the start of the table.
  size_t index = static_cast<size_t>(row - BuiltinRoutines().data());
  RoutineEntry before = row->entry;
  // Static, so its address stays valid while attached; only the address is used.
  static const char gate = 0;
  AttachRoutineEntry(index, &gate);
  RoutineEntry seen = nullptr;
  RegisterSystemRoutines([&](std::string_view n, uint8_t, RoutineEntry a, uint8_t, int32_t,
                             const uint8_t*, const uint8_t*, const std::string_view*, int32_t) {
    if (n == "GETTEXT") seen = a;
  });
  // Registration must report the attached gate as the entry. The old entry is put back afterwards
  // so later tests see the table unchanged.
  EXPECT_EQ(seen, &gate);
  AttachRoutineEntry(index, before);
}

TEST(Registration, UnbuiltRoutinesGiveTheNotFoundValue) {
  // Whatever rows are still unbuilt answer with their result type's neutral
  // value over a stale one.
  for (const BuiltinRoutine& row : BuiltinRoutines()) {
    if (row.built) continue;
    ScriptString out;
    // The preset ordinal 12345, real 7 and text 'stale' make a body that writes nothing fail.
    // String results must become empty, real kinds 0, and every other kind the row's notFound
    // value; procedures are not checked.
    out = "stale";
    BuiltinCall call;
    call.row = &row;
    call.ordinal = 12345;
    call.real = 7;
    call.stringResult = &out;
    row.body(call);
    switch (row.resultType) {
      case stNone:
        break;
      case stString:
        EXPECT_EQ(out.View(), "") << row.name;
        break;
      case stReal:
      case stSingle:
      case stDouble:
        EXPECT_EQ(call.real, 0) << row.name;
        break;
      default:
        EXPECT_EQ(call.ordinal, static_cast<uint32_t>(row.notFound)) << row.name;
    }
  }
}

// Runs a bit-accumulator routine with Boolean or Integer arguments.
bool Call(const char* name, std::vector<uint32_t> args) {
  // Fills the first args.size() argument slots, runs the row's body directly, and returns whether
  // the ordinal result is nonzero.
  const BuiltinRoutine* row = FindBuiltinRoutine(name);
  EXPECT_TRUE(row && row->built) << name;
  BuiltinCall call;
  call.row = row;
  for (size_t i = 0; i < args.size(); ++i) call.args[i].value = args[i];
  row->body(call);
  return call.ordinal != 0;
}

TEST(BitAccumulator, NarrowsSpreadsAndConsumes) {
  ResetLibraryVariables();
  // Reset leaves POTENTIEL at -1, yet COMPUTE2 with 1 and 0 yields 1, so COMPUTE replaces the
  // value rather than adding to it; sixteen ones give 65535.
  Call("COMPUTE2", {1, 0});
  EXPECT_EQ(LibraryVars.POTENTIEL, 1);

  ResetLibraryVariables();
  Call("COMPUTE16", std::vector<uint32_t>(16, 1));
  EXPECT_EQ(LibraryVars.POTENTIEL, 65535);

  // Garbage above the Boolean's byte is ignored; a whole byte reaches further bits.
  ResetLibraryVariables();
  // Only the low byte of each argument counts: 0xDEAD0001 gives 1 and 0xFFFFFF00 gives 0, so the
  // result is 1. In COMPUTE4 the last argument's byte 3 lands at bit 3 as 0x18, which joins bits 0
  // to 2 for 0x1F.
  Call("COMPUTE2", {0xDEAD0001, 0xFFFFFF00});
  EXPECT_EQ(LibraryVars.POTENTIEL, 1);
  ResetLibraryVariables();
  Call("COMPUTE4", {1, 1, 1, 0x03});
  EXPECT_EQ(LibraryVars.POTENTIEL, 0x1F);

  LibraryVars.POTENTIEL = 5;
  Call("DIFFUSE", {6});
  EXPECT_EQ(LibraryVars.POTENTIEL, 7);
  LibraryVars.POTENTIEL = 5;
  Call("DIFFUSE", {2});
  EXPECT_EQ(LibraryVars.POTENTIEL, 5);

  // ISET succeeds when every bit of its mask is set, and then clears those bits. 7 with mask 3
  // gives true and leaves 4. 4 with mask 3 has neither bit, so it gives false and 4 stays. Mask 0
  // is always met.
  LibraryVars.POTENTIEL = 7;
  EXPECT_TRUE(Call("ISET", {3}));
  EXPECT_EQ(LibraryVars.POTENTIEL, 4);
  EXPECT_FALSE(Call("ISET", {3}));
  EXPECT_EQ(LibraryVars.POTENTIEL, 4);
  EXPECT_TRUE(Call("ISET", {0}));
  EXPECT_EQ(LibraryVars.POTENTIEL, 4);
  ResetLibraryVariables();
}

}  // namespace

#include "compiler/front/symbols.h"

namespace {

// Helpers and routines land in one function table of 549 entries, beside the 100 variables.
TEST(Registration, FillsTheCompilersTables) {
  CompileErrorState errors;
  SymbolTables t(errors);
  t.SetCurrentUnit("TEST");
  t.RegisterBuiltins({RegisterCompilerHelpers, RegisterSystemRoutines, RegisterSystemVariables});
  EXPECT_FALSE(errors.HasError());
  EXPECT_EQ(t.Funcs().size(), 549u);
  EXPECT_EQ(t.Vars().size(), 100u);
  // Scripts write names in any case.
  int32_t sunset = t.FindRoutine("getsunset");
  ASSERT_GE(sunset, 0);
  EXPECT_EQ(t.Funcs()[sunset].unitName, "SYSTEM");
  EXPECT_EQ(t.Funcs()[sunset].params.size(), 2u);
  EXPECT_TRUE(t.IsFunctionName("GO2"));
  EXPECT_FALSE(t.IsFunctionName("SHOWMESSAGE")) << "a procedure, result type or not";
  EXPECT_TRUE(t.IsHelperProcedure("STOREINTORMAXINTEGER"));
  // BT100 is registered as a byte at the address of SystemVars.BT100 cut to 32 bits, though its
  // storage is 4 bytes, as the size test requires.
  const TVar& bt = t.Vars()[t.FindVariable("bt100")];
  EXPECT_EQ(bt.typeCode, stByte);
  EXPECT_EQ(bt.address, int32_t(reinterpret_cast<uintptr_t>(&SystemVars.BT100)));
}

}  // namespace
