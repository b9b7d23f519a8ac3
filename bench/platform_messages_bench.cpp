#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include "platform/controls/forms.h"
#include "platform/events/messages.h"

namespace {

class Sink : public MessageTarget {
 public:
  Sink() { h = CreateWindowHandle(this); }
  ~Sink() override { DestroyWindowHandle(h); }
  void WindowProcedure(TMessage& m) override { count += m.WParam; }
  HWND h = 0;
  uint64_t count = 0;
};

// Post a batch, then take every message out and dispatch it.
void BM_PostAndDispatch(benchmark::State& state) {
  kov::SetUiThread();
  Sink s;
  const int batch = static_cast<int>(state.range(0));
  MSG m;
  for (auto _ : state) {
    for (int i = 0; i < batch; ++i) PostMessage(s.h, WM_USER, 1, 0);
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  }
  state.SetItemsProcessed(state.iterations() * batch);
  benchmark::DoNotOptimize(s.count);
}
BENCHMARK(BM_PostAndDispatch)->Arg(1)->Arg(64);

// The same through the application's message handling (translate, hooks).
void BM_ApplicationProcessMessages(benchmark::State& state) {
  kov::SetUiThread();
  Sink s;
  for (auto _ : state) {
    for (int i = 0; i < 64; ++i) PostMessage(s.h, WM_USER, 1, 0);
    Application->ProcessMessages();
  }
  state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_ApplicationProcessMessages);

// A direct send on the UI thread.
void BM_SendSameThread(benchmark::State& state) {
  kov::SetUiThread();
  Sink s;
  for (auto _ : state) benchmark::DoNotOptimize(SendMessage(s.h, WM_USER, 1, 0));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SendSameThread);

// One pass of the loop with nothing to do: the idle step with a form on
// screen (control under the mouse, hint, idle handler), never waiting.
void BM_IdleLoopPass(benchmark::State& state) {
  kov::SetUiThread();
  auto* form = new TForm(Application);
  form->SetBounds(0, 0, 640, 480);
  for (int i = 0; i < 20; ++i) {
    auto* c = new TWinControl(form);
    c->SetParent(form);
    c->SetBounds(10 + i * 30, 10, 25, 25);
  }
  form->Show();
  SetCursorPos(320, 240);
  Application->ProcessMessages();
  for (auto _ : state) benchmark::DoNotOptimize(Application->Step());
  delete form;
}
BENCHMARK(BM_IdleLoopPass);

// Posts from another thread, served by a UI thread that waits for them.
void BM_CrossThreadPost(benchmark::State& state) {
  kov::SetUiThread();
  Sink s;
  constexpr int kBatch = 256;
  MSG m;
  for (auto _ : state) {
    std::thread t([&] {
      for (int i = 0; i < kBatch; ++i) PostMessage(s.h, WM_USER, 1, 0);
    });
    int got = 0;
    while (got < kBatch) {
      if (!PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
        WaitMessage();
        continue;
      }
      DispatchMessage(&m);
      ++got;
    }
    t.join();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_CrossThreadPost);

}  // namespace
