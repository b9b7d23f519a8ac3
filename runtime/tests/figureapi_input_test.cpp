#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/controls/stdctrls.h"
#include "runtime/api/figureapi.h"
#include "runtime/stores/sysvars.h"
#include "runtime/screens/figurestate.h"
#include "support/figureapi_fixture.h"

using namespace figapi;

namespace {

using Input = FigureApiTest;

TEST_F(Input, EdgesAreReadAndCleared) {
  auto* f = Add<FakeDrawn>("Rect1", fkRectangle);
  CurrentFigure = f;
  struct Case {
    const char* name;
    uint8_t TControl::*edge;
    bool (*read)();
  };
  const Case cases[] = {
      {"TOPLBDOWN", &TControl::LeftDownEdge, TopLBDown}, {"TOPLBUP", &TControl::LeftUpEdge, TopLBUp},
      {"TOPRBDOWN", &TControl::RightDownEdge, TopRBDown}, {"TOPRBUP", &TControl::RightUpEdge, TopRBUp},
      {"ARRIVE", &TControl::MouseEntered, Arrive},        {"DEPART", &TControl::MouseLeft, Depart},
  };
  // DEPART is true once on a figure the mouse never entered.
  EXPECT_TRUE(Depart());
  for (const Case& c : cases) {
    EXPECT_FALSE(c.read()) << c.name;
    f->*c.edge = 1;
    EXPECT_TRUE(c.read()) << c.name;
    EXPECT_FALSE(c.read()) << c.name;
  }
  CurrentFigure = nullptr;
  for (const Case& c : cases) EXPECT_FALSE(c.read()) << c.name;
}

TEST_F(Input, IsMeNeedsPageVisibilityActiveFormAndPointer) {
  auto* f = Add<FakeDrawn>("Rect1", fkRectangle);
  CurrentFigure = f;
  EXPECT_FALSE(IsMe());
  f->MouseInside = 1;
  ASSERT_EQ(Screen->ActiveForm(), form);
  EXPECT_TRUE(IsMe());
  f->Page = 2;
  form->CurrentPage = 1;
  EXPECT_FALSE(IsMe());
  form->CurrentPage = 2;
  EXPECT_TRUE(IsMe());
  f->Hide();
  EXPECT_FALSE(IsMe());
  f->Show();
  auto* other = new TForm(Application);
  CurrentForm = other;  // not the active form
  EXPECT_FALSE(IsMe());
  CurrentForm = form;
  SystemVars.DBCLICK = 1;
  EXPECT_TRUE(DoubleClick());
  f->MouseInside = 0;
  EXPECT_FALSE(DoubleClick());
}

// Input between cycles and what BUTTON answers in the cycle after it.
struct Step {
  bool press, release;
  bool clicked;
  bool downLeft, upLeft;  // edges still set afterwards
};

void RunClickCycles(FigureApiTest& t, TControl* b, const std::vector<Step>& steps, const char* what) {
  int cycle = 0;
  for (const Step& s : steps) {
    ++cycle;
    if (s.press) FigureApiTest::Press(b);
    if (s.release) FigureApiTest::Release(b);
    CurrentFigure = b;
    EXPECT_EQ(Button(), s.clicked) << what << " cycle " << cycle;
    EXPECT_EQ(b->LeftDownEdge != 0, s.downLeft) << what << " cycle " << cycle;
    EXPECT_EQ(b->LeftUpEdge != 0, s.upLeft) << what << " cycle " << cycle;
  }
  (void)t;
}

TEST_F(Input, ClickRuleAcrossCycles) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"press and release between two cycles",
       {{true, true, true, false, false}, {false, false, false, false, false}}},
      {"release arrives two cycles later",
       {{true, false, false, true, false},
        {false, false, false, true, false},
        {false, true, true, false, false},
        {false, false, false, false, false}}},
      {"release without a press", {{false, true, false, false, false}, {false, false, false, false, false}}},
      {"two clicks, one per cycle",
       {{true, true, true, false, false}, {true, true, true, false, false}}},
  };
  for (const Case& c : cases) {
    auto* b = Add<FakeDrawn>("Button1", fkButton);
    b->MouseInside = 1;
    RunClickCycles(*this, b, c.steps, c.what);
    delete b;
  }
}

TEST_F(Input, ButtonReleasesUnlessToggled) {
  auto* b = Add<FakeDrawn>("Button1", fkButton);
  b->MouseInside = 1;
  CurrentFigure = b;
  // Pressed by the figure's own handler while the button is down.
  b->Pressed = 1;
  Press(b);
  EXPECT_FALSE(Button());
  EXPECT_TRUE(GetButton());  // still down, pointer over it
  Release(b);
  EXPECT_TRUE(Button());
  EXPECT_FALSE(GetButton());

  // The pointer left while pressed: released without a click.
  b->Pressed = 1;
  b->MouseInside = 0;
  EXPECT_FALSE(Button());
  EXPECT_FALSE(GetButton());

  b->ToggleMode = 1;
  b->MouseInside = 1;
  b->Pressed = 1;
  Press(b);
  Release(b);
  EXPECT_TRUE(Button());
  EXPECT_TRUE(GetButton());
}

TEST_F(Input, ThemedButtonClicksOnlyUnderThePointer) {
  auto* b = Add<FakeDrawn>("XPButton1", fkXPButton);
  CurrentFigure = b;
  Press(b);
  Release(b);
  EXPECT_FALSE(Button());  // pointer elsewhere: the click is used up
  EXPECT_EQ(b->LeftDownEdge, 0);
  b->MouseInside = 1;
  Press(b);
  Release(b);
  EXPECT_TRUE(Button());
}

TEST_F(Input, DrawnFiguresClickOnTheLatchedButtons) {
  auto* f = Add<FakeDrawn>("Rect1", fkRectangle);
  f->MouseInside = 1;
  struct Cycle {
    bool down, up, inside;
    bool clicked, pressed;
  };
  const Cycle cycles[] = {
      {true, false, true, false, true},    // shows pressed
      {false, false, true, false, true},   // held
      {false, true, true, true, false},    // released over it: one click
      {false, true, true, false, false},   // a release alone is no click
      {true, false, true, false, true},    //
      {false, false, false, false, false}, // pointer left: released, no click
      {false, true, true, false, false},
  };
  int n = 0;
  for (const Cycle& c : cycles) {
    ++n;
    SystemVars.LBUTTONDOWN = c.down;
    SystemVars.LBUTTONUP = c.up;
    f->MouseInside = c.inside;
    CurrentFigure = f;
    EXPECT_EQ(Button(), c.clicked) << "cycle " << n;
    EXPECT_EQ(GetButton(), c.pressed) << "cycle " << n;
  }
}

TEST_F(Input, ExclusiveKeepsTheLastClickedCheckBox) {
  auto* a = Add<TCheckBox>("Switch1", fkSwitch);
  auto* b = Add<TCheckBox>("Switch2", fkSwitch);
  auto* c = Add<TCheckBox>("Switch3", fkSwitch);
  Group({a, b, c});
  for (auto* s : {a, b, c}) s->SetChecked(true);

  // Nothing clicked: nothing unchecked, and the walk ends on the tail.
  CurrentFigure = b;
  Exclusive();
  EXPECT_EQ(CurrentFigure, c);
  EXPECT_TRUE(a->Checked() && b->Checked() && c->Checked());

  Press(a);
  Press(b);
  CurrentFigure = c;
  Exclusive();
  EXPECT_EQ(CurrentFigure, a);  // the head
  EXPECT_FALSE(a->Checked());
  EXPECT_TRUE(b->Checked());
  EXPECT_FALSE(c->Checked());
  EXPECT_EQ(a->LeftDownEdge, 0);  // every member's down edge is consumed
}

TEST_F(Input, ExclusiveButtonKeepsTheFirstPressed) {
  auto* a = Add<FakeDrawn>("Button1", fkButton);
  auto* b = Add<FakeDrawn>("Button2", fkButton);
  auto* c = Add<FakeDrawn>("Button3", fkButton);
  Group({a, b, c});
  a->Pressed = 1;
  Press(b);
  Press(c);
  CurrentFigure = c;
  ExclusiveButton();  // no left press latched this cycle: nothing happens
  EXPECT_EQ(CurrentFigure, c);
  EXPECT_EQ(b->LeftDownEdge, 1);

  SystemVars.LBUTTONDOWN = 1;
  ExclusiveButton();
  EXPECT_EQ(CurrentFigure, a);
  EXPECT_EQ(a->Pressed, 0);
  EXPECT_EQ(b->Pressed, 1);
  EXPECT_EQ(c->Pressed, 0);
}

TEST_F(Input, TwoPicturePushButton) {
  auto* p = Add<FakeDrawn>("Bmp1", fkBitmap);
  CurrentFigure = p;
  EXPECT_FALSE(FigButtonOwner("Up", "Down"));  // pointer elsewhere
  EXPECT_EQ(p->text, u"Up");
  p->MouseInside = 1;
  Press(p);
  EXPECT_FALSE(FigButtonOwner("Up", "Down"));
  EXPECT_EQ(p->text, u"Down");
  EXPECT_TRUE(GetButton());
  EXPECT_FALSE(FigButtonOwner("Up", "Down"));  // held
  Release(p);
  EXPECT_TRUE(FigButtonOwner("Up", "Down"));
  EXPECT_EQ(p->text, u"Up");
  EXPECT_FALSE(GetButton());
  Release(p);  // a release that was not pressed here
  EXPECT_FALSE(FigButtonOwner("Up", "Down"));
}

TEST_F(Input, TwoPictureToggleButton) {
  auto* p = Add<FakeDrawn>("Bmp1", fkBitmap);
  CurrentFigure = p;
  SystemVars.START_SCEN = 1;
  Press(p);
  EXPECT_FALSE(FigToggleOwner("Off", "On"));
  EXPECT_EQ(p->text, u"Off");
  SystemVars.START_SCEN = 0;
  EXPECT_TRUE(FigToggleOwner("Off", "On"));
  EXPECT_EQ(p->text, u"On");
  EXPECT_FALSE(FigToggleOwner("Off", "On"));
  Press(p);
  EXPECT_FALSE(FigToggleOwner("Off", "On"));
  EXPECT_EQ(p->text, u"Off");
  EXPECT_FALSE(GetButton());
}

TEST_F(Input, LoadBitmapOnlyOnPictures) {
  auto* p = Add<FakeDrawn>("Bmp1", fkBitmap);
  auto* t = Add<FakeDrawn>("Text1", fkText);
  CurrentFigure = p;
  FigLoadBitmap("Pump");
  FigLoadBitmap("Pump");
  EXPECT_EQ(p->setTextCalls, 1);
  FigLoadBitmapFromRes("KNOWN.bmp");
  EXPECT_EQ(p->text, u"KNOWN.bmp");
  EXPECT_EQ(p->resourceLoaded, "KNOWN");
  FigLoadBitmapFromRes("Missing.bmp");
  EXPECT_EQ(p->text, u"Missing.bmp");  // the name stays; the picture does not change
  EXPECT_EQ(p->resourceLoaded, "KNOWN");
  CurrentFigure = t;
  FigLoadBitmap("Pump");
  FigLoadBitmapFromRes("KNOWN");
  EXPECT_EQ(t->setTextCalls, 0);
}

TEST_F(Input, ToggleSwitchValueByClickOrKey) {
  auto* b = Add<FakeDrawn>("Button1", fkButton);
  CurrentFigure = b;
  bool state = false;
  LatchedKey = 0x70;  // F1
  ToggleSwitchValue(state, 0x70);
  EXPECT_TRUE(b->toggle);
  EXPECT_TRUE(state);
  ToggleSwitchValue(state, 0x71);
  EXPECT_TRUE(state);  // the button's own state: the press handler flips it

  auto* r = Add<FakeDrawn>("Rect1", fkRectangle);
  CurrentFigure = r;
  state = false;
  ToggleSwitchValue(state, 0x71);
  EXPECT_FALSE(state);
  Press(r);
  ToggleSwitchValue(state, 0x71);
  EXPECT_TRUE(state);
  ToggleSwitchValue(state, 0x70);
  EXPECT_FALSE(state);
  r->SetEnabled(false);
  ToggleSwitchValue(state, 0x70);
  EXPECT_FALSE(state);
}

TEST_F(Input, LooseFocusOnceAfterTheFocusWasSeen) {
  auto* e = Add<TEdit>("Edit1", fkEdit);
  CurrentFigure = e;
  EXPECT_FALSE(LooseFocus());  // never had it
  static_cast<TControl*>(e)->Focused = 1;
  EXPECT_FALSE(LooseFocus());
  static_cast<TControl*>(e)->Focused = 0;
  EXPECT_TRUE(LooseFocus());
  EXPECT_FALSE(LooseFocus());
}

TEST_F(Input, BlinkTogglesAtMostOncePerHalfSecond) {
  struct Step {
    int advanceMs;
    bool flag;
  };
  const Step steps[] = {{0, true}, {100, true}, {399, true}, {1, false}, {10000, true}, {0, true}};
  for (const Step& s : steps) {
    clock_.AdvanceMillis(s.advanceMs);
    EXPECT_EQ(BlinkN(), s.flag) << s.advanceMs;
  }
}

TEST_F(Input, KeysOfTheCycle) {
  LatchedKey = 0xFFFF;
  EXPECT_TRUE(KeyUp());
  LatchedKey = 0x41;
  LatchedChar = 'a';
  EXPECT_FALSE(KeyUp());
  EXPECT_EQ(GetVirtualKey(), 0x41);
  EXPECT_EQ(GetKeyChar(), 'a');
}

TEST_F(Input, DragFromAFigureAndDropOnAnother) {
  auto* src = Add<FakeDrawn>("Text1", fkText);
  auto* dst = Add<TListBox>("List1", fkListBox);
  CurrentFigure = dst;
  EXPECT_FALSE(Drop());  // installs the drop handlers
  CurrentFigure = src;
  FigDrag("V1");
  EXPECT_EQ(DragSourceFigure(), nullptr);  // no press yet
  Press(src);
  FigDrag("V1");
  EXPECT_EQ(DragSourceFigure(), src);
  EXPECT_EQ(SystemVars.DRAGFROM.View(), "Text1");
  EXPECT_EQ(GetDropName(), "V1");

  bool accept = false;
  dst->DragOver(src, 1, 1, dsDragMove, accept);
  EXPECT_TRUE(accept);
  dst->DragDrop(src, 1, 1);
  CurrentFigure = dst;
  EXPECT_TRUE(Drop());
  EXPECT_EQ(dst->DropSource, src);
  EXPECT_FALSE(Drop());

  // The cycle with the release ends the drag.
  SystemVars.LBUTTONUP = 1;
  FigDrag("V1");
  EXPECT_EQ(DragSourceFigure(), nullptr);
  EXPECT_EQ(src->DragMode, dmManual);

  // A dropped file's name, as long as a script string holds.
  SetDropName(std::string(300, 'f'));
  EXPECT_EQ(GetDropName(), std::string(255, 'f'));
}

TEST_F(Input, ComboDragsOnReleaseAndAFreedSourceIsForgotten) {
  auto* cb = Add<TComboBox>("Combo1", fkCombo);
  CurrentFigure = cb;
  FigDrag("C");
  EXPECT_EQ(cb->DragMode, dmAutomatic);
  EXPECT_EQ(DragSourceFigure(), nullptr);
  Release(cb);
  FigDrag("C");
  EXPECT_EQ(DragSourceFigure(), cb);
  delete cb;
  CurrentFigure = nullptr;
  EXPECT_EQ(DragSourceFigure(), nullptr);
  SystemVars.LBUTTONUP = 1;
  FigDrag("C");  // nothing left to end
}

// A drag the platform starts from a combo (pressed there, released over the
// target) names the combo at the drop, not the figure made the source before.
TEST_F(Input, TheDropNamesTheFigureThePointerCameFrom) {
  auto* list = Add<TListBox>("ListBox3", fkListBox);
  auto* cb = Add<TComboBox>("Combo2", fkCombo);
  auto* grid = Add<TListBox>("Window6", fkListBox);
  CurrentFigure = grid;
  Drop();
  CurrentFigure = list;
  Press(list);
  FigDrag("Module");
  SystemVars.LBUTTONUP = 1;
  FigDrag("Module");
  SystemVars.LBUTTONUP = 0;
  CurrentFigure = cb;
  FigDrag("W1");  // every pass; never released on the combo
  FigDrag("W2");
  ASSERT_EQ(SystemVars.DRAGFROM.View(), "ListBox3");

  grid->DragDrop(cb, 1, 1);
  CurrentFigure = grid;
  EXPECT_TRUE(Drop());
  EXPECT_EQ(SystemVars.DRAGFROM.View(), "Combo2");
  EXPECT_EQ(GetDropName(), "W2");
  EXPECT_EQ(DragSourceFigure(), cb);

  // A drop from the figure that already is the source keeps its value.
  CurrentFigure = list;
  Press(list);
  FigDrag("Module");
  grid->DragDrop(list, 1, 1);
  EXPECT_EQ(SystemVars.DRAGFROM.View(), "ListBox3");
  EXPECT_EQ(GetDropName(), "Module");
  delete cb;  // a freed figure offers nothing any more
  grid->DragDrop(list, 1, 1);
  EXPECT_EQ(GetDropName(), "Module");
}

// The same rule with the edges set by real mouse messages through the queue.
TEST_F(Input, ClickRuleFromInjectedMouseInput) {
  auto* b = Add<FakeDrawn>("Button1", fkButton, 10, 10, 80, 24);
  const HWND top = form->Handle();
  auto mouse = [&](kov::MouseAction a) {
    kov::QueueMouseInput(top, a, TPoint{20, 20});
    Application->ProcessMessages();
  };
  kov::ResetPointerEdges();  // none left by other tests
  auto cycle = [&] {
    kov::TakeButtonEdges();
    CurrentFigure = b;
    return Button();
  };
  mouse(kov::MouseAction::Move);
  mouse(kov::MouseAction::LeftDown);
  mouse(kov::MouseAction::LeftUp);
  EXPECT_FALSE(cycle());  // the press
  EXPECT_TRUE(cycle());   // the release
  EXPECT_FALSE(cycle());  // one click is seen once
  // Pressed in one cycle, released two cycles later: the click comes with
  // the release. This press follows at once, so it arrives as a double click.
  mouse(kov::MouseAction::LeftDown);
  EXPECT_FALSE(cycle());
  EXPECT_FALSE(cycle());
  mouse(kov::MouseAction::LeftUp);
  EXPECT_TRUE(cycle());
  EXPECT_FALSE(cycle());
  // A press outside the figure leaves it alone.
  kov::QueueMouseInput(top, kov::MouseAction::LeftDown, TPoint{300, 200});
  kov::QueueMouseInput(top, kov::MouseAction::LeftUp, TPoint{300, 200});
  Application->ProcessMessages();
  EXPECT_FALSE(cycle());
}

}  // namespace
