/*
 * Implements the editor control TUniEdit and the repainting setters of its colour and bookmark
 * options. Text lives in the store lines_, the caret in caretX_ (a display column) and caretY_ (a
 * line), and the selection as blockBegin_ and blockEnd_ in either order. Editing primitives change
 * the store and move the caret through SetCaretX and SetCaretY; while updateLock_ is above zero
 * these skip the caret redraw and OnCaretMove, which the outermost SetCaretXY or EndUpdate then
 * does once. Trimming, SelectAll and ClearAll record their own undo entries.
 */
#include "objects/uniedit/uniedit.h"

#include <algorithm>

#include "platform/controls/caret.h"
#include "platform/controls/dialogs.h"
#include "platform/events/messages.h"

namespace {
constexpr char kTruncatedMessage[] = "One or more lines have been truncated.!";

// Runs EndUpdate of the line store however the scope is left.
struct StoreUpdate {
  // Pairs the store's BeginUpdate with EndUpdate, so an early return from the editing code still
  // ends the update.
  explicit StoreUpdate(TWideStringList& l) : lines(l) { lines.BeginUpdate(); }
  ~StoreUpdate() { lines.EndUpdate(); }
  TWideStringList& lines;
};
}  // namespace

// ---- TColors, TBookmarkOptions ------------------------------------------------
void TColors::SetBackground(TColor c) {
  // Each option setter repaints the owner so the change shows at once.
  background_ = c;
  owner_->Invalidate();
}

void TColors::SetForeground(TColor c) {
  foreground_ = c;
  owner_->Invalidate();
}

void TBookmarkOptions::SetGlyphsVisible(bool v) {
  glyphsVisible_ = v;
  owner_->Invalidate();
}

void TBookmarkOptions::SetLeftMargin(int32_t v) {
  leftMargin_ = v;
  owner_->Invalidate();
}

// ---- creation -----------------------------------------------------------------
TUniEdit::TUniEdit(TComponent* owner)
    : TWinControl(owner),
      lines_(std::make_unique<TSyntaxEditorStrings>(this)),
      undo_(std::make_unique<TUndoList>(this)),
      keystrokes_(std::make_unique<TKeyStrokes>(this)),
      findDialog_(std::make_unique<TFindDialog>()),
      replaceDialog_(std::make_unique<TReplaceDialog>()) {
  // When the store resets its lines, LinesReset drops selection, caret, scroll and undo.
  lines_->OnLinesReset = [this] { LinesReset(); };
  MaxLineWidth = MaxColumns() * charWidth_;
  CharDistances.assign(static_cast<size_t>(MaxColumns()), charWidth_);
  DoubleClickTime = static_cast<int32_t>(GetDoubleClickTime());
  SetBounds(Left(), Top(), 200, 150);
  Cursor = crIBeam;
  Color = clWindow;
  ParentColor = false;
  TabStop = true;
  Font.Name = "Courier New";
  Font.SetSize(10);
  FontChanged();
  ResetKeystrokes();
}

TUniEdit::~TUniEdit() { DestroyCaret(Handle()); }

void TUniEdit::ResetKeystrokes() { keystrokes_->KeyTableDefaults(); }

void TUniEdit::DoChange() {
  Modified = 1;
  if (OnChange) OnChange(this);
}

void TUniEdit::DoModeChange() {
  if (OnModeChange) OnModeChange(this);
}

void TUniEdit::DoCaretMove() {
  if (OnCaretMove) OnCaretMove(this, caretX_, caretY_);
}

void TUniEdit::DoProcessCommand(TEditorCommand& command, char16_t& ch, void* data) {
  // Commands up to 1000 go to OnProcessCommand, higher ones to OnProcessUserCommand; with no
  // handler set nothing changes them.
  if (command <= 1000) {
    if (OnProcessCommand) OnProcessCommand(command, ch, data);
  } else if (OnProcessUserCommand) {
    OnProcessUserCommand(command, ch, data);
  }
}

// ---- text ---------------------------------------------------------------------
void TUniEdit::SetText(const std::u16string& text) {
  lines_->SetText(text);
  Invalidate();
}

std::u16string TUniEdit::GetText() const { return lines_->Text(); }

void TUniEdit::EnsureOneLine() {
  // The empty line added here is not an edit, so both Modified flags are put back as they were.
  if (!lines_->Empty()) return;
  const uint8_t mine = Modified, store = lines_->Modified;
  lines_->Add(u"");
  Modified = mine;
  lines_->Modified = store;
}

std::u16string TUniEdit::GetLineText() {
  EnsureOneLine();
  return caretY_ < lines_->Count() ? lines_->Get(caretY_) : std::u16string();
}

void TUniEdit::SetLineText(const std::u16string& text) {
  if (lines_->Empty()) lines_->Add(u"");
  if (caretY_ >= 0 && caretY_ < lines_->Count()) lines_->Put(caretY_, text);
}

void TUniEdit::SetModified(bool v) {
  Modified = v;
  lines_->Modified = v;
}

// ---- caret and block ------------------------------------------------------------
void TUniEdit::SetCaretX(int32_t x) {
  // Negative columns become 0; the upper limit is ColumnLimit of the line with eoCaretAnywhere,
  // otherwise one column past its display width.
  if (x < 0) x = 0;
  if (x == caretX_) return;
  x = std::min(x, HasOption(eoCaretAnywhere) ? ColumnLimit(caretY_) : LineDisplayColumns(caretY_) + 1);
  caretX_ = x;
  EnsureCaretVisible();
  if (updateLock_ > 0) return;
  UpdateCaret();
  DoCaretMove();
}

void TUniEdit::SetCaretY(int32_t y) {
  const int32_t count = lines_->Count();
  if (y < 0 || count == 0) y = 0;
  else if (y > count - 1) y = count - 1;
  if (y == caretY_) return;
  // Blanks are trimmed from the line being left, before caretY_ changes, unless
  // eoKeepTrailingBlanks is set.
  if (caretY_ >= 0 && caretY_ < count && !HasOption(eoKeepTrailingBlanks)) TrimTrailingBlanksOf(caretY_);
  caretY_ = y;
  if (!HasOption(eoCaretAnywhere) && y < count) {
    const auto chars = static_cast<int32_t>(lines_->Get(y).size());
    if (chars < caretX_) caretX_ = chars;
  }
  EnsureCaretVisible();
  if (updateLock_ > 0) return;
  UpdateCaret();
  DoCaretMove();
}

void TUniEdit::SetCaretXY(TPoint p) {
  // Y goes first so X is clamped against the destination line; the lock folds both moves into one
  // redraw and one OnCaretMove, and inside an outer BeginUpdate even that waits for EndUpdate.
  ++updateLock_;
  SetCaretY(p.y);
  SetCaretX(p.x);
  if (--updateLock_ > 0) return;
  UpdateCaret();
  Update();
  DoCaretMove();
}

void TUniEdit::TrimTrailingBlanksOf(int32_t y) {
  if (y < 0 || y >= lines_->Count()) return;
  const std::u16string line = lines_->Get(y);
  const std::u16string kept = kov::TrimTrailingBlanks(line);
  if (kept.size() == line.size()) return;
  // With trimRecorded_ set the blanks go without an undo entry.
  if (trimRecorded_) {
    lines_->Put(y, kept);
    return;
  }
  // Otherwise a ctDelete entry keeps the removed blanks and their column span: ab followed by two
  // spaces, without tabs, gives s at column 2 and e at column 4, with the new caret and block at
  // s.
  const TPoint s{CharIndexToColumn(static_cast<int32_t>(kept.size()), y), y};
  const TPoint e{CharIndexToColumn(static_cast<int32_t>(line.size()), y), y};
  lines_->Put(y, kept);
  undo_->AddChange(ctDelete, line.substr(kept.size()), GetCaretXY(), s, e, u"", s, s, s);
}

int32_t TUniEdit::ColumnLimit(int32_t y) const {
  if (y < 0 || y >= lines_->Count()) return MaxColumns();
  const std::u16string& line = lines_->Get(y);
  // A line that could not reach MaxColumns even if each character were a full tab needs no count.
  if (static_cast<int64_t>(line.size()) * std::max(1, TabWidth) <= MaxColumns()) return MaxColumns();
  int64_t columns = 0;
  // Each tab advances to the next multiple of TabWidth, counted in 64 bits: with TabWidth 4, "a",
  // tab, "b" gives 1, 4 and 5. The result is never below MaxColumns.
  for (char16_t c : line) columns = c == u'\t' && TabWidth > 0 ? TabWidth * (columns / TabWidth + 1) : columns + 1;
  return static_cast<int32_t>(std::clamp<int64_t>(columns, MaxColumns(), INT32_MAX - 1));
}

TPoint TUniEdit::LimitBlockPoint(TPoint p) const {
  p.x = std::clamp(p.x, 0, ColumnLimit(p.y));
  // y may equal Count, one past the last line.
  p.y = std::clamp(p.y, 0, lines_->Count());
  return p;
}

void TUniEdit::SetBlockBegin(TPoint p) {
  p = LimitBlockPoint(p);
  // Setting the begin collapses the block to one point, repainting the lines of the old selection
  // first.
  if (updateLock_ == 0 && blockBegin_ != blockEnd_) InvalidateLines(blockBegin_.y, blockEnd_.y);
  blockBegin_ = blockEnd_ = p;
}

void TUniEdit::SetBlockEnd(TPoint p) {
  p = LimitBlockPoint(p);
  if (p == blockEnd_) return;
  // Only the lines between the old and the new end are repainted.
  if (updateLock_ == 0) InvalidateLines(p.y, blockEnd_.y);
  blockEnd_ = p;
}

bool TUniEdit::SelAvail() const { return blockBegin_ != blockEnd_ && !lines_->Empty(); }

namespace {
// Begin before end by line, then column; on a tie the end counts as earlier.
bool BeginFirst(TPoint b, TPoint e) { return b.y < e.y || (b.y == e.y && b.x < e.x); }
}  // namespace

TPoint TUniEdit::SelStart() const { return BeginFirst(blockBegin_, blockEnd_) ? blockBegin_ : blockEnd_; }
TPoint TUniEdit::SelEnd() const { return BeginFirst(blockBegin_, blockEnd_) ? blockEnd_ : blockBegin_; }

bool TUniEdit::PosInSelection(TPoint p) {
  if (!SelAvail()) return false;
  const TPoint s = SelStart(), e = SelEnd();
  bool in;
  if (s.y == e.y)
    in = p.y == s.y && s.x <= p.x && p.x <= e.x;
  else
    in = (p.y > s.y && p.y < e.y) || (p.y == s.y && p.x >= s.x) || (p.y == e.y && p.x <= e.x);
  // Both ends count as inside, except that on the last selected line the point must also lie left
  // of the line's display width.
  if (in && p.y == e.y) in = p.x < LineDisplayColumns(p.y);
  return in;
}

namespace {
// Bounds are clamped, so a slice past the end is shorter or empty instead of failing.
std::u16string Slice(const std::u16string& s, int32_t from, int32_t to) {
  const auto n = static_cast<int32_t>(s.size());
  from = std::clamp(from, 0, n);
  to = std::clamp(to, from, n);
  return s.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
}
}  // namespace

std::u16string TUniEdit::GetSelText() {
  if (!SelAvail()) return {};
  const TPoint s = SelStart(), e = SelEnd();
  const int32_t count = lines_->Count();
  if (s.y >= count) return {};
  // Columns become character indexes first, since tabs make them differ. Lines join with CRLF:
  // from column 1 of "abcdef" to column 4 of "ghijkl" gives bcdef, CRLF, ghij.
  const int32_t a = ColumnToCharIndex(s.x, s.y);
  const std::u16string& first = lines_->Get(s.y);
  if (s.y == e.y) return Slice(first, a, ColumnToCharIndex(e.x, e.y));
  std::u16string t = Slice(first, a, static_cast<int32_t>(first.size())) + u"\r\n";
  for (int32_t y = s.y + 1; y < e.y && y < count; ++y) t += lines_->Get(y) + u"\r\n";
  if (e.y < count) t += Slice(lines_->Get(e.y), 0, ColumnToCharIndex(e.x, e.y));
  return t;
}

TEditState TUniEdit::GetEditState(bool withText) {
  return TEditState{withText ? GetSelText() : std::u16string(), GetCaretXY(), blockBegin_, blockEnd_};
}

// ---- editing primitives -----------------------------------------------------------
void TUniEdit::DeleteSelection() {
  const TPoint s = SelStart(), e = SelEnd();
  const int32_t a = ColumnToCharIndex(s.x, s.y), b = ColumnToCharIndex(e.x, e.y);
  SetCaretX(s.x);
  if (s.y >= lines_->Count()) return;
  if (s.y == e.y) {
    std::u16string line = lines_->Get(s.y);
    lines_->Put(s.y, Slice(line, 0, a) + Slice(line, b, static_cast<int32_t>(line.size())));
    return;
  }
  SetCaretY(s.y);
  std::u16string joined = lines_->Get(s.y);
  // The first line is cut at the start index, or padded with spaces when the start lies past its
  // end, before the tail of the last line is added.
  joined.resize(static_cast<size_t>(a), u' ');
  if (e.y < lines_->Count()) {
    const std::u16string& last = lines_->Get(e.y);
    joined += Slice(last, b, static_cast<int32_t>(last.size()));
  }
  // Bookmarks on or below the last line move up by the lines removed; those inside the selection
  // move to its first line.
  for (TBookmark& m : Bookmarks) {
    if (m.Y >= e.y) m.Y -= e.y - s.y;
    else if (m.Y > s.y) m.Y = s.y;
  }
  // Lines are deleted from the bottom up so the indexes still to delete stay valid.
  for (int32_t y = std::min(e.y, lines_->Count() - 1); y > s.y; --y) lines_->Delete(y);
  lines_->Put(s.y, joined);
}

void TUniEdit::InsertText(const std::u16string& text) {
  if (text.empty()) return;
  // One piece is handled as text without a line break, inserted within the caret line.
  const std::vector<std::u16string> pieces = kov::SplitWideLines(text + u"\r\n");
  if (lines_->Empty()) lines_->Add(u"");
  caretY_ = std::clamp(caretY_, 0, lines_->Count() - 1);
  const int32_t k = ColumnToCharIndex(caretX_, caretY_);
  std::u16string line = lines_->Get(caretY_);
  // A caret past the line's end pads it with spaces up to the caret.
  if (static_cast<int32_t>(line.size()) < k) line.resize(static_cast<size_t>(k), u' ');
  const auto ks = static_cast<size_t>(k);
  const auto n = static_cast<int32_t>(pieces.size());
  if (n == 1) {
    line.insert(ks, pieces[0]);
    lines_->Put(caretY_, line);
    SetCaretX(CharIndexToColumn(k + static_cast<int32_t>(pieces[0].size()), caretY_));
    return;
  }
  bool truncated = false;
  // Lines longer than MaxColumns characters are cut, and one warning is shown after all lines are
  // in.
  auto cut = [&](std::u16string s) {
    if (s.size() > static_cast<size_t>(MaxColumns())) {
      s.resize(static_cast<size_t>(MaxColumns()));
      truncated = true;
    }
    return s;
  };
  const std::u16string rest = line.substr(ks);
  const int32_t y = caretY_;
  lines_->Put(y, cut(line.substr(0, ks) + pieces[0]));
  for (int32_t j = 1; j < n - 1; ++j) lines_->Insert(y + j, cut(pieces[static_cast<size_t>(j)]));
  // The text after the caret follows the last piece; this line is not cut.
  lines_->Insert(y + n - 1, pieces.back() + rest);
  // Bookmarks on the caret line or below move down by the lines added.
  for (TBookmark& m : Bookmarks)
    if (m.Y >= y) m.Y += n - 1;
  // X comes from the last piece's character count and is set before Y.
  SetCaretX(static_cast<int32_t>(pieces.back().size()));
  SetCaretY(y + n - 1);
  if (truncated) MessageBox(Handle(), kTruncatedMessage, "Warning", MB_OK | MB_ICONWARNING);
}

void TUniEdit::SetSelText(const std::u16string& text) {
  StoreUpdate hold(*lines_);
  InvalidateFromLine(SelStart().y);
  if (SelAvail()) DeleteSelection();
  InsertText(text);
  // The block collapses at the caret after the inserted text.
  SetBlockBegin(GetCaretXY());
}

void TUniEdit::SelectAll() {
  if (lines_->Empty()) return;
  const TEditState old = GetEditState(false);
  const int32_t last = lines_->Count() - 1;
  // One column past the end, in columns: a tab is wider than a character.
  const TPoint end{LineDisplayColumns(last) + 1, last};
  SetBlockBegin(TPoint{0, 0});
  SetBlockEnd(end);
  SetCaretXY(end);
  Invalidate();
  // A ctCaret entry is recorded only when the caret moved, holding the old and new caret and
  // block.
  if (GetCaretXY() != old.Caret)
    undo_->AddChange(ctCaret, u"", old.Caret, old.BlockBegin, old.BlockEnd, u"", GetCaretXY(), blockBegin_, blockEnd_);
}

void TUniEdit::ClearAll(bool recordUndo, bool keepUndo) {
  if (!lines_->Empty()) {
    BeginUpdate();
    // The cleared text is recorded only with both flags: SelectAll first selects everything so the
    // snapshot holds the whole text, and the entry's new side is the emptied editor.
    const bool record = recordUndo && keepUndo;
    TEditState snapshot;
    if (record) {
      SelectAll();
      snapshot = GetEditState(true);
    }
    lines_->Clear();
    blockBegin_ = blockEnd_ = TPoint{};
    SetCaretXY(TPoint{});
    if (record) undo_->AddChangeFromState(ctDelete, snapshot);
    EndUpdate();
  }
  // Without keepUndo the list is emptied even when there was no text.
  if (!keepUndo) undo_->ClearUndo();
}

void TUniEdit::LinesReset() {
  // New text starts with no selection: an old one would select in it.
  SetBlockBegin(TPoint{});
  SetCaretXY(TPoint{});
  SetOffsetX(0);
  SetTopOffset(0);
  undo_->ClearUndo();
}

void TUniEdit::BeginUpdate() {
  // Only the outermost BeginUpdate switches redraw off.
  if (updateLock_ == 0) SendMessage(Handle(), WM_SETREDRAW, 0, 0);
  ++updateLock_;
}

void TUniEdit::EndUpdate() {
  // Extra EndUpdate calls never drive the count below zero; the outermost restores redraw and
  // brings scroll state and caret up to date.
  if (updateLock_ > 0) --updateLock_;
  if (updateLock_ > 0) return;
  SendMessage(Handle(), WM_SETREDRAW, 1, 0);
  UpdateScrollState();
  UpdateCaret();
  DoCaretMove();
  Invalidate();
}
