// Editing cells in place: typing, Enter and Esc, the editor lock,
// double-clicks with and without a cell kind, and the right-click colour.
#include <gtest/gtest.h>

#include "support/grid_fixture.h"
#include "platform/controls/dialogs.h"
#include "platform/events/messages.h"
#include "runtime/api/figureapi.h"

namespace {

struct KindCall {
  int count = 0;
  uint8_t action = 0;
  GridCellInfo info{};
};
KindCall g_kind;
void RecordingKind(HDC, GridCellInfo info, uint8_t action) {
  ++g_kind.count;
  g_kind.action = action;
  g_kind.info = info;
}

class GridEditing : public GridTest {
 protected:
  void SetUp() override {
    GridTest::SetUp();
    g_kind = KindCall{};
    g = MakeGrid({4, 6, 1, 1}, 300, 200);
    g->SetCell(1, 1, u"Hello");
    g->CellChanged = false;
    g->SetFocus();
  }
  void TearDown() override {
    SetDialogResponder({});
    GridTest::TearDown();
  }
  void Type(char16_t ch) {
    hb_.Char(ch);
    Pump();
  }
  void DoubleClickAt(int x, int y) {
    g->Perform(WM_LBUTTONDBLCLK, 0, MAKELPARAM(x, y));
    g->Perform(WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    Pump();
  }
  std::u16string EditorText() const { return g->Editor() ? g->Editor()->Text() : u""; }

  TZkGrid* g = nullptr;
};

TEST_F(GridEditing, TypedCharacterReplacesTheTextAndEnterStoresIt) {
  Type(u'A');
  ASSERT_TRUE(g->EditorShown);
  EXPECT_EQ(EditorText(), u"A");
  EXPECT_EQ(g->Editor()->Name(), "InternalEdit");
  EXPECT_EQ(g->EditorCol, 1);
  EXPECT_EQ(g->EditorRow, 1);
  EXPECT_TRUE(g->Editor()->Focused());
  EXPECT_EQ(g->GetCell(1, 1), u"Hello");  // not stored while editing
  Type(u'b');
  Key(VK_RETURN);
  EXPECT_FALSE(g->EditorShown);
  EXPECT_FALSE(g->Editor()->Visible());
  EXPECT_EQ(g->GetCell(1, 1), u"Ab");
  EXPECT_TRUE(g->CellChanged);
  EXPECT_EQ(g->EditorCol, -1);
  EXPECT_TRUE(g->Focused());
}

TEST_F(GridEditing, EscRestoresTheSavedTextAndKeepsTheFlag) {
  for (bool flag : {false, true}) {
    g->CellChanged = flag;
    Type(u'A');
    Key(VK_ESCAPE);
    EXPECT_FALSE(g->EditorShown);
    EXPECT_EQ(g->GetCell(1, 1), u"Hello");
    EXPECT_EQ(g->CellChanged, flag);
  }
}

TEST_F(GridEditing, EnterOpensWithTheTextKeptAndAnUnchangedTextSetsNoFlag) {
  Key(VK_RETURN);
  ASSERT_TRUE(g->EditorShown);
  EXPECT_EQ(EditorText(), u"Hello");
  EXPECT_EQ(g->Editor()->SelLength(), 5);  // all selected: typing replaces it
  Key(VK_DOWN);                            // closes, does not move the current cell
  EXPECT_FALSE(g->EditorShown);
  EXPECT_EQ(g->Current(), (TGridCoord{1, 1}));
  EXPECT_FALSE(g->CellChanged);
}

TEST_F(GridEditing, MovingTheCurrentCellCommitsUnlessTheEditorLockIsSet) {
  Type(u'X');
  g->MoveCurrent(2, 2, true, true);
  EXPECT_FALSE(g->EditorShown);
  EXPECT_EQ(g->GetCell(1, 1), u"X");
  g->Options |= goEditorLock;
  g->ShowEditor(u"Y");
  g->MoveCurrent(3, 3, true, true);
  EXPECT_TRUE(g->EditorShown);
  EXPECT_EQ(g->EditorCol, 2);
}

TEST_F(GridEditing, EditorLockStopsTypingButNotADoubleClickEdit) {
  g->Options |= goEditorLock;
  Type(u'A');
  Key(VK_RETURN);
  EXPECT_FALSE(g->EditorShown);
  const TRect r = g->CellRect(1, 1);
  DoubleClickAt(r.Left + 5, r.Top + 5);
  EXPECT_FALSE(g->EditorShown);  // DoubleClickEdit is off by default
  EXPECT_TRUE(g->DoubleClicked);
  g->DoubleClickEdit = true;
  PendingDoubleClick = 1;
  DoubleClickAt(r.Left + 5, r.Top + 5);
  EXPECT_TRUE(g->EditorShown);
  EXPECT_EQ(EditorText(), u"Hello");
  EXPECT_EQ(PendingDoubleClick, 0);
}

TEST_F(GridEditing, DoubleClickInTheButtonZoneRunsTheKindInsteadOfTheEditor) {
  g->DoubleClickEdit = true;
  g->SetCellKind(1, 1, RecordingKind);
  g->SetCellControl(1, 1, u"List");
  const TRect r = g->CellRect(1, 1);  // 64 wide: the zone is x 48..63 of it
  struct Case {
    int x;
    bool kind;
  };
  for (const Case c : {Case{r.Left + 47, false}, Case{r.Left + 48, true}, Case{r.Left + 63, true}}) {
    g_kind = KindCall{};
    g->HideEditor();
    DoubleClickAt(c.x, r.Top + 3);
    EXPECT_EQ(g_kind.count > 0, c.kind) << c.x;
    EXPECT_EQ(g->EditorShown, !c.kind) << c.x;
    if (c.kind) {
      EXPECT_EQ(g_kind.action, kCellClick);
      EXPECT_EQ(g_kind.info.X, r.Left);
      EXPECT_EQ(g_kind.info.Y, r.Top);
      EXPECT_EQ(g_kind.info.SpaceBelow, g->ClientHeight() - r.Top);
      EXPECT_EQ(g_kind.info.Col, 1);
    }
  }
}

// The first click on a CONTROL cell's button opens its control and counts
// as the grid's double-click: the second press of a quick pair counts and
// opens nothing more, so a double-click there counts once, as anywhere else.
TEST_F(GridEditing, ADoubleClickOnAControlCellsButtonCountsOnce) {
  g->SetCellKind(1, 1, ControlCellProc);
  g->SetCellControl(1, 1, u"List");
  const TRect r = g->CellRect(1, 1);
  const int x = r.Right - 8, y = r.Top + 3;
  g->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  g->Perform(WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  Pump();
  EXPECT_TRUE(g->DoubleClicked) << "the click on the button";
  g->DoubleClicked = false;  // as GDBCLICK takes it in the screen's cycle
  DoubleClickAt(x, y);
  EXPECT_FALSE(g->DoubleClicked) << "the second press of the pair";
  // A double-click elsewhere counts as before.
  const TRect plain = g->CellRect(2, 2);
  g->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(plain.Left + 5, plain.Top + 5));
  g->Perform(WM_LBUTTONUP, 0, MAKELPARAM(plain.Left + 5, plain.Top + 5));
  EXPECT_FALSE(g->DoubleClicked);
  DoubleClickAt(plain.Left + 5, plain.Top + 5);
  EXPECT_TRUE(g->DoubleClicked);
}

TEST_F(GridEditing, RightClickChoosesTheColourOfACellWithItsOwnColour) {
  int asked = 0;
  SetDialogResponder([&](const DialogRequest&) {
    ++asked;
    DialogAnswer a;
    a.button = IDOK;
    a.color = 0x0000FF;
    return a;
  });
  const TRect r = g->CellRect(2, 2);
  g->Perform(WM_RBUTTONDOWN, 0, MAKELPARAM(r.Left + 3, r.Top + 3));
  EXPECT_EQ(asked, 0);  // the current cell has no colour of its own
  g->SetCellColour(1, 1, clRed);
  g->CellChanged = false;
  g->Perform(WM_RBUTTONDOWN, 0, MAKELPARAM(r.Left + 3, r.Top + 3));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(g->GetCell(1, 1), u"255");
  EXPECT_TRUE(g->CellChanged);
  EXPECT_EQ(g->LastChangedCol, 1);
}

// The right-click dialog is GETPALETTECOLOR's: it offers the same custom
// colours (shades of blue at first), and a custom colour added in one is
// offered by the other.
TEST_F(GridEditing, TheRightClickDialogOffersTheCustomColoursOfGetPaletteColor) {
  std::vector<TColor> blues;
  for (int i = 0; i < 16; ++i) blues.push_back(static_cast<TColor>(i * 0x100000));
  std::vector<std::vector<TColor>> offered;
  std::vector<TColor> leave;  // what the dialog leaves in the custom slots
  SetDialogResponder([&](const DialogRequest& q) {
    offered.push_back(q.customColors);
    DialogAnswer a;
    a.button = IDCANCEL;
    a.customColors = leave;
    return a;
  });
  g->SetCellColour(1, 1, clRed);
  const TRect r = g->CellRect(1, 1);
  leave = blues;
  leave[3] = clLime;
  g->Perform(WM_RBUTTONDOWN, 0, MAKELPARAM(r.Left + 3, r.Top + 3));
  int32_t colour = 0;
  leave = blues;
  EXPECT_FALSE(figapi::GetPaletteColor(colour));
  ASSERT_EQ(offered.size(), 2u);
  EXPECT_EQ(offered[0], blues) << "the grid's dialog";
  EXPECT_EQ(offered[1][3], clLime) << "what the grid's dialog left, in GETPALETTECOLOR's";
}

// ---- the wide-text editor -------------------------------------------------------------

TEST_F(GridEditing, TheWideEditorOpensInTheGridsLookWithTheSameKeys) {
  g->UnicodeEditing = true;
  g->SetFillColor(clYellow);
  g->SetLineColor(clRed);
  Type(u'x');
  TInplaceEditUni* e = g->UniEditor();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(g->Editor(), nullptr);
  EXPECT_EQ(e->Name(), "InternalEdit");
  EXPECT_EQ(e->BorderStyle, bsNoneBorder);
  EXPECT_EQ(e->Font.Height(), g->Font.Height());
  EXPECT_EQ(e->FillColor, clYellow);
  EXPECT_EQ(e->Font.Color, clRed);
  EXPECT_TRUE(e->Focused());
  EXPECT_EQ(e->GetText(), u"x");
  EXPECT_EQ(e->GetCaretXY(), (TPoint{1, 0}));
  Type(u'y');
  Key(VK_ESCAPE);  // the cell keeps its text
  EXPECT_FALSE(g->EditorShown);
  EXPECT_FALSE(e->Visible());
  EXPECT_EQ(g->GetCell(1, 1), u"Hello");
  EXPECT_FALSE(g->CellChanged);
  Key(VK_RETURN);  // opens on the cell's text, the caret at its end
  EXPECT_EQ(e->GetText(), u"Hello");
  EXPECT_EQ(e->GetCaretXY(), (TPoint{5, 0}));
  Key(VK_DOWN);  // unchanged: nothing stored
  EXPECT_FALSE(g->EditorShown);
  EXPECT_FALSE(g->CellChanged);
  Key(VK_RETURN);
  Type(u'!');
  Key(VK_UP);
  EXPECT_EQ(g->GetCell(1, 1), u"Hello!");
  EXPECT_TRUE(g->CellChanged);
}

TEST_F(GridEditing, OnlyUnicodeEditingKeepsCharactersBeyondTheCodePage) {
  struct Case {
    bool unicode;
    std::u16string stored;
  };
  // The euro sign is in Windows-1252, omega is not.
  for (const Case& c : {Case{true, u"\u20AC\u03A9"}, Case{false, u"\u20AC?"}}) {
    g->UnicodeEditing = c.unicode;
    g->SetFocus();
    kov::QueueImeText(u"\u20AC");  // on the grid: opens the editor with it
    Pump();
    ASSERT_TRUE(g->EditorShown);
    kov::QueueImeText(u"\u03A9");  // in the editor
    Pump();
    Key(VK_RETURN);
    EXPECT_EQ(g->GetCell(1, 1), c.stored) << c.unicode;
    EXPECT_TRUE(g->CellChanged);
    g->SetCell(1, 1, u"Hello");
  }
}

}  // namespace
