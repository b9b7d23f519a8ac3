/*
 * Tests the screen API's slider drags, figure moves, message boxes, window size limits, message
 * hooks and per-variable string change checks. The fixture builds a form named SCREEN1 and makes
 * it the current form. Each test sets shared globals (mouse position, grids, START_SCEN), edge
 * flags and the current figure, calls a routine, then replays mouse moves through whatever
 * OnMouseMove handler the routine installed. SetUp and TearDown both reset the screen API state,
 * the message hook and the dialog responder, so no registration or drag carries into the next
 * test.
 */
#include "runtime/api/screenapidrag.h"

#include <gtest/gtest.h>

#include "support/cycle_fixture.h"
#include "platform/controls/dialogs.h"
#include "platform/controls/forms.h"

namespace {

class TKnob : public TGraphicControl {
 public:
  explicit TKnob(TComponent* owner) : TGraphicControl(owner) {}
};

class ScreenApiTest : public CycleFixture {
 protected:
  void SetUp() override {
    CycleFixture::SetUp();
    ResetScreenApiState();
    MessageHook = nullptr;
    RefreshSuspended = 0;
    app.CreateForm(form);
    form->SetName("SCREEN1");
    CurrentForm = form;
  }
  void TearDown() override {
    ResetScreenApiState();
    MessageHook = nullptr;
    SetDialogResponder(nullptr);
    CycleFixture::TearDown();
  }
  // A figure at rest at (left, top), 10 by 10.
  TControl* Figure(int left, int top) {
    auto* c = new TKnob(form);
    c->SetParent(form);
    c->SetBounds(left, top, 10, 10);
    // DesignBounds is the rest position: the drags measure their band from it and never let a
    // figure pass back beyond it.
    c->DesignBounds = TFigureBounds{left, top, 10, 10};
    return c;
  }
  void MouseTo(TControl* f, int x, int y) {
    SystemVars.XMOUSE = x;
    SystemVars.YMOUSE = y;
    // Only a drag or move in progress has a handler; without one, only the global mouse position
    // changes.
    if (f->OnMouseMove) f->OnMouseMove(f, {}, x, y);
  }
  TScreenForm* form = nullptr;
};

// Worked cases: 15 in 10..20 is halfway, so 4 + 0.5 * 16 = 12; an empty input range 3..3 gives
// outHigh 9; reversed output 100..0 at 2/10 gives 100 - 20 = 80.
TEST(ScaleClampedTest, MapsLinearlyAndClamps) {
  struct Case {
    long double x, inLow, inHigh, outLow, outHigh, want;
  } cases[] = {
      {5, 0, 10, 0, 100, 50},   {12, 0, 10, 0, 100, 100}, {-1, 0, 10, 0, 100, 0},
      {15, 10, 20, 4, 20, 12},  {3, 3, 3, 1, 9, 9},      {2, 0, 10, 100, 0, 80},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(double(ScaleClamped(c.x, c.inLow, c.inHigh, c.outLow, c.outHigh)), double(c.want))
        << double(c.x);
}

TEST_F(ScreenApiTest, MessageBoxesUseTheirFlagsAndReturnTheButton) {
  std::vector<DialogRequest> seen;
  SetDialogResponder([&](const DialogRequest& r) {
    seen.push_back(r);
    DialogAnswer a;
    // Answering IDNO to multi-button boxes and IDOK to the rest shows that each box hands back the
    // responder's button unchanged.
    a.button = r.buttons.size() > 1 ? IDNO : IDOK;
    return a;
  });
  EXPECT_EQ(AskYesNo(u"Quit", u"Sure?"), IDNO);
  EXPECT_EQ(ShowInfoBox(u"Info", u"Done"), IDOK);
  EXPECT_EQ(ShowErrorBox(u"Err", u"D\u00e9faut"), IDOK);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].buttons, (std::vector<int>{IDYES, IDNO}));
  EXPECT_EQ(seen[0].icon, DialogIcon::Question);
  EXPECT_EQ(seen[0].defaultButton, 1);
  EXPECT_EQ(seen[1].icon, DialogIcon::Information);
  EXPECT_EQ(seen[2].icon, DialogIcon::Error);
  // The UTF-16 text arrives at the dialog as 8-bit bytes.
  EXPECT_EQ(seen[2].text, "D\xe9" "faut");  // 8-bit text
  EXPECT_EQ(seen[0].caption, "Quit");
}

TEST_F(ScreenApiTest, VerticalSliderStopsAtItsBandAndGivesHigh) {
  TControl* knob = Figure(20, 100);
  CurrentFigure = knob;
  ScriptReal value(0);
  // The press is 5 pixels below the knob's top of 100; the drag keeps that offset.
  SystemVars.YMOUSE = 105;
  knob->LeftDownEdge = 1;
  DragValueVertical(value, 50, 0, 10);
  EXPECT_TRUE(knob->MouseCapture());
  // The mouse goes from 105 to 85, so the top goes from 100 to 80.
  MouseTo(knob, 20, 85);  // up 20 pixels
  EXPECT_EQ(knob->Top(), 80);
  DragValueVertical(value, 50, 0, 10);
  // 20 of the 50 band pixels above rest is 0.4 of 0..10.
  EXPECT_DOUBLE_EQ(double(value.Get()), 4.0);
  MouseTo(knob, 20, -200);  // far above the band
  // The band's top is the rest top minus the range: 100 - 50 = 50.
  EXPECT_EQ(knob->Top(), 50);
  EXPECT_EQ(knob->Left(), 20);
  DragValueVertical(value, 50, 0, 10);
  EXPECT_DOUBLE_EQ(double(value.Get()), 10.0);
  MouseTo(knob, 20, 900);  // below its rest position
  EXPECT_EQ(knob->Top(), 100);
  // The release handler drops the capture and removes the move handler.
  knob->OnMouseUp(knob, mbLeft, {}, 0, 0);
  EXPECT_FALSE(knob->MouseCapture());
  EXPECT_FALSE(knob->OnMouseMove);
  // After the release the value is no longer computed.
  value = 3;
  DragValueVertical(value, 50, 0, 10);
  EXPECT_DOUBLE_EQ(double(value.Get()), 3.0);
}

TEST_F(ScreenApiTest, HorizontalSliderMovesItsGroupRight) {
  TControl* knob = Figure(10, 5);
  TControl* label = Figure(30, 40);
  knob->GroupNext = label;
  CurrentFigure = knob;
  ScriptReal value(0);
  // The press is 2 pixels right of the knob's left of 10.
  SystemVars.XMOUSE = 12;
  knob->LeftDownEdge = 1;
  DragValueHorizontal(value, 20, -1, 1);
  // +15 pixels puts the knob at 25 and moves the grouped label by the same 15, from 30 to 45.
  MouseTo(knob, 27, 0);
  EXPECT_EQ(knob->Left(), 25);
  EXPECT_EQ(label->Left(), 45);
  DragValueHorizontal(value, 20, -1, 1);
  // 15 of 20 pixels is 0.75 of -1..1, so -1 + 1.5 = 0.5.
  EXPECT_DOUBLE_EQ(double(value.Get()), 0.5);
  MouseTo(knob, 0, 0);  // left of the rest position
  EXPECT_EQ(knob->Left(), 10);
  // Any refresh suspension taken while moving the group has been released.
  EXPECT_EQ(RefreshSuspended, 0);
}

TEST_F(ScreenApiTest, StartCycleGivesLowAndZeroRangeDoesNothing) {
  TControl* knob = Figure(0, 100);
  knob->SetTop(60);
  CurrentFigure = knob;
  ScriptReal value(7);
  // On the first cycle the value is reset to the low end, whatever the knob's position.
  SystemVars.START_SCEN = 1;
  DragValueVertical(value, 50, 2, 10);
  EXPECT_DOUBLE_EQ(double(value.Get()), 2.0);
  // A range of 0: no value, no drag.
  value = 7;
  knob->LeftDownEdge = 1;
  // A zero range writes no value and starts no drag, even with a press waiting.
  DragValueVertical(value, 0, 2, 10);
  EXPECT_DOUBLE_EQ(double(value.Get()), 7.0);
  EXPECT_FALSE(knob->MouseCapture());
}

TEST_F(ScreenApiTest, MoveFigureSnapsToTheGrid) {
  SystemVars.XMOUSEGRID = SystemVars.YMOUSEGRID = 8;
  TControl* fig = Figure(13, 40);
  TControl* member = Figure(50, 22);
  fig->GroupNext = member;
  CurrentFigure = fig;
  SystemVars.XMOUSE = 100;
  SystemVars.YMOUSE = 100;
  // Without a left press edge MoveFigure does nothing and returns false.
  EXPECT_FALSE(MoveFigure());  // no press
  fig->LeftDownEdge = 1;
  EXPECT_TRUE(MoveFigure());
  fig->LeftDownEdge = 1;
  // A second press during a move does not start another one.
  EXPECT_FALSE(MoveFigure());  // already moving
  MouseTo(fig, 100, 105);      // 5 pixels: under the grid
  EXPECT_EQ(fig->BoundsRect(), (TRect{13, 40, 23, 50}));
  // Positions snap down to multiples of 8: y 40 + 8 = 48, x 13 becomes 8, and the member goes from
  // (50, 22 + 8) to (48, 24).
  MouseTo(fig, 100, 108);  // 8 pixels: moves, and x snaps too
  EXPECT_EQ(fig->BoundsRect(), (TRect{8, 48, 18, 58}));
  EXPECT_EQ(member->BoundsRect(), (TRect{48, 24, 58, 34}));
  // Nine pixels left gives 13 - 9 = 4, which snaps down to 0.
  MouseTo(fig, 91, 108);
  EXPECT_EQ(fig->Left(), 0);
  // Twelve idle ticks end the move; the figure stays.
  for (int i = 0; i < 11; ++i) MoveFigureIdleTick();
  EXPECT_TRUE(fig->MouseCapture());
  MoveFigureIdleTick();
  EXPECT_FALSE(fig->MouseCapture());
  EXPECT_FALSE(fig->OnMouseMove);
  EXPECT_EQ(fig->BoundsRect(), (TRect{0, 48, 10, 58}));
  EXPECT_EQ(MoveIdleTicks, 0);
}

TEST_F(ScreenApiTest, MoveFigureEndsOnReleaseAndIgnoresAZeroGrid) {
  TControl* fig = Figure(16, 16);
  CurrentFigure = fig;
  SystemVars.XMOUSEGRID = 0;
  SystemVars.YMOUSEGRID = 8;
  fig->LeftDownEdge = 1;
  ASSERT_TRUE(MoveFigure());
  MouseTo(fig, 50, 50);
  // The figure stays at rest here, with the x grid at 0 and the y grid at 8.
  EXPECT_EQ(fig->BoundsRect(), (TRect{16, 16, 26, 26}));
  // A left release edge ends the move: MoveFigure returns false and drops the capture.
  fig->LeftUpEdge = 1;
  EXPECT_FALSE(MoveFigure());
  EXPECT_FALSE(fig->MouseCapture());
}

std::vector<std::string> g_calls;
void ScriptA(HWND, TMessage*) { g_calls.push_back("A"); }
void ScriptB(HWND, TMessage*) { g_calls.push_back("B"); }

TEST_F(ScreenApiTest, WindowLimitsAnswerTheSizeQueryAndPassMessagesOn) {
  g_calls.clear();
  TRect work = (Screen ? Screen : kov::DefaultScreen())->PrimaryMonitor().WorkareaRect;
  RestrictWindowSize(0, 0, 0, 0);
  RestrictWindowSize(100, 80, 640, 0);  // same window: replaced, not registered again
  // ScriptA is dispatched twice, and each dispatch adds an entry to the list.
  DispatchMessages(reinterpret_cast<void*>(&ScriptA));
  DispatchMessages(reinterpret_cast<void*>(&ScriptB));
  DispatchMessages(reinterpret_cast<void*>(&ScriptA));
  ASSERT_EQ(MessageHookList.size(), 3u);
  // Once a size limit exists, the hook is the limit routine, and the script routines sit behind
  // it.
  EXPECT_EQ(MessageHook, reinterpret_cast<void*>(&WindowLimitRoutine));
  ASSERT_NE(WindowLimitList, nullptr);
  EXPECT_EQ(WindowLimitList->size(), 1u);

  TMinMaxInfo info{};
  TMessage m;
  m.Msg = WM_GETMINMAXINFO;
  m.LParam = reinterpret_cast<LPARAM>(&info);
  CallMessageHook(form->Handle(), m);
  EXPECT_EQ(info.MinTrackSize, (TPoint{100, 80}));
  // A maximum height of 0 stands for the work area's height.
  EXPECT_EQ(info.MaxTrackSize, (TPoint{640, work.Height()}));
  EXPECT_EQ(info.MaxSize, (TPoint{640, work.Height()}));
  // ScriptA runs only once, though it was dispatched twice.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"A", "B"}));
}

// The form asks its limits through the size-limit query the limit routine
// answers, at once and on every later resize.
TEST_F(ScreenApiTest, RestrictedWindowsHoldEveryResizeToTheirLimits) {
  const TRect work = (Screen ? Screen : kov::DefaultScreen())->PrimaryMonitor().WorkareaRect;
  form->SetBounds(10, 10, 800, 600);
  RestrictWindowSize(300, 200, 500, 400);
  // The new limits apply at once: 800x600 shrinks to 500x400 and the left and top stay put.
  EXPECT_EQ(form->BoundsRect(), (TRect{10, 10, 510, 410})) << "held at once";
  EXPECT_EQ(form->MinTrackSize(), (TSize{300, 200}));
  EXPECT_EQ(form->MaxTrackSize(), (TSize{500, 400}));
  struct Case {
    int w, h, wantW, wantH;
  };
  // Each dimension is clamped on its own: 2000x150 becomes 500x200 and 299x401 becomes 300x400.
  for (const Case& c : {Case{100, 100, 300, 200}, Case{450, 350, 450, 350}, Case{2000, 150, 500, 200},
                        Case{299, 401, 300, 400}}) {
    form->SetBounds(20, 30, c.w, c.h);
    EXPECT_EQ(form->BoundsRect(), (TRect{20, 30, 20 + c.wantW, 30 + c.wantH})) << c.w << "x" << c.h;
  }
  RestrictWindowSize(0, 0, 0, 0);
  EXPECT_EQ(form->MinTrackSize(), (TSize{0, 0}));
  // Limits of all zeros lift the restriction to the full work area.
  EXPECT_EQ(form->MaxTrackSize(), (TSize{work.Width(), work.Height()}));
  form->SetBounds(0, 0, 1, 1);
  EXPECT_EQ(form->BoundsRect(), (TRect{0, 0, 1, 1}));
  form->SetBounds(0, 0, work.Width() + 300, work.Height() + 1);
  EXPECT_EQ(form->BoundsRect(), (TRect{0, 0, work.Width(), work.Height()}));

  // Another form keeps no limits.
  TScreenForm* other = nullptr;
  app.CreateForm(other);
  other->SetBounds(0, 0, 50, 40);
  EXPECT_EQ(other->BoundsRect(), (TRect{0, 0, 50, 40}));
}

// Without a size limit, the first dispatched routine becomes the hook, and later ones are not
// called.
TEST_F(ScreenApiTest, AFirstScriptRoutineKeepsTheHook) {
  g_calls.clear();
  DispatchMessages(reinterpret_cast<void*>(&ScriptA));
  DispatchMessages(reinterpret_cast<void*>(&ScriptB));
  TMessage m;
  CallMessageHook(0, m);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"A"}));
}

// Each variable keeps its own last-seen value: the first check, and the first check after an
// assignment that changes the value, report true.
TEST_F(ScreenApiTest, StringChangeIsPerVariable) {
  ScriptString a, b;
  a = "x";
  b = "x";
  EXPECT_TRUE(StringVarChanged(a));
  EXPECT_FALSE(StringVarChanged(a));
  EXPECT_TRUE(StringVarChanged(b));
  a = "y";
  EXPECT_TRUE(StringVarChanged(a));
  EXPECT_FALSE(StringVarChanged(a));
  EXPECT_FALSE(StringVarChanged(b));
}

}  // namespace
