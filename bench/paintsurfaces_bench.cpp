// Composing a window's picture for the display: a full 1024 x 768 form with a
// grid of windowed controls, and the small area a changed value repaints.
#include <benchmark/benchmark.h>

#include "platform/draw/canvas.h"
#include "platform/controls/forms.h"
#include "platform/controls/paintsurfaces.h"

namespace {

// Fills its whole client area with teal whenever it paints, so every block gives a solid picture.
class TBlock : public TWinControl {
 public:
  using TWinControl::TWinControl;
  void PaintWindow() override {
    Canvas()->Brush.Color = clTeal;
    Canvas()->FillRect(TRect{0, 0, Width(), Height()});
  }
};

struct Scene {
  Scene() {
    form = new TForm(nullptr);
    form->SetBounds(0, 0, 1024, 768);
    // 6 rows of 8 blocks, 100 pixels square on a 125-pixel pitch: the last column ends at 10 + 7 *
    // 125 + 100 = 985 and the last row at 735, inside 1024 x 768.
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 8; ++x) {
        auto* b = new TBlock(form);
        b->SetParent(form);
        b->SetBounds(10 + x * 125, 10 + y * 125, 100, 100);
      }
    // Surfaces are prepared for the form and for every block, and each block is painted once,
    // before any benchmark composes.
    surfaces.Prepare(form->Handle(), TRect{0, 0, 1024, 768});
    for (TWinControl* c : form->WinControls()) {
      surfaces.Prepare(c->Handle(), TRect{0, 0, 100, 100});
      c->Perform(WM_PAINT, 0, 0);
    }
  }
  ~Scene() { delete form; }
  TForm* form;
  kov::PaintSurfaces surfaces;
  kov::PaintSurfaces::Picture picture;
};

void BM_ComposeWholeWindow(benchmark::State& state) {
  Scene s;
  for (auto _ : state) {
    s.surfaces.Compose(s.form->Handle(), TRect{0, 0, 1024, 768}, s.picture);
    benchmark::DoNotOptimize(s.picture.pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * 1024 * 768);
}
BENCHMARK(BM_ComposeWholeWindow);

void BM_PrepareAndComposeOneValue(benchmark::State& state) {
  Scene s;
  TWinControl* c = s.form->WinControls()[20];
  // The repainted area is the control's top-left 60 x 20 pixels, given in form coordinates.
  const TRect area{c->Left(), c->Top(), c->Left() + 60, c->Top() + 20};
  for (auto _ : state) {
    // Each iteration re-prepares only this small surface and then composes only the matching area
    // of the form.
    s.surfaces.Prepare(c->Handle(), TRect{0, 0, 60, 20});
    s.surfaces.Compose(s.form->Handle(), area, s.picture);
    benchmark::DoNotOptimize(s.picture.pixels.data());
  }
}
BENCHMARK(BM_PrepareAndComposeOneValue);

}  // namespace
