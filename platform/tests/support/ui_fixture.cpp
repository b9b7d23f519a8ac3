/*
 * Gives each UI test a fake clock for its duration, an empty queue, an application with no main
 * form, handlers or terminate routines, and one 1024×768 headless monitor.
 */
#include "ui_fixture.h"

void UiTest::SetUp() {
  useClock_ = std::make_unique<ScopedClock>(clock_);
  kov::SetUiThread();
  kov::ResetQueueForTests();
  Application->SetTerminated(false);
  Application->SetMainForm(nullptr);
  Application->OnIdle = nullptr;
  Application->OnMessage = nullptr;
  Application->OnException = nullptr;
  Application->OnHint = nullptr;
  Application->ClearTerminateProcs();
  hb_.SetMonitors({TRect{0, 0, 1024, 768}});
  hb_.OnWouldBlock = nullptr;
}

void UiTest::TearDown() {
  while (Application->ComponentCount() > 0) delete Application->Components(Application->ComponentCount() - 1);
  kov::ResetQueueForTests();
  Application->SetTerminated(false);
  Application->ClearTerminateProcs();
  Application->OnIdle = nullptr;
  useClock_.reset();
}

TForm* UiTest::MakeForm(int left, int top, int w, int h) {
  auto* f = new TForm(Application);
  f->SetBounds(left, top, w, h);
  f->Show();
  return f;
}

RecordingTarget::RecordingTarget() { h = CreateWindowHandle(this); }
RecordingTarget::~RecordingTarget() { DestroyWindowHandle(h); }
void RecordingTarget::WindowProcedure(TMessage& m) {
  // The copy is taken before default handling, so its Result is the one the message arrived with.
  got.push_back(m);
  m.Result = DefWindowProc(h, m.Msg, m.WParam, m.LParam);
  if (onMessage) onMessage(m);
}
