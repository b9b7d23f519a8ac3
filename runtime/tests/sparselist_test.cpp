/*
 * Exercises TSparseList, the TSparsePointerArray behind it, and TStringSparseList. A store
 * allocates only the section holding its index, and Count is one past the highest non-null cell.
 * Reads or negative stores outside the range never grow the directory, and Delete and Exchange
 * shift or swap cells. P turns a small integer into a distinct pointer for comparison.
 */
#include "runtime/figures/sparselist.h"

#include <gtest/gtest.h>

namespace {

void* P(intptr_t v) { return reinterpret_cast<void*>(v); }

TEST(SparseList, StoreAtThousandAllocatesOneSection) {
  struct Case {
    int quantum;
    size_t dir;
  } cases[] = {{SPASmall, 1000 / 16 + 1}, {SPALarge, 1000 / 256 + 1}};
  for (const auto& c : cases) {
    TSparseList l(c.quantum);
    EXPECT_EQ(l.Count(), 0);
    l.Put(1000, P(7));
    EXPECT_EQ(l.Count(), 1001);
    EXPECT_EQ(l.Array().DirectoryLength(), c.dir);
    EXPECT_EQ(l.Array().AllocatedSections(), 1u);
    EXPECT_EQ(l.Get(1000), P(7));
  }
}

TEST(SparseList, ReadsOutsideNeverAllocate) {
  TSparseList l(SPASmall);
  l.Put(3, P(1));
  EXPECT_EQ(l.Get(100000), nullptr);
  EXPECT_EQ(l.Get(-1), nullptr);
  EXPECT_EQ(l.Array().DirectoryLength(), 1u);
  // The negative store leaves Count at 4 and the directory at one section.
  l.Put(-5, P(1));  // refused
  EXPECT_EQ(l.Count(), 4);
  EXPECT_EQ(l.Array().DirectoryLength(), 1u);
}

TEST(SparseList, NilAtTheTopLowersTheCount) {
  TSparseList l(SPASmall);
  l.Put(2, P(1));
  l.Put(40, P(2));
  // Clearing the top cell 40 drops Count to 3, one past the next non-null index, 2.
  l.Put(40, nullptr);
  EXPECT_EQ(l.Count(), 3);
  l.Put(2, nullptr);
  EXPECT_EQ(l.Count(), 0);
  l.Put(9, nullptr);  // nil into an empty slot changes nothing
  EXPECT_EQ(l.Count(), 0);
}

TEST(SparseList, DeleteMovesLaterCellsDown) {
  TSparseList l(SPASmall);
  l.Put(1, P(1));
  l.Put(3, P(3));
  l.Put(5, P(5));
  // Cells 3 and 5 slide down to 2 and 4, and Count falls from 6 to 5. Deleting at -1, or at 5,
  // which equals Count, changes nothing.
  l.Delete(2);
  EXPECT_EQ(l.Count(), 5);
  EXPECT_EQ(l.Get(1), P(1));
  EXPECT_EQ(l.Get(2), P(3));
  EXPECT_EQ(l.Get(4), P(5));
  EXPECT_EQ(l.Get(3), nullptr);
  EXPECT_EQ(l.Get(5), nullptr);
  l.Delete(-1);
  l.Delete(5);
  EXPECT_EQ(l.Count(), 5);
  l.Exchange(1, 4);
  EXPECT_EQ(l.Get(1), P(5));
  EXPECT_EQ(l.Get(4), P(1));
}

TEST(SparseList, ForAllAscendingAndStops) {
  TSparsePointerArray a(SPASmall);
  for (int i : {300, 2, 17, 16}) a.PutAt(i, P(i));
  std::vector<int> seen;
  // Cells are visited in ascending index order whatever the insertion order. The walk stops at the
  // first nonzero return and passes that value back, so index 300 is never seen.
  EXPECT_EQ(a.ForAll([&](int32_t i, void*) {
    seen.push_back(i);
    return i == 17 ? 9 : 0;
  }),
            9);
  EXPECT_EQ(seen, (std::vector<int>{2, 16, 17}));
  // The read cache must not survive a store.
  EXPECT_EQ(a.GetAt(2), P(2));
  a.PutAt(2, P(99));
  EXPECT_EQ(a.GetAt(2), P(99));
}

TEST(StringSparseList, EmptyCellsAreNotKept) {
  TStringSparseList l(SPASmall);
  int changes = 0;
  l.OnChange = [&] { ++changes; };
  auto* obj = reinterpret_cast<TObject*>(0x1000);
  l.PutWide(4, u"x");
  EXPECT_EQ(l.Count(), 5);
  // An empty text with no object frees the cell, so Count falls from 5 to 0.
  l.PutWide(4, u"");
  EXPECT_EQ(l.Count(), 0);  // freed
  l.PutObject(2, obj);
  EXPECT_EQ(l.Count(), 3);
  l.PutWide(2, u"");
  EXPECT_EQ(l.GetObject(2), obj);  // keeps its object
  EXPECT_EQ(l.GetWide(2), u"");
  EXPECT_EQ(l.Count(), 3);
  l.PutWide(7, u"seven");
  l.Delete(2);
  EXPECT_EQ(l.GetWide(6), u"seven");
  EXPECT_EQ(l.Count(), 7);
  l.Exchange(0, 6);
  EXPECT_EQ(l.GetWide(0), u"seven");
  const int before = changes;
  l.Clear();
  EXPECT_EQ(l.Count(), 0);
  EXPECT_EQ(changes, before + 1);
  // Six notifications: two PutWide at 4, PutObject, PutWide at 2, PutWide at 7 and Delete.
  EXPECT_EQ(before, 6);  // every change but the exchange notified
}

}  // namespace
