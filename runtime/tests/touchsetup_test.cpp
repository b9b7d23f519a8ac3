/*
 * Tests EnableTouch on a main form and a current form. The current form holds a windowed edit, a
 * pages control whose RunObject the touch pages function maps to one page window, and a graphic
 * control. The main form and each windowed figure get the pen-service property, while the current
 * form does not. Only the figures are registered through RegisterTouchWindowProc. TearDown clears
 * both hooks so that later tests run without them.
 */
#include "runtime/api/touchsetup.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/controls/stdctrls.h"
#include "platform/events/touch.h"
#include "support/cycle_fixture.h"

namespace {

std::vector<HWND> g_registered;
// Logs every window passed for registration and reports success.
BOOL Record(HWND h, uint32_t) {
  g_registered.push_back(h);
  return TRUE;
}

// An empty component that serves only as the pages control's RunObject, so the pages function can
// recognise it by its address.
class TPagesObj : public Component {};

class TouchSetupTest : public CycleFixture {
 protected:
  void TearDown() override {
    RegisterTouchWindowProc = nullptr;
    SetTouchPagesFunction(nullptr);
    CycleFixture::TearDown();
  }
  // Requires exactly one entry, so a window registered twice fails the check.
  bool Registered(HWND h) const { return std::count(g_registered.begin(), g_registered.end(), h) == 1; }
  HANDLE Pen(HWND h) const { return GetProp(h, kTabletPenServiceProperty); }
};

TEST_F(TouchSetupTest, TheMainFormTheWindowedFiguresAndThePagesAreSetUp) {
  TScreenForm* main = nullptr;
  TScreenForm* screen = nullptr;
  app.CreateForm(main);
  app.CreateForm(screen);
  MainScreenForm = main;
  auto* edit = new TEdit(screen);
  edit->SetName("EDIT1");
  edit->SetParent(screen);
  auto* pages = new TWinControl(screen);
  pages->SetName("PAGES");
  pages->SetParent(screen);
  TPagesObj object;
  pages->RunObject = &object;
  auto* page = new TWinControl(screen);  // a page the object shows
  page->SetParent(pages);
  auto* drawn = new TGraphicControl(screen);
  drawn->SetName("LABEL1");
  drawn->SetParent(screen);
  // Only the pages control's object yields a window, its page; any other object yields none.
  SetTouchPagesFunction([&](Component* o) { return o == &object ? std::vector<HWND>{page->Handle()} : std::vector<HWND>{}; });
  g_registered.clear();
  RegisterTouchWindowProc = Record;
  CurrentForm = screen;
  CurrentFigure = drawn;

  EnableTouch();
  EXPECT_EQ(Pen(main->Handle()), 1u);
  EXPECT_EQ(Pen(screen->Handle()), 0u) << "the current form itself is not set up";
  for (TWinControl* w : std::initializer_list<TWinControl*>{edit, pages, page}) {
    EXPECT_EQ(Pen(w->Handle()), 1u) << w->Name();
    EXPECT_TRUE(Registered(w->Handle())) << w->Name();
  }
  // Exactly three registrations: the edit, the pages control and its page. The main form gets the
  // property but is not registered, and the graphic control has no window.
  EXPECT_EQ(g_registered.size(), 3u);
  // Setting up touch leaves CurrentFigure where it was.
  EXPECT_EQ(CurrentFigure, drawn);

  // Without the platform's routine only the pen property is set.
  RegisterTouchWindowProc = nullptr;
  g_registered.clear();
  // A figure added after the first call is picked up by the second EnableTouch.
  auto* late = new TEdit(screen);
  late->SetName("EDIT2");
  late->SetParent(screen);
  EnableTouch();
  EXPECT_EQ(Pen(late->Handle()), 1u);
  EXPECT_TRUE(g_registered.empty());
}

}  // namespace
