// Reading a 1 MB GSD file: the tokenizer alone, the module list of the main
// screen, and the module reader, which scans to the last module.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/support/bench_dir.h"
#include "profibus/gsd/gsdreaders.h"

namespace {

// Builds a GSD text of at least 1 MiB: a fixed header, then identical modules numbered from 0
// until that size is reached. The number of modules is returned through the modules argument.
std::string BigGsd(int& modules) {
  std::string s =
      "#Profibus_DP\r\nVendor_Name = \"Kovant\"\r\nModel_Name = \"Big\"\r\n"
      "Ident_Number = 0x1234\r\nModular_Station = 1\r\nUser_Prm_Data_Len = 3\r\n"
      "User_Prm_Data = 0x00,0x00,0x00\r\n";
  modules = 0;
  while (s.size() < (1u << 20)) {
    const std::string n = std::to_string(modules++);
    // Each module's first line ends with a backslash and goes on to the next line, so the readers
    // meet a continued line in every module.
    s += "Module = \"Module " + n + "\" 0x13,0x23, \\\r\n  0xC0,0x01,0x03 ; mixed\r\n"
         "Ext_Module_Prm_Data_Len = 4\r\n"
         "Ext_User_Prm_Data_Const(0) = 0x01,0x02,0x03,0x04\r\nEndModule\r\n";
  }
  return s;
}

struct File {
  File() {
    // The text is built in the body, once dir exists, so the file can be written into it. The
    // ofstream temporary is closed at the end of the statement, before any benchmark reads the
    // file.
    text = BigGsd(modules);
    path = dir / "BIG.GSD";
    std::ofstream(path, std::ios::binary) << text;
  }
  BenchDir dir{"kov_gsdbench"};
  std::string path, text;
  int modules = 0;
};

void BM_TokenizeGsd1MB(benchmark::State& state) {
  File f;
  for (auto _ : state) {
    TMemoryStream m(f.text);
    TParGSD p(m);
    int n = 0;
    while (p.NextToken() != toEOF) ++n;
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.text.size()));
}
BENCHMARK(BM_TokenizeGsd1MB)->Unit(benchmark::kMillisecond);

// Counts the lines the module list would show, instead of keeping them.
struct Sink : ModuleListFigure {
  size_t n = 0;
  void AddLine(std::string_view) override { ++n; }
};

void BM_FillModuleList1MB(benchmark::State& state) {
  File f;
  for (auto _ : state) {
    Sink s;
    GsdModuleListInfo info;
    FillModuleList(f.path, s, info);
    benchmark::DoNotOptimize(s.n);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.text.size()));
}
BENCHMARK(BM_FillModuleList1MB)->Unit(benchmark::kMillisecond);

void BM_ReadLastModule1MB(benchmark::State& state) {
  File f;
  // Modules are numbered from 0, so the last one is modules - 1, and the reader has to go through
  // the whole file to reach it.
  const std::string last = "Module " + std::to_string(f.modules - 1);
  for (auto _ : state) {
    ConfDp rec{};
    int32_t in = 0, out = 0;
    ReadModuleData(f.path, last, rec, in, out);
    benchmark::DoNotOptimize(in + out);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.text.size()));
}
BENCHMARK(BM_ReadLastModule1MB)->Unit(benchmark::kMillisecond);

}  // namespace
