// Repainting one moved figure on a form of many, against painting the whole form.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/draw/bitmap.h"
#include "platform/draw/canvas.h"
#include "platform/system/clock.h"
#include "platform/controls/forms.h"
#include "platform/events/messages.h"

namespace {

// A 40 x 24 graphic control that paints one rectangle over its whole area, filled in its own
// colour.
struct Box : TGraphicControl {
  Box(TWinControl* parent, int x, int y, TColor c) : TGraphicControl(parent), fill(c) {
    SetParent(parent);
    SetBounds(x, y, 40, 24);
  }
  void Paint() override {
    if (TCanvas* cv = Canvas()) {
      cv->Brush.Color = fill;
      cv->Rectangle(0, 0, Width(), Height());
    }
  }
  TColor fill;
};

struct Scene {
  explicit Scene(int figures) {
    kov::SetUiThread();
    NativeControlDefaults = 0;
    form = new TForm(Application);
    form->SetBounds(0, 0, 800, 600);
    form->Show();
    surface.SetSize(800, 600);
    form->SetCanvas(&surface.Canvas());
    // The positions wrap so that each box stays on the 800 x 600 form: x is at most 759 and y at
    // most 569. For example, i = 21 gives (777 % 760, 483 % 570) = (17, 483).
    for (int i = 0; i < figures; ++i) boxes.push_back(new Box(form, (i * 37) % 760, (i * 23) % 570, clRed + i));
    NativeControlDefaults = 1;
  }
  ~Scene() {
    // The form draws on the surface's canvas, so the canvas is detached before the form and its
    // child boxes are deleted.
    form->SetCanvas(nullptr);
    delete form;
  }
  TForm* form;
  TBitmap surface;
  std::vector<Box*> boxes;
};

void BM_MoveOneFigure(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  Box* b = scene.boxes.front();
  int step = 0;
  for (auto _ : state) {
    // x cycles through 100 to 107, so each call gives the first box bounds that differ from the
    // previous ones.
    b->SetBounds(100 + (step++ & 7), 100, 40, 24);
  }
}
BENCHMARK(BM_MoveOneFigure)->Arg(50)->Arg(400);

void BM_FullPaint(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // Erase the background on the surface's handle, then paint the form's child controls.
    scene.form->Perform(WM_ERASEBKGND, scene.surface.Canvas().Handle(), 0);
    scene.form->PaintControls(nullptr);
  }
}
BENCHMARK(BM_FullPaint)->Arg(50)->Arg(400);

}  // namespace
