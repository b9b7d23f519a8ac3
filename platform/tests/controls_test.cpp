/*
 * Tests component ownership and naming, mouse routing to windowed and graphic children, mouse
 * capture, double clicks, mouse enter and leave, drag and drop, focus and keys, and the message
 * dispatch chain. The probe classes Fig, Panel and ProbeForm override WndProc and pass each mouse
 * and enter/leave message to Record, which appends it to the shared g_events list. Tests then
 * compare that list with the events they expect, each in the receiving control's own coordinates.
 * The Routing fixture builds one fixed form layout, and Focus adds tab-stop controls to it. Input
 * queued through hb_ has no effect until Pump takes it out, and the fake clock_ is moved on
 * between presses so they do not pair into double clicks.
 */
#include "platform/controls/controls.h"

#include <gtest/gtest.h>

#include "platform/controls/forms.h"
#include "support/ui_fixture.h"

namespace {

// ---- components ---------------------------------------------------------------

struct Watcher : TComponent {
  using TComponent::TComponent;
  // Every component this watcher is told is being removed, in the order it is told.
  std::vector<TComponent*> removed;
  // Records only opRemove, then calls the base so the base bookkeeping for the notification still
  // runs.
  void Notification(TComponent* c, TOperation op) override {
    if (op == opRemove) removed.push_back(c);
    TComponent::Notification(c, op);
  }
};

TEST(Component, OwnershipNamesAndNotifications) {
  auto* owner = new TComponent(nullptr);
  auto* a = new TComponent(owner);
  auto* w = new Watcher(owner);
  a->SetName("Button6");
  // An empty name matches nothing, even though b's name is still empty at this point.
  EXPECT_EQ(owner->FindComponent("BUTTON6"), a) << "names compare without regard to case";
  EXPECT_EQ(owner->FindComponent("button6"), a);
  EXPECT_EQ(owner->FindComponent("Button7"), nullptr);
  EXPECT_EQ(owner->FindComponent(""), nullptr);
  auto* b = new TComponent(owner);
  // A name already used in the same owner is refused whatever its case, as are one starting with a
  // digit and one with a space; each refusal leaves b with its empty name.
  EXPECT_THROW(b->SetName("bUTTON6"), EComponentError);
  EXPECT_THROW(b->SetName("6Button"), EComponentError);
  EXPECT_THROW(b->SetName("Bad Name"), EComponentError);
  EXPECT_EQ(b->Name(), "");
  b->SetName("Combo7");
  EXPECT_EQ(owner->ComponentCount(), 3);
  // The owner holds a, w and b in creation order, so b is at zero-based index 2.
  EXPECT_EQ(b->ComponentIndex(), 2);

  // w shares the owner, so it gets opRemove for a, and the owner's count falls from 3 to 2.
  delete a;  // an owned component that goes tells the others
  EXPECT_EQ(owner->ComponentCount(), 2);
  ASSERT_EQ(w->removed.size(), 1u);
  EXPECT_EQ(w->removed[0], a);

  // A component outside the owner can ask to be told.
  auto* outsider = new Watcher(nullptr);
  // The outsider has no owner link to b, so this registration is the only way it hears of b's
  // removal.
  outsider->FreeNotification(b);
  // The outsider registered for b alone, so it records exactly one removal.
  delete owner;  // frees b and w too
  ASSERT_EQ(outsider->removed.size(), 1u);
  EXPECT_EQ(outsider->removed[0], b);
  delete outsider;
}

TEST(Component, ANameIsFreeAgainOnceItsComponentIsRenamedMovedOrGone) {
  TComponent owner(nullptr), other(nullptr);
  auto* a = new TComponent(&owner);
  auto* b = new TComponent(&owner);
  a->SetName("Edit1");
  a->SetName("EDIT1");  // only the case changes: still its own name
  EXPECT_EQ(owner.FindComponent("edit1"), a);
  a->SetName("Edit2");
  EXPECT_EQ(owner.FindComponent("Edit1"), nullptr);
  b->SetName("Edit1");
  EXPECT_EQ(owner.FindComponent("EDIT1"), b);
  // "edit2" matches a's "Edit2" without regard to case.
  EXPECT_THROW(b->SetName("edit2"), EComponentError);
  EXPECT_EQ(owner.FindComponent("Edit1"), b) << "a refused name keeps the old one";
  // An empty name gives up "Edit2", so a can take it again on the next line.
  a->SetName("");
  EXPECT_EQ(owner.FindComponent("Edit2"), nullptr);
  a->SetName("Edit2");

  other.InsertComponent(a);  // moves, with its name
  EXPECT_EQ(owner.FindComponent("Edit2"), nullptr);
  EXPECT_EQ(other.FindComponent("edit2"), a);
  auto* c = new TComponent(&other);
  // a took its name into the new owner, so "EDIT2" is now taken there.
  EXPECT_THROW(c->SetName("EDIT2"), EComponentError);
  // Deleting b gives up "Edit1" in its owner, so d can take it.
  delete b;
  EXPECT_EQ(owner.FindComponent("Edit1"), nullptr);
  auto* d = new TComponent(&owner);
  d->SetName("Edit1");
  EXPECT_EQ(owner.FindComponent("edit1"), d);
}

// ---- probes -------------------------------------------------------------------

struct Event {
  // The name of the control that received the message.
  std::string who;
  UINT msg;
  // Mouse positions in the receiver's client coordinates; for enter and leave, x is 1 when LParam
  // is nonzero and y is 0.
  int x, y;
  // Defaulted equality lets EXPECT_EQ compare whole vectors of events.
  friend bool operator==(const Event&, const Event&) = default;
};

// Shared by every probe; tests clear it before each action they check.
std::vector<Event> g_events;

// Records only the mouse message range and the two enter/leave messages and ignores every other
// message. The parent check in the enter/leave test relies on x holding whether LParam is nonzero.
void Record(const TControl* c, const TMessage& m) {
  if (m.Msg >= WM_MOUSEFIRST && m.Msg <= WM_MOUSELAST)
    g_events.push_back(Event{c->Name(), m.Msg, m.XPos(), m.YPos()});
  else if (m.Msg == CM_MOUSEENTER || m.Msg == CM_MOUSELEAVE)
    g_events.push_back(Event{c->Name(), m.Msg, m.LParam != 0, 0});
}

// A graphic probe that counts its clicks and double clicks.
struct Fig : TGraphicControl {
  // The parent is also the owner, so deleting the parent frees the figure too, as the focus test
  // does with panel and g1.
  explicit Fig(TWinControl* parent, const char* name, TRect r) : TGraphicControl(parent) {
    SetName(name);
    SetParent(parent);
    // TRect holds the edges and SetBounds wants a size, so {20, 20, 70, 50} gives a 50 x 30 figure
    // at (20, 20).
    SetBounds(r.Left, r.Top, r.Width(), r.Height());
    OnClick = [this](TObject*) { ++clicks; };
    OnDblClick = [this](TObject*) { ++dblClicks; };
  }
  void WndProc(TMessage& m) override {
    // Recorded before the base runs, so the event appears however the base handles it.
    Record(this, m);
    TGraphicControl::WndProc(m);
  }
  int clicks = 0, dblClicks = 0;
};

// A windowed probe that counts clicks, enters and exits and keeps each key it gets.
struct Panel : TWinControl {
  explicit Panel(TWinControl* parent, const char* name, TRect r) : TWinControl(parent) {
    SetName(name);
    SetParent(parent);
    SetBounds(r.Left, r.Top, r.Width(), r.Height());
    OnClick = [this](TObject*) { ++clicks; };
    OnKeyDown = [this](TObject*, WORD& k, TShiftState) { keys.push_back(k); };
    OnEnter = [this](TObject*) { ++enters; };
    OnExit = [this](TObject*) { ++exits; };
  }
  void WndProc(TMessage& m) override {
    // Answering DLGC_WANTTAB makes Tab reach OnKeyDown instead of moving the focus.
    if (m.Msg == WM_GETDLGCODE && wantTab) {
      m.Result = DLGC_WANTTAB;
      // Returning skips the base, so its own answer to the query cannot replace this one.
      return;
    }
    // A mouse message that this window passes on to a graphic child is not recorded here, so each
    // press shows once, under the control that takes it.
    if (m.Msg < WM_MOUSEFIRST || m.Msg > WM_MOUSELAST || !IsControlMouseMsgPeek(m)) Record(this, m);
    TWinControl::WndProc(m);
  }
  bool wantTab = false;
  // Records only what this window handles itself, not what goes on to a child.
  bool IsControlMouseMsgPeek(const TMessage& m) const {
    // While this window holds the capture, the message goes to a child unless the capture control
    // is this panel itself.
    if (GetCapture() == Handle()) return GetCaptureControl() != this;
    // Without capture, a child under the point takes the message.
    return ControlAtPos(TPoint{m.XPos(), m.YPos()}, false) != nullptr;
  }
  int clicks = 0, enters = 0, exits = 0;
  std::vector<WORD> keys;
};

// Named "Form" by default, so the form's events are recorded under that name.
struct ProbeForm : TForm {
  explicit ProbeForm(TComponent* owner, const char* name = "Form") : TForm(owner) { SetName(name); }
  void WndProc(TMessage& m) override {
    if (m.Msg < WM_MOUSEFIRST || m.Msg > WM_MOUSELAST || !Peek(m)) Record(this, m);
    TForm::WndProc(m);
  }
  // The same pass-on check as Panel's, for messages on the form.
  bool Peek(const TMessage& m) const {
    if (GetCapture() == Handle()) return GetCaptureControl() != this;
    return ControlAtPos(TPoint{m.XPos(), m.YPos()}, false) != nullptr;
  }
};

// A form at (100, 50), 400 x 300:
//   panel   (10, 10)-(210, 160), windowed, with g1 (20, 20)-(70, 50) inside
//   g2      (250, 20)-(300, 70) on the form, g3 (260, 30)-(280, 90) on top of it
//   off     (300, 200)-(350, 250), a disabled windowed control, with g4 inside
class Routing : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // Cleared before anything is built, so no event from an earlier test remains.
    g_events.clear();
    form = new ProbeForm(Application);
    form->SetBounds(100, 50, 400, 300);
    panel = new Panel(form, "panel", TRect{10, 10, 210, 160});
    g1 = new Fig(panel, "g1", TRect{20, 20, 70, 50});
    g2 = new Fig(form, "g2", TRect{250, 20, 300, 70});
    g3 = new Fig(form, "g3", TRect{260, 30, 280, 90});
    off = new Panel(form, "off", TRect{300, 200, 350, 250});
    g4 = new Fig(off, "g4", TRect{0, 0, 50, 50});
    // Disabled after g4 is added; clicks in a disabled windowed control fall through to the form,
    // as the first routing case shows.
    off->SetEnabled(false);
    form->Show();
    Pump();
    // Showing and the first paint may record enter or mouse events, so the list is emptied again
    // and each test starts from nothing.
    g_events.clear();
  }
  // Keeps only left-button presses, single or double, so moves, releases and enter/leave do not
  // disturb the checks.
  std::vector<Event> Downs() const {
    std::vector<Event> r;
    for (const Event& e : g_events)
      if (e.msg == WM_LBUTTONDOWN || e.msg == WM_LBUTTONDBLCLK) r.push_back(e);
    return r;
  }
  ProbeForm* form;
  Panel *panel, *off;
  Fig *g1, *g2, *g3, *g4;
};

// Each expected point is the form point less the receiver's origin: (40, 40) less panel's (10, 10)
// gives (30, 30), less g1's (20, 20) in the panel gives (10, 10).
TEST_F(Routing, AClickReachesTheControlUnderThePointer) {
  struct Case {
    int x, y;  // form client coordinates
    std::vector<Event> expect;
  } cases[] = {
      {40, 40, {{"g1", WM_LBUTTONDOWN, 10, 10}}},      // graphic child of a windowed child
      {15, 15, {{"panel", WM_LBUTTONDOWN, 5, 5}}},     // the windowed child itself
      {255, 25, {{"g2", WM_LBUTTONDOWN, 5, 5}}},       // graphic child of the form
      // Overlapping figures all get it, back to front, each in its own coordinates.
      {265, 35, {{"g2", WM_LBUTTONDOWN, 15, 15}, {"g3", WM_LBUTTONDOWN, 5, 5}}},
      {5, 290, {{"Form", WM_LBUTTONDOWN, 5, 290}}},    // nothing there: the form
      {310, 210, {{"Form", WM_LBUTTONDOWN, 310, 210}}}, // disabled child: transparent
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expect[0].who + " at " + std::to_string(c.x) + "," + std::to_string(c.y));
    g_events.clear();
    // Input goes to the form's handle in form coordinates; finding the child is the library's job.
    hb_.MouseDown(form->Handle(), c.x, c.y);
    hb_.MouseUp(form->Handle(), c.x, c.y);
    // The fake clock puts each case well past the previous press, so no case pairs with the one
    // before it.
    clock_.AdvanceMillis(1000);  // no double-click between cases
    Pump();
    EXPECT_EQ(Downs(), c.expect);
  }
  EXPECT_EQ(g1->clicks, 1);
  // g2 was hit both at (255, 25) and in the overlap case, so it has two clicks; g4 sits in the
  // disabled control and gets none.
  EXPECT_EQ(g2->clicks, 2);
  EXPECT_EQ(g3->clicks, 1);
  EXPECT_EQ(panel->clicks, 1);
  EXPECT_EQ(g4->clicks, 0);
}

TEST_F(Routing, ZOrderHiddenAndDisabledGraphicChildren) {
  g3->Hide();
  hb_.Click(form->Handle(), 265, 35);
  Pump();
  ASSERT_EQ(Downs().size(), 1u);
  EXPECT_EQ(Downs()[0].who, "g2");
  g3->Show();
  // The order in which overlapping figures receive a press follows the z-order, back to front:
  // with g2 now in front, g3 gets the press first.
  g2->BringToFront();  // the z-order decides who is first
  g_events.clear();
  clock_.AdvanceMillis(1000);
  hb_.Click(form->Handle(), 265, 35);
  Pump();
  ASSERT_EQ(Downs().size(), 2u);
  EXPECT_EQ(Downs()[0].who, "g3");
  EXPECT_EQ(Downs()[1].who, "g2");
  g3->Hide();
  g_events.clear();
  // With g3 hidden and g2 disabled nothing remains at the point, so the form takes the press.
  g2->SetEnabled(false);
  clock_.AdvanceMillis(1000);
  hb_.Click(form->Handle(), 265, 35);
  Pump();
  ASSERT_EQ(Downs().size(), 1u);
  EXPECT_EQ(Downs()[0].who, "Form");
}

TEST_F(Routing, HidingAGraphicChildInvalidatesTheAreaItLeaves) {
  Pump();
  // A null rectangle clears the whole update region, so the check below starts with nothing to
  // paint.
  ValidateRect(form->Handle(), nullptr);
  TRect r{};
  ASSERT_FALSE(GetUpdateRect(form->Handle(), &r, FALSE));
  g3->Hide();  // else what it drew stays on the parent until something else repaints there
  ASSERT_TRUE(GetUpdateRect(form->Handle(), &r, FALSE));
  // The update rectangle equals g3's bounds in form coordinates, (260, 30)-(280, 90).
  EXPECT_EQ(r, g3->BoundsRect());
}

TEST_F(Routing, CaptureKeepsTheMouseUntilReleaseAndAClickNeedsReleaseInside) {
  hb_.MouseDown(form->Handle(), 40, 40);  // on g1
  // g1's origin in the form is (30, 30), so this move arrives at g1 as (235, 5), and (500, 400)
  // below arrives as (470, 370).
  hb_.MouseMove(form->Handle(), 265, 35);  // over g3
  Pump();
  hb_.MouseMove(form->Handle(), 500, 400);  // outside the form
  hb_.MouseUp(form->Handle(), 500, 400);
  Pump();
  const std::vector<Event> want = {
      {"g1", WM_LBUTTONDOWN, 10, 10},
      {"g1", WM_MOUSEMOVE, 235, 5},   // relative to g1, far outside it
      {"g1", WM_MOUSEMOVE, 470, 370},
      {"g1", WM_LBUTTONUP, 470, 370},
  };
  std::vector<Event> mouse;
  // Enter and leave messages are dropped; this test compares only the mouse path under capture.
  for (const Event& e : g_events)
    if (e.msg != CM_MOUSEENTER && e.msg != CM_MOUSELEAVE) mouse.push_back(e);
  EXPECT_EQ(mouse, want);
  EXPECT_EQ(g1->clicks, 0) << "released outside: no click";
  EXPECT_EQ(GetCapture(), 0u) << "released with the button";
  EXPECT_EQ(GetCaptureControl(), nullptr);

  // After the release, moves go to whatever is under the pointer again.
  g_events.clear();
  // With no capture left, the move goes to g3, which lies under the point.
  hb_.MouseMove(form->Handle(), 265, 35);
  Pump();
  ASSERT_FALSE(g_events.empty());
  EXPECT_EQ(g_events.back().who, "g3");
}

TEST_F(Routing, WindowedControlHoldsTheCaptureItself) {
  hb_.MouseDown(form->Handle(), 15, 15);  // panel, not on g1
  // The press is only queued; capture is taken when Pump hands the message to the panel.
  EXPECT_EQ(GetCapture(), 0u) << "nothing happens before the message is taken out";
  Pump();
  EXPECT_EQ(GetCapture(), panel->Handle());
  EXPECT_EQ(GetCaptureControl(), panel);
  hb_.MouseUp(form->Handle(), 255, 25);  // over g2
  Pump();
  ASSERT_FALSE(g_events.empty());
  // Panel's origin is (10, 10), so the release at (255, 25) reaches it as (245, 15). It is outside
  // the panel, so neither the panel nor g2 gets a click.
  EXPECT_EQ(g_events.back(), (Event{"panel", WM_LBUTTONUP, 245, 15}));
  EXPECT_EQ(g2->clicks, 0);
  EXPECT_EQ(panel->clicks, 0);
}

TEST_F(Routing, HidingOrDestroyingTheCaptureControlReleasesTheMouse) {
  hb_.MouseDown(form->Handle(), 40, 40);
  Pump();
  ASSERT_EQ(GetCaptureControl(), g1);
  g1->Hide();
  // The release happens at once, without a Pump.
  EXPECT_EQ(GetCaptureControl(), nullptr);
  EXPECT_EQ(GetCapture(), 0u);
  // This release finds no capture control and goes to whatever is under the point.
  hb_.MouseUp(form->Handle(), 40, 40);
  Pump();

  hb_.MouseDown(form->Handle(), 255, 25);
  Pump();
  ASSERT_EQ(GetCaptureControl(), g2);
  delete g2;
  // Set to null so nothing later in the test uses the freed figure.
  g2 = nullptr;
  EXPECT_EQ(GetCaptureControl(), nullptr);
  hb_.MouseUp(form->Handle(), 255, 25);
  Pump();  // no crash; the form gets it
}

TEST_F(Routing, DoubleClicksAreMadeFromTwoQuickNearbyPresses) {
  struct Case {
    const char* what;
    uint64_t gapMs;
    int dx;
    int dbl;
  } cases[] = {
      {"quick, same place", 200, 0, 1},
      {"at the time limit", 500, 0, 1},
      {"too slow", 501, 0, 0},
      {"moved too far", 100, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g2->dblClicks = 0;
    g_events.clear();
    // 5000 ms keeps this case's first press from pairing with the previous case's second.
    clock_.AdvanceMillis(5000);
    hb_.Click(form->Handle(), 255, 25);
    Pump();
    clock_.AdvanceMillis(c.gapMs);
    hb_.Click(form->Handle(), 255 + c.dx, 25);
    Pump();
    EXPECT_EQ(g2->dblClicks, c.dbl);
    ASSERT_EQ(Downs().size(), 2u);
    // A paired second press arrives as WM_LBUTTONDBLCLK, which Downs keeps.
    EXPECT_EQ(Downs()[1].msg, c.dbl ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN);
  }
  // A third quick press starts a new pair.
  g_events.clear();
  clock_.AdvanceMillis(5000);
  // Three presses at one fake time: the second pairs with the first, and the third starts a new
  // pair.
  for (int i = 0; i < 3; ++i) hb_.Click(form->Handle(), 255, 25);
  Pump();
  ASSERT_EQ(Downs().size(), 3u);
  EXPECT_EQ(Downs()[1].msg, WM_LBUTTONDBLCLK);
  EXPECT_EQ(Downs()[2].msg, WM_LBUTTONDOWN);
  // Without double-clicks in its style a control sees two presses.
  g_events.clear();
  clock_.AdvanceMillis(5000);
  // With csDoubleClicks cleared in g3's style, both presses arrive as single presses and fire
  // OnClick twice.
  g3->ControlStyle &= ~csDoubleClicks;
  g3->dblClicks = 0;
  hb_.Click(form->Handle(), 265, 35);
  hb_.Click(form->Handle(), 265, 35);
  Pump();
  EXPECT_EQ(g3->dblClicks, 0);
  EXPECT_EQ(g3->clicks, 2);
}

// A busy loop reads input late: the display's own time of each press, when
// it gives one, decides, not when the presses were read.
TEST_F(Routing, TheDisplaysTimeOfThePressesMakesTheDoubleClick) {
  struct Case {
    const char* what;
    // firstShownAt and shownGapMs are the display's 32-bit press times; readGapMs moves the loop's
    // clock between the reads.
    uint32_t firstShownAt, shownGapMs;
    uint64_t readGapMs;
    int dbl;
  } cases[] = {
      {"pressed quickly, read apart", 1000, 100, 800, 1},
      {"pressed slowly, read together", 9000, 800, 0, 0},
      {"across the display clock's wrap", 0xFFFFFFC0u, 100, 0, 1},
  };
  // Queues a press and a release 20 ms later in display time; the 32-bit sum wraps past the top.
  auto click = [&](uint32_t at) {
    kov::QueueMouseInput(form->Handle(), kov::MouseAction::LeftDown, TPoint{255, 25}, 0, at);
    kov::QueueMouseInput(form->Handle(), kov::MouseAction::LeftUp, TPoint{255, 25}, 0, at + 20);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g2->dblClicks = 0;
    clock_.AdvanceMillis(5000);
    click(c.firstShownAt);
    Pump();
    // Moves only the loop's clock; the display times already queued decide the pairing.
    clock_.AdvanceMillis(c.readGapMs);
    click(c.firstShownAt + c.shownGapMs);
    Pump();
    EXPECT_EQ(g2->dblClicks, c.dbl);
  }
}

TEST_F(Routing, MouseEnterAndLeaveFollowThePointerInTheIdleStep) {
  std::vector<std::string> seen;
  g1->OnMouseEnter = [&](TObject*) { seen.push_back("enter g1"); };
  g1->OnMouseLeave = [&](TObject*) { seen.push_back("leave g1"); };
  g2->OnMouseEnter = [&](TObject*) { seen.push_back("enter g2"); };
  panel->OnMouseEnter = [&](TObject*) { seen.push_back("enter panel"); };
  hb_.MouseMove(form->Handle(), 40, 40);
  Pump();
  // Enter and leave come from the idle step; the move and Pump alone do not raise them.
  Application->Idle(false);
  EXPECT_EQ(seen, std::vector<std::string>{"enter g1"});
  EXPECT_EQ(Application->MouseControl(), g1);
  // The parent hears of its child's enter, without taking it as its own.
  bool parentHeard = false;
  // The panel receives CM_MOUSEENTER with a nonzero LParam for g1's enter, while its own
  // OnMouseEnter does not fire, as seen holds only "enter g1".
  for (const Event& e : g_events)
    if (e.who == "panel" && e.msg == CM_MOUSEENTER && e.x == 1) parentHeard = true;
  EXPECT_TRUE(parentHeard);

  int hints = 0;
  Application->OnHint = [&](TObject*) { ++hints; };
  g2->Hint = u"Save|Saves the configuration";
  hb_.MouseMove(form->Handle(), 255, 25);
  Pump();
  Application->Idle(false);
  EXPECT_EQ(seen, (std::vector<std::string>{"enter g1", "leave g1", "enter g2"}));
  // The hint text after the bar is what Application->Hint returns.
  EXPECT_EQ(Application->Hint(), u"Saves the configuration") << "the long part of the hint";
  // A second idle step with no change does not fire OnHint again.
  Application->Idle(false);
  EXPECT_EQ(hints, 1) << "told once per change";

  delete g2;  // the control under the pointer goes away
  g2 = nullptr;
  // Deleting the control under the pointer clears MouseControl at once; the next idle step finds
  // the form there.
  EXPECT_EQ(Application->MouseControl(), nullptr);
  Pump();
  Application->Idle(false);
  EXPECT_EQ(Application->MouseControl(), form);
}

TEST_F(Routing, DragAndDropBetweenControls) {
  TObject* dropped = nullptr;
  TPoint at;
  std::vector<TDragState> states;
  // Accepts only g2 as the source, recording each drag state it is shown.
  g1->OnDragOver = [&](TObject*, TObject* src, int, int, TDragState st, bool& accept) {
    states.push_back(st);
    accept = src == g2;
  };
  g1->OnDragDrop = [&](TObject*, TObject* src, int x, int y) {
    dropped = src;
    at = TPoint{x, y};
  };
  TObject* endTarget = g1;
  int ends = 0;
  g2->OnEndDrag = [&](TObject*, TObject* target, int, int) {
    ++ends;
    endTarget = target;
  };
  // In automatic mode a graphic control is dragging from the press itself, as checked below.
  g2->DragMode = dmAutomatic;  // a graphic control drags at once
  hb_.MouseDown(form->Handle(), 255, 25);
  Pump();
  EXPECT_TRUE(g2->Dragging());
  hb_.MouseMove(form->Handle(), 40, 40);
  Pump();
  hb_.MouseMove(form->Handle(), 41, 41);
  Pump();
  hb_.MouseUp(form->Handle(), 41, 41);
  Pump();
  EXPECT_FALSE(g2->Dragging());
  EXPECT_EQ(dropped, g2);
  // The drop point is in g1's coordinates: form (41, 41) less g1's origin (30, 30).
  EXPECT_EQ(at, (TPoint{11, 11}));
  // The first move over g1 gives an enter and the second a move; the drop ends the drag with no
  // leave.
  EXPECT_EQ(states, (std::vector<TDragState>{dsDragEnter, dsDragMove}));
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(endTarget, g1);
  EXPECT_EQ(g2->clicks + g1->clicks, 0) << "a drag is no click";
  EXPECT_EQ(GetCapture(), 0u);

  // Dropped where nothing accepts: no drop, the source hears of no target.
  dropped = nullptr;
  // All three are queued and run in one Pump; at (5, 290) only the form lies, and nothing accepts.
  hb_.MouseDown(form->Handle(), 255, 25);
  hb_.MouseMove(form->Handle(), 5, 290);
  hb_.MouseUp(form->Handle(), 5, 290);
  Pump();
  EXPECT_EQ(dropped, nullptr);
  EXPECT_EQ(ends, 2);
  EXPECT_EQ(endTarget, nullptr);

  // A windowed control starts only past the threshold.
  int starts = 0;
  panel->OnStartDrag = [&](TObject*) { ++starts; };
  panel->DragMode = dmAutomatic;
  hb_.MouseDown(form->Handle(), 15, 15);
  Pump();
  // The panel is dragging already, but a 3-pixel move does not start the drag; the 10-pixel move
  // below does, and fires OnStartDrag once.
  hb_.MouseMove(form->Handle(), 18, 18);
  Pump();
  EXPECT_TRUE(panel->Dragging());
  EXPECT_EQ(starts, 0);
  hb_.MouseMove(form->Handle(), 25, 15);
  Pump();
  EXPECT_EQ(starts, 1);
  // A right-button press during the drag cancels it and gives up the capture.
  hb_.MouseDown(form->Handle(), 25, 15, /*right=*/true);  // the right button cancels
  Pump();
  EXPECT_FALSE(panel->Dragging());
  EXPECT_EQ(GetCapture(), 0u);
}

// A drag begun once its press was already let go (a program that looks at
// its input later, as a screen cycle does) is a click: the next move without
// the button ends it, and a click elsewhere drops nothing there.
TEST_F(Routing, ADragBegunAfterItsReleaseDropsNothing) {
  TObject* dropped = nullptr;
  g2->OnDragOver = [](TObject*, TObject*, int, int, TDragState, bool& accept) { accept = true; };
  g2->OnDragDrop = [&](TObject*, TObject* src, int, int) { dropped = src; };
  int ends = 0;
  panel->OnEndDrag = [&](TObject*, TObject* target, int, int) { ends += target == nullptr; };
  hb_.MouseDown(form->Handle(), 15, 15);
  hb_.MouseUp(form->Handle(), 15, 15);
  // The press and release are both taken out before BeginDrag, so the button is already up when
  // the drag begins.
  Pump();
  panel->BeginDrag(false);
  ASSERT_TRUE(panel->Dragging());
  g_events.clear();
  // This move comes without the button and ends the drag, so the press that follows is an ordinary
  // press on g2, at (5, 5) in its coordinates.
  hb_.MouseMove(form->Handle(), 255, 25);
  hb_.MouseDown(form->Handle(), 255, 25);
  hb_.MouseUp(form->Handle(), 255, 25);
  Pump();
  EXPECT_EQ(dropped, nullptr);
  EXPECT_FALSE(panel->Dragging());
  EXPECT_EQ(GetCapture(), 0u);
  EXPECT_EQ(Downs(), (std::vector<Event>{{"g2", WM_LBUTTONDOWN, 5, 5}})) << "the click reaches what it is on";
  EXPECT_EQ(ends, 1) << "a drag that never began ends with no target";

  // Begun while the button is still held, the same moves drag and drop.
  hb_.MouseDown(form->Handle(), 15, 15);
  Pump();
  // Begun while the button is held, the move and release drop on g2, whose OnDragOver accepts any
  // source.
  panel->BeginDrag(false);
  hb_.MouseMove(form->Handle(), 255, 25);
  hb_.MouseUp(form->Handle(), 255, 25);
  Pump();
  EXPECT_EQ(dropped, panel);
}

// ---- focus and keys ------------------------------------------------------------

class Focus : public Routing {
 protected:
  void SetUp() override {
    Routing::SetUp();
    // Below the panel at (10, 200)-(110, 230); both it and the panel take part in tabbing.
    edit = new Panel(form, "edit", TRect{10, 200, 110, 230});
    edit->TabStop = true;
    panel->TabStop = true;
  }
  Panel* edit;
};

TEST_F(Focus, ClickingATabStopControlFocusesItAndKeysFollowTheFocus) {
  EXPECT_EQ(GetFocus(), form->Handle()) << "a shown form takes the focus";
  hb_.Click(form->Handle(), 20, 210);  // edit
  Pump();
  EXPECT_TRUE(edit->Focused());
  EXPECT_EQ(form->ActiveControl(), edit);
  EXPECT_EQ(Screen->ActiveControl(), edit);
  EXPECT_EQ(edit->enters, 1);
  hb_.Key('Q');
  Pump();
  // The key goes to the focused control's OnKeyDown.
  EXPECT_EQ(edit->keys, std::vector<WORD>{'Q'});

  hb_.Click(form->Handle(), 15, 15);  // panel
  Pump();
  EXPECT_TRUE(panel->Focused());
  // Moving the focus to the panel fires the edit's exit once.
  EXPECT_EQ(edit->exits, 1);
  hb_.Key('W');
  Pump();
  EXPECT_EQ(panel->keys, std::vector<WORD>{'W'});
  EXPECT_EQ(edit->keys.size(), 1u);

  // A click on a graphic child does not take the focus from the panel... nor
  // does one on a control that does not take part in tabbing.
  edit->TabStop = false;
  hb_.Click(form->Handle(), 20, 210);
  Pump();
  EXPECT_TRUE(panel->Focused());
}

TEST_F(Focus, KeyPreviewLetsTheFormSeeAndEatKeysFirst) {
  edit->SetFocus();
  std::vector<WORD> formKeys;
  form->OnKeyDown = [&](TObject*, WORD& k, TShiftState) {
    formKeys.push_back(k);
    // Setting the key to 0 eats it, so the focused edit never gets it.
    if (k == VK_ESCAPE) k = 0;
  };
  hb_.Key('A');
  Pump();
  EXPECT_TRUE(formKeys.empty()) << "no preview without KeyPreview";
  form->KeyPreview = true;
  hb_.Key('B');
  hb_.Key(VK_ESCAPE);
  Pump();
  EXPECT_EQ(formKeys, (std::vector<WORD>{'B', VK_ESCAPE}));
  EXPECT_EQ(edit->keys, (std::vector<WORD>{'A', 'B'})) << "escape was eaten by the form";
}

TEST_F(Focus, TabMovesTheFocusInTabOrderUnlessTheControlWantsIt) {
  auto* third = new Panel(form, "third", TRect{120, 200, 200, 230});
  third->TabStop = true;
  // Without a tab stop it is never visited.
  auto* skipped = new Panel(form, "skipped", TRect{0, 260, 50, 290});  // no tab stop
  (void)skipped;
  third->TabOrder = -1;  // first in the order: third, panel, edit
  edit->SetFocus();
  std::vector<std::string> order;
  // Starting on edit, the first Tab wraps to third, which TabOrder -1 put first.
  for (int i = 0; i < 4; ++i) {
    hb_.Key(VK_TAB);
    Pump();
    order.push_back(Screen->ActiveControl()->Name());
  }
  EXPECT_EQ(order, (std::vector<std::string>{"third", "panel", "edit", "third"}));
  // Shift is held around the Tab, so from third the focus goes back and wraps to edit.
  kov::QueueKeyInput(VK_SHIFT, true);
  hb_.Key(VK_TAB);
  kov::QueueKeyInput(VK_SHIFT, false);
  Pump();
  EXPECT_EQ(Screen->ActiveControl(), edit) << "shift-tab goes back, wrapping";
  EXPECT_TRUE(edit->keys.empty()) << "the tab went to the dialog keys, not the control";

  // Now the edit answers that it wants Tab, so the key stays with it and reaches OnKeyDown.
  edit->wantTab = true;
  hb_.Key(VK_TAB);
  Pump();
  EXPECT_TRUE(edit->Focused());
  EXPECT_EQ(edit->keys, std::vector<WORD>{VK_TAB});
}

// A form whose controls carry no tab order: Tab goes row by row from the
// top, each row from the left, whatever order the controls were made in.
TEST_F(Focus, TabInReadingOrderFollowsThePlacesOnTheForm) {
  form->TabInReadingOrder = true;
  auto* words = new Panel(form, "words", TRect{10, 300, 60, 320});
  auto* booleans = new Panel(form, "booleans", TRect{150, 300, 200, 320});
  // Two pixels lower than words and booleans, yet taken as the same row, between them by its left
  // edge.
  auto* integers = new Panel(form, "integers", TRect{80, 302, 130, 322});  // made last, a little lower
  auto* below = new Panel(form, "below", TRect{0, 330, 50, 350});
  for (Panel* p : {words, booleans, integers, below}) p->TabStop = true;
  edit->TabStop = panel->TabStop = false;
  words->SetFocus();
  std::vector<std::string> order;
  for (int i = 0; i < 4; ++i) {
    hb_.Key(VK_TAB);
    Pump();
    order.push_back(Screen->ActiveControl()->Name());
  }
  EXPECT_EQ(order, (std::vector<std::string>{"integers", "booleans", "below", "words"}));
  form->TabInReadingOrder = false;
  hb_.Key(VK_TAB);
  Pump();
  // From words, creation order gives booleans next, since edit and panel no longer take part.
  EXPECT_EQ(Screen->ActiveControl()->Name(), "booleans") << "as made otherwise";
}

TEST_F(Focus, FocusRulesForHiddenDisabledAndDestroyedControls) {
  // SetFocus throws for a disabled or hidden control, not only a windowed one with no handle.
  EXPECT_THROW(off->SetFocus(), EInvalidOperation) << "disabled";
  edit->Hide();
  EXPECT_THROW(edit->SetFocus(), EInvalidOperation) << "hidden";
  edit->Show();
  edit->SetFocus();
  ASSERT_TRUE(edit->Focused());
  edit->Hide();  // hiding the focused control hands the focus to its form
  EXPECT_EQ(GetFocus(), form->Handle());
  EXPECT_EQ(form->ActiveControl(), nullptr);
  panel->SetFocus();
  const HWND ph = panel->Handle();
  // panel owns g1, so both go; their pointers are nulled so the fixture does not use them.
  delete panel;  // with g1 inside
  panel = nullptr;
  g1 = nullptr;
  // The focus is not left on the destroyed window's handle.
  EXPECT_NE(GetFocus(), ph);
  EXPECT_EQ(form->ActiveControl(), nullptr);
  EXPECT_EQ(Screen->ActiveControl(), nullptr);
  hb_.Key('X');
  Pump();  // goes to the form, no crash
}

TControl* g_popupFor = nullptr;
TPoint g_popupAt;
// Records the control and screen point a popup menu is asked for, showing nothing.
bool FakePopup(TPopupMenu*, TControl* c, TPoint screen) {
  g_popupFor = c;
  g_popupAt = screen;
  return true;
}

TEST_F(Focus, RightClicksAndWheelTurnsFindTheirControl) {
  kov::SetPopupMenuHandler(FakePopup);
  g_popupFor = nullptr;
  int g2Popups = 0;
  // g2 gets the point in its own coordinates and marks it handled, so no menu is asked for.
  g2->OnContextPopup = [&](TObject*, TPoint p, bool& handled) {
    ++g2Popups;
    EXPECT_EQ(p, (TPoint{5, 5}));
    handled = true;
  };
  form->PopupMenu = reinterpret_cast<TPopupMenu*>(form);  // any non-null menu for the fake handler
  hb_.Click(form->Handle(), 255, 25, /*right=*/true);
  Pump();
  EXPECT_EQ(g2Popups, 1);
  EXPECT_EQ(g_popupFor, nullptr) << "handled by the graphic child";
  hb_.Click(form->Handle(), 5, 290, /*right=*/true);
  Pump();
  EXPECT_EQ(g_popupFor, form);
  // The form's client origin is at (100, 50), so the point (5, 290) gives the screen point (105,
  // 340).
  EXPECT_EQ(g_popupAt, (TPoint{105, 340}));
  g_popupFor = nullptr;
  hb_.Click(form->Handle(), 40, 40, /*right=*/true);  // g1 in the panel: up to the form
  Pump();
  EXPECT_EQ(g_popupFor, form);
  // Cleared so later tests use the library's own popup handling.
  kov::SetPopupMenuHandler(nullptr);

  edit->SetFocus();
  int formWheel = 0;
  form->OnMouseWheel = [&](TObject*, TShiftState, int delta, TPoint, bool& handled) {
    formWheel += delta;
    handled = true;
  };
  // The wheel goes first to the focused edit; with no handler there it passes to the parent form.
  kov::QueueMouseInput(form->Handle(), kov::MouseAction::Wheel, TPoint{300, 280}, -120);
  Pump();
  EXPECT_EQ(formWheel, -120) << "the focused edit did not want it: its parent got it";
  int editWheel = 0;
  edit->OnMouseWheel = [&](TObject*, TShiftState, int delta, TPoint, bool& handled) {
    editWheel += delta;
    handled = true;
  };
  kov::QueueMouseInput(form->Handle(), kov::MouseAction::Wheel, TPoint{300, 280}, 240);
  Pump();
  // Once the edit handles it, the form's total stays at -120.
  EXPECT_EQ(editWheel, 240);
  EXPECT_EQ(formWheel, -120);
}

TEST_F(Focus, DestroyingAFormSendsNoFocusEventsIntoIt) {
  auto* other = MakeForm(600, 400, 200, 100);  // will be active after form goes
  (void)other;
  form->SetFocus();
  edit->SetFocus();
  int exits = 0, deactivations = 0;
  edit->OnExit = [&](TObject*) { ++exits; };
  form->OnDeactivate = [&](TObject*) { ++deactivations; };
  // Deleting the form fires neither the edit's exit nor the form's deactivation.
  delete form;
  form = nullptr;
  EXPECT_EQ(exits, 0);
  EXPECT_EQ(deactivations, 0);
  EXPECT_EQ(Screen->ActiveForm(), other) << "the next form takes over";
}

TEST_F(Focus, ClickingAnotherFormActivatesItAndMovesTheKeys) {
  edit->SetFocus();
  auto* other = new ProbeForm(Application, "Other");
  other->SetBounds(600, 400, 200, 100);
  auto* otherEdit = new Panel(other, "otherEdit", TRect{10, 10, 100, 40});
  otherEdit->TabStop = true;
  other->Show();
  EXPECT_EQ(Screen->ActiveForm(), other);
  EXPECT_FALSE(form->Active());
  // Returning to the first form gives the focus back to its remembered active control.
  form->SetFocus();  // back to the first form: its active control gets the focus again
  EXPECT_EQ(Screen->ActiveForm(), form);
  EXPECT_TRUE(edit->Focused());

  // (20, 20) lies on otherEdit at (10, 10)-(100, 40) in the other form.
  hb_.Click(other->Handle(), 20, 20);
  Pump();
  EXPECT_EQ(Screen->ActiveForm(), other);
  EXPECT_TRUE(otherEdit->Focused());
  hb_.Key('Z');
  Pump();
  EXPECT_EQ(otherEdit->keys, std::vector<WORD>{'Z'});
  EXPECT_TRUE(edit->keys.empty());
}

// ---- message path --------------------------------------------------------------

struct Chain : TWinControl {
  explicit Chain(TComponent* owner) : TWinControl(owner) {}
  std::vector<std::string> path;
  // Each override records its name before calling the base, so path shows the order of the three
  // steps.
  void WndProc(TMessage& m) override {
    path.push_back("WndProc");
    TWinControl::WndProc(m);
  }
  void Dispatch(TMessage& m) override {
    path.push_back("Dispatch");
    // The throw comes before the base Dispatch, so DefaultHandler does not run for this message.
    if (m.Msg == WM_USER + 1) throw std::runtime_error("handler failed");
    TWinControl::Dispatch(m);
  }
  void DefaultHandler(TMessage& m) override {
    path.push_back("DefaultHandler");
    TWinControl::DefaultHandler(m);
  }
};

std::vector<UINT> g_hooked;
void Hook(TWinControl*, TMessage& m) {
  g_hooked.push_back(m.Msg);
}

TEST_F(Routing, TheWindowMessageHookSeesPostedAndSentMessages) {
  g_hooked.clear();
  kov::SetWindowMessageHook(Hook);
  PostMessage(panel->Handle(), WM_USER + 7, 0, 0);
  Pump();
  SendMessage(panel->Handle(), WM_USER + 8, 0, 0);
  kov::SetWindowMessageHook(nullptr);
  SendMessage(panel->Handle(), WM_USER + 9, 0, 0);
  // The hook saw the posted and the sent messages while installed, and nothing once removed.
  EXPECT_EQ(g_hooked, (std::vector<UINT>{WM_USER + 7, WM_USER + 8}));
}

TEST_F(Routing, MessagesRunThroughTheChainAndHandlerErrorsAreContained) {
  auto* c = new Chain(form);
  c->SetParent(form);
  Pump();  // the control's first paint
  // Cleared so the steps of the first paint are not compared.
  c->path.clear();
  PostMessage(c->Handle(), WM_USER, 0, 0);
  Pump();
  EXPECT_EQ(c->path, (std::vector<std::string>{"WndProc", "Dispatch", "DefaultHandler"}));
  std::string error;
  // The handler error reaches OnException with the control as sender and the exception's text.
  Application->OnException = [&](TObject* sender, const std::string& what) {
    error = what;
    EXPECT_EQ(sender, c);
  };
  PostMessage(c->Handle(), WM_USER + 1, 0, 0);
  PostMessage(c->Handle(), WM_USER, 0, 0);
  Pump();
  EXPECT_EQ(error, "handler failed");
  // The message queued after the failing one still ran the whole chain.
  EXPECT_EQ(c->path.back(), "DefaultHandler") << "the next message was handled";
  // A destroyed window: sending returns 0 and nothing runs.
  const HWND h = c->Handle();
  delete c;
  // Sending to a destroyed handle returns 0, and FindControl no longer maps it to a control.
  EXPECT_EQ(SendMessage(h, WM_USER, 0, 0), 0);
  EXPECT_EQ(FindControl(h), nullptr);
}

}  // namespace
