// Reading a ladder file of 1,000 rungs, and one live refresh of a full
// viewer window in which every visible contact changed.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "bench/support/bench_dir.h"
#include "objects/ladder/cadrelad.h"
#include "objects/ladder/mnemonics.h"
#include "platform/draw/bitmap.h"
#include "platform/draw/canvas.h"
#include "platform/controls/forms.h"

namespace {

// Appends v as four raw bytes in the machine's own byte order.
void Int(std::string& s, int32_t v) {
  char b[4];
  std::memcpy(b, &v, 4);
  s.append(b, 4);
}

// A string is written as its length in a four-byte integer, followed by its bytes with no
// terminator.
void Str(std::string& s, const std::string& v) {
  Int(s, static_cast<int32_t>(v.size()));
  s += v;
}

// Format 2: a contact on M<row> in column 0, wires, a coil on A<row>.
std::string LadderFile(int32_t rows) {
  std::string s;
  // The header holds format 2, the row count, and then 12 columns per row.
  Int(s, 2);
  Int(s, rows);
  Int(s, 12);
  for (int32_t r = 0; r < rows; ++r)
    for (int c = 0; c < 12; ++c) {
      // Column 0 gives kind 0, columns 1 to 9 give kind 4, column 10 gives kind 2 and column 11
      // gives kind 6.
      const uint8_t kind = c == 0 ? 0 : c == 10 ? 2 : c < 10 ? 4 : 6;
      s += static_cast<char>(kind);
      s += '\0';
      // Only kinds 0 and 2 carry a name: row 7, for example, gets M7 at column 0 and A7 at column
      // 10.
      Str(s, kind == 0 ? "M" + std::to_string(r) : kind == 2 ? "A" + std::to_string(r) : "");
      s += '\0';
      Str(s, "");
      s += std::string(2, '\0');
      Str(s, "");
      Str(s, "");
      s += std::string("\x12\x12\0\x01", 4);
      Str(s, "");
      Str(s, "");
      Int(s, 0);
      s += std::string(2, '\0');
      Int(s, -1);
      Str(s, "");
    }
  return s;
}

void BM_LadderRead1000Rows(benchmark::State& state) {
  const std::string file = LadderFile(1000);
  LadderMnemonics mnemonics;
  // Only M1 and A1 have mnemonics, so the names on every other row find none.
  mnemonics.Parse("M1\tStart\tStart button\nA1\tPump\tPump on\n");
  for (auto _ : state) {
    LadderCells cells;
    ReadLadder(file, cells, LadderZoomTable[kLadderStartLevel], 10, mnemonics);
    benchmark::DoNotOptimize(cells.Cells.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size()));
}
BENCHMARK(BM_LadderRead1000Rows)->Unit(benchmark::kMillisecond);

void BM_LadderLiveRefreshFullWindow(benchmark::State& state) {
  kov::SetUiThread();
  TForm form(nullptr);
  form.SetBounds(0, 0, 800, 600);
  form.Show();
  auto* viewer = new TCadreLad(&form);
  viewer->SetParent(&form);
  viewer->SetBounds(0, 0, 780, 560);
  TBitmap window(780, 560);
  viewer->SetCanvas(&window.Canvas());
  const BenchDir dir("kov_ladder_bench");
  const std::string path = dir / "bench.lad";
  {
    FILE* f = std::fopen(path.c_str(), "wb");
    const std::string file = LadderFile(1000);
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
  }
  viewer->Load(path);
  // The file is removed right after Load, so everything timed works from what Load read.
  std::remove(path.c_str());
  viewer->SetLive();
  // One full paint before the loop, so the timed loop starts from a window that is already drawn.
  viewer->Repaint();
  int redrawn = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The store has no variables: every contact reads 0, so a set state changes.
    for (const auto& c : viewer->Cells().Cells)
      if (c->Kind == lkContact) c->LiveState = 1;
    state.ResumeTiming();
    redrawn = viewer->LiveRefresh();
  }
  // The cell count returned by the last refresh.
  state.counters["cells"] = redrawn;
}
BENCHMARK(BM_LadderLiveRefreshFullWindow)->Unit(benchmark::kMicrosecond);

}  // namespace
