/*
 * Sets up and tears down the headless grid tests. SetUp installs the fake clock, resets the queue
 * and shows a 640 x 480 form as CurrentForm on one 1024 x 768 monitor. TearDown deletes every
 * Application component and clears the grid list.
 */
#include "grid_fixture.h"

void GridTest::SetUp() {
  useClock_ = std::make_unique<ScopedClock>(clock_);
  kov::SetUiThread();
  kov::ResetQueueForTests();
  Application->SetTerminated(false);
  Application->SetMainForm(nullptr);
  Application->OnException = nullptr;
  hb_.SetMonitors({TRect{0, 0, 1024, 768}});
  hb_.OnWouldBlock = nullptr;
  GridList().clear();
  GridDisplayEnabled = true;
  form = new TForm(Application);
  form->SetBounds(0, 0, 640, 480);
  form->Show();
  CurrentForm = form;
}

void GridTest::TearDown() {
  CurrentForm = nullptr;
  CurrentFigure = nullptr;
  while (Application->ComponentCount() > 0) delete Application->Components(Application->ComponentCount() - 1);
  kov::ResetQueueForTests();
  GridList().clear();
  Application->OnException = nullptr;
  useClock_.reset();
}

TZkGrid* GridTest::MakeGrid(const GridStartValues& start, int w, int h, int left, int top) {
  TWinControl placeholder(nullptr);
  placeholder.SetParent(form);
  placeholder.SetBounds(left, top, w, h);
  auto* g = new TZkGrid(form, &placeholder, start);
  // The placeholder is a local, so it is detached from the form once the grid has been built from
  // it. The grid itself goes into GridList.
  placeholder.SetParent(nullptr);
  GridList().push_back(g);
  return g;
}

void GridTest::Key(WORD vk, bool ctrl, bool shift) {
  // Modifiers are pressed before the key and released in reverse order. Pumping afterwards lets
  // the grid handle the key before Key returns.
  if (ctrl) hb_.KeyDown(VK_CONTROL);
  if (shift) hb_.KeyDown(VK_SHIFT);
  hb_.Key(vk);
  if (shift) hb_.KeyUp(VK_SHIFT);
  if (ctrl) hb_.KeyUp(VK_CONTROL);
  Pump();
}
