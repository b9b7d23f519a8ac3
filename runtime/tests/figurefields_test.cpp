/*
 * Tests the figure fields that the run time keeps on platform controls and forms, and the
 * program-wide figure state beside them: creation defaults, mouse and key input, bounds and
 * setters, painting of drawn figures, and form-level messages. FigureFields resets every global
 * both before and after each test. FigureInput and FigurePaint build a form with overlapping Box
 * figures on top of it. Input goes through the hb_ harness and is dispatched by Pump, which only
 * sets the Pending values. Each call to kov::TakeButtonEdges is one cycle that latches what is
 * pending onto the figures under the pointer: the press in one cycle, the release in the next.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/draw/bitmap.h"
#include "platform/draw/canvas.h"
#include "platform/controls/controls.h"
#include "platform/controls/forms.h"
#include "platform/tests/support/ui_fixture.h"
#include "runtime/screens/figurestate.h"

namespace {

// Puts the program-wide figure state back to its start values around each test.
class FigureFields : public UiTest {
 protected:
  // The reset runs after the base setup so that globals changed by an earlier test cannot leak
  // into this one.
  void SetUp() override {
    UiTest::SetUp();
    Reset();
  }
  // The reset runs again after the base teardown, so the next test in any fixture starts from the
  // same values.
  void TearDown() override {
    UiTest::TearDown();
    Reset();
  }
  // RepaintRect starts inverted, with left and top above right and bottom.
  // ProgramWideStateStartsNeutral expects exactly this start value.
  static void Reset() {
    PendingLeftDown = PendingLeftUp = PendingRightDown = PendingRightUp = PendingDoubleClick = 0;
    kov::ResetPointerEdges();
    PendingKey = 0;
    PendingChar = 0;
    NativeControlDefaults = 1;
    DeferredShow = 0;
    RefreshSuspended = 0;
    RepaintParent = nullptr;
    RepaintRect = TRect{32767, 32767, 0, 0};
    MessageHook = nullptr;
    DesignMode = 0;
    CurrentForm = nullptr;
    CurrentFigure = nullptr;
    DropName.clear();
    // The message hook caller and popup handler are cleared as well, because some tests install
    // their own.
    kov::SetMessageHookCaller(nullptr);
    kov::SetPopupMenuHandler(nullptr);
  }
};

// A drawn figure that fills its bounds with one colour and frames it in black.
struct Box : TGraphicControl {
  // The parent is set before the bounds. For example, TRect{1,2,11,22} becomes left 1, top 2,
  // width 10, height 20, which LastBounds then holds.
  Box(TWinControl* parent, TRect r, TColor c) : TGraphicControl(parent), fill(c) {
    SetParent(parent);
    SetBounds(r.Left, r.Top, r.Width(), r.Height());
  }
  // The paint count goes up even when there is no canvas, so tests can count paint requests. The
  // frame is drawn over the fill, so the border is always black.
  void Paint() override {
    ++paints;
    TCanvas* cv = Canvas();
    if (!cv) return;
    cv->Brush.Style = bsSolid;
    cv->Brush.Color = fill;
    cv->FillRect(TRect{0, 0, Width(), Height()});
    cv->Brush.Color = clBlack;
    cv->FrameRect(TRect{0, 0, Width(), Height()});
  }
  TColor fill;
  int paints = 0;
};

// The sizes are compared first. Then every pixel is compared, and the first difference gives
// false.
bool SamePixels(const TBitmap& a, const TBitmap& b) {
  const PixelView pa = a.Pixels(), pb = b.Pixels();
  if (pa.width != pb.width || pa.height != pb.height) return false;
  for (int y = 0; y < pa.height; ++y)
    for (int x = 0; x < pa.width; ++x)
      if (pa.At(x, y) != pb.At(x, y)) return false;
  return true;
}

// What every new control carries before anyone touches it.
void ExpectCreationDefaults(const TControl& c, uint8_t nativeDefaults) {
  // The trace names the class, so a failure shows whether the drawn or the windowed control broke.
  SCOPED_TRACE(c.ClassName());
  EXPECT_EQ(c.DesignBounds, TFigureBounds{});
  EXPECT_EQ(c.LastBounds, TFigureBounds{});
  // Every integer field is widened to int64_t so that one loop can compare fields of any width.
  // MouseLeft starts at 1, FillColor at clWindow, and NativePaint and ParentColor follow the
  // switch value passed in.
  struct Int { const char* name; int64_t got, want; };
  const Int ints[] = {
      {"ObjTag1", c.ObjTag1, 0}, {"ObjTag2", c.ObjTag2, 0}, {"EventKind", c.EventKind, 0},
      {"ObjKind", c.ObjKind, 0}, {"FillColor", c.FillColor, clWindow}, {"FirstLineColor", c.FirstLineColor, 0},
      {"FirstFillColor", c.FirstFillColor, 0}, {"Page", c.Page, 0}, {"FontStyle", c.FontStyle, 0},
      {"FigureStyle", c.FigureStyle, 0}, {"DragOrigin.x", c.DragOrigin.x, 0}, {"DragOrigin.y", c.DragOrigin.y, 0},
      {"HadFocus", c.HadFocus, 0}, {"ObjTag3", c.ObjTag3, 0}, {"ObjTag4", c.ObjTag4, 0},
      {"MouseEntered", c.MouseEntered, 0}, {"MouseLeft", c.MouseLeft, 1}, {"LeftDownEdge", c.LeftDownEdge, 0},
      {"LeftUpEdge", c.LeftUpEdge, 0}, {"RightDownEdge", c.RightDownEdge, 0}, {"RightUpEdge", c.RightUpEdge, 0},
      {"ToggleMode", c.ToggleMode, 0}, {"Pressed", c.Pressed, 0}, {"LinkedBit", c.LinkedBit, 0},
      {"FigureOptions", c.FigureOptions, 0}, {"Focused", c.Focused, 0}, {"Dropped", c.Dropped, 0},
      {"MouseInside", c.MouseInside, 0}, {"NativePaint", c.NativePaint, nativeDefaults},
      {"ParentColor", c.ParentColor, nativeDefaults}, {"LineColor", c.LineColor, 0}, {"ObjValue", c.ObjValue, 0},
      {"ObjInt", c.ObjInt, 0}, {"QioBoxState", c.QioBoxState, 0}, {"PenWidth", c.PenWidth, 0},
  };
  for (const Int& f : ints) EXPECT_EQ(f.got, f.want) << f.name;
  EXPECT_EQ(c.EventProc, nullptr);
  EXPECT_EQ(c.GroupPrev, nullptr);
  EXPECT_EQ(c.GroupNext, nullptr);
  EXPECT_EQ(c.CompoPrev, nullptr);
  EXPECT_EQ(c.CompoNext, nullptr);
  EXPECT_EQ(c.LinkedVar, nullptr);
  EXPECT_EQ(c.RunObject, nullptr);
  EXPECT_EQ(c.DropSource, nullptr);
  EXPECT_TRUE(c.FontName.empty());
  EXPECT_TRUE(c.RunClassName.empty());
  EXPECT_TRUE(c.ObjString.empty());
  EXPECT_TRUE(c.ObjString2.empty());
  EXPECT_TRUE(c.UntranslatedHint.empty());
}

// Both switch values are tried, each on a fresh form. The switch is put back to 1 at the end.
TEST_F(FigureFields, CreationDefaultsFollowTheNativeSwitch) {
  for (uint8_t native : {uint8_t{1}, uint8_t{0}}) {
    NativeControlDefaults = native;
    TForm* form = MakeForm(0, 0, 100, 100);
    auto* drawn = new TGraphicControl(form);
    auto* win = new TWinControl(form);
    drawn->SetParent(form);
    win->SetParent(form);
    ExpectCreationDefaults(*drawn, native);
    ExpectCreationDefaults(*win, native);
    // These fields exist only on windowed controls. A new window starts with a display pending.
    EXPECT_EQ(win->ShapeHandle, 0u);
    EXPECT_EQ(win->ShapeBufferSize, TSize{});
    EXPECT_EQ(win->DisplayPending, 1);
    EXPECT_EQ(win->InForcedCycle, 0);
    delete form;
  }
  NativeControlDefaults = 1;
}

TEST_F(FigureFields, FormAndApplicationDefaults) {
  TForm* form = MakeForm(0, 0, 100, 100);
  EXPECT_EQ(form->CloseGuard, 0);
  EXPECT_EQ(form->CanClose, 1);
  EXPECT_EQ(form->Closing, 0);
  EXPECT_EQ(form->CycleOnlyWhenActive, 0);
  EXPECT_FALSE(form->BackgroundPainter);
  EXPECT_FALSE(form->DeviceChangeHook);
  EXPECT_EQ(form->StartPending, 1);
  EXPECT_EQ(form->CurrentPage, 0);
  EXPECT_TRUE(form->ShapeName.empty());
  EXPECT_EQ(form->ShapeBitmap, nullptr);
  EXPECT_EQ(form->MonitorNumber, 1);
  EXPECT_EQ(form->CycleCount, 0);
  EXPECT_TRUE(form->WideCaption.empty());
  // A caption outside ASCII is kept whole in WideCaption, and Caption returns the same text.
  form->SetCaption(u"Mesure \u2264 5 \u00b5m");
  EXPECT_EQ(form->WideCaption, u"Mesure \u2264 5 \u00b5m");
  EXPECT_EQ(form->Caption(), form->WideCaption);
  delete form;

  // An application with no main form returns from Run at once, yet NotYetRunning is still cleared.
  TApplication app(nullptr);
  EXPECT_EQ(app.NotYetRunning, 1);
  app.Run();  // no main form: returns at once, but the first run has happened
  EXPECT_EQ(app.NotYetRunning, 0);
}

TEST_F(FigureFields, ProgramWideStateStartsNeutral) {
  // 0xFFFF is also the value a key release leaves in PendingKey, as KeysAndFocusAreRecorded shows.
  EXPECT_EQ(LatchedKey, 0xFFFF);
  EXPECT_EQ(RepaintRect, (TRect{32767, 32767, 0, 0}));
  EXPECT_EQ(NativeControlDefaults, 1);
  EXPECT_EQ(PendingKey, 0);
  EXPECT_EQ(RepaintParent, nullptr);
  EXPECT_EQ(MessageHook, nullptr);
}

TEST_F(FigureFields, DestroyedFigureOrFormIsNoLongerCurrent) {
  TForm* form = MakeForm(0, 0, 100, 100);
  auto* fig = new TGraphicControl(form);
  fig->SetParent(form);
  CurrentForm = form;
  MainScreenForm = form;
  CurrentFigure = fig;
  // Freeing the current figure clears CurrentFigure. Freeing the form clears both CurrentForm and
  // MainScreenForm.
  delete fig;
  EXPECT_EQ(CurrentFigure, nullptr);
  delete form;
  EXPECT_EQ(CurrentForm, nullptr);
  EXPECT_EQ(MainScreenForm, nullptr);
}

// ---- input ----------------------------------------------------------------------

// A form at (100, 50), 300 x 200, with drawn figures a (10,10)-(60,60) and
// b (40,40)-(90,90) overlapping it, and two windowed controls.
class FigureInput : public FigureFields {
 protected:
  void SetUp() override {
    FigureFields::SetUp();
    // a and b overlap in (40,40)-(60,60). e1 and e2 lie to the right of both, are stacked one
    // above the other and take tab stops, so focus can move between them.
    form = MakeForm(100, 50, 300, 200);
    a = new Box(form, TRect{10, 10, 60, 60}, clRed);
    a->SetName("a");
    b = new Box(form, TRect{40, 40, 90, 90}, clBlue);
    b->SetName("b");
    e1 = new TWinControl(form);
    e1->SetParent(form);
    e1->SetBounds(150, 10, 50, 20);
    e1->TabStop = true;
    e2 = new TWinControl(form);
    e2->SetParent(form);
    e2->SetBounds(150, 40, 50, 20);
    e2->TabStop = true;
    // Queued messages are dispatched before any test sends input.
    Pump();
  }
  // Cycles latching what is pending.
  static void Latch(int cycles) {
    for (int i = 0; i < cycles; ++i) kov::TakeButtonEdges();
  }
  // The clock moves on a second after each click, so the next click is never taken as a double
  // click.
  void Click(int x, int y, bool right = false) {
    hb_.Click(form->Handle(), x, y, right);
    clock_.AdvanceMillis(1000);  // no double clicks between clicks
    Pump();
  }
  TForm* form;
  Box *a, *b;
  TWinControl *e1, *e2;
};

// An edge reaches the figures it reached in the cycle that latches it: the
// press in one, the release in the next.
TEST_F(FigureInput, AClickLeavesEdgesUntilTheReaderClearsThem) {
  Click(20, 20);
  // Dispatch sets only the Pending values. No figure has an edge until a cycle latches it: the
  // first cycle gives the down edge, the second gives the up edge.
  EXPECT_EQ(PendingLeftDown, 1);
  EXPECT_EQ(PendingLeftUp, 1);
  EXPECT_EQ(MouseClientX, 20);
  EXPECT_EQ(a->LeftDownEdge, 0) << "no cycle latched it yet";
  kov::TakeButtonEdges();
  EXPECT_EQ(a->LeftDownEdge, 1);
  EXPECT_EQ(a->LeftUpEdge, 0);
  kov::TakeButtonEdges();
  EXPECT_EQ(a->LeftUpEdge, 1);
  EXPECT_EQ(b->LeftDownEdge, 0);
  // Nothing but the reader clears an edge: more input elsewhere keeps it.
  a->LeftDownEdge = a->LeftUpEdge = 0;
  // The point (250,150) is outside both figures.
  Click(250, 150);
  Latch(2);
  EXPECT_EQ(a->LeftDownEdge, 0);
  EXPECT_EQ(a->LeftUpEdge, 0);
  // The point (45,45) lies inside a, which spans 10 to 60, and inside b, which spans 40 to 90.
  Click(45, 45);  // both figures are under the pointer
  Latch(2);
  EXPECT_EQ(a->LeftDownEdge, 1);
  EXPECT_EQ(a->LeftUpEdge, 1) << "the first figure sees the release although the last holds the capture";
  EXPECT_EQ(b->LeftDownEdge, 1);
  EXPECT_EQ(b->LeftUpEdge, 1);
  EXPECT_EQ(PendingDoubleClick, 0);
  // Unlike Click, these calls do not advance the clock, so the second press falls within the
  // double-click time.
  hb_.Click(form->Handle(), 20, 20);
  hb_.Click(form->Handle(), 20, 20);
  Pump();
  EXPECT_EQ(PendingDoubleClick, 1) << "a second press in time is a double click";
}

// LinkedBit 3 means mask 0x8. Without toggle mode, a press sets the bit and a release clears it.
// With toggle mode, each press flips the bit and a release leaves it, so 0x1 becomes 0x9 and then
// 0x1 again. With pen width 2 the word never changes from its start.
TEST_F(FigureInput, ButtonsDriveTheLinkedBit) {
  struct Case {
    uint8_t toggle;
    int32_t penWidth;
    uint32_t start, afterPress, afterRelease, afterSecondClick;
  } cases[] = {
      {0, 0, 0x0, 0x8, 0x0, 0x0},        // press sets, release clears
      {1, 0, 0x0, 0x8, 0x8, 0x0},        // each press flips
      {1, 0, 0x1, 0x9, 0x9, 0x1},        // other bits stay
      {0, 2, 0x0, 0x0, 0x0, 0x0},        // pen width 2: never changes
      {1, 2, 0x8, 0x8, 0x8, 0x8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "toggle " << int(c.toggle) << " pen " << c.penWidth);
    uint32_t word = c.start;
    a->LinkedVar = &word;
    a->LinkedBit = 3;
    a->ToggleMode = c.toggle;
    a->PenWidth = c.penWidth;
    hb_.MouseMove(form->Handle(), 20, 20);
    hb_.MouseDown(form->Handle(), 20, 20);
    Pump();
    EXPECT_EQ(word, c.start) << "until a cycle latches the press";
    Latch(1);
    EXPECT_EQ(word, c.afterPress);
    hb_.MouseUp(form->Handle(), 20, 20);
    Pump();
    Latch(1);
    EXPECT_EQ(word, c.afterRelease);
    // The clock moves on so that the second click is not a double click.
    clock_.AdvanceMillis(1000);
    Click(20, 20);
    Latch(2);
    EXPECT_EQ(word, c.afterSecondClick);
    // The link is cleared before word goes out of scope at the end of the iteration.
    a->LinkedVar = nullptr;
  }
}

TEST_F(FigureInput, ARightClickOverOverlappingFiguresOpensOneMenu) {
  std::vector<std::string> menus;
  // Each handler records the name of its control, or "form" for the unnamed form, and sets
  // handled.
  auto popup = [&](TControl* c) {
    return [&menus, c](TObject*, TPoint, bool& handled) {
      menus.push_back(c->Name().empty() ? "form" : c->Name());
      handled = true;
    };
  };
  a->OnContextPopup = popup(a);
  b->OnContextPopup = popup(b);
  form->OnContextPopup = popup(form);
  // At (45,45) both figures are under the pointer, but only a's menu opens. Both figures get a
  // right up edge at once, with no cycle, while the right down edge stays pending.
  Click(45, 45, true);
  EXPECT_EQ(menus, std::vector<std::string>{"a"}) << "the first figure's, once";
  EXPECT_EQ(a->RightUpEdge, 1);
  EXPECT_EQ(b->RightUpEdge, 1);
  EXPECT_EQ(a->RightDownEdge, 0);
  EXPECT_EQ(PendingRightDown, 1);
  EXPECT_EQ(PendingRightUp, 1);

  // The next click opens a menu again, even before any cycle latched the last.
  menus.clear();
  Click(45, 45, true);
  EXPECT_EQ(menus, std::vector<std::string>{"a"});

  // A figure that has none lets the form show its own.
  menus.clear();
  a->OnContextPopup = nullptr;
  b->OnContextPopup = nullptr;
  Click(45, 45, true);
  EXPECT_EQ(menus, std::vector<std::string>{"form"});

  // A press without the release leaves the down edge alone.
  a->RightUpEdge = 0;
  hb_.MouseDown(form->Handle(), 20, 20, true);
  Pump();
  EXPECT_EQ(a->RightDownEdge, 1);
  EXPECT_EQ(a->RightUpEdge, 0);
}

TEST_F(FigureInput, MouseEnterAndLeaveKeepTheirEdges) {
  EXPECT_EQ(a->MouseLeft, 1);
  hb_.MouseMove(form->Handle(), 20, 20);
  Pump();
  // The enter and leave fields change only in the idle step after the move, not when the move
  // message is dispatched.
  Application->DoMouseIdle();
  EXPECT_EQ(a->MouseEntered, 1);
  EXPECT_EQ(a->MouseInside, 1);
  EXPECT_EQ(a->MouseLeft, 0);
  hb_.MouseMove(form->Handle(), 250, 150);
  Pump();
  Application->DoMouseIdle();
  EXPECT_EQ(a->MouseEntered, 0);
  EXPECT_EQ(a->MouseInside, 0);
  EXPECT_EQ(a->MouseLeft, 1);
}

// A loop kept busy never idles between a move and the press after it: the
// press still finds the control entered (a double click on a list right
// after a selecting click counts as the list's own).
TEST_F(FigureInput, APressFindsItsControlEnteredWithoutAnIdleStep) {
  uint8_t insideAtPress = 0;
  // MouseInside is read inside the press handler, which runs with no idle step between the move
  // and the press.
  e1->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { insideAtPress = e1->MouseInside; };
  hb_.MouseMove(form->Handle(), 160, 15);
  hb_.MouseDown(form->Handle(), 160, 15);
  hb_.MouseUp(form->Handle(), 160, 15);
  Pump();  // messages only
  EXPECT_EQ(insideAtPress, 1);
  EXPECT_EQ(Application->MouseControl(), e1);
}

TEST_F(FigureInput, KeysAndFocusAreRecorded) {
  e1->SetFocus();
  Pump();
  EXPECT_EQ(e1->TControl::Focused, 1);
  EXPECT_EQ(e2->TControl::Focused, 0);
  hb_.KeyDown('A');
  Pump();
  EXPECT_EQ(PendingKey, 'A');
  // U+00E9 arrives as 0xE9, its value in the 8-bit code page.
  hb_.Char(u'\u00e9');
  Pump();
  EXPECT_EQ(PendingChar, 0xE9) << "the character in the 8-bit code page";
  hb_.KeyUp('A');
  Pump();
  EXPECT_EQ(PendingKey, 0xFFFF);
  e2->SetFocus();
  Pump();
  EXPECT_EQ(e1->TControl::Focused, 0);
  EXPECT_EQ(e2->TControl::Focused, 1);
}

TEST_F(FigureInput, DroppedFilesGiveTheFirstNameCutTo255) {
  // The first name has 6 + 300 + 4 characters and keeps only its first 255. The second name is
  // ignored.
  const std::string longName = "/data/" + std::string(300, 'x') + ".csv";
  e1->DropSource = a;
  e1->Perform(WM_DROPFILES, MakeDropFiles({longName, "/data/second.csv"}), 0);
  // A file drop marks the control as dropped on and clears the figure it had as its drop source.
  EXPECT_EQ(e1->Dropped, 1);
  EXPECT_EQ(e1->DropSource, nullptr);
  EXPECT_EQ(DropName, longName.substr(0, 255));
  // A stale or forged drop handle is refused; the last name stays.
  e1->Perform(WM_DROPFILES, 12345, 0);
  EXPECT_EQ(DropName, longName.substr(0, 255));
}

TCustomForm* g_formInHook = nullptr;
std::vector<UINT> g_hooked;
// The caller records which form is current while the hook runs. It records the message only when
// it is given g_formInHook's address, which the test uses as the hook value.
void RecordingHookCaller(void* code, HWND, TMessage& m) {
  g_formInHook = CurrentForm;
  if (code == &g_formInHook) g_hooked.push_back(m.Msg);
}

TEST_F(FigureInput, TheMessageHookSeesMessagesWithItsForm) {
  kov::SetMessageHookCaller(RecordingHookCaller);
  g_hooked.clear();
  e1->Perform(WM_USER + 7, 0, 0);
  EXPECT_TRUE(g_hooked.empty()) << "no hook set";
  // With the hook set and no current form, the caller sees the control's form as current, and
  // CurrentForm is null again afterwards.
  MessageHook = &g_formInHook;
  CurrentForm = nullptr;
  g_formInHook = nullptr;
  e1->Perform(WM_USER + 7, 0, 0);
  EXPECT_EQ(g_hooked, std::vector<UINT>{WM_USER + 7});
  EXPECT_EQ(g_formInHook, form);
  EXPECT_EQ(CurrentForm, nullptr) << "restored after the hook";
}

// ---- bounds, visibility and setters -------------------------------------------------

TEST_F(FigureFields, BoundsKeepTheirDesignAndLastValues) {
  TForm* form = MakeForm(0, 0, 200, 200);
  // The box is made with the run-time defaults switched off.
  NativeControlDefaults = 0;
  auto* fig = new Box(form, TRect{1, 2, 11, 22}, clRed);
  EXPECT_EQ(fig->LastBounds, (TFigureBounds{1, 2, 10, 20}));
  EXPECT_EQ(fig->DesignBounds, TFigureBounds{}) << "set only while reading or in design mode";
  // Design bounds are taken only in design mode or while the component is reading. A plain
  // SetBounds afterwards changes LastBounds alone.
  DesignMode = 1;
  fig->SetBounds(5, 6, 7, 8);
  DesignMode = 0;
  fig->ComponentState |= csReading;
  fig->SetBounds(5, 6, 7, 8);  // no change of bounds, still a design value
  fig->ComponentState &= ~csReading;
  EXPECT_EQ(fig->DesignBounds, (TFigureBounds{5, 6, 7, 8}));
  fig->SetBounds(30, 40, 7, 8);
  EXPECT_EQ(fig->DesignBounds, (TFigureBounds{5, 6, 7, 8}));
  EXPECT_EQ(fig->LastBounds, (TFigureBounds{30, 40, 7, 8}));
}

TEST_F(FigureFields, SettersKeepFirstColoursPagesAndFontSizes) {
  TForm* form = MakeForm(0, 0, 200, 200);
  auto* fig = new Box(form, TRect{0, 0, 10, 10}, clRed);
  // Colours set while the component is reading become the first colours too. Once reading ends,
  // SetLineColor changes only LineColor.
  fig->ComponentState |= csReading;
  fig->SetLineColor(clBlue);
  fig->SetFillColor(clGreen);
  fig->ComponentState &= ~csReading;
  fig->SetLineColor(clRed);
  EXPECT_EQ(fig->FirstLineColor, clBlue);
  EXPECT_EQ(fig->FirstFillColor, clGreen);
  EXPECT_EQ(fig->LineColor, clRed);

  auto* win = new TWinControl(form);
  win->SetFillColor(clYellow);
  EXPECT_EQ(win->Color, clYellow) << "a windowed control takes it as its brush";

  // Pages: with no current form a paged figure stays hidden.
  fig->SetPage(2);
  EXPECT_FALSE(fig->Visible());
  form->CurrentPage = 2;
  CurrentForm = form;
  fig->SetPage(0);
  EXPECT_FALSE(fig->Visible()) << "page 0 leaves the visibility as it is";
  fig->SetPage(2);
  EXPECT_TRUE(fig->Visible());
  fig->SetPage(3);
  EXPECT_FALSE(fig->Visible());

  for (int pt : {8, 10, 12, 24}) {
    fig->SetFontSize(pt);
    EXPECT_EQ(fig->GetFontSize(), pt);
  }
  fig->SetFontSize(12);
  // The height is negative, as a character height: at 96 pixels per inch, 12 pt is 12 x 96 / 72 =
  // 16 pixels.
  EXPECT_EQ(fig->Font.Height(), -16);
}

TEST_F(FigureFields, DeferredShowKeepsTheWindowHidden) {
  TForm* form = MakeForm(0, 0, 200, 200);
  auto* win = new TWinControl(form);
  win->SetParent(form);
  win->Hide();
  // The window stays hidden while Visible is true, and at most one invalidation happens. Only
  // ShowDeferredWindow, once DeferredShow is cleared, makes the window visible.
  DeferredShow = 1;
  const int invalidations = hb_.InvalidateCount();
  win->Show();
  win->SetBounds(10, 10, 30, 30);  // its own window only, not its frame in the form
  EXPECT_TRUE(win->Visible());
  EXPECT_FALSE(win->WindowVisible());
  EXPECT_LE(hb_.InvalidateCount(), invalidations + 1);
  DeferredShow = 0;
  win->ShowDeferredWindow();
  EXPECT_TRUE(win->WindowVisible());
}

// ---- painting ------------------------------------------------------------------------

// A form whose figures the run time paints, on a memory surface of its own.
class FigurePaint : public FigureFields {
 protected:
  void SetUp() override {
    FigureFields::SetUp();
    // The form and both boxes are made with the run-time defaults off, so the run time paints
    // them. The switch is set back to 1 afterwards.
    NativeControlDefaults = 0;
    form = MakeForm(0, 0, 200, 150);
    form->Color = clWhite;
    surface.SetSize(200, 150);
    form->SetCanvas(&surface.Canvas());
    low = new Box(form, TRect{20, 20, 80, 70}, clRed);
    high = new Box(form, TRect{50, 40, 120, 100}, clBlue);
    high->PenWidth = 1;
    NativeControlDefaults = 1;
    // This first full paint gives the surface its starting picture, which later partial repaints
    // must keep matching.
    FullPaint(surface);
  }
  void TearDown() override {
    // The form lets go of the member surface's canvas before the base teardown runs.
    form->SetCanvas(nullptr);
    FigureFields::TearDown();
  }
  // Erases and paints the whole form on bmp, as a first paint does.
  void FullPaint(TBitmap& bmp) {
    form->SetCanvas(&bmp.Canvas());
    form->Perform(WM_ERASEBKGND, bmp.Canvas().Handle(), 0);
    form->PaintControls(nullptr);
    form->SetCanvas(&surface.Canvas());
  }
  // The surface, built up by partial repaints, must match a fresh full paint pixel for pixel.
  void ExpectSameAsFullPaint() {
    TBitmap fresh(200, 150);
    FullPaint(fresh);
    EXPECT_TRUE(SamePixels(surface, fresh));
  }
  TForm* form;
  TBitmap surface;
  Box *low, *high;
};

TEST_F(FigurePaint, ASingleFigureRepaintMatchesAFullRepaint) {
  // low moves to (60,50)-(120,100), partly under high. Then high moves to (5,5)-(45,35), away from
  // low.
  low->SetBounds(60, 50, 60, 50);  // moves under the other figure
  ExpectSameAsFullPaint();
  high->SetBounds(5, 5, 40, 30);  // the top one moves away from the bottom one
  ExpectSameAsFullPaint();
  EXPECT_GE(form->ShapeBufferSize.cx, 117) << "at least the largest area so far";
  EXPECT_GE(form->ShapeBufferSize.cy, 97);
  // After the fill changes, Repaint alone updates the surface. The point (20,15) is inside high's
  // new bounds, so it must now be green.
  high->fill = clGreen;
  high->Repaint();
  ExpectSameAsFullPaint();
  EXPECT_EQ(surface.Canvas().Pixels().At(20, 15), ColorToPixel(clGreen));
}

// The area a figure left is painted at once and the window is told of it,
// so a display shows it too: a text that got shorter leaves nothing of the
// longer one there.
TEST_F(FigurePaint, TheAreaAFigureLeftIsShownOnADisplayToo) {
  // Pending updates are cleared first, so the update rect read afterwards holds only what the move
  // invalidated, and it must cover the old area (20,20)-(80,70).
  ValidateRect(form->Handle(), nullptr);
  low->SetBounds(20, 20, 20, 20);
  ExpectSameAsFullPaint();
  TRect pending{};
  ASSERT_TRUE(GetUpdateRect(form->Handle(), &pending, FALSE));
  EXPECT_LE(pending.Left, 20);
  EXPECT_LE(pending.Top, 20);
  EXPECT_GE(pending.Right, 80);
  EXPECT_GE(pending.Bottom, 70);
}

TEST_F(FigurePaint, AFullPaintWhileDeferredDrawsNothing) {
  TCustomForm* before = CurrentForm;
  const int paints = low->paints;
  // While showing is deferred a full paint calls no figure's Paint and leaves CurrentForm
  // unchanged.
  DeferredShow = 1;
  form->PaintControls(nullptr);
  EXPECT_EQ(low->paints, paints);
  EXPECT_EQ(CurrentForm, before);
}

TEST_F(FigurePaint, SuspendedRefreshMergesOneParentAndPaintsOthersAtOnce) {
  NativeControlDefaults = 0;
  auto* panel = new TWinControl(form);
  panel->SetParent(form);
  panel->SetBounds(130, 10, 60, 60);
  TBitmap panelSurface(60, 60);
  panel->SetCanvas(&panelSurface.Canvas());
  auto* inPanel = new Box(panel, TRect{5, 5, 25, 25}, clRed);
  NativeControlDefaults = 1;

  // While refresh is suspended, changes on the form merge into one pending parent and wait. A
  // change inside the panel, which is a different parent, is painted at once. Enabling refresh
  // paints what was merged.
  EnableRefresh(false);
  const int lowPaints = low->paints, panelPaints = inPanel->paints;
  low->SetBounds(60, 50, 60, 50);
  high->SetBounds(5, 5, 40, 30);
  inPanel->SetBounds(10, 10, 20, 20);
  EXPECT_EQ(low->paints, lowPaints) << "merged, painted later";
  EXPECT_EQ(RepaintParent, form);
  EXPECT_GT(inPanel->paints, panelPaints) << "another parent is painted at once";
  EnableRefresh(false);  // already suspended: nothing changes
  EXPECT_EQ(RepaintParent, form);
  EnableRefresh(true);
  EXPECT_EQ(RefreshSuspended, 0);
  EXPECT_GT(low->paints, lowPaints);
  // The panel lets go of the local surface's canvas before the full-paint comparison and before
  // that surface is destroyed.
  panel->SetCanvas(nullptr);
  ExpectSameAsFullPaint();
}

TEST_F(FigurePaint, AParentFreedWhileRefreshIsSuspendedIsForgotten) {
  NativeControlDefaults = 0;
  auto* panel = new TWinControl(form);
  panel->SetParent(form);
  panel->SetBounds(130, 10, 60, 60);
  auto* inPanel = new Box(panel, TRect{5, 5, 25, 25}, clRed);
  NativeControlDefaults = 1;
  EnableRefresh(false);
  inPanel->SetBounds(10, 10, 20, 20);
  EXPECT_EQ(RepaintParent, panel);
  // Freeing the pending parent clears RepaintParent, and enabling refresh afterwards still ends
  // the suspension.
  delete panel;
  EXPECT_EQ(RepaintParent, nullptr);
  EnableRefresh(true);
  EXPECT_EQ(RefreshSuspended, 0);
}

// ---- forms -----------------------------------------------------------------------

TEST_F(FigureFields, PlaceOnMonitor) {
  // Monitor 1 is 1024 x 768 at the origin, and monitor 2 is 1920 x 1080 to its right. Centred on
  // monitor 2 this gives (1884, 490). Numbers 0, -3 and 9 fall back to monitor 1. A designed left
  // of 1900 would reach 2924 and is clamped to 2944 - 200.
  hb_.SetMonitors({TRect{0, 0, 1024, 768}, TRect{1024, 0, 2944, 1080}});
  struct Case {
    int monitors;
    int number;
    TPosition position;
    int designLeft;
    TPoint want;
  } cases[] = {
      {2, 2, poScreenCenter, 0, {1024 + (1920 - 200) / 2, (1080 - 100) / 2}},
      {2, 0, poScreenCenter, 0, {(1024 - 200) / 2, (768 - 100) / 2}},   // 0: the first monitor
      {2, -3, poScreenCenter, 0, {(1024 - 200) / 2, (768 - 100) / 2}},
      {2, 9, poScreenCenter, 0, {(1024 - 200) / 2, (768 - 100) / 2}},    // no such monitor
      {2, 2, poDesigned, 50, {1074, 30}},
      {2, 2, poDesigned, 1900, {2944 - 200, 30}},                         // kept inside the right edge
      {1, 1, poDesigned, 50, {10, 30}},                                   // one monitor: stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.monitors << " monitors, number " << c.number);
    // Only the last case uses one monitor, so no later case sees the shortened list.
    if (c.monitors == 1) hb_.SetMonitors({TRect{0, 0, 1024, 768}});
    auto* f = new TForm(Application);
    f->SetBounds(10, 30, 200, 100);
    f->DesignBounds = TFigureBounds{c.designLeft, 30, 200, 100};
    f->SetMonitorNumber(c.number);
    f->Position = c.position;
    PlaceOnMonitor(f);
    EXPECT_EQ((TPoint{f->Left(), f->Top()}), c.want);
    delete f;
  }
  PlaceOnMonitor(nullptr);  // no form: nothing

  // Showing a centred form puts it on its own monitor.
  hb_.SetMonitors({TRect{0, 0, 1024, 768}, TRect{1024, 0, 2944, 1080}});
  auto* f = new TForm(Application);
  f->SetBounds(10, 30, 200, 100);
  f->Position = poScreenCenter;
  f->SetMonitorNumber(2);
  f->Show();
  EXPECT_EQ(f->Left(), 1024 + (1920 - 200) / 2);
}

TEST_F(FigureFields, DeviceChangesReportTheDriveAndCallTheHook) {
  // The hook is a lambda with no capture, so it records into a static vector. Mask 16 is bit 4,
  // drive E. Mask 0x14 has bits 2 and 4, and the lowest, C, is reported.
  static std::vector<std::pair<WPARAM, char>> seen;
  seen.clear();
  kov::SetVolumeChangeHook([](WPARAM e, char d) { seen.push_back({e, d}); });
  TForm* form = MakeForm(0, 0, 100, 100);
  std::vector<WPARAM> hooked;
  form->DeviceChangeHook = [&](WPARAM e) { hooked.push_back(e); };
  DEV_BROADCAST_VOLUME vol{sizeof(DEV_BROADCAST_VOLUME), DBT_DEVTYP_VOLUME, 0, 16, 0};
  auto lp = static_cast<LPARAM>(reinterpret_cast<uintptr_t>(&vol));
  form->Perform(WM_DEVICECHANGE, DBT_DEVICEARRIVAL, lp);
  vol.dbcv_unitmask = 0x14;  // C and E: the lowest
  form->Perform(WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, lp);
  vol.dbcv_unitmask = 0;  // no drive: nothing to report
  form->Perform(WM_DEVICECHANGE, DBT_DEVICEARRIVAL, lp);
  form->Perform(WM_DEVICECHANGE, 0x0007, 0);  // devices changed, no record
  const std::vector<std::pair<WPARAM, char>> want = {{DBT_DEVICEARRIVAL, 'E'}, {DBT_DEVICEREMOVECOMPLETE, 'C'}};
  EXPECT_EQ(seen, want);
  // The form's own hook is called for every device change, including the one with no drive and the
  // one with no record.
  EXPECT_EQ(hooked, (std::vector<WPARAM>{0x8000, 0x8004, 0x8000, 0x0007}));
  kov::SetVolumeChangeHook(nullptr);
}

TEST_F(FigureFields, EraseBackgroundCallsThePainterUnlessMinimised) {
  TForm* form = MakeForm(0, 0, 40, 30);
  form->Color = clBlue;
  TBitmap bmp(40, 30);
  std::vector<TRect> painted;
  form->BackgroundPainter = [&](HDC, const TRect& r) { painted.push_back(r); };
  // The erase fills with the form's colour and then calls the painter with the whole client area.
  // When the form is minimised, the painter is not called.
  form->Perform(WM_ERASEBKGND, bmp.Canvas().Handle(), 0);
  EXPECT_EQ(bmp.Pixels().At(5, 5) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(painted, (std::vector<TRect>{TRect{0, 0, 40, 30}}));
  form->SetWindowState(wsMinimized);
  form->Perform(WM_ERASEBKGND, bmp.Canvas().Handle(), 0);
  EXPECT_EQ(painted.size(), 1u);
}

}  // namespace
