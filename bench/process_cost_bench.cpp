// Whole programs as a user starts them, each in a fresh process, measured by
// the CPU time (user + system) the finished child reports: the configurator's
// start-up to its first painted main screen and its end, and the script
// compiler against Free Pascal's i386 compiler on the same 2,000-line source.
// Emulator start-up, library loading and relocations count, as they do for a
// user. The iteration time is that CPU time (manual time).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/bench_dir.h"
#include "bench/support/fpc_peers.h"
#include "platform/system/registry.h"
#include "profibus/screens/demoproject.h"

extern char** environ;

namespace {

// Runs a program to its end with its output thrown away; the child's CPU
// seconds, or a negative value when it did not start or failed.
double ChildCpuSeconds(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  std::vector<char*> argv, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  const int spawned = posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&quiet);
  if (spawned != 0) return -1;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// This process's environment without the variables named.
std::vector<std::string> EnvironmentWithout(std::initializer_list<std::string_view> names) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string_view entry(*e);
    const bool dropped = std::any_of(names.begin(), names.end(), [&](std::string_view n) {
      return entry.size() > n.size() && entry.substr(0, n.size()) == n && entry[n.size()] == '=';
    });
    if (!dropped) env.emplace_back(entry);
  }
  return env;
}

// The configurator's first start on the demo project, headless, ending by
// itself after its first cycles: a fresh registry naming the project, the
// simulated card, shared areas of its own.
void BM_ConfiguratorFirstStart(benchmark::State& state) {
  const BenchDir folder("kov_startbench");
  const std::string& dir = folder.path();
  std::string error;
  SetRegistryFile(dir + "/registry");
  const bool built = !dir.empty() && BuildDemoProject(dir + "/Demo", true, error);
  SetRegistryFile("");
  if (!built) return state.SkipWithError(("no demo project: " + error).c_str());
  std::vector<std::string> env =
      EnvironmentWithout({"DISPLAY", "KOV_REGISTRY_FILE", "KOV_CARD", "KOV_SHM_PREFIX", "KOV_RUN_SECONDS",
                          "KOV_SCREENSHOT", "KOV_TEST"});
  env.push_back("KOV_REGISTRY_FILE=" + dir + "/registry");
  env.push_back("KOV_CARD=sim");
  env.push_back("KOV_SHM_PREFIX=kovstartbench." + std::to_string(getpid()) + ".");
  env.push_back("KOV_RUN_SECONDS=0.05");
  const std::vector<std::string> args{std::string(KOV_BINARY_DIR) + "/bin/dpconf"};
  for (auto _ : state) {
    const double cpu = ChildCpuSeconds(args, env);
    if (cpu < 0) {
      state.SkipWithError("the configurator did not run to its end");
      break;
    }
    state.SetIterationTime(cpu);
  }
}
BENCHMARK(BM_ConfiguratorFirstStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// A source the size of a small exchange script: one routine per station.
std::string StationSource(int stations) {
  std::string s = "PROGRAM EXCHANGE;\nVAR I, N : INTEGER; R : REAL; S : STRING;\n";
  for (int k = 1; k <= stations; ++k) {
    const std::string n = std::to_string(k);
    s += "VAR IN" + n + " : ARRAY[0..31] OF BYTE; OUT" + n + " : ARRAY[0..31] OF BYTE; OK" + n + " : BOOLEAN;\n";
    s += "PROCEDURE STATION" + n + "(ADR : INTEGER; VAR OK : BOOLEAN);\nVAR J : INTEGER;\nBEGIN\n";
    s += "  FOR J := 0 TO 31 DO OUT" + n + "[J] := IN" + n + "[J] + ADR;\n";
    s += "  IF (IN" + n + "[0] AND 1) = 1 THEN OK := TRUE ELSE OK := FALSE;\n";
    s += "  S := 'Station ' + S;\nEND;\n";
  }
  s += "BEGIN\n  N := 0;\n";
  for (int k = 1; k <= stations; ++k) {
    const std::string n = std::to_string(k);
    s += "  STATION" + n + "(" + n + ", OK" + n + ");\n  IF OK" + n + " THEN N := N + 1;\n";
  }
  return s + "END.\n";
}

// qpc and ppc386 -O1 -Cn (compile and assemble, no link) on one source, one
// run of each per iteration. The iteration time is qpc's; "ratio386" is
// qpc's CPU time over ppc386's (below 1: qpc is faster), the way the speed
// benchmarks set our code against ppc386's.
void CompareWithPpc386(benchmark::State& state, const std::string& source) {
  // Found as the speed benchmarks find it (KOV_PPC386, the build's, PATH).
  const fpc_peers::Ppc386 ppc = fpc_peers::FindPpc386(KOV_BINARY_DIR);
  if (ppc.compiler.empty() || ppc.units.empty())
    return state.SkipWithError("no Free Pascal i386 compiler with its units (KOV_PPC386, kov.sh bench)");
  const BenchDir folder("kov_qpcbench");
  const std::string& dir = folder.path();
  if (dir.empty()) return state.SkipWithError("no temporary folder");
  std::ofstream(dir + "/EXCHANGE.pas", std::ios::binary) << source;
  const std::vector<std::string> env = EnvironmentWithout({});
  const std::vector<std::string> qpc{std::string(KOV_BINARY_DIR) + "/bin/qpc", dir + "/EXCHANGE.pas"};
  const std::vector<std::string> fpc{ppc.compiler, "-n", "-O1", "-Cn", "-v0", "-Fu" + ppc.units + "/*",
                                     "-FE" + dir, dir + "/EXCHANGE.pas"};
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    const double q = ChildCpuSeconds(qpc, env);
    const double f = ChildCpuSeconds(fpc, env);
    if (q < 0 || f < 0) {
      state.SkipWithError(q < 0 ? "qpc failed on the source" : "ppc386 failed on the source");
      break;
    }
    ours += q;
    theirs += f;
    state.SetIterationTime(q);
  }
  state.counters["lines"] = double(std::count(source.begin(), source.end(), '\n'));
  state.counters["ppc386_ms"] = benchmark::Counter(theirs * 1000, benchmark::Counter::kAvgIterations);
  state.counters["ratio386"] = theirs > 0 ? ours / theirs : 0;
}

// About 2,000 lines.
void BM_QpcAgainstPpc386(benchmark::State& state) { CompareWithPpc386(state, StationSource(int(state.range(0)) / 10)); }
BENCHMARK(BM_QpcAgainstPpc386)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The fixed cost of a start: an empty program.
void BM_QpcStartAgainstPpc386(benchmark::State& state) {
  CompareWithPpc386(state, "PROGRAM EXCHANGE;\nBEGIN\nEND.\n");
}
BENCHMARK(BM_QpcStartAgainstPpc386)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
