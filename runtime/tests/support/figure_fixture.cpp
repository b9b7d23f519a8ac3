/*
 * Prepares FigureTest: a fake clock, the UI thread, an empty queue, a cleared application state
 * and one 1024x768 monitor. TearDown deletes components from the last index down before dropping
 * the clock, and MakeForm returns a shown form at (0, 0).
 */
#include "figure_fixture.h"

void FigureTest::SetUp() {
  useClock_ = std::make_unique<ScopedClock>(clock_);
  kov::SetUiThread();
  kov::ResetQueueForTests();
  Application->SetTerminated(false);
  Application->SetMainForm(nullptr);
  Application->OnException = nullptr;
  hb_.SetMonitors({TRect{0, 0, 1024, 768}});
  hb_.OnWouldBlock = nullptr;
}

void FigureTest::TearDown() {
  while (Application->ComponentCount() > 0) delete Application->Components(Application->ComponentCount() - 1);
  kov::ResetQueueForTests();
  Application->OnException = nullptr;
  useClock_.reset();
}

TForm* FigureTest::MakeForm(int w, int h) {
  auto* f = new TForm(Application);
  f->SetBounds(0, 0, w, h);
  f->Show();
  return f;
}
