// RUNUSERPROG from compiled code: the screen cycle calls the named routine
// through the guard, once per cycle.
#include "scriptlib/core/user_prog.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "compiler/parser/scriptcompiler.h"
#include "platform/system/clock.h"
#include "platform/controls/forms.h"
#include "platform/events/messages.h"
#include "runtime/screens/runcycle.h"
#include "runtime/screens/screenlist.h"
#include "runtime/loader/screenloader.h"
#include "runtime/stores/sysvars.h"
#include "scriptlib/core/call_gate.h"
#include "scriptlib/core/loader.h"
#include "scriptlib/builtins/program_start.h"
#include "scriptlib/core/registration.h"
#include "platform/tests/support/temp_dir.h"

namespace {

// The main block reads INT_SYS1 and stores into RUNUSERPROG either 0 or the ADDR of one of three
// procedures. TICK counts its calls in N. BAD raises M and then computes 7 MOD 0. TAKESONE takes a
// parameter.
constexpr const char* kSource =
    "PROGRAM U;\n"
    "VAR N, M : INTEGER;\n"
    "PROCEDURE TICK;\n"
    "BEGIN\n  N := N + 1;\nEND;\n"
    "PROCEDURE BAD;\n"
    "VAR Z : INTEGER;\n"
    "BEGIN\n  Z := 0;\n  M := M + 1;\n  N := 7 MOD Z;\nEND;\n"
    "PROCEDURE TAKESONE(A : INTEGER);\n"
    "BEGIN\n  N := A;\nEND;\n"
    "BEGIN\n"
    "  IF INT_SYS1 = 0 THEN RUNUSERPROG := 0;\n"
    "  IF INT_SYS1 = 1 THEN RUNUSERPROG := ADDR(TICK);\n"
    "  IF INT_SYS1 = 2 THEN RUNUSERPROG := ADDR(BAD);\n"
    "  IF INT_SYS1 = 3 THEN RUNUSERPROG := ADDR(TAKESONE);\n"
    "END.\n";

// Fixture: compiles U.pas to U.QPU, loads it, and hooks the screen cycle so that each cycle calls
// the routine named by RUNUSERPROG.
class UserProg : public ::testing::Test {
 protected:
  void SetUp() override {
    kov::SetUiThread();
    kov::ResetQueueForTests();
    ResetRunCycle();
    ClearScreenList();
    ResetSystemVariables();
    savedException_ = Application->OnException;
    // Reports sent to Application->OnException are collected in reports so tests can count them.
    // TearDown puts the previous handler back.
    Application->OnException = [this](TObject*, const std::string& what) { reports.push_back(what); };

    dir_ = tmp_.path();
    std::ofstream(dir_ + "/U.pas", std::ios::binary) << kSource;
    BuiltinRegistrars reg;
    reg.helpers = &RegisterCompilerHelpers;
    reg.routines = &RegisterSystemRoutines;
    reg.variables = &RegisterSystemVariables;
    CompileOutput out;
    ASSERT_TRUE(CompileSource(dir_ + "/U.pas", reg, out)) << out.errors.Text();
    loader_ = std::make_unique<ScriptLoader>();
    AttachRuntimeEntries();
    // ADDR's entry is read after AttachRuntimeEntries and added to the loader under SYSTEM before
    // U.QPU is loaded, since U's main block calls ADDR.
    addrSlot_ = FindBuiltinRoutine("ADDR")->entry;
    loader_->AddRoutine("ADDR", &addrSlot_, "SYSTEM");
    loader_->LoadQpuFile(dir_ + "/U.QPU");
    ASSERT_EQ(loader_->LoaderLastError, "");
    prog_ = loader_->FindProgram("U");
    ASSERT_NE(prog_, nullptr);
    // TearDown removes this hook before it resets the loader.
    InstallUserProgCall();
  }
  void TearDown() override {
    UninstallUserProgCall();
    loader_.reset();
    ResetRunCycle();
    ResetSystemVariables();
    Application->OnException = savedException_;
  }

  // Runs the program's main block with INT_SYS1 = choice: it sets RUNUSERPROG.
  void Choose(int32_t choice) {
    // INT_SYS[0] is the variable the script reads as INT_SYS1.
    SystemVars.INT_SYS[0] = choice;
    std::string error;
    ASSERT_TRUE(loader_->CallEntry(prog_->MainEntry, &error)) << error;
  }
  // Reads a 4-byte integer at the loaded variable's address. An unknown name fails the test and
  // returns 0.
  int32_t Var(const char* name) {
    for (const LoadedVariable& v : prog_->Variables)
      if (v.entry.name == name) {
        int32_t x;
        std::memcpy(&x, v.address, 4);
        return x;
      }
    ADD_FAILURE() << name;
    return 0;
  }
  void Cycles(int n) {
    for (int i = 0; i < n; ++i) RunScreensCycle();
  }

  FakeClock clock_;
  ScopedClock useClock_{clock_};
  std::vector<std::string> reports;
  TempDir tmp_;
  std::string dir_;
  std::unique_ptr<ScriptLoader> loader_;
  TProgRun* prog_ = nullptr;
  RoutineEntry addrSlot_ = nullptr;
  TExceptionEvent savedException_;
};

// Choose(1) leaves TICK's address in RUNUSERPROG, so three cycles raise N to 3. After Choose(0),
// two more cycles leave N at 3.
TEST_F(UserProg, TheNamedProcedureRunsOncePerCycleAndZeroCallsNothing) {
  Choose(1);
  ASSERT_NE(SystemVars.RUNUSERPROG, 0);
  Cycles(3);
  EXPECT_EQ(Var("N"), 3);
  EXPECT_EQ(LoadStatus(), "RunUserProg");

  Choose(0);
  EXPECT_EQ(SystemVars.RUNUSERPROG, 0);
  Cycles(2);
  EXPECT_EQ(Var("N"), 3);
  EXPECT_TRUE(reports.empty()) << reports.front();
}

// BAD faults in every cycle, and M reaches 3 over three cycles, yet only the first fault is
// reported.
TEST_F(UserProg, AFaultAbortsThatCallOnlyAndIsReportedOnce) {
  Choose(2);
  // The terminate request is made before the faulting cycle. TerminateRequested falls back to 0,
  // which shows the cycle went on past the fault.
  RequestTerminate();
  Cycles(1);
  // The ending handshake after the routine still ran.
  EXPECT_EQ(TerminateRequested, 0);
  Cycles(2);
  EXPECT_EQ(Var("M"), 3) << "called in every cycle";
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("BAD"), std::string::npos) << reports[0];

  // A routine that works again ends the silence: the next fault is told.
  Choose(1);
  Cycles(1);
  EXPECT_EQ(Var("N"), 1);
  Choose(2);
  Cycles(1);
  // TICK succeeded between the two faults, so the second fault is reported again, making two
  // reports.
  EXPECT_EQ(reports.size(), 2u);
}

// CallUserProg refuses a procedure that takes a parameter, a variable's address, and an address
// that belongs to no loaded routine. An unknown address is shown in 8 hex digits, so 0x1234
// becomes 00001234.
TEST_F(UserProg, AddressesThatAreNoPlainProcedureAreRefused) {
  Choose(3);
  const int32_t takesOne = SystemVars.RUNUSERPROG;
  int32_t variable = 0;
  // N's loaded address is cut to 32 bits, the form RUNUSERPROG holds.
  for (const LoadedVariable& v : prog_->Variables)
    if (v.entry.name == "N") variable = static_cast<int32_t>(reinterpret_cast<uintptr_t>(v.address));
  struct Case {
    const char* what;
    int32_t address;
    const char* text;
  };
  const Case cases[] = {
      {"a procedure with a parameter", takesOne, "TAKESONE is not a procedure without parameters"},
      {"a variable's address", variable, "no routine of a loaded unit"},
      {"a made-up number", 0x1234, "no routine of a loaded unit at 00001234"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    EXPECT_FALSE(CallUserProg(*loader_, c.address, &error));
    EXPECT_NE(error.find(c.text), std::string::npos) << error;
  }
  // In the cycle: nothing runs, one report.
  Cycles(3);
  // RUNUSERPROG still holds TAKESONE's address, so the cycle refuses it three times, N stays 0,
  // and there is one report.
  EXPECT_EQ(Var("N"), 0);
  EXPECT_EQ(reports.size(), 1u);
}

TEST_F(UserProg, AnUnloadedUnitsRoutineIsNoLongerCalled) {
  Choose(1);
  Cycles(1);
  loader_->QPUNLOAD("U");
  // The unit prog_ pointed to is unloaded, so the pointer is cleared. RUNUSERPROG keeps the old
  // address, and the next cycle's report says no loaded unit has that routine.
  prog_ = nullptr;
  Cycles(2);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("no routine of a loaded unit"), std::string::npos) << reports[0];
}

// StartScriptLibrary installs the cycle's call and makes its loader the active one.
// StopScriptLibrary removes both.
TEST(UserProgStart, TheLibrarysStartInstallsTheCallAndItsEndRemovesIt) {
  ResetRunCycle();
  StartScriptLibrary(false);
  EXPECT_TRUE(static_cast<bool>(CycleSeams().CallUserProg));
  EXPECT_EQ(ProgramScriptLoader(), ActiveScriptLoader());
  StopScriptLibrary();
  EXPECT_FALSE(static_cast<bool>(CycleSeams().CallUserProg));
  EXPECT_EQ(ProgramScriptLoader(), nullptr);
}

// The counter the installed routine raises. ActiveDveProc is a plain function pointer, so the
// lambda below cannot capture and must use a global.
int g_dveRaised = 0;

TEST(ActiveDve, TheBuiltinCallsTheRoutineTheRunTimeInstalled) {
  const BuiltinRoutine* row = FindBuiltinRoutine("ACTIVEDVE");
  ASSERT_NE(row, nullptr);
  EXPECT_TRUE(row->built);
  BuiltinCall call;
  call.row = row;
  void (*saved)() = ActiveDveProc;
  ActiveDveProc = nullptr;
  row->body(call);  // nothing installed yet: nothing happens
  ActiveDveProc = [] { ++g_dveRaised; };
  row->body(call);
  EXPECT_EQ(g_dveRaised, 1);
  ActiveDveProc = saved;
}

}  // namespace
