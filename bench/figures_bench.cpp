// Painting a screen's drawn figures, and loading a palette bitmap.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/draw/bitmap.h"
#include "platform/controls/forms.h"
#include "runtime/figures/bitmaploader.h"
#include "runtime/figures/figures.h"

namespace {

// 200 figures of mixed kinds on an 800 x 600 form.
void BM_PaintTwoHundredFigures(benchmark::State& state) {
  kov::SetUiThread();
  TForm form(nullptr);
  form.SetBounds(0, 0, 800, 600);
  form.Show();
  TBitmap surface(800, 600);
  form.SetCanvas(&surface.Canvas());
  const uint8_t kinds[] = {fkRectangle, fkEllipse, fkLine, fkBarV, fkFrame, fkSupp, fkText, fkValue, fkButton, fkGroup};
  std::vector<FBase*> figs;
  for (int i = 0; i < 200; ++i) {
    // Arg 0 cycles through the ten kinds, so each kind gets 20 figures. Any other arg is itself
    // the kind used for all 200.
    const uint8_t kind = state.range(0) ? uint8_t(state.range(0)) : kinds[i % 10];
    // Kinds at or above fkText get an FExtension. The exceptions are fkBarV, fkFrame and fkSupp,
    // which get an FTracePoint, as the kinds below fkText do.
    FBase* f = kind >= fkText && kind != fkBarV && kind != fkFrame && kind != fkSupp
                   ? static_cast<FBase*>(new FExtension(&form))
                   : static_cast<FBase*>(new FTracePoint(&form));
    f->SetObjKind(kind);
    f->SetParent(&form);
    // Twenty figures to a row at 40-pixel steps, and ten rows 60 pixels apart. Figure 199 sits at
    // (760, 540) and ends at (796, 590), inside the form.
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
  // This is only checked in the mixed run. Pixel (0, 0) lies in figure 0, while (799, 599) lies
  // outside every figure, so equal pixels are taken to mean nothing was drawn.
  if (state.range(0) == 0 && surface.Pixels().At(0, 0) == surface.Pixels().At(799, 599))
    state.SkipWithError("nothing was painted");
  state.SetItemsProcessed(state.iterations() * 200);
  // The surface is declared after the form, so it is destroyed before it; the form must therefore
  // drop its canvas first.
  form.SetCanvas(nullptr);
}
// Arg 0: ten kinds mixed; otherwise 200 figures of that kind.
BENCHMARK(BM_PaintTwoHundredFigures)->Arg(0)->Arg(fkRectangle)->Arg(fkEllipse)->Arg(fkText)->Arg(fkButton)->Arg(fkGroup)->Arg(fkSupp)->Unit(benchmark::kMillisecond);

void BM_LoadPaletteBitmap(benchmark::State& state) {
  const std::string file = std::string(KOV_SOURCE_DIR) + "/runtime/tests/data/pal8.bmp";
  for (auto _ : state) {
    int32_t w, h;
    HPALETTE pal;
    const HBITMAP b = LoadPaletteBitmap(file, w, h, pal);
    benchmark::DoNotOptimize(b);
    // Both the bitmap and the palette handle are freed on each pass, so objects do not pile up
    // across iterations.
    DeleteObject(b);
    DeleteObject(pal);
  }
}
BENCHMARK(BM_LoadPaletteBitmap)->Unit(benchmark::kMicrosecond);

}  // namespace
