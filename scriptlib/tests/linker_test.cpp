// Linking across units and outside libraries, the task list and its
// executor, embedded files, address files and reloads of changed units.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "platform/system/clock.h"
#include "runtime/stores/globalvars.h"
#include "scriptlib/core/embedded_files.h"
#include "scriptlib/core/library_vars.h"
#include "scriptlib/core/loader.h"
#include "scriptlib/core/task_list.h"
#include "platform/tests/support/temp_dir.h"
#include "scriptlib/tests/support/machine_code.h"

namespace {

using namespace mc;
namespace fs = std::filesystem;

const std::string kProbe = std::string(KOV_BINARY_DIR) + "/scriptlib/probe/KovProbe.so";

// Builds a unit from assembled code and copies the code's variable and routine fixups, which the
// loader patches when it links. The stamp starts at 1; tests raise it so that a rewritten file
// counts as changed. main is a code offset, and the tests pass -1 for units whose main they never
// call.
QpuUnit MakeUnit(const Code& code, std::vector<QpuVariable> vars, int32_t main, uint8_t unitFlag) {
  QpuUnit u;
  u.stamp = 1;
  u.variables = std::move(vars);
  u.code = code.bytes;
  u.varFixups = code.varFixups;
  u.routineFixups = code.routineFixups;
  u.mainEntry = main;
  u.unitFlag = unitFlag;
  return u;
}

// Marks the routine as an external stdcall import of entry from library, so linking has to bind it
// to a library instead of to code in the unit.
QpuRoutine Import(const std::string& name, const std::string& library, const std::string& entry) {
  QpuRoutine r = Routine(name, 0);
  r.externalFlag = 1;
  r.stdcallFlag = 1;
  r.libraryName = library;
  r.entryName = entry;
  return r;
}

// Reads a file whole in binary mode, so address files and extracted files compare byte for byte,
// CR LF included; a missing file reads as an empty string.
std::string ReadText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

class LinkerTest : public ::testing::Test {
 protected:
  // dataSize is derived from the unit's other fields, so it is set last, just before writing;
  // tests that call WriteUnit directly set it the same way.
  std::string Write(const std::string& name, QpuUnit u) {
    u.dataSize = QpuDataSize(u);
    return WriteUnit(folder_, name, u);
  }
  // Reads a 4-byte integer variable at its run-time address. The value -999 marks a variable that
  // is not registered, so a missing variable fails an equality check instead of crashing the test.
  int32_t Int(const std::string& name) {
    const TVarRun* v = loader_.FindVariable(name);
    if (!v) return -999;
    int32_t x;
    std::memcpy(&x, v->Address, 4);
    return x;
  }
  // Calls a registered routine through its slot; it returns false both when the routine is unknown
  // and when the call fails.
  bool Run(const std::string& routine) {
    const TFuncRun* f = loader_.FindRoutine(routine);
    return f && loader_.CallEntry(*f->Slot);
  }

  // tmp_ is declared before folder_, so it is constructed first and folder_ can take its path.
  TempDir tmp_;
  const std::string folder_ = tmp_.path();
  // Declared last, so the loader is destroyed first, before the temporary folder is removed.
  ScriptLoader loader_;
};

TEST_F(LinkerTest, AUnitUsingTwoOthersLinksToTheirVariablesAndRoutines) {
  Code b;
  // B's main runs when B loads, which is why BVAL already holds 7 when A calls TWICE.
  b.MovImm(EAX, 7).StoreVar("BVAL", EAX).Ret();  // main: BVAL := 7
  uint32_t twice = b.Here();
  b.LoadVar(EAX, "BVAL").B({0x01, 0xC0}).Ret();  // TWICE: EAX := BVAL * 2
  QpuUnit ub = MakeUnit(b, {Var("BVAL", stInteger, 4)}, 0, 1);
  ub.routines = {Routine("TWICE", twice, true)};
  Write("B.QPU", ub);
  Code c;
  c.Ret();
  // C has no main, and CVAL takes its initial value 100 from the unit file.
  Write("C.QPU", MakeUnit(c, {Var("CVAL", stInteger, 4, true, "100")}, -1, 1));
  Code a;
  a.Call("TWICE").B({0x03, 0x05});  // add eax,[CVAL]
  // The add's 4-byte displacement gets a fixup by hand at the current offset; the D(0) that
  // follows reserves those bytes for the loader to patch with CVAL's address.
  a.varFixups.push_back({"CVAL", a.Here(), 0});
  a.D(0).StoreVar("RESULT", EAX).Ret();
  QpuUnit ua = MakeUnit(a, {Var("RESULT", stInteger, 4)}, 0, 0);
  // The lower-case "c" still finds C.QPU, and that unit registers as "C".
  ua.usedUnits = {"B", "c"};
  ASSERT_TRUE(loader_.LoadQpuFile(Write("A.QPU", ua)));
  ASSERT_EQ(loader_.LoaderLastError, "");
  ASSERT_EQ(loader_.ProgRunList.size(), 3u);
  EXPECT_EQ(loader_.ProgRunList[0]->Name, "B") << "used units load first, in file order";
  EXPECT_EQ(loader_.ProgRunList[1]->Name, "C");
  EXPECT_EQ(loader_.ProgRunList[2]->Name, "A");
  ASSERT_TRUE(loader_.CallEntry(loader_.FindProgram("A")->MainEntry));
  // 114 = 2 * 7 from TWICE plus 100 from CVAL, so both the routine link into B and the variable
  // link into C took effect.
  EXPECT_EQ(Int("RESULT"), 114);

  // A changed file of a loaded unit replaces it, and its users go with it.
  ub.stamp = 2;
  // The new stamp makes B's file count as changed, so B is replaced. A uses B, so A is unloaded
  // with its variables; C does not depend on B and stays.
  ASSERT_TRUE(loader_.LoadQpuFile(Write("B.QPU", ub)));
  EXPECT_EQ(loader_.FindProgram("A"), nullptr);
  EXPECT_EQ(loader_.FindVariable("RESULT"), nullptr);
  EXPECT_NE(loader_.FindProgram("C"), nullptr);
}

TEST_F(LinkerTest, AFailedUsedUnitLeavesTheUserUnregisteredWithTheError) {
  Code ok;
  ok.Ret();
  // GOOD links; BAD calls a routine that no unit exports, so its link fails.
  Write("GOOD.QPU", MakeUnit(ok, {Var("G", stInteger, 4)}, -1, 1));
  Code bad;
  bad.Call("NOSUCH").Ret();
  Write("BAD.QPU", MakeUnit(bad, {Var("X", stInteger, 4)}, -1, 1));
  Code top;
  top.Ret();
  QpuUnit t = MakeUnit(top, {Var("MINE", stInteger, 4)}, -1, 0);
  t.routines = {Routine("MYROUTINE", 0, true)};
  t.usedUnits = {"GOOD", "BAD"};
  // LoadQpuFile still returns true; the failure shows only in LoaderLastError.
  EXPECT_TRUE(loader_.LoadQpuFile(Write("TOP.QPU", t)));
  EXPECT_EQ(loader_.LoaderLastError, "Function Not Found NOSUCH");
  // Both the failing used unit and the unit that uses it are gone, and the checks below show their
  // variables and routines are unregistered too.
  for (const char* gone : {"TOP", "BAD"}) EXPECT_EQ(loader_.FindProgram(gone), nullptr) << gone;
  EXPECT_EQ(loader_.FindVariable("MINE"), nullptr);
  EXPECT_EQ(loader_.FindVariable("X"), nullptr);
  EXPECT_EQ(loader_.FindRoutine("MYROUTINE"), nullptr);
  // TOP, the only unit here with unit flag 0, is not left on the run list.
  EXPECT_TRUE(loader_.RunList.empty());
  EXPECT_EQ(loader_.LoaderBusy.load(), 0) << "the busy byte is cleared on every path";
}

// A unit whose main calls an imported stdcall routine with (1, 2) and keeps
// the result in X; a wrong argument order or an unbalanced stack shows.
QpuUnit ImportingUnit(const std::string& library, const std::string& entry) {
  Code c;
  // Pushing 2 and then 1 leaves 1 on top, which is the first-argument position for stdcall, so the
  // probe sees the arguments as (1, 2).
  c.PushImm(2).PushImm(1).Call("COMBINE").StoreVar("X", EAX).Ret();
  QpuUnit u = MakeUnit(c, {Var("X", stInteger, 4)}, 0, 1);
  u.routines = {Import("COMBINE", library, entry)};
  return u;
}

TEST_F(LinkerTest, ImportsBindByLibraryFileAndEntryName) {
  ASSERT_TRUE(fs::exists(kProbe)) << kProbe;
  struct Case {
    const char* fileOnDisk;  // copy of the probe in the unit's folder
    const char* library;     // as the unit names it
    const char* entry;
    std::string error;
  };
  // Library names match in any case. A .dll name also finds a .so with the same base name or with
  // the lib prefix, and a real .dll file is found despite a case difference. Entry names, by
  // contrast, must match exactly.
  const Case cases[] = {
      {"KovProbe.so", "KovProbe.dll", "ProbeCombine", ""},
      {"KovProbe.so", "KOVPROBE.DLL", "ProbeCombine", ""},
      {"libKovLib.so", "KovLib.dll", "ProbeCombine", ""},
      {"Exact.dll", "exact.dll", "ProbeCombine", ""},
      {"KovProbe.so", "KovProbe.dll", "probecombine",
       "probecombine Not Found"},  // entry names keep their case
      {"KovProbe.so", "kernel32.dll", "GetTickCount",
       "kernel32.dll Not Found [The specified module could not be found.]"},
      // Of user32.dll only the two message routines exist, never a file of that name.
      {"user32.so", "user32.dll", "ProbeCombine",
       "user32.dll Not Found [The specified module could not be found.]"},
  };
  // Each case gets its own subfolder, so the probe copy of one case cannot satisfy the import of
  // another.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.library);
    std::string sub = folder_ + "/u" + std::to_string(n++);
    fs::create_directory(sub);
    fs::copy_file(kProbe, sub + "/" + c.fileOnDisk);
    QpuUnit u = ImportingUnit(c.library, c.entry);
    u.dataSize = QpuDataSize(u);
    EXPECT_TRUE(loader_.LoadQpuFile(WriteUnit(sub, "IMP.QPU", u)));
    EXPECT_EQ(loader_.LoaderLastError, c.error);
    if (c.error.empty()) {
      // 12 is the probe's result for the arguments 1 and 2 that ImportingUnit pushes.
      EXPECT_EQ(Int("X"), 12);
      EXPECT_EQ(loader_.LastRunError, "");
    } else {
      EXPECT_EQ(loader_.FindProgram("IMP"), nullptr);
      EXPECT_EQ(loader_.FindVariable("X"), nullptr);
    }
    // Unloading lets the next case load IMP again from its own folder.
    loader_.QPUNLOAD("IMP");
  }
}

TEST_F(LinkerTest, LibrariesAreNeverTakenFromTheCurrentFolder) {
  std::string here = folder_ + "/cwd";
  fs::create_directory(here);
  fs::copy_file(kProbe, here + "/KovProbe.so");
  std::string units = folder_ + "/units";
  fs::create_directory(units);
  QpuUnit u = ImportingUnit("KovProbe.dll", "ProbeCombine");
  u.dataSize = QpuDataSize(u);
  std::string file = WriteUnit(units, "IMP.QPU", u);
  // The current folder holds the probe and the unit's folder does not, so a successful import here
  // would mean the current folder had been searched.
  std::string before = fs::current_path();
  ASSERT_EQ(chdir(here.c_str()), 0);
  loader_.LoadQpuFile(file);
  // The folder is restored before any expectation is checked, so a failing check cannot leave the
  // process in the wrong folder.
  ASSERT_EQ(chdir(before.c_str()), 0);
  // rfind at position 0 tests that the error starts with this prefix; the system message after it
  // is left unchecked.
  EXPECT_EQ(loader_.LoaderLastError.rfind("KovProbe.dll Not Found [", 0), 0u) << loader_.LoaderLastError;
  EXPECT_EQ(loader_.FindProgram("IMP"), nullptr);
}

TEST_F(LinkerTest, UnitsAndLibrariesAreFoundInTheModulesFolder) {
  // With ModulesFolder set, the bare lower-case unit name resolves to MODIMP.QPU in that folder,
  // and the probe copy beside it serves the import.
  loader_.ModulesFolder = folder_;
  fs::copy_file(kProbe, folder_ + "/KovProbe.so");
  QpuUnit u = ImportingUnit("KovProbe.dll", "ProbeCombine");
  Write("MODIMP.QPU", u);
  ASSERT_TRUE(loader_.LoadQpuFile("modimp.qpu"));
  EXPECT_EQ(loader_.LoaderLastError, "");
  EXPECT_EQ(Int("X"), 12);
  // The one import opened exactly one library handle.
  EXPECT_EQ(loader_.LibraryHandles.size(), 1u);
}

TEST_F(LinkerTest, ALoadWaitsForAnExecutorOnAnotherThread) {
  // W's main, run while it loads, notes whether an executor still ran tasks.
  Code c;
  // The unit's main copies the byte at ExecutorBusy into SEEN, so SEEN shows whether the executor
  // was marked busy when main ran. SEEN starts at 7, so a main that never ran is also visible.
  c.B({0x0F, 0xB6, 0x05}).D(Addr(&loader_.ExecutorBusy)).StoreVar("SEEN", EAX).Ret();
  QpuUnit w = MakeUnit(c, {Var("SEEN", stInteger, 4, true, "7")}, 0, 1);
  std::string file = Write("W.QPU", w);

  // An executor on this thread is the caller itself: no wait.
  ASSERT_TRUE(loader_.BeginExecutorBusy());
  loader_.LoadQpuFile(file);
  loader_.EndExecutorBusy();
  ASSERT_EQ(loader_.LoaderLastError, "");
  EXPECT_EQ(Int("SEEN"), 1);

  std::atomic<bool> held{false};
  // This thread holds the executor until the loader marks itself busy, then lets go. The load
  // therefore has to wait for that release before it can run W's main.
  std::thread executor([&] {
    ASSERT_TRUE(loader_.BeginExecutorBusy());
    held = true;
    while (!loader_.LoaderBusy) std::this_thread::yield();
    loader_.EndExecutorBusy();
  });
  while (!held) std::this_thread::yield();
  // The new stamp makes W's file count as changed, so the second load replaces W and runs its main
  // again.
  w.stamp = 2;
  loader_.LoadQpuFile(Write("W.QPU", w));
  executor.join();
  ASSERT_EQ(loader_.LoaderLastError, "");
  EXPECT_EQ(Int("SEEN"), 0) << "the unit ran only once the executor had let go";
  EXPECT_EQ(loader_.LoaderBusy.load(), 0);
}

// TICK: a task counting its runs and the runs that saw START_PROG.
// CTRL: routines that drive TICK through the task built-ins.
class TaskListTest : public LinkerTest {
 protected:
  // TICK has unit flag 0 and period 10, and it is the unit that enters the run list. CTRL has unit
  // flag 1 and only exports the control routines; CTRL is loaded before TICK.
  void SetUp() override {
    LinkerTest::SetUp();
    Code t;
    t.B({0xFF, 0x05});  // inc dword [RUNS]
    // Each fixup is recorded at Here() just before D(0) reserves the 4-byte operand it patches.
    t.varFixups.push_back({"RUNS", t.Here(), 0});
    t.D(0).B({0x0F, 0xB6, 0x05});  // movzx eax, byte [START_PROG]
    t.varFixups.push_back({"START_PROG", t.Here(), 0});
    t.D(0).B({0x01, 0x05});  // add [FIRSTS], eax
    t.varFixups.push_back({"FIRSTS", t.Here(), 0});
    t.D(0).Ret();
    // RUNS counts every run. FIRSTS adds START_PROG's byte each time, so it grows only on runs
    // that saw that byte set.
    QpuUnit tick = MakeUnit(t, {Var("RUNS", stInteger, 4), Var("FIRSTS", stInteger, 4)}, 0, 0);
    tick.period = 10;
    Write("TICK.QPU", tick);

    Code c;
    // Each routine first puts TNAME's address in EAX as the task name; its body then adds any
    // further argument and the built-in call.
    auto routine = [&](const char* name, std::function<void()> body) {
      routines_.push_back(Routine(name, c.Here(), true));
      c.AddressOf(EAX, "TNAME");
      body();
      c.Ret();
    };
    // STOPT and STARTT differ only in EDX's low byte; the test expects state 1 after STOPT and 0
    // after STARTT.
    routine("STOPT", [&] { c.MovImm(EDX, 0xAB00).Call("RUNTASK"); });  // Run: low byte 0
    routine("STARTT", [&] { c.MovImm(EDX, 0xAB01).Call("RUNTASK"); });
    routine("QUERY", [&] { c.Call("GETTASK").StoreVar("STATE", EAX); });
    routine("RETIME", [&] { c.MovImm(EDX, 0).Call("SETTASK"); });
    routine("KICK", [&] { c.Call("CALLTASK"); });
    // TNAME names the task by a lower-case path in another folder, yet the built-ins find TICK, so
    // only the bare name matters to them.
    QpuUnit ctrl = MakeUnit(c, {Var("TNAME", stString, 256, true, "c:\\any\\tick.qpu"),
                                Var("STATE", stInteger, 4)}, -1, 1);
    ctrl.routines = routines_;
    Write("CTRL.QPU", ctrl);
    ASSERT_TRUE(loader_.LoadQpuFile(folder_ + "/CTRL.QPU"));
    ASSERT_TRUE(loader_.LoadQpuFile(folder_ + "/TICK.QPU"));
    ASSERT_EQ(loader_.LoaderLastError, "");
  }
  // Reads GETTASK's answer. The tests expect 0 for a running task, 1 for a stopped one and 4 for
  // one not loaded.
  int32_t State() {
    EXPECT_TRUE(Run("QUERY"));
    return Int("STATE");
  }
  std::vector<QpuRoutine> routines_;
};

TEST_F(TaskListTest, TheExecutorRunsATaskAtItsPeriod) {
  // The fake clock starts at a fixed nonzero time, and the first RunDue already finds the task
  // due.
  FakeClock clock(5'000'000'000ull);
  ScopedClock scoped(clock);
  TaskExecutor executor(loader_);
  ASSERT_EQ(loader_.RunList.size(), 1u);
  EXPECT_EQ(loader_.RunList[0]->Period, 10);
  struct Step {
    uint32_t advance;
    int ran;
    int32_t runs, firsts, wait;
  };
  // Trace with period 10: after +0 it runs and waits 10; +5 leaves 5; +5 runs again; +9 leaves 1;
  // +36 is 35 ms past due, yet it gives one run and a fresh wait of 10 counted from now.
  const Step steps[] = {
      {0, 1, 1, 1, 10},   // the first run at once, with START_PROG
      {5, 0, 1, 1, 5},
      {5, 1, 2, 1, 10},   // one period later
      {9, 0, 2, 1, 1},
      {36, 1, 3, 1, 10},  // far behind: one run, the missed ones are skipped
      {10, 1, 4, 1, 10},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.advance);
    clock.AdvanceMillis(s.advance);
    EXPECT_EQ(executor.RunDue(), s.ran);
    EXPECT_EQ(Int("RUNS"), s.runs);
    EXPECT_EQ(Int("FIRSTS"), s.firsts);
    EXPECT_EQ(executor.MillisToNextDue(), s.wait);
  }
  // START_PROG is cleared after the first run, which is why FIRSTS stays at 1.
  EXPECT_EQ(LibraryVars.START_PROG, 0);

  loader_.LoaderBusy = 1;  // a load in progress holds the executor off
  clock.AdvanceMillis(50);
  EXPECT_EQ(executor.RunDue(), 0);
  loader_.LoaderBusy = 0;
  // Once the loader is idle, the overdue task runs exactly once.
  EXPECT_EQ(executor.RunDue(), 1);
}

TEST_F(TaskListTest, TaskBuiltinsStartStopQueryRetimeAndCall) {
  FakeClock clock;
  ScopedClock scoped(clock);
  TaskExecutor executor(loader_);
  // TICK starts in state 0, running.
  EXPECT_EQ(State(), 0);
  ASSERT_TRUE(Run("STOPT"));
  EXPECT_EQ(State(), 1);
  EXPECT_EQ(executor.RunDue(), 0) << "a stopped task does not run";
  // A result of -1 means no task is due at any future time.
  EXPECT_EQ(executor.MillisToNextDue(), -1);
  ASSERT_TRUE(Run("KICK"));
  EXPECT_EQ(Int("RUNS"), 1) << "CALLTASK runs it whatever its state";
  ASSERT_TRUE(Run("STARTT"));
  EXPECT_EQ(State(), 0);
  ASSERT_TRUE(Run("RETIME"));
  // RETIME passes 0 through SETTASK, and the period is stored as given.
  EXPECT_EQ(loader_.FindProgram("TICK")->Period, 0) << "SETTASK stores any value";
  EXPECT_EQ(executor.RunDue(), 1);
  clock.AdvanceMillis(1);
  EXPECT_EQ(executor.RunDue(), 1) << "a period below 1 runs every millisecond";
  // QPUNLOAD accepts the unit name in any case and returns 1 here.
  EXPECT_EQ(loader_.QPUNLOAD("Tick"), 1);
  EXPECT_EQ(State(), 4) << "an unloaded task is unknown";
  ASSERT_TRUE(Run("KICK"));  // nothing to call
  // Calling a task that is not loaded leaves no run error.
  EXPECT_EQ(loader_.LastRunError, "");
}

// A unit carrying files in its trailer.
QpuUnit WithFiles(std::vector<std::pair<std::string, std::string>> files) {
  Code c;
  c.Ret();
  QpuUnit u = MakeUnit(c, {Var("V", stInteger, 4)}, -1, 1);
  // The trailer also carries a picture and a description besides the files, and
  // EncodeQpuEmbeddedFiles writes all of them into u.trailer.
  QpuEmbeddedFiles e;
  e.picture = {1, 2};
  e.description = {'d'};
  for (auto& [name, contents] : files) e.files.push_back({name, {contents.begin(), contents.end()}});
  std::string error;
  EXPECT_TRUE(EncodeQpuEmbeddedFiles(e, u.trailer, error)) << error;
  // Set only after encoding succeeds, so the unit is marked as carrying files only when its
  // trailer holds them.
  u.embeddedFlag = 1;
  return u;
}

// Runs from a current folder with a run-time project folder; both come back.
class RunFrom {
 public:
  // Saves the current folder and the project folder before changing either. The destructor
  // restores both, even when an assertion ends the test early.
  RunFrom(const std::string& current, const std::string& project)
      : cwd_(fs::current_path()), project_(StoreProjectFolder()) {
    fs::current_path(current);
    StoreProjectFolder() = project;
  }
  ~RunFrom() {
    fs::current_path(cwd_);
    StoreProjectFolder() = project_;
  }

 private:
  fs::path cwd_;
  std::string project_;
};

// A unit's files go to the run time's project folder when the current
// folder holds a file named as the unit, upper case and bare.
TEST_F(LinkerTest, EmbeddedFilesAreWrittenIntoTheProjectFolderWhenTheCurrentFolderAsks) {
  const std::string project = folder_ + "/project", units = folder_ + "/units";
  fs::create_directories(project);
  fs::create_directories(units);
  RunFrom where(folder_, project);
  {
    // An older, longer file at the target shows whether the write replaces the file or only
    // overwrites its first bytes.
    std::ofstream old(project + "/b.txt");
    old << "an older and longer text";
  }
  QpuUnit emb = WithFiles({{"FILE a.bin", "AB"}, {"b.txt", "new"}});
  emb.dataSize = QpuDataSize(emb);
  ASSERT_TRUE(loader_.LoadQpuFile(WriteUnit(units, "OTHER.QPU", emb)));
  ASSERT_EQ(loader_.LoaderLastError, "");
  EXPECT_FALSE(fs::exists(project + "/a.bin")) << "no file OTHER in the current folder";

  // A one-line file named EMB, in upper case with no extension, in the current folder asks for
  // EMB's files.
  std::ofstream(folder_ + "/EMB").put('\n');
  ASSERT_TRUE(loader_.LoadQpuFile(WriteUnit(units, "EMB.QPU", emb)));
  ASSERT_EQ(loader_.LoaderLastError, "");
  EXPECT_EQ(ReadText(project + "/a.bin"), "AB") << "the name follows the first blank";
  EXPECT_EQ(ReadText(project + "/b.txt"), "new") << "the old file is replaced whole";
  EXPECT_FALSE(fs::exists(units + "/a.bin")) << "not beside the unit";
  // EMB is found in the second listed folder even though the first one does not exist; NONE exists
  // in no listed folder.
  EXPECT_TRUE(QpuHasEmbeddedFiles("EMB", {folder_ + "/nowhere", units}));
  EXPECT_FALSE(QpuHasEmbeddedFiles("NONE", {units}));
}

TEST_F(LinkerTest, EmbeddedFilesWithHostileNamesAreRefusedWhole) {
  RunFrom where(folder_, folder_);
  std::ofstream(folder_ + "/HOSTILE").put('\n');
  // Each bad name comes after a harmless ok.txt, so a written ok.txt would show that extraction
  // began before all names were checked. The names cover a parent-relative path, a bare "..", both
  // separators, a drive-relative name and an absolute path.
  for (const char* name : {"X ../escape.txt", "..", "sub/x.txt", "sub\\x.txt", "C:x.txt", "/etc/x"}) {
    SCOPED_TRACE(name);
    std::string error;
    std::string unit = Write("HOSTILE.QPU", WithFiles({{"ok.txt", "1"}, {name, "2"}}));
    // Direct extraction and loading both refuse. The load still returns true, with the reason in
    // LoaderLastError and the unit left unregistered.
    EXPECT_FALSE(ExtractEmbeddedFiles(unit, folder_ + "/target", error));
    EXPECT_NE(error.find("Embedded file name refused"), std::string::npos) << error;
    EXPECT_TRUE(loader_.LoadQpuFile(unit));
    EXPECT_NE(loader_.LoaderLastError.find("Embedded file name refused"), std::string::npos);
    EXPECT_EQ(loader_.FindProgram("HOSTILE"), nullptr);
    EXPECT_FALSE(fs::exists(folder_ + "/ok.txt")) << "nothing is written before every name is checked";
  }
  // The name with ../ did not put a file above the test folder.
  EXPECT_FALSE(fs::exists(fs::path(folder_).parent_path() / "escape.txt"));
}

// A trailer whose second tag is not DATA carries no files, and the unit
// loads whether or not the current folder asks for its files.
TEST_F(LinkerTest, ATrailerWithAnotherSecondTagExtractsNothingAndTheUnitLoads) {
  const std::string units = folder_ + "/units";
  fs::create_directories(units);
  RunFrom where(folder_, folder_);
  QpuUnit wrong = WithFiles({{"c.txt", "x"}});
  wrong.trailer[1 + 6 + 4 + 2 + 1] = 'X';  // "DATA" -> "XATA"
  wrong.dataSize = QpuDataSize(wrong);
  const std::string unit = WriteUnit(units, "WRONG.QPU", wrong);
  std::string error;
  // The direct extraction reports success and writes nothing.
  EXPECT_TRUE(ExtractEmbeddedFiles(unit, folder_, error)) << error;
  // The unit must load and unload both before and after the current folder gets a WRONG file
  // asking for its files.
  for (bool asked : {false, true}) {
    SCOPED_TRACE(asked ? "the current folder asks" : "nobody asks");
    if (asked) std::ofstream(folder_ + "/WRONG").put('\n');
    ASSERT_TRUE(loader_.LoadQpuFile(unit));
    EXPECT_EQ(loader_.LoaderLastError, "");
    EXPECT_NE(loader_.FindProgram("WRONG"), nullptr);
    // QPUNLOAD's result here is only required to be non-negative.
    EXPECT_GE(loader_.QPUNLOAD("WRONG"), 0);
  }
  EXPECT_FALSE(fs::exists(folder_ + "/c.txt"));
  EXPECT_FALSE(fs::exists(units + "/c.txt"));
}

TEST_F(LinkerTest, AddressFilesListTheCodeAndEachVariable) {
  loader_.WriteAddressFiles = true;
  Code c;
  c.Ret();
  QpuUnit u = MakeUnit(c, {Var("A", stInteger, 4), Var("B", stInteger, 4)}, -1, 1);
  // typeName ends each line of the address file.
  u.variables[0].typeName = "Integer";
  u.variables[1].typeName = "Integer";
  ASSERT_TRUE(loader_.LoadQpuFile(Write("Adr.QPU", u)));
  ASSERT_EQ(loader_.LoaderLastError, "");
  const TProgRun* p = loader_.FindProgram("ADR");
  // ADR.VAD holds nothing but the 4-byte address where the code starts, and its name is upper case
  // even though the unit file is Adr.QPU.
  std::string vad = ReadText(folder_ + "/ADR.VAD");
  ASSERT_EQ(vad.size(), 4u);
  uint32_t code;
  std::memcpy(&code, vad.data(), 4);
  EXPECT_EQ(code, Addr(p->CodeStart));
  // Each VID line is name=address=size=18=type followed by CR LF. B's address is A's plus 4, so
  // the variables lie back to back in declaration order.
  uint32_t a = Addr(loader_.FindVariable("A")->Address);
  EXPECT_EQ(ReadText(folder_ + "/ADR.VID"), "A=" + std::to_string(a) + "=4=18=Integer\r\nB=" +
                                               std::to_string(a + 4) + "=4=18=Integer\r\n");
}

TEST_F(LinkerTest, AUsedUnitWhoseFileChangedReloadsEverything) {
  Code c;
  c.Ret();
  // L starts at 1 in the first LIB file.
  QpuUnit lib = MakeUnit(c, {Var("L", stInteger, 4, true, "1")}, -1, 1);
  Write("LIB.QPU", lib);
  Code p;
  p.LoadVar(EAX, "L").StoreVar("SEEN", EAX).Ret();
  QpuUnit prog = MakeUnit(p, {Var("SEEN", stInteger, 4)}, 0, 0);
  prog.usedUnits = {"LIB"};
  ASSERT_TRUE(loader_.LoadQpuFile(Write("PROG.QPU", prog)));
  ASSERT_EQ(loader_.LoaderLastError, "");

  // A new stamp and value make LIB's file count as changed, and loading OTHER, which also uses
  // LIB, notices the change.
  lib.stamp = 2;
  lib.variables[0].value = "2";
  Write("LIB.QPU", lib);
  QpuUnit other = MakeUnit(c, {Var("O", stInteger, 4)}, -1, 0);
  other.usedUnits = {"LIB"};
  ASSERT_TRUE(loader_.LoadQpuFile(Write("OTHER.QPU", other)));
  ASSERT_EQ(loader_.LoaderLastError, "");
  EXPECT_EQ(Int("L"), 2) << "the new file of LIB is loaded";
  ASSERT_NE(loader_.FindProgram("OTHER"), nullptr);
  // PROG, which went away with the old LIB, is loaded again against the new one, and its main now
  // reads 2.
  TProgRun* again = loader_.FindProgram("PROG");
  ASSERT_NE(again, nullptr) << "loaded programs come back";
  ASSERT_TRUE(loader_.CallEntry(again->MainEntry));
  EXPECT_EQ(Int("SEEN"), 2);
  // The run list holds just PROG and OTHER, the two units with unit flag 0.
  EXPECT_EQ(loader_.RunList.size(), 2u);
}

}  // namespace
