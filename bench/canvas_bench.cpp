/*
 * Times software drawing on a 1024x768 bitmap: a full repaint of 200 mixed figures, a
 * 640x480-to-1024x768 stretch copy, and one line of text. Repaint draws the same sequence of
 * figures on each call, because its generator restarts from a fixed seed.
 */
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "platform/draw/bitmap.h"
#include "platform/draw/canvas.h"

namespace {

// A fixed, mixed set of figures like a busy screen: rectangles, ellipses,
// rounded boxes, lines, polygons and text.
void Repaint(TCanvas& c, int figures) {
  // A linear congruential generator: the shift drops the weakest low bits and the modulo gives
  // 0..n-1, so rnd(960) yields an x from 0 to 959.
  uint32_t seed = 12345;
  auto rnd = [&](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
  };
  // Filling the whole area first makes each pass start from the same picture, whatever the
  // previous pass left.
  c.Brush.Color = clBtnFace;
  c.Brush.Style = bsSolid;
  c.FillRect({0, 0, 1024, 768});
  c.Font.Name = "Arial";
  c.Font.SetSize(8);
  for (int i = 0; i < figures; ++i) {
    // Widths run from 8 to 127, so a figure starting at x 959 can reach past the 1024 edge.
    const int x = rnd(960), y = rnd(720), w = 8 + rnd(120), h = 8 + rnd(60);
    c.Pen.Color = RGB(rnd(256), rnd(256), rnd(256));
    // Every seventh figure, starting with the first, gets a 3-pixel pen; all others get 1.
    c.Pen.Width = 1 + (i % 7 == 0 ? 2 : 0);
    c.Brush.Color = RGB(rnd(256), rnd(256), rnd(256));
    // Every fifth figure is drawn unfilled; this cycle and the i % 6 shape cycle line up again
    // every 30 figures.
    c.Brush.Style = i % 5 == 0 ? bsClear : bsSolid;
    switch (i % 6) {
      case 0: c.Rectangle(x, y, x + w, y + h); break;
      case 1: c.Ellipse(x, y, x + w, y + h); break;
      case 2: c.RoundRect(x, y, x + w, y + h, 8, 8); break;
      case 3:
        c.MoveTo(x, y);
        c.LineTo(x + w, y + h);
        break;
      case 4: c.Polygon({{x, y}, {x + w, y + h / 2}, {x + w / 3, y + h}}); break;
      default:
        // Text is always drawn with a clear brush, overriding the style chosen above.
        c.Brush.Style = bsClear;
        c.TextOut(x, y, "Station 12 OK");
    }
  }
}

void BM_Repaint1024x768_200Figures(benchmark::State& state) {
  TBitmap b(1024, 768);
  for (auto _ : state) {
    Repaint(b.Canvas(), 200);
    benchmark::DoNotOptimize(b.Pixels().data);
  }
  // Runs after the timed loop, so writing the optional PNG of the last pass adds nothing to the
  // measurement.
  if (const char* out = std::getenv("KOV_BENCH_PNG")) b.SaveToPng(out);
}
BENCHMARK(BM_Repaint1024x768_200Figures)->Unit(benchmark::kMillisecond);

void BM_StretchBlit640x480To1024x768(benchmark::State& state) {
  TBitmap src(640, 480), dst(1024, 768);
  // The source is painted once, outside the timed loop; each iteration then scales it by 1.6 in
  // both directions.
  Repaint(src.Canvas(), 50);
  for (auto _ : state) {
    dst.Canvas().StretchBlt(0, 0, 1024, 768, src.Pixels(), 0, 0, 640, 480, SRCCOPY);
    benchmark::DoNotOptimize(dst.Pixels().data);
  }
}
BENCHMARK(BM_StretchBlit640x480To1024x768)->Unit(benchmark::kMillisecond);

void BM_TextOut(benchmark::State& state) {
  TBitmap b(400, 40);
  b.Canvas().Font.Name = "Arial";
  b.Canvas().Brush.Style = bsClear;
  for (auto _ : state) b.Canvas().TextOut(2, 2, "Profibus station 12: data exchange");
}
BENCHMARK(BM_TextOut);

}  // namespace
