// The real-time engine as a program: a project of a global-variables unit
// and a task; the task counts its runs in the shared area and asks the
// engine to stop (SIGTERM to its own process) on its third run. Then
// projects of compiled units that loop, fault or hang beside a good one:
// the engine stops what runs too long, reports errors once and counts
// them, and ends on SIGINT and SIGTERM whatever its units do.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/system/process.h"
#include "platform/system/sharedmem.h"
#include "compiler/front/registration.h"
#include "runtime/stores/globalvars.h"
#include "runtime/stores/qpuformat.h"
#include "platform/tests/support/temp_dir.h"
#include "scriptlib/tests/support/compiled_script.h"
#include "scriptlib/tests/support/machine_code.h"

extern char** environ;

namespace {

using namespace mc;

TEST(RtEngine, RunsTheProjectsTasksUntilAStopRequest) {
  auto area = SharedMemory::OpenOrCreate(kPlcVarAreaName, kPlcVarAreaSize);
  ASSERT_TRUE(area);
  TempDir tmp;
  const std::string folder = tmp.path();

  Code g;
  g.Ret();
  QpuUnit glob;
  glob.stamp = 1;
  glob.unitFlag = 1;
  glob.code = g.bytes;
  glob.variables = {Var("COUNT", stInteger, 4, true, "0"), Var("STARTS", stInteger, 4, true, "0"),
                    Var("ENDS", stInteger, 4, true, "0")};
  glob.dataSize = QpuDataSize(glob);
  WriteUnit(folder, "MVARGLOB.QPU", glob);

  Code t;
  auto fix = [&](const char* name) {
    t.varFixups.push_back({name, t.Here(), 0});
    t.D(0);
  };
  t.B({0xFF, 0x05}), fix("COUNT");              // inc dword [COUNT]
  t.B({0x0F, 0xB6, 0x05}), fix("START_PROG");   // movzx eax, byte [START_PROG]
  t.B({0x01, 0x05}), fix("STARTS");             // add [STARTS], eax
  t.B({0x0F, 0xB6, 0x05}), fix("END_PROG");
  t.B({0x01, 0x05}), fix("ENDS");
  t.B({0x83, 0x3D}), fix("COUNT");              // cmp dword [COUNT], 3
  t.B({0x03, 0x75, 0x15});                      // jne done
  t.MovImm(EAX, 20).B({0xCD, 0x80});            // getpid
  t.B({0x89, 0xC3}).MovImm(ECX, 15);            // kill(pid, SIGTERM)
  t.MovImm(EAX, 37).B({0xCD, 0x80});
  t.Ret();                                      // done:
  QpuUnit task;
  task.stamp = 1;
  task.period = 1;
  task.code = t.bytes;
  task.varFixups = t.varFixups;
  task.mainEntry = 0;
  task.usedUnits = {"MVARGLOB"};
  task.dataSize = QpuDataSize(task);
  WriteUnit(folder, "Task.QPU", task);
  {
    std::ofstream cfg(folder + "/Serveur.cfg", std::ios::binary);
    cfg << "TASK\r\nMISSING\r\n\r\n";
  }

  DWORD status = 99;
  ASSERT_TRUE(RunProgramAndWait(std::string(KOV_BINARY_DIR) + "/bin/rtengine", {folder}, &status));
  EXPECT_EQ(status, 0u);
  int32_t v[3];
  std::memcpy(v, area->data() + 1, sizeof v);
  EXPECT_EQ(v[0], 4) << "three runs, then the last one";
  EXPECT_EQ(v[1], 1) << "START_PROG on the first run only";
  EXPECT_EQ(v[2], 1) << "END_PROG on the last run only";
}

// An engine that starts while another program uses the global variables'
// area (here this test, as a screen program or an outside mapper would)
// joins it: the values found there stay, whatever MVARGLOB's initial values.
TEST(RtEngine, AnEngineJoiningAnAreaInUseKeepsItsValues) {
  auto area = SharedMemory::OpenOrCreate(kPlcVarAreaName, kPlcVarAreaSize);
  ASSERT_TRUE(area);
  TempDir tmp;
  const std::string folder = tmp.path();
  const int32_t set[2] = {42, 0};  // TEMPERATURE, SEEN
  std::memcpy(area->data() + 1, set, sizeof set);

  Code g;
  g.Ret();
  QpuUnit glob;
  glob.stamp = 1;
  glob.unitFlag = 1;
  glob.code = g.bytes;
  glob.variables = {Var("TEMPERATURE", stInteger, 4, true, "7"), Var("SEEN", stInteger, 4, true, "0")};
  glob.dataSize = QpuDataSize(glob);
  WriteUnit(folder, "MVARGLOB.QPU", glob);

  // SEEN := TEMPERATURE, then the engine is asked to stop (not again on
  // the last run).
  Code t;
  t.LoadVar(EAX, "TEMPERATURE").StoreVar("SEEN", EAX);
  t.B({0x0F, 0xB6, 0x05});  // movzx eax, byte [END_PROG]
  t.varFixups.push_back({"END_PROG", t.Here(), 0});
  t.D(0);
  t.B({0x85, 0xC0, 0x75, 0x15});      // test eax, eax; jne done
  t.MovImm(EAX, 20).B({0xCD, 0x80});  // getpid
  t.B({0x89, 0xC3}).MovImm(ECX, 15);  // kill(pid, SIGTERM)
  t.MovImm(EAX, 37).B({0xCD, 0x80});
  t.Ret();                            // done:
  QpuUnit task;
  task.stamp = 1;
  task.period = 1;
  task.code = t.bytes;
  task.varFixups = t.varFixups;
  task.mainEntry = 0;
  task.usedUnits = {"MVARGLOB"};
  task.dataSize = QpuDataSize(task);
  WriteUnit(folder, "Task.QPU", task);
  {
    std::ofstream cfg(folder + "/Serveur.cfg", std::ios::binary);
    cfg << "TASK\r\n";
  }
  DWORD status = 99;
  ASSERT_TRUE(RunProgramAndWait(std::string(KOV_BINARY_DIR) + "/bin/rtengine", {folder}, &status));
  EXPECT_EQ(status, 0u);
  int32_t v[2];
  std::memcpy(v, area->data() + 1, sizeof v);
  EXPECT_EQ(v[0], 42) << "the engine reset the value in use";
  EXPECT_EQ(v[1], 42) << "what the engine's task read";
}

TEST(RtEngine, RefusesAProjectWithoutUnits) {
  TempDir tmp;
  const std::string folder = tmp.path();
  DWORD status = 0;
  std::string engine = std::string(KOV_BINARY_DIR) + "/bin/rtengine";
  ASSERT_TRUE(RunProgramAndWait(engine, {folder}, &status));
  EXPECT_EQ(status, 1u) << "no unit list";
  {
    std::ofstream cfg(folder + "/serveur.CFG");
    cfg << "NOTHERE\n";
  }
  ASSERT_TRUE(RunProgramAndWait(engine, {folder}, &status));
  EXPECT_EQ(status, 1u) << "no unit loaded";
}

// What the engine prints names each path with one kind of separator.
TEST(RtEngine, MessagesNamePathsOneWay) {
  TempDir tmp;
  const std::string folder = tmp.path();
  std::string engine = std::string(KOV_BINARY_DIR) + "/bin/rtengine";
  auto output = [&] {
    std::string out;
    FILE* p = popen((engine + " '" + folder + "' 2>&1").c_str(), "r");
    char buf[512];
    for (size_t n; p && (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    if (p) pclose(p);
    return out;
  };
  EXPECT_EQ(output(), "rtengine: " + folder + "/Serveur.cfg not found\n");
  std::ofstream(folder + "/Serveur.cfg") << "NOSUCH\n";
  EXPECT_EQ(output(), "rtengine: NOSUCH: File Not Found " + folder + "/NOSUCH.QPU\n");
}

// ---------------------------------------------------------------------------
// Units that do not behave.

std::string Engine() { return std::string(KOV_BINARY_DIR) + "/bin/rtengine"; }

std::string ReadAll(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::vector<std::string> Lines(const std::string& file) {
  std::vector<std::string> lines;
  std::istringstream in(ReadAll(file));
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l);
  }
  return lines;
}

size_t CountOf(const std::vector<std::string>& lines, const std::string& what) {
  return static_cast<size_t>(std::count(lines.begin(), lines.end(), what));
}

// Waits for something the engine does; false when it has not happened
// within the bound (the engine's time limit is seconds long).
bool WaitUntil(const std::function<bool()>& done, int seconds = 60) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// A project of compiled units: each source compiled into the folder with
// its task period, and the unit list naming the programs.
class MisbehavingUnits : public ::testing::Test {
 protected:
  void Unit(const std::string& name, const std::string& source, int32_t period = 10) {
    std::string error;
    ASSERT_TRUE(script_.Compile(source, error, name)) << name << ": " << error;
    ASSERT_TRUE(WriteUnitPeriod(folder_ + "/" + name + ".QPU", period, 0)) << name;
  }
  void List(const std::string& names) { std::ofstream(folder_ + "/Serveur.cfg", std::ios::binary) << names; }
  // A program that appends "run" to its file at each run and "end" at its
  // last, with the body given before that.
  static std::string Writer(const std::string& name, const std::string& file, const std::string& body = {}) {
    return "PROGRAM " + name + "; VAR H, N : INTEGER;\nBEGIN\n  FILETEXTAPPEND(H, '" + file +
           "');\n  IF END_PROG THEN WRITELN(H, 'end') ELSE WRITELN(H, 'run');\n  FILETEXTCLOSE(H);\n" + body +
           "END.\n";
  }
  std::string File(const std::string& name) const { return folder_ + "/" + name; }

  // The engine on the folder, its output into the log, or into `pipe` (the
  // write end of a pipe) when given.
  void Start(std::vector<std::string> options = {}, int pipe = -1) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (pipe < 0) {
      posix_spawn_file_actions_addopen(&actions, 2, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      posix_spawn_file_actions_adddup2(&actions, 2, 1);
    } else {
      posix_spawn_file_actions_adddup2(&actions, pipe, 1);
      posix_spawn_file_actions_adddup2(&actions, pipe, 2);
    }
    std::vector<std::string> args{Engine(), folder_};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // As from a shell: whatever this process ignores or blocks, a closed
    // pipe's signal reaches the engine.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attr, &signals);
    sigaddset(&signals, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &signals);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    ASSERT_EQ(posix_spawn(&pid_, args[0].c_str(), &actions, &attr, argv.data(), environ), 0);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
  }
  void Signal(int sig) { ASSERT_EQ(kill(pid_, sig), 0); }
  // The engine's exit status (128 + the signal that ended it), or -1 when it
  // is still running after `seconds`: it is killed then.
  int Exit(int seconds = 30) {
    int status = 0;
    const bool ended = WaitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, seconds);
    if (!ended) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    pid_ = -1;
    if (!ended) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  void TearDown() override {
    if (pid_ > 0) Exit(0);
  }
  std::vector<std::string> Log() const { return Lines(log_); }
  bool Logged(const std::string& line) const {
    const std::vector<std::string> log = Log();
    return std::find(log.begin(), log.end(), line) != log.end();
  }

  CompiledScript script_;
  const std::string folder_ = script_.folder;
  const std::string log_ = folder_ + "/engine.log";
  pid_t pid_ = -1;
};

TEST_F(MisbehavingUnits, ALoopingUnitIsStoppedFaultsAreCountedAndTheGoodUnitRunsOn) {
  Unit("GOOD", Writer("GOOD", File("good.txt")), 200);
  // From its fourth run on it never returns.
  Unit("LOOPU", Writer("LOOPU", File("loopu.txt"), "  N := N + 1;\n  IF N > 3 THEN WHILE TRUE DO N := N + 1;\n"), 500);
  Unit("BAD", "PROGRAM BAD; PROCEDURE R; BEGIN R; END;\nBEGIN R; END.\n", 100);
  Unit("NILW", "PROGRAM NILW;\nBEGIN\n  ASM\n    MOV EAX, 0\n    MOV [EAX], EAX\n  END;\nEND.\n", 100);
  List("LOOPU\r\nGOOD\r\nBAD\r\nNILW\r\n");
  Start();
  const std::string stopped =
      "rtengine: LOOPU: its run went past the time limit of 5000 ms; the unit is stopped and no longer called";
  ASSERT_TRUE(WaitUntil([&] { return Logged(stopped); })) << ReadAll(log_);
  // The others go on.
  const size_t runs = CountOf(Lines(File("good.txt")), "run");
  EXPECT_TRUE(WaitUntil([&] { return CountOf(Lines(File("good.txt")), "run") >= runs + 5; }, 30));
  Signal(SIGTERM);
  EXPECT_EQ(Exit(), 0);

  EXPECT_EQ(Lines(File("good.txt")).back(), "end") << "the last run, with END_PROG";
  EXPECT_EQ(Lines(File("loopu.txt")), std::vector<std::string>(4, "run")) << "never called again";
  // Each error named once with its unit, then counted: a few lines for
  // dozens of faults.
  std::vector<std::string> bad, nil;
  for (const std::string& l : Log()) {
    if (l.rfind("rtengine: BAD: ", 0) == 0) bad.push_back(l);
    if (l.rfind("rtengine: NILW: ", 0) == 0) nil.push_back(l);
  }
  ASSERT_GE(bad.size(), 2u) << ReadAll(log_);
  EXPECT_EQ(bad[0], "rtengine: BAD: run-time error: Stack overflow");
  EXPECT_EQ(bad[1], "rtengine: BAD: run-time error: Stack overflow (10 times)");
  EXPECT_LE(bad.size(), 4u) << ReadAll(log_);
  const std::string total = bad.back();
  EXPECT_NE(total.find(" times"), std::string::npos) << total;
  EXPECT_GE(std::stoi(total.substr(total.find('(') + 1)), 10);
  ASSERT_FALSE(nil.empty());
  EXPECT_EQ(nil[0].rfind("rtengine: NILW: run-time error: Access violation at address ", 0), 0u) << nil[0];
  EXPECT_NE(nil[0].find(", accessing address 00000000"), std::string::npos) << nil[0];
  EXPECT_LE(nil.size(), 4u) << ReadAll(log_);
  for (const std::string& l : Log()) EXPECT_EQ(l.find("GOOD"), std::string::npos) << l;
}

// A breakpoint in a unit is its run-time error like any fault; a fault whose
// address moves from run to run is one kind of error, counted, not a line
// a run; and an output nobody reads any more (a reader that has gone) ends
// nothing: the good unit runs on and gets its last run.
TEST_F(MisbehavingUnits, BreakpointsMovingFaultsAndAClosedOutputLeaveTheEngineRunning) {
  Unit("GOOD", Writer("GOOD", File("good.txt")), 100);
  Unit("TRAP", "PROGRAM TRAP; VAR N : INTEGER;\nBEGIN\n  N := 1 - N;\n  IF N = 0 THEN\n"
               "    ASM\n      INT3\n    END\n  ELSE\n    ASM\n      INT 3\n    END;\nEND.\n");
  Unit("MOVING", "PROGRAM MOVING; VAR N, P : INTEGER;\nBEGIN\n  N := N + 1;\n  P := 64 + N * 4;\n"
                 "  N := N + P^;\nEND.\n");
  List("GOOD\nTRAP\nMOVING\n");
  auto goodRuns = [&] { return CountOf(Lines(File("good.txt")), "run"); };

  Start();
  ASSERT_TRUE(WaitUntil([&] {
    return Logged("rtengine: TRAP: run-time error: Breakpoint (100 times)") &&
           Logged("rtengine: MOVING: run-time error: Access violation (100 times)");
  })) << ReadAll(log_);
  Signal(SIGTERM);
  EXPECT_EQ(Exit(), 0) << ReadAll(log_);
  EXPECT_EQ(Lines(File("good.txt")).back(), "end");
  std::vector<std::string> trap, moving;
  for (const std::string& l : Log()) {
    if (l.rfind("rtengine: TRAP: ", 0) == 0) trap.push_back(l);
    if (l.rfind("rtengine: MOVING: ", 0) == 0) moving.push_back(l);
  }
  // Hundreds of runs of each, a few lines: the first error in full, then
  // counts of its kind.
  ASSERT_GE(trap.size(), 3u) << ReadAll(log_);
  EXPECT_EQ(trap[0].rfind("rtengine: TRAP: run-time error: Breakpoint at address ", 0), 0u) << trap[0];
  EXPECT_EQ(trap[1], "rtengine: TRAP: run-time error: Breakpoint (10 times)");
  EXPECT_EQ(trap[2], "rtengine: TRAP: run-time error: Breakpoint (100 times)");
  EXPECT_LE(trap.size(), 4u) << ReadAll(log_);
  ASSERT_GE(moving.size(), 3u) << ReadAll(log_);
  EXPECT_EQ(moving[0].rfind("rtengine: MOVING: run-time error: Access violation at address ", 0), 0u) << moving[0];
  EXPECT_EQ(moving[1], "rtengine: MOVING: run-time error: Access violation (10 times)");
  EXPECT_EQ(moving[2], "rtengine: MOVING: run-time error: Access violation (100 times)");
  EXPECT_LE(moving.size(), 4u) << ReadAll(log_);

  // Its output into a pipe whose reader goes after the first line.
  std::remove(File("good.txt").c_str());
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  Start({}, ends[1]);
  close(ends[1]);
  for (char c = 0; c != '\n' && read(ends[0], &c, 1) == 1;) {
  }
  close(ends[0]);
  // The next lines (the counts at 10 and 100) go nowhere.
  ASSERT_TRUE(WaitUntil([&] { return goodRuns() >= 20; })) << "the engine ended: " << Exit(0);
  Signal(SIGTERM);
  EXPECT_EQ(Exit(), 0);
  EXPECT_EQ(Lines(File("good.txt")).back(), "end");
}

// With nothing to run (units only, a program without a main block) the
// engine says so and ends, counted runs or not.
TEST_F(MisbehavingUnits, TheEngineEndsWhenNothingItLoadedHasARun) {
  Unit("LIB", "UNIT LIB; INTERFACE VAR H : INTEGER; IMPLEMENTATION\nBEGIN\n  FILETEXTAPPEND(H, '" +
                  File("lib.txt") + "');\n  WRITELN(H, 'loaded');\n  FILETEXTCLOSE(H);\nEND.\n");
  Unit("BARE", "UNIT BARE; INTERFACE VAR X : INTEGER; IMPLEMENTATION\nEND.\n");
  QpuUnit program;  // a program whose file has no main block
  ASSERT_TRUE(ReadQpuFile(File("BARE.QPU"), program).ok());
  program.unitFlag = 0;
  WriteUnit(folder_, "NOMAIN.QPU", program);
  List("LIB\nNOMAIN\n");
  for (const std::vector<std::string>& options : {std::vector<std::string>{"--cycles", "5"}, {}}) {
    SCOPED_TRACE(options.size());
    Start(options);
    EXPECT_EQ(Exit(), 1) << ReadAll(log_);
    EXPECT_TRUE(Logged("rtengine: no unit it loaded has a run (a program with a main block); the engine ends"))
        << ReadAll(log_);
  }
  EXPECT_EQ(Lines(File("lib.txt")), std::vector<std::string>(2, "loaded"));
}

// SIGINT and SIGTERM end the engine while a unit loops, long before its time
// limit: the looping unit is stopped, the good one gets its last run.
TEST_F(MisbehavingUnits, AStopRequestEndsTheEngineWhileAUnitLoops) {
  Unit("GOOD", Writer("GOOD", File("good.txt")), 100);
  Unit("LOOPU", Writer("LOOPU", File("loopu.txt"), "  IF NOT(END_PROG) THEN WHILE TRUE DO N := N + 1;\n"), 60000);
  List("GOOD\nLOOPU\n");
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    std::remove(File("good.txt").c_str());
    std::remove(File("loopu.txt").c_str());
    Start();
    ASSERT_TRUE(WaitUntil([&] { return !Lines(File("loopu.txt")).empty(); })) << ReadAll(log_);
    Signal(sig);
    EXPECT_EQ(Exit(), 0) << ReadAll(log_);
    EXPECT_TRUE(Logged("rtengine: LOOPU: its run was still going 2000 ms after the stop request; "
                       "the unit is stopped and no longer called"))
        << ReadAll(log_);
    EXPECT_EQ(Lines(File("good.txt")).back(), "end");
    EXPECT_EQ(Lines(File("loopu.txt")), std::vector<std::string>{"run"}) << "no last run";
  }
}

// The global-variables unit whose main block loops holds up the load; a
// stop request ends the engine there too.
TEST_F(MisbehavingUnits, AStopRequestEndsTheEngineWhileALoopingUnitLoads) {
  Unit("MVARGLOB",
       "UNIT MVARGLOB; INTERFACE VAR COUNT, G : INTEGER; IMPLEMENTATION\nBEGIN\n  FILETEXTAPPEND(G, '" +
           File("glob.txt") + "');\n  WRITELN(G, 'loading');\n  FILETEXTCLOSE(G);\n"
           "  WHILE TRUE DO COUNT := COUNT + 1;\nEND.\n");
  Unit("USER", "PROGRAM USER; USES MVARGLOB; VAR H : INTEGER;\nBEGIN\n  FILETEXTAPPEND(H, '" + File("user.txt") +
                   "');\n  IF END_PROG THEN WRITELN(H, 'end') ELSE WRITELN(H, 'run');\n  FILETEXTCLOSE(H);\nEND.\n");
  List("USER\n");
  Start();
  ASSERT_TRUE(WaitUntil([&] { return !Lines(File("glob.txt")).empty(); })) << ReadAll(log_);
  Signal(SIGTERM);
  EXPECT_EQ(Exit(), 0) << ReadAll(log_);
  EXPECT_TRUE(Logged("rtengine: MVARGLOB: its main block was still going 2000 ms after the stop request; "
                     "the unit is stopped and no longer called"))
      << ReadAll(log_);
  EXPECT_EQ(Lines(File("user.txt")), std::vector<std::string>{"end"}) << "loaded, never run, then its last run";
}

// What cannot be left safely (a call inside an outside library) does not
// keep the engine from ending: after the grace it ends at once, and a
// second stop request ends it at once whatever runs.
TEST_F(MisbehavingUnits, TheEngineEndsAtOnceWhenItCannotStopAUnit) {
  ASSERT_EQ(std::system(("cp '" + std::string(KOV_BINARY_DIR) + "/scriptlib/probe/KovProbe.so' '" + folder_ +
                         "/'").c_str()),
            0);
  Unit("STUCK", "PROGRAM STUCK; VAR H : INTEGER;\n"
                "PROCEDURE ProbeSleep(MS : INTEGER); STDCALL 'KovProbe.dll';\n"
                "BEGIN\n  FILETEXTAPPEND(H, '" + File("stuck.txt") + "');\n  WRITELN(H, 'in');\n"
                "  FILETEXTCLOSE(H);\n  IF NOT(END_PROG) THEN ProbeSleep(600000);\nEND.\n");
  Unit("LOOPU", Writer("LOOPU", File("loopu.txt"), "  IF NOT(END_PROG) THEN WHILE TRUE DO N := N + 1;\n"), 60000);
  List("STUCK\n");
  Start();
  ASSERT_TRUE(WaitUntil([&] { return !Lines(File("stuck.txt")).empty(); })) << ReadAll(log_);
  Signal(SIGTERM);
  EXPECT_EQ(Exit(), 2) << ReadAll(log_);
  EXPECT_TRUE(Logged("rtengine: STUCK: its run does not come back from a built-in or library call; "
                     "the engine ends without the last runs"))
      << ReadAll(log_);

  List("LOOPU\n");
  Start();
  ASSERT_TRUE(WaitUntil([&] { return !Lines(File("loopu.txt")).empty(); })) << ReadAll(log_);
  Signal(SIGINT);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Signal(SIGTERM);
  EXPECT_EQ(Exit(), 2) << ReadAll(log_);
  EXPECT_TRUE(Logged("rtengine: a second stop request; the engine ends at once")) << ReadAll(log_);
}

// Units under the engine and programs under qrun read the date and time
// variables as screens do: filled at the start, and kept going while the
// engine runs.
class ClockUnits : public MisbehavingUnits {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv("LC_ALL")) oldLocale_ = old;
    setenv("LC_ALL", "C", 1);  // the short date is then dd/mm/yyyy
  }
  void TearDown() override {
    if (oldLocale_) setenv("LC_ALL", oldLocale_->c_str(), 1);
    else unsetenv("LC_ALL");
    MisbehavingUnits::TearDown();
  }
  // Today's year and short date; the run must see one of the two taken
  // around it (a run across midnight).
  static std::pair<int, std::string> Today() {
    const time_t now = time(nullptr);
    tm t{};
    localtime_r(&now, &t);
    char date[16];
    strftime(date, sizeof date, "%d/%m/%Y", &t);
    return {t.tm_year + 1900, date};
  }
  std::optional<std::string> oldLocale_;
};

TEST_F(ClockUnits, EngineUnitsSeeTheDateAndAClockThatMoves) {
  Unit("CLOCK", "PROGRAM CLOCK; VAR H : INTEGER;\nBEGIN\n  FILETEXTAPPEND(H, '" + File("clock.txt") +
                    "');\n  WRITELN(H, INTTOSTR(CYEAR) + ' ' + SCDATE + ' ' + FLOATTOSTR(CTIME * 86400));\n"
                    "  FILETEXTCLOSE(H);\nEND.\n",
       100);
  List("CLOCK\n");
  const auto before = Today();
  Start({"--cycles", "15"});
  EXPECT_EQ(Exit(), 0) << ReadAll(log_);
  const auto after = Today();
  const std::vector<std::string> lines = Lines(File("clock.txt"));
  ASSERT_GE(lines.size(), 15u) << ReadAll(log_);
  std::vector<double> seconds;
  for (const std::string& line : lines) {
    std::istringstream in(line);
    int year = 0;
    std::string date;
    double second = -1;
    in >> year >> date >> second;
    EXPECT_TRUE((year == before.first && date == before.second) || (year == after.first && date == after.second))
        << line;
    seconds.push_back(second);
  }
  // Fifteen runs 100 ms apart span more than the 500 ms between two readings.
  EXPECT_GT(seconds.back(), seconds.front()) << lines.front() << " ... " << lines.back();
}

TEST_F(ClockUnits, QrunProgramsSeeTheDate) {
  Unit("DAY", "PROGRAM DAY; VAR Y : INTEGER; D : STRING;\nBEGIN\n  Y := CYEAR;\n  D := SCDATE;\nEND.\n");
  const auto before = Today();
  const std::string out = folder_ + "/qrun.txt";
  ASSERT_EQ(std::system(("'" + std::string(KOV_BINARY_DIR) + "/bin/qrun' '" + File("DAY.QPU") + "' >'" + out +
                         "' 2>&1").c_str()),
            0)
      << ReadAll(out);
  const auto after = Today();
  const std::vector<std::string> lines = Lines(out);
  auto saw = [&](const std::pair<int, std::string>& day) {
    return CountOf(lines, "Y=" + std::to_string(day.first)) && CountOf(lines, "D=\"" + day.second + "\"");
  };
  EXPECT_TRUE(saw(before) || saw(after)) << ReadAll(out);
}

}  // namespace
