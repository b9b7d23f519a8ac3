// Pixels and positions, scrolling, clicks (double and triple), the
// auto-scroll, the wheel, text drag and drop, input-method text and the
// messages the editor answers, with input fed through the headless queue.
#include <gtest/gtest.h>

#include <memory>

#include "objects/uniedit/uniedit.h"
#include "platform/system/clock.h"
#include "platform/events/headless.h"
#include "platform/events/messages.h"
#include "support/editor_fixture.h"

namespace {

// Boxes of 8 x 16 pixels: CharWidth 8, LineHeight 16; 400 x 160 pixels give
// 10 visible lines and 50 visible columns.
class EditorPointer : public EditorTest {
 protected:
  void SetUp() override {
    useClock_ = std::make_unique<ScopedClock>(clock_);
    EditorTest::SetUp();
    kov::ResetQueueForTests();
    form_->Show();
    Shape(ed_);
  }
  void TearDown() override {
    kov::SetWheelScrollLines(0);
    EditorTest::TearDown();
    kov::ResetQueueForTests();
    useClock_.reset();
  }
  void Shape(TUniEdit* e, int left = 0) {
    e->BorderStyle = bsNoneBorder;
    e->Font.Name = kTestBoxFontName;
    e->Font.SetHeight(16);
    e->FontChanged();
    e->SetBounds(left, 0, 400, 160);
  }
  void Pump() { Application->ProcessMessages(); }
  HWND Form() const { return form_->Handle(); }
  // Client point of a column and line of ed_ (unscrolled).
  static int X(int column) { return column * 8 + 1; }
  static int Y(int line) { return line * 16 + 8; }
  void Down(int x, int y) {
    hb_.MouseMove(Form(), x, y);
    hb_.MouseDown(Form(), x, y);
    Pump();
  }
  void MoveTo(int x, int y) {
    hb_.MouseMove(Form(), x, y);
    Pump();
  }
  void Up(int x, int y) {
    hb_.MouseUp(Form(), x, y);
    Pump();
  }
  void Click(int x, int y) {
    Down(x, y);
    Up(x, y);
  }
  // Past the double-click time: the next press is a press of its own.
  void Later() { clock_.AdvanceMillis(600); }
  // Lets the 20 ms timer run once.
  void Tick() {
    clock_.AdvanceMillis(20);
    Pump();
  }
  void Select(TPoint a, TPoint b) {
    ed_->SetBlockBegin(a);
    ed_->SetBlockEnd(b);
  }
  void LoadLines(int n) {
    std::u16string t;
    for (int i = 0; i < n; ++i) t += u"line\r\n";
    Load(t);
  }

  FakeClock clock_{1000000000ull};
  std::unique_ptr<ScopedClock> useClock_;
  HeadlessBackend& hb_ = Headless();
};

TEST_F(EditorPointer, PointsMapToColumnsWithHalvesToEven) {
  ASSERT_EQ(ed_->CharWidth(), 8);
  ASSERT_EQ(ed_->LineHeight, 16);
  EXPECT_EQ(ed_->VisibleLines, 10);
  EXPECT_EQ(ed_->VisibleColumns, 50);
  LoadLines(30);
  struct Case {
    int offsetX, x, y;
    TPoint pos;
  };
  const Case cases[] = {{0, 1, 0, {0, 0}},   {0, 6, 0, {1, 0}},    {0, 2, 0, {0, 0}},  {0, 10, 0, {2, 0}},
                        {0, 18, 0, {2, 0}},  {0, 5, 31, {1, 1}},   {-16, 6, 0, {3, 0}}, {0, -20, 0, {-2, 0}},
                        {0, 1, 16 * 40, {0, 40}}};
  for (const Case& c : cases) {
    ed_->SetOffsetX(c.offsetX);
    EXPECT_EQ(ed_->PointToPos(c.x, c.y), c.pos) << c.offsetX << " " << c.x << "," << c.y;
  }
  // Left of the text and below the last line the caret stays in the text.
  ed_->SetOffsetX(0);
  ed_->MoveCaretToPoint(-20, 16 * 40);
  EXPECT_EQ(ed_->GetCaretXY(), (TPoint{0, 29}));
}

TEST_F(EditorPointer, ScrollingStopsAtTheEnds) {
  LoadLines(30);
  ed_->SetTopOffset(-100);
  EXPECT_EQ(ed_->TopOffset(), -20);
  ed_->SetTopOffset(5);
  EXPECT_EQ(ed_->TopOffset(), 0);
  ed_->SetTopLine(1000);
  EXPECT_EQ(ed_->TopLine(), 21);
  ed_->SetTopLine(-3);
  EXPECT_EQ(ed_->TopLine(), 1);
  // Growing the view on scrolled text shows no space below the last line.
  ed_->SetTopLine(21);
  ed_->SetBounds(0, 0, 400, 320);
  EXPECT_EQ(ed_->TopLine(), 11);
}

TEST_F(EditorPointer, SelectingAboveTheBandScrollsOneLinePerPixel) {
  LoadLines(30);
  ed_->SetTopLine(16);
  Down(X(2), Y(3));  // line 18
  EXPECT_EQ(ed_->GetCaretXY(), (TPoint{2, 18}));
  EXPECT_FALSE(ed_->ScrollTimerEnabled());
  MoveTo(X(2), 16 - 5);  // 5 pixels above the band one line in
  EXPECT_TRUE(ed_->ScrollTimerEnabled());
  Tick();
  EXPECT_EQ(ed_->TopLine(), 11);
  EXPECT_EQ(ed_->BlockBegin(), (TPoint{2, 18}));
  EXPECT_EQ(ed_->BlockEnd(), (TPoint{2, 10}));
  EXPECT_EQ(ed_->GetCaretXY(), (TPoint{2, 10}));
  Tick();
  EXPECT_EQ(ed_->TopLine(), 6);
  Up(X(2), 16 - 5);
  EXPECT_FALSE(ed_->ScrollTimerEnabled());
  Tick();
  EXPECT_EQ(ed_->TopLine(), 6);
  EXPECT_EQ(ed_->BlockEnd(), (TPoint{2, 5}));
}

TEST_F(EditorPointer, DoubleClickSelectsTheFirstLineAndATripleClickTheCaretLine) {
  Load(u"first line\r\nsecond\r\nthird");
  Click(X(3), Y(2));
  EXPECT_EQ(ed_->GetCaretXY(), (TPoint{3, 2}));
  Click(X(3), Y(2));  // the second press of a pair
  EXPECT_EQ(ed_->GetSelText(), u"first line");
  EXPECT_EQ(ed_->GetCaretXY(), (TPoint{10, 0}));
  EXPECT_NE(ed_->LastDoubleClickTick, 0);
  // Moving with the button down does not extend a double-click selection.
  Down(X(3), Y(2));
  EXPECT_EQ(ed_->BlockBegin(), (TPoint{0, 0}));
  EXPECT_EQ(ed_->BlockEnd(), (TPoint{0, 1}));
  EXPECT_EQ(ed_->GetSelText(), u"first line\r\n");
  MoveTo(X(5), Y(1));
  EXPECT_FALSE(ed_->ScrollTimerEnabled());
  Up(X(5), Y(1));
  EXPECT_EQ(ed_->DoubleClickSelecting, 0);
  // Later, a plain click starts a new selection.
  clock_.AdvanceMillis(600);
  Click(X(4), Y(1));
  EXPECT_FALSE(ed_->SelAvail());
  EXPECT_EQ(ed_->GetCaretXY(), (TPoint{4, 1}));
}

// A busy editor reads the presses late: when they were made counts.
TEST_F(EditorPointer, ATripleClickCountsFromWhenThePressesWereMade) {
  Load(u"first line\r\nsecond\r\nthird");
  auto click = [&](uint32_t shownAt) {
    kov::QueueMouseInput(Form(), kov::MouseAction::LeftDown, TPoint{X(3), Y(1)}, 0, shownAt);
    kov::QueueMouseInput(Form(), kov::MouseAction::LeftUp, TPoint{X(3), Y(1)}, 0, shownAt + 20);
    Pump();
  };
  click(5000);
  click(5100);
  ASSERT_EQ(ed_->GetSelText(), u"first line");
  clock_.AdvanceMillis(800);
  click(5200);
  EXPECT_EQ(ed_->GetSelText(), u"first line\r\n");
}

TEST_F(EditorPointer, ShiftClickExtendsAndTheCaretMoveIsUndoable) {
  Load(u"abcdef\r\nghijkl");
  Click(X(1), Y(0));
  hb_.KeyDown(VK_SHIFT);
  Click(X(4), Y(1));
  hb_.KeyUp(VK_SHIFT);
  Pump();
  EXPECT_EQ(ed_->GetSelText(), u"bcdef\r\nghij");
  EXPECT_EQ(ed_->UndoList().PeekUndoType(), ctCaret);
}

TEST_F(EditorPointer, WheelScrollsBySettingOrByAPageWithCtrl) {
  LoadLines(60);
  ed_->SetFocus();
  ed_->SetTopLine(31);
  kov::SetWheelScrollLines(2);
  ed_->Perform(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-240)), 0);
  EXPECT_EQ(ed_->TopLine(), 35);
  ed_->Perform(WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, 120), 0);
  EXPECT_EQ(ed_->TopLine(), 25);
  EXPECT_EQ(ed_->GetCaretXY(), (TPoint{0, 0}));
}

// ---- drag and drop ----------------------------------------------------------------

class EditorDrag : public EditorPointer {
 protected:
  void SetUp() override {
    EditorPointer::SetUp();
    Load(u"hello\r\nworld");
    Select({0, 0}, {5, 0});
  }
};

// A press on the selection let go without moving is a click there: the
// caret where it went down, the selection gone, so that what is typed next
// goes in at the caret instead of replacing the selection.
TEST_F(EditorDrag, APressWithoutMovingStartsNoDragAndCancellingRestoresTheCaret) {
  ed_->SetCaretXY({3, 1});
  Down(X(2), Y(0));
  EXPECT_EQ(ed_->GetCaretXY(), (TPoint{2, 0}));
  EXPECT_TRUE(ed_->Dragging());
  EXPECT_EQ(kov::DragCursorShown(), crDefault);  // not started below the threshold
  Up(X(2), Y(0));
  EXPECT_FALSE(ed_->Dragging());
  EXPECT_EQ(ed_->GetCaretXY(), (TPoint{2, 0}));
  EXPECT_FALSE(ed_->SelAvail());

  // Dragged and cancelled, the caret goes back and the selection stays.
  Select({0, 0}, {5, 0});
  ed_->SetCaretXY({3, 1});
  Later();
  Down(X(2), Y(0));
  MoveTo(X(2) + 10, Y(1));
  EXPECT_EQ(kov::DragCursorShown(), crDragMove);
  EXPECT_EQ(ed_->DragOverSeen, 1);
  hb_.Key(VK_ESCAPE);
  Pump();
  EXPECT_FALSE(ed_->Dragging());
  EXPECT_FALSE(ed_->ScrollTimerEnabled());
  EXPECT_EQ(ed_->GetCaretXY(), (TPoint{3, 1}));
  EXPECT_EQ(ed_->GetSelText(), u"hello");
  EXPECT_EQ(Lines(), (std::vector<std::u16string>{u"hello", u"world"}));
}

TEST_F(EditorDrag, ADropOnItsOwnSelectionIsRefused) {
  Down(X(1), Y(0));
  MoveTo(X(3), Y(0));
  EXPECT_EQ(kov::DragCursorShown(), crNoDrop);
  Up(X(3), Y(0));
  EXPECT_EQ(Lines(), (std::vector<std::u16string>{u"hello", u"world"}));
  EXPECT_EQ(ed_->GetCaretXY(), (TPoint{0, 0}));  // where it was before the press
  EXPECT_FALSE(ed_->UndoList().PeekUndoType() == ctDragMove);
}

TEST_F(EditorDrag, AMoveRightAfterTheSelectionKeepsTheTextAndSelectsIt) {
  Down(X(1), Y(0));
  MoveTo(X(5), Y(0));
  EXPECT_EQ(kov::DragCursorShown(), crDragMove);
  Tick();  // the caret follows the pointer
  EXPECT_EQ(ed_->GetCaretXY(), (TPoint{5, 0}));
  EXPECT_EQ(ed_->GetSelText(), u"hello");  // dragging does not extend it
  Up(X(5), Y(0));
  EXPECT_EQ(Lines(), (std::vector<std::u16string>{u"hello", u"world"}));
  EXPECT_EQ(ed_->GetSelText(), u"hello");
  EXPECT_EQ(ed_->UndoList().PeekUndoType(), ctDragMove);
  EXPECT_TRUE(ed_->Modified);
}

TEST_F(EditorDrag, AMoveWithinTheTextIsUndoneAndACtrlDropCopies) {
  Down(X(1), Y(0));
  MoveTo(X(2), Y(1));
  Tick();
  Up(X(2), Y(1));
  EXPECT_EQ(Lines(), (std::vector<std::u16string>{u"", u"wohellorld"}));
  EXPECT_EQ(ed_->GetSelText(), u"hello");
  ed_->Undo();
  EXPECT_EQ(Lines(), (std::vector<std::u16string>{u"hello", u"world"}));

  Select({0, 0}, {5, 0});
  Later();
  Down(X(1), Y(0));
  hb_.KeyDown(VK_CONTROL);
  MoveTo(X(5), Y(1));
  EXPECT_EQ(kov::DragCursorShown(), crDragCopy);
  Tick();
  Up(X(5), Y(1));
  hb_.KeyUp(VK_CONTROL);
  Pump();
  EXPECT_EQ(Lines(), (std::vector<std::u16string>{u"hello", u"worldhello"}));
  EXPECT_EQ(ed_->UndoList().PeekUndoType(), ctDragCopy);
}

TEST_F(EditorDrag, ADropOnAnotherEditorCopiesOrWithShiftMoves) {
  auto* other = new TUniEdit(form_.get());
  other->SetParent(form_.get());
  Shape(other, 420);
  struct Case {
    bool shift;
    std::u16string source;
  };
  for (const Case& c : {Case{false, u"hello"}, Case{true, u""}}) {
    other->SetText(u"12345");
    other->SetBlockBegin({0, 0});
    Select({0, 0}, {5, 0});
    Later();
    Down(X(1), Y(0));
    if (c.shift) hb_.KeyDown(VK_SHIFT);
    MoveTo(420 + X(2), Y(0));
    EXPECT_EQ(kov::DragCursorShown(), c.shift ? crDragMove : crDragCopy);
    EXPECT_EQ(other->DragScrolling, 1);
    Up(420 + X(2), Y(0));
    if (c.shift) hb_.KeyUp(VK_SHIFT);
    Pump();
    EXPECT_EQ(ed_->Lines().Get(0), c.source);
    EXPECT_EQ(other->Lines().Get(0), u"12hello345");
    EXPECT_EQ(other->GetSelText(), u"hello");
    EXPECT_EQ(other->UndoList().PeekUndoType(), ctInsert);
    EXPECT_EQ(other->DragScrolling, 0);
  }
  EXPECT_EQ(ed_->UndoList().PeekUndoType(), ctDelete);
  other->Undo();
  EXPECT_EQ(other->Lines().Get(0), u"12345");
}

TEST_F(EditorDrag, DropsFromOtherControlsAndOnReadOnlyEditorsAreRefused) {
  TWinControl plain(nullptr);
  bool accept = true;
  ed_->DragOver(&plain, X(1), Y(1), dsDragEnter, accept);
  EXPECT_FALSE(accept);
  ed_->DragDrop(&plain, X(1), Y(1));
  ed_->Options |= eoReadOnly;
  ed_->SetCaretXY({2, 1});
  ed_->DragDrop(ed_, X(2), Y(1));
  EXPECT_EQ(Lines(), (std::vector<std::u16string>{u"hello", u"world"}));
}

// ---- keys, input method and focus ------------------------------------------------------

TEST_F(EditorPointer, AltBackspaceTypesNothingAndTheDialogCodeFollowsOption20) {
  int typed = 0;
  ed_->OnKeyPress = [&](TObject*, char16_t&) { ++typed; };
  ed_->Perform(WM_CHAR, VK_BACK, 1 | (1 << 29));
  ed_->Perform(WM_SYSCHAR, VK_BACK, 1 | (1 << 29));
  EXPECT_EQ(typed, 0);
  ed_->Perform(WM_CHAR, VK_BACK, 1);
  EXPECT_EQ(typed, 1);
  EXPECT_EQ(ed_->Perform(WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS | DLGC_WANTCHARS);
  ed_->Options |= eoWantTabs;
  EXPECT_EQ(ed_->Perform(WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_WANTTAB);
}

TEST_F(EditorPointer, InputMethodTextKeepsEveryCharacterAndIsOneUndoableInsertion) {
  Load(u"ab", {1, 0});
  ed_->SetFocus();
  kov::QueueImeText(u"\u20AC\u03A9");
  Pump();
  EXPECT_EQ(Lines(), (std::vector<std::u16string>{u"a\u20AC\u03A9b"}));
  EXPECT_EQ(ed_->GetCaretXY(), (TPoint{3, 0}));
  EXPECT_EQ(ed_->UndoList().PeekUndoType(), ctInsert);
  EXPECT_TRUE(ed_->Modified);
  ed_->Undo();
  EXPECT_EQ(Lines(), (std::vector<std::u16string>{u"ab"}));
  EXPECT_EQ(ed_->GetCaretXY(), (TPoint{1, 0}));
}

TEST_F(EditorPointer, FocusCreatesAndHidesTheCaret) {
  Load(u"abc", {2, 0});
  ed_->SetFocus();
  EXPECT_EQ(ed_->CaretVisible, 1);
  auto* other = new TUniEdit(form_.get());
  other->SetParent(form_.get());
  other->SetFocus();
  EXPECT_EQ(ed_->CaretVisible, 0);
  EXPECT_EQ(other->CaretVisible, 1);
}

}  // namespace
