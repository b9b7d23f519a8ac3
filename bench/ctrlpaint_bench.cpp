/*
 * Times one full paint of a populated dialog form's control tree into an 800x600 ARGB32 cairo
 * image surface, reusing one canvas for every iteration.
 */
#include <benchmark/benchmark.h>
#include <cairo.h>

#include "platform/controls/ctrlpaint.h"
#include "platform/controls/forms.h"
#include "platform/controls/memo.h"
#include "platform/controls/stdctrls.h"

namespace {

// A dialog-sized form with a typical mix: 16 edits, 8 buttons, 8 check
// boxes, 2 lists of 50 items and a memo of 100 lines.
TForm* MakeForm() {
  auto* f = new TForm(nullptr);
  f->SetBounds(0, 0, 800, 600);
  f->Color = clBtnFace;
  // Each control is parented to the form, which places it in the tree that PaintControlTree walks.
  auto add = [f](TControl* c, int l, int t, int w, int h) {
    c->SetParent(f);
    c->SetBounds(l, t, w, h);
  };
  for (int i = 0; i < 16; ++i) {
    auto* e = new TEdit(f);
    // Two columns 130 pixels apart and rows 28 apart: i = 15 sits at left 140, top 206.
    add(e, 10 + (i % 2) * 130, 10 + (i / 2) * 28, 120, 21);
    e->SetText(u"Value " + std::u16string(1, static_cast<char16_t>(u'A' + i)));
  }
  for (int i = 0; i < 8; ++i) {
    auto* b = new TButton(f);
    add(b, 280, 10 + i * 30, 75, 25);
    b->SetCaption(u"Button");
    auto* c = new TCheckBox(f);
    add(c, 370, 10 + i * 22, 120, 17);
    c->SetCaption(u"Option");
    // Odd indices are checked, so checked and unchecked boxes alternate.
    c->SetChecked(i % 2);
  }
  for (int k = 0; k < 2; ++k) {
    auto* lb = new TListBox(f);
    add(lb, 10 + k * 260, 260, 250, 200);
    for (int i = 0; i < 50; ++i) lb->Items.Add(u"Station " + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)));
  }
  auto* m = new TMemo(f);
  add(m, 530, 260, 250, 200);
  m->ScrollBars = ssBoth;
  for (int i = 0; i < 100; ++i) m->Lines.Add(u"Diagnosis line of the bus log");
  return f;
}

void BM_PaintForm(benchmark::State& state) {
  // Marks this thread as the UI thread before any control is created.
  kov::SetUiThread();
  TForm* f = MakeForm();
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 800, 600);
  {
    TCanvas canvas(s);
    for (auto _ : state) kov::PaintControlTree(f, canvas);
  }
  cairo_surface_destroy(s);
  delete f;
}
BENCHMARK(BM_PaintForm)->Unit(benchmark::kMillisecond);

}  // namespace
