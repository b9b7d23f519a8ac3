// Units made by hand (machine code, tables, fix-ups), written as files,
// loaded, linked and run.
#include "scriptlib/core/loader.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <unistd.h>

#include "platform/controls/dialogs.h"
#include "platform/controls/showmessage.h"
#include "platform/system/sharedmem.h"
#include "runtime/stores/globalvars.h"
#include "scriptlib/core/call_gate.h"
#include "scriptlib/core/library_vars.h"
#include "scriptlib/core/registration.h"
#include "platform/tests/support/temp_dir.h"
#include "scriptlib/tests/support/compiled_script.h"
#include "scriptlib/tests/support/machine_code.h"

namespace {

using namespace mc;

class LoaderTest : public ::testing::Test {
 protected:
  // A unit of the given code; main at `main` unless negative.
  QpuUnit Unit(const Code& code, std::vector<QpuVariable> vars = {}, int32_t main = 0) {
    QpuUnit u;
    u.stamp = 1;
    u.variables = std::move(vars);
    u.code = code.bytes;
    u.varFixups = code.varFixups;
    u.routineFixups = code.routineFixups;
    u.mainEntry = main;
    u.dataSize = QpuDataSize(u);
    return u;
  }
  std::string Write(const std::string& name, QpuUnit u) {
    u.dataSize = QpuDataSize(u);
    return WriteUnit(folder_, name, u);
  }
  template <class T>
  T At(const TVarRun* v) {
    T t;
    std::memcpy(&t, v->Address, sizeof t);
    return t;
  }

  TempDir tmp_;
  const std::string folder_ = tmp_.path();
  ScriptLoader loader_;
};

TEST_F(LoaderTest, PlacesVariablesWithInitialValuesAndRunsAUnitsMain) {
  Code c;
  c.LoadVar(EAX, "A").MovImm(ESI, 5).Call("MOD").StoreVar("B", EAX);  // B := A MOD 5
  c.LoadVar(EAX, "HIDDEN").StoreVar("C", EAX).Ret();                   // C := HIDDEN
  QpuUnit u = Unit(c, {Var("A", stInteger, 4, true, "-17"), Var("K", stIntConst, 4, true, "9"),
                       Var("B", stInteger, 4), Var("HIDDEN", stInteger, 4, false, "$1F"),
                       Var("C", stInteger, 4), Var("R", stReal, 10, true, "2.5"),
                       Var("S", stString, 256, true, "hello"), Var("T", stBoolean, 1, true, "True"),
                       Var("W", stWord, 2, true, "65535"), Var("D", stDouble, 8, true, "-0.5"),
                       Var("G", stSingle, 4, true, "0.25")});
  u.unitFlag = 1;  // a UNIT runs its main block once at load
  ASSERT_TRUE(loader_.LoadQpuFile(Write("First.qpu", u)));
  ASSERT_EQ(loader_.LoaderLastError, "");
  EXPECT_EQ(loader_.LastRunError, "");
  const TVarRun* a = loader_.FindVariable("A");
  const TVarRun* k = loader_.FindVariable("K");
  const TVarRun* b = loader_.FindVariable("B FIRST");
  ASSERT_TRUE(a && k && b);
  EXPECT_EQ(k->Address, b->Address) << "an integer constant takes no room";
  EXPECT_EQ(b->Address, a->Address + 4);
  EXPECT_EQ(At<int32_t>(b), -2);
  EXPECT_EQ(At<int32_t>(loader_.FindVariable("C")), 31);
  EXPECT_EQ(loader_.FindVariable("HIDDEN"), nullptr) << "not exported";
  EXPECT_EQ(reinterpret_cast<ScriptReal*>(loader_.FindVariable("R")->Address)->Get(), 2.5L);
  EXPECT_EQ(reinterpret_cast<ScriptString*>(loader_.FindVariable("S")->Address)->Str(), "hello");
  EXPECT_EQ(At<uint8_t>(loader_.FindVariable("T")), 1);
  EXPECT_EQ(At<uint16_t>(loader_.FindVariable("W")), 65535);
  EXPECT_EQ(At<double>(loader_.FindVariable("D")), -0.5);
  EXPECT_EQ(At<float>(loader_.FindVariable("G")), 0.25f);
  TProgRun* p = loader_.FindProgram("c:\\x\\first.QPU");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Variables.size(), 11u);
  EXPECT_TRUE(loader_.RunList.empty()) << "a UNIT is no task";
}

TEST_F(LoaderTest, OwnRoutineWinsOverABuiltinOfTheSameName) {
  Code c;
  c.Call("ORINT").StoreVar("X", EAX).Ret();
  uint32_t own = c.Here();
  c.MovImm(EAX, 99).Ret();  // the unit's own ORINT
  QpuUnit u = Unit(c, {Var("X", stInteger, 4)});
  u.routines = {Routine("ORINT", own)};
  ASSERT_TRUE(loader_.LoadQpuFile(Write("own.qpu", u)));
  ASSERT_EQ(loader_.LoaderLastError, "");
  TProgRun* p = loader_.FindProgram("OWN");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(loader_.RunList.size(), 1u) << "a PROGRAM joins the task list";
  std::string error;
  ASSERT_TRUE(loader_.CallEntry(p->MainEntry, &error)) << error;
  EXPECT_EQ(At<int32_t>(loader_.FindVariable("X")), 99);
}

void Sum4(BuiltinCall& call) { call.ReturnInt(call.Int(0) + call.Int(1) + call.Int(2) + call.Int(3)); }

TEST_F(LoaderTest, CallsReachBuiltinsThroughTheirGates) {
  static BuiltinRoutine sum;
  sum.name = "SUM4";
  sum.kind = kKindFunction;
  sum.resultType = stInteger;
  sum.paramCount = 4;
  for (int i = 0; i < 4; ++i) sum.params[i].typeCode = stInteger;
  sum.body = Sum4;
  loader_.AddSystemRoutine("Sum4", MakeBuiltinGate(sum));
  LibraryVars.POTENTIEL = 7;
  Code c;
  c.MovImm(EAX, 1).MovImm(EDX, 20).MovImm(ECX, 300).PushImm(4000).Call("SUM4").StoreVar("X", EAX);
  c.MovImm(EAX, 3).Call("ISET").StoreVarByte("B");                    // a registration row with a body
  c.MovImm(EAX, 12).AddressOf(EDX, "S").Call("INTTOSTR").Ret();        // a String function
  QpuUnit u = Unit(c, {Var("X", stInteger, 4), Var("B", stBoolean, 1), Var("S", stString, 256, true, "junk")});
  u.unitFlag = 1;
  ASSERT_TRUE(loader_.LoadQpuFile(Write("calls.qpu", u)));
  ASSERT_EQ(loader_.LoaderLastError, "");
  EXPECT_EQ(loader_.LastRunError, "");
  EXPECT_EQ(At<int32_t>(loader_.FindVariable("X")), 4321);
  EXPECT_EQ(At<uint8_t>(loader_.FindVariable("B")), 1);
  EXPECT_EQ(reinterpret_cast<ScriptString*>(loader_.FindVariable("S")->Address)->Str(), "12");
  LibraryVars.POTENTIEL = 0;
}

TEST_F(LoaderTest, FaultsInUnitCodeAbortThatCallOnly) {
  Code c;
  c.MovImm(EAX, 1).B({0x99, 0x31, 0xC9, 0xF7, 0xF9}).Ret();  // cdq; xor ecx,ecx; idiv ecx
  uint32_t segv = c.Here();
  c.B({0xA1}).D(16).Ret();  // mov eax,[16]
  uint32_t fine = c.Here();
  c.MovImm(EAX, 7).StoreVar("X", EAX).Ret();
  QpuUnit u = Unit(c, {Var("X", stInteger, 4)});
  u.routines = {Routine("SEGV", segv, true), Routine("FINE", fine, true)};
  ASSERT_TRUE(loader_.LoadQpuFile(Write("faulty.qpu", u)));
  ASSERT_EQ(loader_.LoaderLastError, "");
  TProgRun* p = loader_.FindProgram("FAULTY");
  std::string error;
  EXPECT_FALSE(loader_.CallEntry(p->MainEntry, &error));
  EXPECT_EQ(error, "Division by zero");
  EXPECT_FALSE(loader_.CallEntry(*loader_.FindRoutine("SEGV")->Slot, &error));
  EXPECT_EQ(error.rfind("Access violation at address ", 0), 0u) << error;
  EXPECT_NE(error.find("accessing address 00000010"), std::string::npos) << error;
  ASSERT_TRUE(loader_.CallEntry(*loader_.FindRoutine("FINE")->Slot, &error)) << error;
  EXPECT_EQ(At<int32_t>(loader_.FindVariable("X")), 7);
}

TEST_F(LoaderTest, ACallKeptFromAnUnloadedUnitFaults) {
  // The unit's memory is kept for the next load; until then it must not
  // run what it held.
  Code c;
  c.MovImm(EAX, 7).StoreVar("X", EAX).Ret();
  QpuUnit u = Unit(c, {Var("X", stInteger, 4)});
  u.routines = {Routine("SEVEN", 0, true)};
  ASSERT_TRUE(loader_.LoadQpuFile(Write("kept.qpu", u)));
  ASSERT_EQ(loader_.LoaderLastError, "");
  const RoutineEntry kept = *loader_.FindRoutine("SEVEN")->Slot;
  std::string error;
  ASSERT_TRUE(loader_.CallEntry(kept, &error)) << error;
  ASSERT_EQ(loader_.QPUNLOAD("KEPT"), 0);
  EXPECT_FALSE(loader_.CallEntry(kept, &error));
  EXPECT_FALSE(error.empty());
}

TEST_F(LoaderTest, EntriesInsideARoutineAreRefused) {
  // Two routines, then the main block; a damaged entry that points into the
  // first routine past its start would run from the middle of an instruction.
  Code c;
  c.MovImm(EAX, 1).Ret();
  const uint32_t second = c.Here();
  c.MovImm(EAX, 2).Ret();
  const uint32_t main = c.Here();
  c.MovImm(EAX, 3).StoreVar("X", EAX).Ret();
  for (int which = 0; which < 4; ++which) {
    SCOPED_TRACE(which);
    QpuUnit u = Unit(c, {Var("X", stInteger, 4)}, static_cast<int32_t>(main));
    u.routines = {Routine("FIRST", 0, true), Routine("SECOND", second, true)};
    u.unitFlag = 1;  // runs its main block at load
    int32_t* entries[] = {&u.initEntry, &u.mainEntry, &u.exitEntry};
    if (which < 3) *entries[which] = 1;
    ASSERT_TRUE(loader_.LoadQpuFile(Write("entries.qpu", u)));
    if (which == 3) {  // the undamaged unit loads and runs
      EXPECT_EQ(loader_.LoaderLastError, "");
      EXPECT_EQ(At<int32_t>(loader_.FindVariable("X")), 3);
      loader_.QPUNLOAD("ENTRIES");
      continue;
    }
    EXPECT_NE(loader_.LoaderLastError.find("an entry lies inside a routine"), std::string::npos)
        << loader_.LoaderLastError;
    EXPECT_EQ(loader_.FindProgram("ENTRIES"), nullptr);
  }
}

TEST_F(LoaderTest, DamagedEntriesOfCompiledUnitsAreRefused) {
  // Compiled units, one with instance blocks (init and exit entries), one
  // without; an init or exit entry moved to any other offset of the code
  // must be refused before anything runs, the true one loads and runs.
  const char* sources[] = {
      "PROGRAM P; VAR N, K : INTEGER;\n"
      "PROCEDURE TWICE(VAR X : INTEGER); BEGIN X := X * 2; END;\n"
      "BEGIN N := 19; K := 1; TWICE(K); N := N + K + 1; END.",
      "PROGRAM P; VAR N, I : INTEGER;\n"
      "SOBJECT ACC(STEP : INTEGER) : INTEGER; VAR T : INTEGER;\n"
      "BEGIN T := T + STEP; RESULT := T; EXIT; END;\n"
      "VAR ONE : ACC; CS : ARRAY[0..1] OF ACC;\n"
      "BEGIN ONE(2); CS[1](10); N := ONE(10) + CS[1](1) - 1; END.",
  };
  for (const char* source : sources) {
    SCOPED_TRACE(source);
    CompiledScript script;
    std::string error;
    ASSERT_TRUE(script.Compile(source, error)) << error;
    QpuUnit unit;
    ASSERT_TRUE(ReadQpuFile(script.folder + "/P.QPU", unit).ok());
    const int32_t trueInit = unit.initEntry, trueExit = unit.exitEntry;
    for (int32_t* entry : {&unit.initEntry, &unit.exitEntry}) {
      const int32_t kept = *entry;
      for (int32_t at = 0; at < static_cast<int32_t>(unit.code.size()); ++at) {
        if (at == kept) continue;
        *entry = at;
        SCOPED_TRACE(at);
        ASSERT_TRUE(loader_.LoadQpuFile(Write("damaged.qpu", unit)));
        EXPECT_NE(loader_.LoaderLastError.find("damaged.qpu: an entry "), std::string::npos)
            << loader_.LoaderLastError;
        EXPECT_EQ(loader_.FindProgram("DAMAGED"), nullptr);
      }
      *entry = kept;
    }
    ASSERT_EQ(unit.initEntry, trueInit);
    ASSERT_EQ(unit.exitEntry, trueExit);
    ASSERT_TRUE(loader_.LoadQpuFile(Write("sound.qpu", unit)));
    ASSERT_EQ(loader_.LoaderLastError, "");
    TProgRun* p = loader_.FindProgram("SOUND");
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(loader_.CallEntry(p->MainEntry, &error)) << error;
    int32_t n = 0;
    for (const LoadedVariable& v : p->Variables)
      if (v.entry.name == "N") std::memcpy(&n, v.address, sizeof n);
    EXPECT_EQ(n, 22);
    loader_.UnloadAllUnits();
  }
}

// A compiled unit whose tables contradict each other, or the code they
// describe, is refused before anything of it runs; the sound one runs.
TEST_F(LoaderTest, CompiledUnitsWhoseTablesDisagreeAreRefused) {
  CompiledScript script;
  std::string error;
  ASSERT_TRUE(script.Compile("PROGRAM P; VAR N : INTEGER; S : STRING; R : REAL;\n"
                             "PROCEDURE ADD(C : STRING); BEGIN S := S + C; END;\n"
                             "FUNCTION NEXT(X : INTEGER) : INTEGER; BEGIN RESULT := X + 1; END;\n"
                             "BEGIN S := 'abc'; N := NEXT(N); ADD('y'); END.",
                             error))
      << error;
  QpuUnit sound;
  ASSERT_TRUE(ReadQpuFile(script.folder + "/P.QPU", sound).ok());
  auto refused = [&](const QpuUnit& u, const std::string& what) {
    SCOPED_TRACE(what);
    ASSERT_TRUE(loader_.LoadQpuFile(Write("damaged.qpu", u)));
    EXPECT_EQ(loader_.LoaderLastError.rfind(folder_ + "/damaged.qpu: ", 0), 0u) << loader_.LoaderLastError;
    EXPECT_EQ(loader_.FindProgram("DAMAGED"), nullptr);
    EXPECT_EQ(loader_.FindVariable("S"), nullptr);
  };
  // The main entry anywhere in the last routine or in the main block,
  // except after bytes that read as a return (a call's displacement may
  // hold them): only the code's bytes tell the loader where a block ends.
  uint32_t last = 0;
  for (const QpuRoutine& r : sound.routines) last = std::max(last, r.codeOffset);
  for (uint32_t at = last + 1; at < sound.code.size(); ++at) {
    if (static_cast<int32_t>(at) == sound.mainEntry) continue;
    if (sound.code[at - 1] == 0xC3 || (at >= 3 && sound.code[at - 3] == 0xC2)) continue;
    QpuUnit u = sound;
    u.mainEntry = static_cast<int32_t>(at);
    refused(u, "main entry at " + std::to_string(at));
  }
  const auto variable = [](QpuUnit& u, const std::string& name) -> QpuVariable& {
    return *std::find_if(u.variables.begin(), u.variables.end(), [&](const QpuVariable& v) { return v.name == name; });
  };
  const auto fixup = [](QpuUnit& u, const std::string& name) -> QpuVarFixup& {
    return *std::find_if(u.varFixups.begin(), u.varFixups.end(), [&](const QpuVarFixup& f) { return f.name == name; });
  };
  struct Case {
    const char* what;
    std::function<void(QpuUnit&)> damage;
  };
  const Case cases[] = {
      {"a String of 2 bytes", [&](QpuUnit& u) { variable(u, "S").size = 2; }},
      {"a Real with array bounds", [&](QpuUnit& u) { variable(u, "R").lowBound = 255; }},
      {"an unknown type", [&](QpuUnit& u) { variable(u, "N").typeCode = 8; }},
      {"10 bytes more code", [&](QpuUnit& u) { u.code.resize(u.code.size() + 10); }},
      {"an addend far off", [&](QpuUnit& u) { fixup(u, "S").addend = 0x7FFFFFFF; }},
      {"an addend before the data", [&](QpuUnit& u) { fixup(u, "N").addend = 0xFFFFF000; }},
      {"a fix-up on its neighbour's bytes", [&](QpuUnit& u) { u.routineFixups[0].codeOffset = u.varFixups[0].codeOffset + 2; }},
      {"a fix-up on the main block's first bytes", [&](QpuUnit& u) { fixup(u, "N").codeOffset = u.mainEntry; }},
  };
  for (const Case& c : cases) {
    QpuUnit u = sound;
    c.damage(u);
    refused(u, c.what);
  }
  // The header's sizes against the tables, in the file itself.
  std::vector<uint8_t> good;
  ASSERT_TRUE(EncodeQpuUnit(sound, good, error)) << error;
  for (const auto& [at, by] : {std::pair<size_t, int>{15, 4}, {19, 10}}) {
    SCOPED_TRACE(at);
    std::vector<uint8_t> bytes = good;
    uint32_t v;
    std::memcpy(&v, &bytes[at], 4);
    v += static_cast<uint32_t>(by);
    std::memcpy(&bytes[at], &v, 4);
    FILE* f = std::fopen((folder_ + "/damaged.qpu").c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    EXPECT_TRUE(loader_.LoadQpuFile(folder_ + "/damaged.qpu"));
    EXPECT_NE(loader_.LoaderLastError, "");
    EXPECT_EQ(loader_.FindProgram("DAMAGED"), nullptr);
  }

  ASSERT_TRUE(loader_.LoadQpuFile(Write("sound.qpu", sound)));
  ASSERT_EQ(loader_.LoaderLastError, "");
  TProgRun* p = loader_.FindProgram("SOUND");
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(loader_.CallEntry(p->MainEntry, &error)) << error;
  for (const LoadedVariable& v : p->Variables) {
    if (v.entry.name == "S") {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(v.address) + 1, v.address[0]), "abcy");
    }
  }
}

// Units the fuzz driver found damaged in their code: a POPF where a LEA
// was (the trap flag set from the stack), and one with array bounds on a
// Real besides. Each is refused or ends its call with a run-time error.
TEST_F(LoaderTest, DamagedCodeEndsItsCallAndNothingElse) {
  const std::string data = std::string(KOV_TEST_DATA) + "/damaged_units/";
  for (const char* name : {"popf-1.qpu", "popf-2.qpu", "popf-bounds.qpu"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(loader_.LoadQpuFile(data + name));
    TProgRun* p = loader_.FindProgram(name);
    if (std::string(name) == "popf-bounds.qpu") {
      EXPECT_NE(loader_.LoaderLastError.find("variable R: array fields on no array"), std::string::npos)
          << loader_.LoaderLastError;
      EXPECT_EQ(p, nullptr);
      continue;
    }
    ASSERT_EQ(loader_.LoaderLastError, "");
    ASSERT_NE(p, nullptr);
    std::string error;
    EXPECT_FALSE(loader_.CallEntry(p->MainEntry, &error));
    EXPECT_NE(error, "");
    loader_.UnloadAllUnits();
  }
}

TEST_F(LoaderTest, UnlinkableUnitsAreRefusedAndLeaveNothing) {
  struct Case {
    const char* what;
    std::function<void(QpuUnit&)> change;
    std::string error;
  };
  const Case cases[] = {
      {"unknown variable", [](QpuUnit& u) { u.varFixups.push_back({"NOWHERE", 1, 0}); },
       "Variable Not Found NOWHERE"},
      {"unknown routine", [](QpuUnit& u) { u.routineFixups.push_back({"nothing", 1}); },
       "Function Not Found NOTHING"},
      {"outside library", [](QpuUnit& u) {
         u.routines.push_back(Routine("EXT", 0));
         u.routines.back().externalFlag = 1;
         u.routines.back().libraryName = "Absent.dll";
         u.routines.back().entryName = "OpenComDP";
       }, "Absent.dll Not Found [The specified module could not be found.]"},
      {"debug information", [](QpuUnit& u) { u.debugFlag = 1; }, "Loading Denied with debug InfosBAD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Code code;
    code.MovImm(EAX, 0).Ret();
    QpuUnit u = Unit(code, {Var("X", stInteger, 4)});
    c.change(u);
    EXPECT_TRUE(loader_.LoadQpuFile(Write("bad.qpu", u)));
    EXPECT_EQ(loader_.LoaderLastError, c.error);
    EXPECT_EQ(loader_.FindProgram("BAD"), nullptr);
    EXPECT_EQ(loader_.FindVariable("X"), nullptr);
  }
  EXPECT_FALSE(loader_.LoadQpuFile(folder_ + "/missing.qpu"));
  EXPECT_EQ(loader_.LoaderLastError, "File Not Found " + folder_ + "/missing.qpu");
}

TEST_F(LoaderTest, LyingUnitFilesAreRefusedAndLeaveNothing) {
  // One variable fix-up {X, 1, 0} and no routine fix-up: the file ends with
  // the fix-up's offset and addend and two end markers, after 6 code bytes
  // that follow the three entry offsets.
  Code code;
  code.MovImm(EAX, 0).Ret();
  code.varFixups.push_back({"X", 1, 0});
  std::vector<uint8_t> good;
  std::string error;
  ASSERT_TRUE(EncodeQpuUnit(Unit(code, {Var("X", stInteger, 4)}), good, error)) << error;
  const size_t fixupOffset = good.size() - 2 - 8;
  const size_t mainEntry = fixupOffset - 2 - 6 - 8;
  auto put = [](std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> lie;
  };
  const Case cases[] = {
      {"fix-up past the code", [&](std::vector<uint8_t>& b) { put(b, fixupOffset, 3); }},
      {"fix-up far past the code", [&](std::vector<uint8_t>& b) { put(b, fixupOffset, 0xFFFFFFFE); }},
      {"main entry past the code", [&](std::vector<uint8_t>& b) { put(b, mainEntry, 6); }},
      {"cut in the code", [&](std::vector<uint8_t>& b) { b.resize(mainEntry + 7); }},
      {"cut before the end marker", [&](std::vector<uint8_t>& b) { b.pop_back(); }},
      {"huge data size", [&](std::vector<uint8_t>& b) { put(b, 15, 0x7FFFFFFF); }},
  };
  {  // the untouched file loads
    FILE* f = std::fopen((folder_ + "/lie.qpu").c_str(), "wb");
    std::fwrite(good.data(), 1, good.size(), f);
    std::fclose(f);
    ASSERT_TRUE(loader_.LoadQpuFile(folder_ + "/lie.qpu"));
    ASSERT_EQ(loader_.LoaderLastError, "");
    loader_.QPUNLOAD("LIE");
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = good;
    c.lie(bytes);
    FILE* f = std::fopen((folder_ + "/lie.qpu").c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    EXPECT_TRUE(loader_.LoadQpuFile(folder_ + "/lie.qpu"));
    EXPECT_NE(loader_.LoaderLastError, "");
    EXPECT_EQ(loader_.FindProgram("LIE"), nullptr);
    EXPECT_EQ(loader_.FindVariable("X"), nullptr);
  }
}

TEST_F(LoaderTest, GlobalVariablesUnitUsesTheSharedLayoutInItsArea) {
  std::vector<uint8_t> area(1000, 0xCC);
  loader_.SetGlobalArea(area.data(), area.size());
  Code c;
  c.Ret();
  QpuUnit u = Unit(c, {Var("A", stInteger, 4, true, "3"), Var("N", stIntConst, 4, true, "5"),
                       Var("P", stByte, 1, false, "7"), Var("B", stWord, 2, true, "9")}, -1);
  std::vector<uint32_t> offsets;
  EXPECT_EQ(LayoutUnitVariables(u, offsets), 7u);
  EXPECT_EQ(offsets, (std::vector<uint32_t>{0, 4, 4, 5}));
  ASSERT_TRUE(loader_.LoadQpuFile(Write("MVarGlob.QPU", u)));
  ASSERT_EQ(loader_.LoaderLastError, "");
  EXPECT_EQ(loader_.FindVariable("A")->Address, area.data());
  EXPECT_EQ(loader_.FindVariable("B")->Address, area.data() + 5);
  EXPECT_EQ(area[4], 7) << "unexported entries take their room too";
  EXPECT_EQ(area[7], 0xCC) << "the area is not cleared";

  TakeShownMessages();
  TakeDialogLog();
  std::vector<uint8_t> small(6);
  loader_.SetGlobalArea(small.data(), small.size());
  u.stamp = 2;
  EXPECT_TRUE(loader_.LoadQpuFile(Write("MVarGlob.QPU", u)));
  EXPECT_EQ(loader_.LoaderLastError, "Global Variables too large 400 KBytes Maxi..");
  EXPECT_EQ(TakeShownMessages(), std::vector<std::string>{"Error: Global Variables too large 400 KBytes Maxi.."});
  // The box as asked: caption "Error", the text beside it.
  EXPECT_EQ(TakeDialogLog(), std::vector<std::string>{"Error: Global Variables too large 400 KBytes Maxi.."});
}

// The global variables' initial values go into the shared area only while
// no other process uses it: an outside program that maps the area (or an
// engine running beside) keeps the values it set there when MVARGLOB is
// loaded again.
TEST_F(LoaderTest, GlobalInitialValuesNeverResetAnAreaAnotherProcessUses) {
  ASSERT_TRUE(loader_.MapSharedGlobalArea());
  int32_t* temperature = reinterpret_cast<int32_t*>(GlobalVarsBase());
  Code c;
  c.Ret();
  QpuUnit u = Unit(c, {Var("TEMPERATURE", stInteger, 4, true, "7")}, -1);
  u.unitFlag = 1;
  auto load = [&] {
    ++u.stamp;  // a new file each time: loaded again
    ASSERT_TRUE(loader_.LoadQpuFile(Write("MVarGlob.QPU", u)));
    ASSERT_EQ(loader_.LoaderLastError, "");
  };
  load();
  EXPECT_EQ(*temperature, 7) << "an area nobody else uses";

  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t outside = fork();
  ASSERT_GE(outside, 0);
  if (outside == 0) {
    // Maps the area by its name, as another program would, and sets 42.
    auto mapped = SharedMemory::OpenOrCreate(kPlcVarAreaName, kPlcVarAreaSize);
    if (!mapped) _exit(1);
    const int32_t v = 42;
    std::memcpy(mapped->data() + 1, &v, sizeof v);
    if (write(ready[1], "w", 1) != 1) _exit(1);
    pause();  // until killed
    _exit(0);
  }
  char ch = 0;
  ASSERT_EQ(read(ready[0], &ch, 1), 1);
  close(ready[0]);
  close(ready[1]);
  EXPECT_EQ(*temperature, 42);
  load();
  EXPECT_EQ(*temperature, 42) << "loading MVARGLOB again reset the value another program set";
  kill(outside, SIGKILL);
  ASSERT_EQ(waitpid(outside, nullptr, 0), outside);
  load();
  EXPECT_EQ(*temperature, 7) << "the area is this program's alone again";
  loader_.UnloadAllUnits();
  StopGlobalStore();
}

TEST_F(LoaderTest, UsedUnitsLoadFirstAndUnloadingRunsTheLastCycle) {
  static int32_t sawEnd, exited;
  sawEnd = exited = 0;
  Code lib;
  lib.MovImm(EAX, 41).StoreVar("SHARED", EAX).Ret();
  QpuUnit l = Unit(lib, {Var("SHARED", stInteger, 4)});
  l.unitFlag = 1;
  Write("LIB.QPU", l);
  // The exit block frees the unit's instance through FREEMEM, here a probe.
  static const BuiltinRoutine freeMem = [] {
    BuiltinRoutine r = *FindBuiltinRoutine("FREEMEM");
    r.body = [](BuiltinCall&) { ++exited; };
    return r;
  }();
  loader_.AddSystemRoutine("FREEMEM", MakeBuiltinGate(freeMem));
  Code prog;
  prog.LoadVar(EAX, "SHARED").StoreVar("COPY", EAX);
  prog.LoadVar(EAX, "END_PROG").Store(&sawEnd, EAX).Ret();
  uint32_t exitAt = prog.Here();
  prog.AddressOf(EAX, "OBJ").MovImm(EDX, 4).Call("FREEMEM").Ret();
  QpuUnit p = Unit(prog, {Var("COPY", stInteger, 4), Var("OBJ", stObject, 4)});
  p.usedUnits = {"Lib"};
  p.exitEntry = static_cast<int32_t>(exitAt);
  ASSERT_TRUE(loader_.LoadQpuFile(Write("Prog.qpu", p)));
  ASSERT_EQ(loader_.LoaderLastError, "");
  ASSERT_NE(loader_.FindProgram("LIB"), nullptr);
  TProgRun* run = loader_.FindProgram("PROG");
  ASSERT_TRUE(loader_.CallEntry(run->MainEntry));
  EXPECT_EQ(At<int32_t>(loader_.FindVariable("COPY")), 41);
  EXPECT_EQ(sawEnd & 0xFF, 0);
  EXPECT_EQ(loader_.QPUNLOAD("lib"), 0) << "unloads PROG first, then LIB";
  EXPECT_EQ(sawEnd & 0xFF, 1) << "the last cycle sees END_PROG";
  EXPECT_EQ(exited, 1);
  EXPECT_EQ(LibraryVars.END_PROG, 0);
  EXPECT_EQ(loader_.FindProgram("PROG"), nullptr);
  EXPECT_EQ(loader_.FindProgram("LIB"), nullptr);
  EXPECT_EQ(loader_.FindVariable("COPY"), nullptr);
  EXPECT_TRUE(loader_.RunList.empty());
}

TEST_F(LoaderTest, AUnitsOwnNamesComeBeforeThoseOfItsUsedUnits) {
  Code lib;
  lib.Ret();
  QpuUnit l = Unit(lib, {Var("X", stInteger, 4)}, -1);
  l.routines = {Routine("F", 0, true)};
  Write("L.QPU", l);
  Code c;
  c.Call("F").MovImm(EAX, 5).StoreVar("X", EAX).Ret();
  uint32_t own = c.Here();
  c.MovImm(EAX, 6).StoreVar("Y", EAX).Ret();
  QpuUnit p = Unit(c, {Var("X", stInteger, 4), Var("Y", stInteger, 4)});
  p.routines = {Routine("F", own, true)};
  p.usedUnits = {"L"};
  p.unitFlag = 1;
  ASSERT_TRUE(loader_.LoadQpuFile(Write("P.QPU", p)));
  ASSERT_EQ(loader_.LoaderLastError, "");
  EXPECT_EQ(At<int32_t>(loader_.FindVariable("X P")), 5);
  EXPECT_EQ(At<int32_t>(loader_.FindVariable("X L")), 0);
  EXPECT_EQ(At<int32_t>(loader_.FindVariable("Y")), 6) << "its own F ran";
}

TEST_F(LoaderTest, CircularUsedUnitsAreRefused) {
  Code c;
  c.Ret();
  QpuUnit a = Unit(c, {}, -1);
  a.usedUnits = {"B"};
  QpuUnit b = Unit(c, {}, -1);
  b.usedUnits = {"A", "B"};
  Write("A.QPU", a);
  Write("B.QPU", b);
  EXPECT_TRUE(loader_.LoadQpuFile(folder_ + "/A.QPU"));
  EXPECT_EQ(loader_.LoaderLastError, "Circular unit reference A");
  EXPECT_TRUE(loader_.ProgRunList.empty());
}

TEST_F(LoaderTest, CodeStartsOnAPageOfItsOwn) {
  // A store to a variable on a page of code throws away the decoded code.
  Code c;
  c.MovImm(EAX, 1).StoreVar("A", EAX).Ret();
  ASSERT_TRUE(loader_.LoadQpuFile(Write("Paged.qpu", Unit(c, {Var("A", stInteger, 4)}))));
  TProgRun* p = loader_.FindProgram(folder_ + "/Paged.qpu");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p->CodeStart) % static_cast<uintptr_t>(sysconf(_SC_PAGESIZE)), 0u);
  EXPECT_LE(p->DataStart + p->DataSize, p->CodeStart);
}

TEST_F(LoaderTest, AUnitLoadedWhereAnotherWasStartsFromZerosAndItsOwnCode) {
  // The first unit leaves its marks in its data; an object variable is one
  // the loader gives no initial value, so it shows what the area held.
  Code first;
  first.MovImm(EAX, 0x1234567).StoreVar("O", EAX).Ret();
  QpuUnit a = Unit(first, {Var("O", stObject, 4, true)});
  a.unitFlag = 1;
  Code second;
  second.MovImm(EAX, 42).StoreVar("N", EAX).Ret();
  QpuUnit b = Unit(second, {Var("O", stObject, 4, true), Var("N", stInteger, 4, true)});
  b.unitFlag = 1;
  const std::string fileA = Write("Marks.qpu", a), fileB = Write("Clean.qpu", b);
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(loader_.LoadQpuFile(fileA));
    ASSERT_EQ(loader_.LoaderLastError, "");
    ASSERT_EQ(At<int32_t>(loader_.FindVariable("O")), 0x1234567);
    ASSERT_EQ(loader_.QPUNLOAD("MARKS"), 0);
    ASSERT_TRUE(loader_.LoadQpuFile(fileB));
    ASSERT_EQ(loader_.LoaderLastError, "");
    EXPECT_EQ(At<int32_t>(loader_.FindVariable("O")), 0) << "round " << round;
    EXPECT_EQ(At<int32_t>(loader_.FindVariable("N")), 42) << "the second unit's code runs, not the first's";
    ASSERT_EQ(loader_.QPUNLOAD("CLEAN"), 0);
  }
}

}  // namespace
