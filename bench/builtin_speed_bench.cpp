// What one built-in costs in compiled code, set against Free Pascal's i386
// compiler (bench/support/fpc_peers.h): one operation per loop iteration,
// kCalls times, less the same loop empty, on both sides. Each iteration
// runs our two loops and the peers' program once; the counters are medians.
// Counters: ours_ns per operation; with ppc386 unpacked ("kov.sh bench"),
// ppc386_ns and ratio386 (ours / ppc386 -O1), ppc386cr_ns and ratio386cr
// (ours / ppc386 -O1 -Cr), and goal, the ratio the operation should stay
// within (0: none set). Below 1 ours is faster. An operation a peer writes
// in line may cost it less than the noise of the measure, even less than
// nothing: it then counts as costing one iteration of the peer's empty
// loop, the cheapest thing that loop does.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/bench_dir.h"
#include "bench/support/fpc_peers.h"
#include "compiler/parser/scriptcompiler.h"
#include "scriptlib/core/loader.h"
#include "scriptlib/core/registration.h"

namespace {

constexpr int kCalls = 5000000;

struct Operation {
  const char* name;
  const char* ours;    // one statement
  const char* theirs;  // the same in Free Pascal
  double goal;
};

// Both sides declare the same variables with the same values.
const char* kOurDecls = "VAR I, K, N : INTEGER; R, X : REAL; B : BOOLEAN; S, T, U : STRING;";
const char* kOurStart = "S := 'the quick brown fox jumps over the lazy dog'; T := 'abc'; K := -7; X := -2.5; N := 0";
const char* kTheirDecls = "i, k, n: longint; r, x: extended; b: boolean; s, t, u: shortstring;";
const char* kTheirStart =
    "s := 'the quick brown fox jumps over the lazy dog'; t := 'abc'; k := -7; x := -2.5; n := 0;";

const Operation kOperations[] = {
    {"LENGTH", "N := LENGTH(S)", "n := length(s)", 3},
    {"ABS", "R := ABS(X)", "r := abs(x)", 3},
    {"COPY", "U := COPY(S, 5, 11)", "u := copy(s, 5, 11)", 2},
    {"POS", "N := POS('lazy', S)", "n := pos('lazy', s)", 2},
    {"ORD", "N := ORD(S)", "n := ord(s[1])", 0},
    {"CHR", "U := CHR(I)", "u := chr(byte(i))", 3},
    {"LO", "N := LO(I)", "n := i and 255", 0},
    {"HI", "N := HI(I)", "n := (i shr 8) and 255", 0},
    {"SQRT", "R := SQRT(X * X)", "r := sqrt(x * x)", 3},
    {"Assign", "U := T", "u := t", 0},
    {"Concat", "U := T + 'x'", "u := t + 'x'", 0},
    {"Equal", "B := S = T", "b := s = t", 0},
};

struct Loaded {
  BenchDir folder{"kov_builtin_speed"};
  std::string error;
  ScriptLoader loader;
  TProgRun* empty = nullptr;
  TProgRun* busy = nullptr;
  fpc_peers::Peers peers;
};

TProgRun* CompileAndLoad(Loaded& l, const std::string& name, const std::string& statement) {
  const std::string source = l.folder / (name + ".pas");
  std::ofstream(source) << "PROGRAM " << name << "; " << kOurDecls << " BEGIN " << kOurStart << "; FOR I := 1 TO "
                        << kCalls << " DO " << statement << "; END.";
  BuiltinRegistrars reg;
  reg.helpers = &RegisterCompilerHelpers;
  reg.routines = &RegisterSystemRoutines;
  reg.variables = &RegisterSystemVariables;
  CompileOutput out;
  if (!CompileSource(source, reg, out)) {
    l.error = name + ": " + out.errors.Text();
    return nullptr;
  }
  l.loader.LoadQpuFile(l.folder / (name + ".QPU"));
  TProgRun* p = l.loader.FindProgram(l.folder / (name + ".QPU"));
  if (!p) l.error = name + ": " + l.loader.LoaderLastError;
  return p;
}

Loaded& Load(const Operation& op) {
  static std::map<std::string, std::unique_ptr<Loaded>> cache;
  auto& slot = cache[op.name];
  if (slot) return *slot;
  slot = std::make_unique<Loaded>();
  Loaded& l = *slot;
  if (!l.folder.ok()) return l.error = "no temporary folder", l;
  if (!(l.empty = CompileAndLoad(l, "E", "BEGIN END")) || !(l.busy = CompileAndLoad(l, "B", op.ours))) return l;
  const std::string loops = std::string(kTheirStart) + "\n  {time empty}for i := 1 to " + std::to_string(kCalls) +
                            " do ;{end}{time busy}for i := 1 to " + std::to_string(kCalls) + " do " + op.theirs +
                            ";{end}";
  // Printed so that nothing of the loop is left unused.
  l.peers = fpc_peers::BuildPeers(l.folder.path(), KOV_BINARY_DIR, kTheirDecls, loops,
                                  "if (n = 12345) and b then writeln(u, r);");
  l.error = l.peers.error;
  return l;
}

double RunOurs(Loaded& l, TProgRun* p, std::string& error) {
  const double start = fpc_peers::ThreadCpuSeconds();
  const bool ok = l.loader.CallEntry(p->MainEntry);
  const double seconds = fpc_peers::ThreadCpuSeconds() - start;
  if (!ok) error = l.loader.LastRunError;
  return ok ? seconds : -1;
}

// Seconds per operation of a peer, from its two loops, and what it counts
// as for a ratio (at least an iteration of the empty loop); -1 on failure.
double PeerPerCall(const std::string& binary, double& counted, std::string& error) {
  const std::string out = fpc_peers::RunPeer(binary, error);
  const double empty = fpc_peers::TimedSeconds(out, "empty"), busy = fpc_peers::TimedSeconds(out, "busy");
  if (out.empty() || empty <= 0 || busy < 0) {
    if (error.empty()) error = binary + ": no times in " + out;
    return -1;
  }
  const double perCall = (busy - empty) / kCalls;
  counted = std::max(perCall, empty / kCalls);
  return perCall;
}

void BM_BuiltinCall(benchmark::State& state, const Operation* op) {
  Loaded& l = Load(*op);
  if (!l.error.empty()) {
    state.SkipWithError(l.error.c_str());
    return;
  }
  std::vector<double> ours, ppc, ppcCr, ratio386, ratio386cr;
  for (auto _ : state) {
    std::string error;
    const double empty = RunOurs(l, l.empty, error), busy = RunOurs(l, l.busy, error);
    if (empty < 0 || busy < 0) {
      state.SkipWithError(error.c_str());
      return;
    }
    const double perCall = (busy - empty) / kCalls;
    state.SetIterationTime(busy);
    ours.push_back(perCall);
    if (l.peers.ppc386.empty()) continue;
    double qCounted = 0, rCounted = 0;
    const double q = PeerPerCall(l.peers.ppc386, qCounted, error);
    const double r = PeerPerCall(l.peers.ppc386cr, rCounted, error);
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      return;
    }
    ppc.push_back(q);
    ppcCr.push_back(r);
    ratio386.push_back(perCall / qCounted);
    ratio386cr.push_back(perCall / rCounted);
  }
  using fpc_peers::Median;
  state.counters["ours_ns"] = Median(ours) * 1e9;
  if (ppc.empty()) return;
  state.counters["ppc386_ns"] = Median(ppc) * 1e9;
  state.counters["ratio386"] = Median(ratio386);
  state.counters["ppc386cr_ns"] = Median(ppcCr) * 1e9;
  state.counters["ratio386cr"] = Median(ratio386cr);
  state.counters["goal"] = op->goal;
}

const int kRegistered = [] {
  for (const Operation& op : kOperations)
    benchmark::RegisterBenchmark((std::string("BM_BuiltinCall/") + op.name).c_str(), BM_BuiltinCall, &op)
        ->UseManualTime()
        ->Iterations(5)
        ->Unit(benchmark::kMillisecond);
  return 0;
}();

}  // namespace
