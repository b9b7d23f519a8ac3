// One cycle of the real-time engine: the generated exchange script of a
// chained table of 1, 8, 32 or 126 stations (4 bytes in and out each) at
// 3 Mbit/s, the
// card's fastest speed, run through the loader with its imports bound to a
// copy of the exchange library whose card sits on a simulated bus in virtual
// time. "wire_us" is the time the cycle's telegrams and answers take on the
// line; "cpu_per_wire" is the CPU time of the cycle (script, library, master
// and the simulated card together) divided by it; "frames" counts the
// telegrams and answers of a cycle (two per station when every station was
// served). Set against the DP master alone (dpmaster_bench, same stations
// and speed), the difference is what the script and the library add.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bench/support/bench_dir.h"
#include "compiler/parser/scriptcompiler.h"
#include "platform/system/files.h"
#include "profibus/config/cardaddress.h"
#include "profibus/config/dpconfig.h"
#include "profibus/config/exchangescript.h"
#include "profibus/screens/configsteps.h"
#include "profibus/sim/simcard.h"
#include "scriptlib/core/loader.h"
#include "scriptlib/core/task_list.h"

namespace {

double CpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The project: a global-variables unit with each station's data and the
// exchange script of the table.
bool MakeProject(const std::string& dir, int stations) {
  std::string vars = "Unit MVarglob;\r\nInterface\r\nVar\r\n  ApSlaves : Array [0..128] Of Boolean;\r\n"
                     "  ApDiag : Array [0..128] Of Boolean;\r\n";
  std::memset(&SlaveConfTable, 0, sizeof SlaveConfTable);
  for (int st = 1; st <= stations; ++st) {
    const std::string name = "D" + std::to_string(st);
    vars += "  " + name + " : Array [0..3] Of Byte;\r\n";
    ConfDp& r = SlaveConfTable[st];
    r.TeteDeBus = 1;
    r.NumEsclave = WORD(st);
    r.Ident = 0x0A55;
    r.InputByte = r.OutputByte = 4;
    r.PrmInit.SetText("$33");
    r.PLCStockage.SetText(name);
  }
  vars += "Implementation\r\nEnd.\r\n";
  CompileOutput out;
  if (!SaveFileAtomic(dir + "/MVarGlob.pas", vars) || !CompileSource(dir + "/MVarGlob.pas", ScriptRegistrars(), out))
    return false;
  ProjectFolder = dir;
  ConfigName = "DPCONF";
  ConfigRowCount = stations;
  ChainedFlag = 1;
  DpSpeed = 3000000;
  CardAddress = dpsim::kSimCardAddress;
  return GenerateExchangeScript(false);
}

void BM_EngineCycle(benchmark::State& state) {
  const int stations = int(state.range(0));
  const BenchDir folder;
  const char* dir = folder.ok() ? folder.path().c_str() : nullptr;
  const std::string library = KOV_BINARY_DIR "/bench/virtualbus/Kovdp10.so";
  void* hook = dir ? dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
  auto useBus = hook ? reinterpret_cast<bool (*)(const char*)>(dlsym(hook, "KovBenchVirtualBus")) : nullptr;
  auto takeWire = hook ? reinterpret_cast<double (*)(int*)>(dlsym(hook, "KovBenchTakeWireNanos")) : nullptr;
  auto advance = hook ? reinterpret_cast<void (*)(unsigned)>(dlsym(hook, "KovBenchAdvanceMillis")) : nullptr;
  std::string slaves;
  for (int st = 1; st <= stations; ++st)
    slaves += "station " + std::to_string(st) + "\nident 0x0A55\ncfg 0x33\nprmlen 0\ninputs copy\n";
  if (!useBus || !takeWire || !advance || !useBus(slaves.c_str()) || !MakeProject(dir, stations) ||
      symlink(library.c_str(), (std::string(dir) + "/Kovdp10.so").c_str()) != 0) {
    state.SkipWithError("the project or the bench library could not be set up");
    return;
  }
  ScriptLoader loader;
  loader.LoadQpuFile(std::string(dir) + "/PCKOVDP.QPU");
  TProgRun* prog = loader.FindProgram("PCKOVDP");
  if (!loader.LoaderLastError.empty() || !prog) {
    state.SkipWithError(loader.LoaderLastError.c_str());
    return;
  }
  TaskExecutor executor(loader);
  executor.RunDue();  // START_PROG: the master opens and starts the stations
  // A station takes data once its start-up is 80 ms past, each a cycle
  // after the one before it.
  advance(100);
  int frames = 0;
  for (int i = 0; i <= stations + 1; ++i) loader.CallEntry(prog->MainEntry);
  takeWire(&frames);
  double wireNanos = 0, cpu = 0, framesPerCycle = 0;
  for (auto _ : state) {
    const double c0 = CpuSeconds();
    loader.CallEntry(prog->MainEntry);
    cpu += CpuSeconds() - c0;
    wireNanos += takeWire(&frames);
    framesPerCycle += frames;
  }
  const double n = double(state.iterations());
  state.counters["frames"] = framesPerCycle / n;  // a request and an answer per station
  state.counters["wire_us"] = wireNanos / 1000.0 / n;
  state.counters["cpu_per_wire"] = (cpu / n) / (wireNanos * 1e-9 / n);
  int up = 0;
  if (const TVarRun* v = loader.FindVariable("APSLAVES"))
    for (int st = 1; st <= stations; ++st) up += v->Address[st];
  state.counters["stations_up"] = up;
  loader.UnloadAllUnits();
  ProjectFolder.clear();
}
BENCHMARK(BM_EngineCycle)->Arg(1)->Arg(8)->Arg(32)->Arg(126)->Unit(benchmark::kMillisecond);

}  // namespace
