/*
 * Measures how fast TMetafile plays a generated drawing onto a 400 x 400 bitmap. Schematic builds
 * the metafile bytes in memory from fixed header words and a list of records, with pseudo-random
 * shapes. BM_PlayMetafile loads them once, times only the repeated Draw calls and reports shapes
 * drawn as items.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/draw/bitmap.h"
#include "runtime/figures/pictures.h"

namespace {

// Little-endian, low byte first; only the low 16 bits of v are kept.
void Put16(std::vector<uint8_t>& d, int v) {
  d.push_back(uint8_t(v));
  d.push_back(uint8_t(v >> 8));
}
// Low half first, matching the byte order of Put16.
void Put32(std::vector<uint8_t>& d, uint32_t v) {
  Put16(d, int(v & 0xFFFF));
  Put16(d, int(v >> 16));
}
void Record(std::vector<uint8_t>& d, int func, const std::vector<int>& words) {
  // The leading size counts the record's 16-bit words: two for the size itself, one for func and
  // one per entry, so {1000, 1000} gives 5.
  Put32(d, uint32_t(3 + words.size()));
  Put16(d, func);
  for (int w : words) Put16(d, w);
}

// A drawing like a plant schematic: a window of 1000 x 1000 units with
// `shapes` filled rectangles, ellipses, polylines and texts.
std::vector<uint8_t> Schematic(int shapes) {
  std::vector<uint8_t> d;
  Put32(d, 0x9AC6CDD7u);
  for (int v : {0, 0, 0, 1000, 1000, 96}) Put16(d, v);
  Put32(d, 0);
  Put16(d, 0);
  for (int v : {1, 9, 0x300}) Put16(d, v);
  Put32(d, 0);
  Put16(d, 3);
  Put32(d, 0);
  Put16(d, 0);
  Record(d, 0x020C, {1000, 1000});
  Record(d, 0x02FA, {0, 2, 0, 0x00FF, 0});                      // pen
  Record(d, 0x02FC, {0, 0xC0C0, 0x00C0, 0});                    // brush
  Record(d, 0x02FB, {-24, 0, 0, 0, 400, 0, 0, 0, 0, 0x7241, 0x6169, 0x6C});  // "Arial"
  for (int i = 0; i < 3; ++i) Record(d, 0x012D, {i});
  // Fixed seed, so every run draws the same shapes. x and y are 0 to 899 and w and h are 10 to 99,
  // so x + w is at most 998 and stays inside the 1000-unit window.
  uint32_t seed = 7;
  auto rnd = [&](int n) {
    seed = seed * 1103515245u + 12345u;
    return int((seed >> 8) % uint32_t(n));
  };
  for (int i = 0; i < shapes; ++i) {
    const int x = rnd(900), y = rnd(900), w = 10 + rnd(90), h = 10 + rnd(90);
    switch (i % 4) {
      case 0: Record(d, 0x041B, {y + h, x + w, y, x}); break;
      case 1: Record(d, 0x0418, {y + h, x + w, y, x}); break;
      case 2: Record(d, 0x0325, {3, x, y, x + w, y, x + w, y + h}); break;
      default: Record(d, 0x0521, {4, 0x3150, 0x3130, y, x}); break;  // "P101"
    }
  }
  Record(d, 0, {});
  return d;
}

void BM_PlayMetafile(benchmark::State& state) {
  // Building and loading stay outside the timed loop; each iteration draws every shape, hence
  // items = iterations × shapes.
  const std::vector<uint8_t> data = Schematic(static_cast<int>(state.range(0)));
  TMetafile m;
  m.LoadFromMemory(data.data(), data.size());
  TBitmap target(400, 400);
  for (auto _ : state) m.Draw(target.Canvas(), TRect{0, 0, 400, 400});
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlayMetafile)->Arg(100)->Arg(1000);

}  // namespace
