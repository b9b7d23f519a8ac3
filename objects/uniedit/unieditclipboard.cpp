// The clipboard (UTF-16 text, or 8-bit text converted) and the bookmarks.
#include <cstring>

#include "objects/uniedit/uniedit.h"
#include "platform/events/clipboard.h"
#include "platform/system/encoding.h"

// Copy places the selection on the clipboard as zero-terminated UTF-16 text. Cut and paste change
// the text through SetSelText and record one undo entry from a snapshot taken before the change.
// ClipboardText prefers UTF-16 text and falls back to 8-bit text, converting it. The bookmark
// functions accept indices 0..kBookmarkCount-1, and OnBookmark may veto setting or clearing; a
// cleared bookmark keeps Y at -1.
void TUniEdit::CopyToClipboard() {
  if (!SelAvail()) return;
  std::u16string text = GetSelText();
  // The terminating zero is copied too, so the block holds (length + 1) * 2 bytes.
  text.push_back(0);
  const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, static_cast<DWORD>(text.size() * 2));
  if (!block) return;
  std::memcpy(GlobalLock(block), text.data(), text.size() * 2);
  GlobalUnlock(block);
  // The block is freed here only when handing it over throws; the exception then goes on to the
  // caller.
  try {
    kov::ClipboardSetAsHandle(CF_UNICODETEXT, block, Handle());
  } catch (...) {
    GlobalFree(block);
    throw;
  }
}

void TUniEdit::CutToClipboard() {
  if (!SelAvail()) return;
  // Taken with its text before the copy and the deletion, so the ctDelete entry can bring the cut
  // text back.
  const TEditState snapshot = GetEditState(true);
  CopyToClipboard();
  SetSelText(u"");
  undo_->AddChangeFromState(ctDelete, snapshot);
}

bool TUniEdit::ClipboardText(std::u16string& text) {
  // When the clipboard cannot be opened, text is left as it was and nothing is pasted.
  if (!OpenClipboard(Handle())) return false;
  bool found = true;
  if (IsClipboardFormatAvailable(CF_UNICODETEXT))
    text = kov::WideTextOfBlock(GetClipboardData(CF_UNICODETEXT));
  else if (IsClipboardFormatAvailable(CF_TEXT))
    text = AnsiToWide(kov::AnsiTextOfBlock(GetClipboardData(CF_TEXT)));
  else
    found = false;
  CloseClipboard();
  return found;
}

void TUniEdit::PasteFromClipboard() {
  std::u16string text;
  if (!ClipboardText(text)) return;
  const TEditState snapshot = GetEditState(true);
  // Read before SetSelText, so the paste entry's new block runs from where the insertion began to
  // the caret after it.
  const TPoint start = SelStart();
  SetSelText(text);
  // Set after every paste, including text that came from 8-bit clipboard data.
  lines_->Unicode = true;
  undo_->AddChange(ctPaste, snapshot.Text, snapshot.Caret, snapshot.BlockBegin, snapshot.BlockEnd, text,
                   GetCaretXY(), start, GetCaretXY());
}

void TUniEdit::SetBookmark(int i, int32_t x, int32_t y) {
  // y may equal the line count, one past the last line.
  if (i < 0 || i >= kBookmarkCount || y < 0 || y > lines_->Count()) return;
  bool allow = true;
  // The handler gets the line before the column, the reverse of this function's x, y order.
  if (OnBookmark) OnBookmark(this, i, allow, y, x);
  if (!allow) return;
  TBookmark& m = Bookmarks[static_cast<size_t>(i)];
  m.Visible = 1;
  m.X = x;
  m.Y = y;
  InvalidateLine(y);
}

void TUniEdit::ToggleBookmark(int i) {
  if (i < 0 || i >= kBookmarkCount) return;
  TBookmark& m = Bookmarks[static_cast<size_t>(i)];
  if (!m.Visible) return;
  bool allow = true;
  if (OnBookmark) OnBookmark(this, i, allow, m.Y, m.X);
  if (!allow) return;
  m.Visible = 0;
  // Repainted before Y becomes -1, so the line that held the mark is redrawn.
  InvalidateLine(m.Y);
  m.Y = -1;
}

void TUniEdit::GotoBookmark(int i) {
  if (i < 0 || i >= kBookmarkCount) return;
  const TBookmark& m = Bookmarks[static_cast<size_t>(i)];
  SetCaretXY(TPoint{m.X, m.Y});
  EnsureCaretVisible();
}
