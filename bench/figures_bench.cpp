// Painting a screen's drawn figures, and loading a palette bitmap.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/bitmap.h"
#include "platform/forms.h"
#include "runtime/bitmaploader.h"
#include "runtime/figures.h"

namespace {

// 200 figures of mixed kinds on an 800 x 600 form.
void BM_PaintTwoHundredFigures(benchmark::State& state) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 800, 600);
  TBitmap surface(800, 600);
  form.SetCanvas(&surface.Canvas());
  const uint8_t kinds[] = {fkRectangle, fkEllipse, fkLine, fkBarV, fkFrame, fkSupp, fkText, fkValue, fkButton, fkGroup};
  std::vector<FBase*> figs;
  for (int i = 0; i < 200; ++i) {
    const uint8_t kind = kinds[i % 10];
    FBase* f = kind >= fkText && kind != fkBarV && kind != fkFrame && kind != fkSupp
                   ? static_cast<FBase*>(new FExtension(&form))
                   : static_cast<FBase*>(new FTracePoint(&form));
    f->SetObjKind(kind);
    f->SetParent(&form);
    f->SetBounds((i % 20) * 40, (i / 20) * 60, 36, 50);
    f->Font.Name = "Arial";
    f->SetText(u"Figure");
    f->SetBounds((i % 20) * 40, (i / 20) * 60, 36, 50);
    f->Value = 40;
    figs.push_back(f);
  }
  for (auto _ : state) {
    for (FBase* f : figs) f->Paint();
    benchmark::DoNotOptimize(surface.Pixels().At(10, 10));
  }
  state.SetItemsProcessed(state.iterations() * 200);
  form.SetCanvas(nullptr);
}
BENCHMARK(BM_PaintTwoHundredFigures)->Unit(benchmark::kMillisecond);

void BM_LoadPaletteBitmap(benchmark::State& state) {
  const std::string file = std::string(KOV_SOURCE_DIR) + "/runtime/tests/data/pal8.bmp";
  for (auto _ : state) {
    int32_t w, h;
    HPALETTE pal;
    const HBITMAP b = LoadPaletteBitmap(file, w, h, pal);
    benchmark::DoNotOptimize(b);
    DeleteObject(b);
    DeleteObject(pal);
  }
}
BENCHMARK(BM_LoadPaletteBitmap)->Unit(benchmark::kMicrosecond);

}  // namespace
