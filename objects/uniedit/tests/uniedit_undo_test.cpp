/*
 * Checks TUndoList directly: how a new change trims a full or partly undone list, how pops, peeks,
 * Delete and ClearUndo move Current, and what AddChangeFromState reads from the editor.
 */
#include <gtest/gtest.h>

#include "objects/uniedit/uniedit.h"
#include "support/editor_fixture.h"

namespace {

// Fills the list with changes whose old caret X numbers them, then undoes some.
void Fill(TUndoList& u, int count, int undone) {
  // The old caret x numbers each entry, so later checks can tell which entries survived.
  for (int i = 0; i < count; ++i) u.AddChange(ctInsert, u"", TPoint{i, 0});
  for (int i = 0; i < undone; ++i) ASSERT_NE(u.PopUndo(), nullptr);
}

struct BoundCase {
  const char* name;
  int count, undone;
  int countAfter, currentAfter, oldestAfter;  // oldestAfter: number of the first entry
};

class UndoBounds : public EditorTest, public ::testing::WithParamInterface<BoundCase> {};

// FullTwoUndone traced: 20 entries with Current 17; the oldest goes and Current becomes 16, the
// two undone entries go, and the new change lands at index 17 of 18, with entry 1 first.
// FullAllUndone leaves only the new change.
TEST_P(UndoBounds, NewChangeDropsOldestAndRedoTail) {
  const BoundCase& c = GetParam();
  TUndoList& u = ed_->UndoList();
  Fill(u, c.count, c.undone);
  u.AddChange(ctDelete, u"new", TPoint{99, 0});
  EXPECT_EQ(u.Count(), c.countAfter);
  EXPECT_EQ(u.Current(), c.currentAfter);
  EXPECT_FALSE(u.CanRedo());
  EXPECT_TRUE(u.CanUndo());
  EXPECT_EQ(u.PeekUndoType(), ctDelete);
  EXPECT_EQ(u.Items(u.Count() - 1)->OldText, u"new");
  EXPECT_EQ(u.Items(0)->OldCaret.x, c.oldestAfter);
  // The undo that follows gives the new change back, never an older one.
  EXPECT_EQ(u.PopUndo()->OldCaret.x, 99);
}

INSTANTIATE_TEST_SUITE_P(List, UndoBounds,
                         ::testing::Values(BoundCase{"FullTwoUndone", 20, 2, 18, 17, 1},
                                           BoundCase{"FullNoneUndone", 20, 0, 20, 19, 1},
                                           BoundCase{"FullAllUndone", 20, 20, 1, 0, 99},
                                           BoundCase{"RoomLeft", 5, 2, 4, 3, 0},
                                           BoundCase{"Empty", 0, 0, 1, 0, 99}),
                         [](const ::testing::TestParamInfo<BoundCase>& i) { return std::string(i.param.name); });

TEST_F(EditorTest, UndoListPopsPeeksAndClears) {
  TUndoList& u = ed_->UndoList();
  EXPECT_EQ(u.PopUndo(), nullptr);
  EXPECT_EQ(u.PopRedo(), nullptr);
  EXPECT_EQ(u.PeekUndoType(), 0);
  u.AddChange(ctInsert, u"a");
  u.AddChange(ctCaret, u"");
  EXPECT_EQ(u.PopUndo()->ChangeType, ctCaret);
  EXPECT_EQ(u.PeekUndoType(), ctInsert);
  EXPECT_EQ(u.PeekRedoType(), ctCaret);
  EXPECT_EQ(u.PopRedo()->ChangeType, ctCaret);
  EXPECT_EQ(u.PeekRedoType(), 0);
  // After the redo Current is 1; deleting entry 1 clamps it to 0, index 7 does nothing, and
  // ClearUndo ends at -1.
  u.Delete(1);
  EXPECT_EQ(u.Current(), 0);
  u.Delete(7);
  u.ClearUndo();
  EXPECT_EQ(u.Count(), 0);
  EXPECT_EQ(u.Current(), -1);
  // A MaxUndo of 0 makes AddChange record nothing.
  u.MaxUndo = 0;
  u.AddChange(ctInsert, u"a");
  EXPECT_EQ(u.Count(), 0);
}

TEST_F(EditorTest, ChangeFromStateTakesTheEditorAsItIsNow) {
  Load(u"hello world", TPoint{5, 0});
  const TEditState before = ed_->GetEditState(true);
  ed_->SetBlockBegin(TPoint{6, 0});
  ed_->SetBlockEnd(TPoint{11, 0});
  // The old side is the state taken before the block moved; the new side is read now: the selected
  // world, the new block, and the caret, which setting the block did not move.
  ed_->UndoList().AddChangeFromState(ctSelection, before);
  const TChange* c = ed_->UndoList().Items(0);
  EXPECT_EQ(c->OldCaret, (TPoint{5, 0}));
  EXPECT_EQ(c->NewText, u"world");
  EXPECT_EQ(c->NewSelStart, (TPoint{6, 0}));
  EXPECT_EQ(c->NewSelEnd, (TPoint{11, 0}));
  EXPECT_EQ(c->NewCaret, (TPoint{5, 0}));
}

}  // namespace
