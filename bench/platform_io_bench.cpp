// Registry, name resolution and encoding costs of the platform layer.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "bench/support/bench_dir.h"
#include "platform/system/encoding.h"
#include "platform/system/files.h"
#include "platform/system/registry.h"

namespace {

struct Scratch {
  BenchDir folder;
  std::string dir = folder.path();
};

}  // namespace

// Reading a value: one stat of the store file, then the cached tree.
static void BM_RegistryReadString(benchmark::State& state) {
  Scratch s;
  SetRegistryFile(s.dir + "/registry");
  TRegistry w;
  w.OpenKey("\\SOFTWARE\\Kovant\\DPM510", true);
  for (int i = 0; i < 20; ++i) w.WriteString("v" + std::to_string(i), "value");
  TRegistry r;
  r.OpenKey("\\SOFTWARE\\KOVANT\\dpm510", false);
  for (auto _ : state) benchmark::DoNotOptimize(r.ReadString("V19"));
}
BENCHMARK(BM_RegistryReadString);

// Writing a value: lock, re-read, write a temporary file, fsync, rename.
static void BM_RegistryWriteString(benchmark::State& state) {
  Scratch s;
  SetRegistryFile(s.dir + "/registry");
  TRegistry w;
  w.OpenKey("\\SOFTWARE\\Kovant\\DPM510", true);
  for (auto _ : state) w.WriteString("Adresse", "53248");
}
BENCHMARK(BM_RegistryWriteString)->Unit(benchmark::kMicrosecond);

// A name spelled in another case than on disk, in a folder of 500 files.
static void BM_ResolveMiscasedName(benchmark::State& state) {
  Scratch s;
  for (int i = 0; i < 500; ++i) std::ofstream(s.dir + "/FILE" + std::to_string(i) + ".PAS");
  const std::string name = "C:" + s.dir + "\\file250.pas";
  for (auto _ : state) benchmark::DoNotOptimize(HostPath(name));
}
BENCHMARK(BM_ResolveMiscasedName)->Unit(benchmark::kMicrosecond);

static void BM_FindAllInFolder(benchmark::State& state) {
  Scratch s;
  for (int i = 0; i < 500; ++i) std::ofstream(s.dir + "/F" + std::to_string(i) + (i % 2 ? ".GSD" : ".txt"));
  const std::string mask = "C:" + s.dir + "\\*.gsd";
  for (auto _ : state) {
    TSearchRec r;
    int n = 0;
    for (int rc = FindFirst(mask, 0, r); rc == 0; rc = FindNext(r)) ++n;
    FindClose(r);
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_FindAllInFolder)->Unit(benchmark::kMicrosecond);

static void BM_AnsiToUtf8(benchmark::State& state) {
  std::string text(4096, '\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(32 + i % 224);
  for (auto _ : state) benchmark::DoNotOptimize(AnsiToUtf8(text));
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_AnsiToUtf8);
