/*
 * Tests the editor's clipboard commands against the platform clipboard. Copied text must reach the
 * clipboard as UTF-16 with its terminating zero, and a paste records a single undo entry. Pasting
 * accepts 8-bit text and blocks without a terminating zero. When the clipboard is held elsewhere,
 * copy fails without leaking its block and paste inserts nothing.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "objects/uniedit/uniedit.h"
#include "platform/events/clipboard.h"
#include "support/editor_fixture.h"

namespace {

TEST_F(EditorTest, CopyAndPasteKeepTextOutsideTheCodePage) {
  const std::u16string text = u"Ωμέγα €\r\n日本 \U0001F600";
  Load(text);
  ed_->SelectAll();
  ed_->CopyToClipboard();
  ASSERT_TRUE(OpenClipboard(0));
  const HANDLE block = GetClipboardData(CF_UNICODETEXT);
  // GlobalSize is in bytes: two per UTF-16 unit, plus two for the terminating zero.
  EXPECT_EQ(GlobalSize(block), (text.size() + 1) * 2);
  EXPECT_EQ(kov::WideTextOfBlock(block), text);
  CloseClipboard();

  TUniEdit* other = new TUniEdit(form_.get());
  other->SetText(u"[]");
  other->SetCaretXY(TPoint{1, 0});
  // Setting the block begin at the caret leaves the selection empty, so the paste replaces nothing
  // and OldText stays empty.
  other->SetBlockBegin(TPoint{1, 0});
  other->PasteFromClipboard();
  EXPECT_EQ(other->GetText(), u"[Ωμέγα €日本 \U0001F600]");
  // The caret column counts UTF-16 units: the emoji takes two.
  EXPECT_EQ(other->GetCaretXY(), (TPoint{5, 1}));
  // The entry at Current() is the one the paste just recorded.
  const TChange* c = other->UndoList().Items(other->UndoList().Current());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->ChangeType, ctPaste);
  EXPECT_EQ(c->OldText, u"");
  EXPECT_EQ(c->OldCaret, (TPoint{1, 0}));
  EXPECT_EQ(c->NewText, text);
  EXPECT_EQ(c->NewSelStart, (TPoint{1, 0}));
  // The new selection spans the pasted text, from the caret it started at to the end of the second
  // pasted line.
  EXPECT_EQ(c->NewSelEnd, (TPoint{5, 1}));
  EXPECT_EQ(c->NewCaret, (TPoint{5, 1}));
}

TEST_F(EditorTest, PastesEightBitTextAndBlocksWithoutAZero) {
  // Allocates a moveable block, copies the bytes into it and hands it to the clipboard as the
  // given format.
  auto put = [](UINT format, const void* bytes, size_t n) {
    const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(n));
    std::memcpy(GlobalLock(h), bytes, n);
    GlobalUnlock(h);
    kov::ClipboardSetAsHandle(format, h);
  };
  Load(u"");
  // The six bytes include the literal's terminating zero.
  put(CF_TEXT, "caf\xE9\x80", 6);
  ed_->PasteFromClipboard();
  EXPECT_EQ(ed_->GetText(), u"café€");

  // A block without a terminating zero is read up to its size.
  const char16_t unterminated[] = {u'x', u'y'};
  // sizeof gives four bytes, which is two UTF-16 units with no zero after them.
  put(CF_UNICODETEXT, unterminated, sizeof unterminated);
  Load(u"");
  ed_->PasteFromClipboard();
  EXPECT_EQ(ed_->GetText(), u"xy");
}

TEST_F(EditorTest, CutRemovesTheSelectionWithAnUndoEntry) {
  Load(u"abcdef");
  ed_->SetBlockBegin(TPoint{1, 0});
  ed_->SetBlockEnd(TPoint{3, 0});
  ed_->CutToClipboard();
  EXPECT_EQ(ed_->GetText(), u"adef");
  // Index 0 holds the cut's entry, because Load left nothing in the undo list.
  const TChange* c = ed_->UndoList().Items(0);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->ChangeType, ctDelete);
  EXPECT_EQ(c->OldText, u"bc");
  EXPECT_EQ(c->OldSelEnd, (TPoint{3, 0}));
  ASSERT_TRUE(OpenClipboard(0));
  EXPECT_EQ(kov::WideTextOfBlock(GetClipboardData(CF_UNICODETEXT)), u"bc");
  CloseClipboard();
  // Nothing selected: nothing happens.
  ed_->CutToClipboard();
  ed_->CopyToClipboard();
  // The count stays at the cut's single entry.
  EXPECT_EQ(ed_->UndoList().Count(), 1);
}

TEST_F(EditorTest, FailedCopyFreesItsBlockAndPassesTheErrorOn) {
  Load(u"abc");
  ed_->SelectAll();
  ASSERT_TRUE(OpenClipboard(0x7777));  // held by someone else
  // Counting live blocks around the failing copy shows that the block it allocated was freed
  // before the exception left.
  const size_t blocks = kov::GlobalBlockCount();
  EXPECT_THROW(ed_->CopyToClipboard(), EClipboardError);
  EXPECT_EQ(kov::GlobalBlockCount(), blocks);
  // Nor can anything be pasted meanwhile.
  Load(u"");
  ed_->PasteFromClipboard();
  EXPECT_EQ(ed_->GetText(), u"");
  // Closing releases the hold taken at the start of this test.
  CloseClipboard();
}

}  // namespace
