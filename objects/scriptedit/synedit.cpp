/*
 * Keeps, for each line, the highlighter state at that line's start, so any one line can be
 * coloured alone. LineStoreChanged shifts ranges_ on inserts and deletes, then rescans downward
 * from the changed line until a kept start state matches again. LineStyles replays the highlighter
 * over one line from its kept state and gives each character its token's attribute. Alongside sit
 * a line-by-line search that folds ASCII case, the block clipboard format registered on first use,
 * and the word lookup behind double clicks. SetHighlighter and Notification clear highlighter_
 * once its highlighter is destroyed.
 */
#include "objects/scriptedit/synedit.h"

#include <algorithm>

#include "platform/events/clipboard.h"
#include "platform/system/encoding.h"

namespace {
constexpr char kBlockFormatName[] = "Kovant Control Block Type";

// Word characters are ASCII letters, digits, "_" and the Latin-1 letters 0xC0..0xFF, leaving out
// 0xD7 and 0xF7 (the multiplication and division signs).
bool IsWordChar(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' ||
         (c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7);
}

// Only a..z are folded, by subtracting 32 ('a' 97 becomes 'A' 65); Latin-1 letters always compare
// exactly.
char16_t Folded(char16_t c, bool matchCase) { return !matchCase && c >= u'a' && c <= u'z' ? c - 32 : c; }
}  // namespace

bool TSynEditSearch::FindNext(const TWideStringList& lines, const std::u16string& pattern, bool matchCase,
                              TPoint from, TPoint& found) const {
  // An empty pattern finds nothing rather than matching at from.
  if (pattern.empty()) return false;
  const auto same = [&](char16_t a, char16_t b) { return Folded(a, matchCase) == Folded(b, matchCase); };
  for (int y = std::max(0, from.y); y < lines.Count(); ++y) {
    const std::u16string& line = lines.Get(y);
    // Only the first line searched starts at from.x, with a negative x counting as 0; later lines
    // start at column 0, and a start past a line's end skips that line.
    const size_t start = y == from.y ? static_cast<size_t>(std::max(0, from.x)) : 0;
    if (start > line.size()) continue;
    const auto it = std::search(line.begin() + static_cast<std::ptrdiff_t>(start), line.end(), pattern.begin(),
                                pattern.end(), same);
    if (it != line.end()) {
      // "total" without case in "  Total_1 := x;" is found at {2, 1}.
      found = TPoint{static_cast<int32_t>(it - line.begin()), y};
      return true;
    }
  }
  return false;
}

UINT SynEditBlockFormat() {
  // The function-local static registers the format on the first call only; later calls return the
  // same id.
  static const UINT format = RegisterClipboardFormat(kBlockFormatName);
  return format;
}

TSynEdit::TSynEdit(TComponent* owner) : TUniEdit(owner) {
  SynEditBlockFormat();
  // One start state per line, all 0, until a highlighter is set.
  ranges_.assign(static_cast<size_t>(Lines().Count()), 0);
}

// Dropping the highlighter here removes the free notification, so a highlighter destroyed later
// never notifies a destroyed editor.
TSynEdit::~TSynEdit() { SetHighlighter(nullptr); }

void TSynEdit::SetHighlighter(TSynCustomHighlighter* h) {
  if (h == highlighter_) return;
  if (highlighter_) highlighter_->RemoveFreeNotification(this);
  highlighter_ = h;
  if (h) h->FreeNotification(this);
  // A reset recomputes every start state with the new highlighter, or zeroes them all when there
  // is none.
  LineStoreChanged(0, TLineChange::Reset);
}

void TSynEdit::Notification(TComponent* c, TOperation op) {
  TUniEdit::Notification(c, op);
  // The highlighter is going away: forget it without rescanning and repaint in the plain look.
  if (op == opRemove && c == highlighter_) {
    highlighter_ = nullptr;
    Invalidate();
  }
}

TSynCustomHighlighter::TRange TSynEdit::LineStartRange(int32_t i) {
  // Lines outside ranges_ start in state 0.
  return i >= 0 && i < static_cast<int32_t>(ranges_.size()) ? ranges_[static_cast<size_t>(i)] : 0;
}

TSynCustomHighlighter::TRange TSynEdit::ScanLine(int32_t i) {
  // Callers check highlighter_ first; the highlighter reads narrow text, so the line goes through
  // WideToAnsi.
  highlighter_->SetLine(WideToAnsi(Lines().Get(i)), LineStartRange(i));
  while (!highlighter_->GetEol()) highlighter_->Next();
  return highlighter_->GetRange();
}

void TSynEdit::Rescan(int32_t from, int32_t through) {
  const auto count = static_cast<int32_t>(ranges_.size());
  for (int32_t y = std::max(0, from); y + 1 < count; ++y) {
    const TSynCustomHighlighter::TRange next = ScanLine(y);
    auto& kept = ranges_[static_cast<size_t>(y + 1)];
    if (kept == next) {
      // Past the changed lines, a line whose start state stays ends the walk.
      if (y >= through) return;
      continue;
    }
    kept = next;
    // Lines below depend on this state for their colours, so each changed one is repainted.
    InvalidateLine(y + 1);
  }
}

void TSynEdit::FirstLineStartsNormal() {
  if (ranges_.empty() || ranges_[0] == 0) return;
  ranges_[0] = 0;
  InvalidateLine(0);
}

void TSynEdit::LineStoreChanged(int32_t line, TLineChange change) {
  TUniEdit::LineStoreChanged(line, change);
  // The clamp keeps the iterator within ranges_; an insert past the end appends.
  const auto at = ranges_.begin() + std::clamp<std::ptrdiff_t>(line, 0, static_cast<std::ptrdiff_t>(ranges_.size()));
  switch (change) {
    case TLineChange::Insert:
      ranges_.insert(at, 0);
      FirstLineStartsNormal();
      if (highlighter_) Rescan(line - 1, line);
      return;
    case TLineChange::Delete:
      if (at != ranges_.end()) ranges_.erase(at);
      FirstLineStartsNormal();
      // The line now at this index follows line - 1; a from of -1 is clamped to 0 by Rescan.
      if (highlighter_) Rescan(line - 1, line - 1);
      return;
    case TLineChange::Reset:
      ranges_.assign(static_cast<size_t>(Lines().Count()), 0);
      if (highlighter_ && !ranges_.empty()) {
        highlighter_->ResetRange();
        // Each scan starts from the state just stored for its line, so the states are built top to
        // bottom in one pass.
        for (size_t y = 0; y + 1 < ranges_.size(); ++y) ranges_[y + 1] = ScanLine(static_cast<int32_t>(y));
      }
      Invalidate();
      return;
    case TLineChange::Put:
      // The line's own start state is unchanged; only the lines after it can change.
      if (highlighter_) Rescan(line, line);
      return;
  }
}

void TSynEdit::LineStyles(int32_t line, std::vector<TCharStyle>& out) {
  out.clear();
  // Without a highlighter, or for a line outside the store, the styles stay empty and the editor
  // draws its own look.
  if (!highlighter_ || line < 0 || line >= Lines().Count()) return;
  const std::u16string& text = Lines().Get(line);
  // Token byte positions are used directly as character indexes; tokens without an attribute, such
  // as StartDPM, keep the default style.
  out.assign(text.size(), TCharStyle{});
  highlighter_->SetLine(WideToAnsi(text), LineStartRange(line));
  while (!highlighter_->GetEol()) {
    if (const TSynHighlighterAttributes* a = highlighter_->GetTokenAttribute()) {
      const TCharStyle style{a->Foreground, a->Style};
      const auto from = static_cast<size_t>(highlighter_->GetTokenPos());
      // Clamped so a token running past the line's characters is never written beyond out.
      const size_t to = std::min(out.size(), from + highlighter_->GetToken().size());
      for (size_t k = from; k < to; ++k) out[k] = style;
    }
    highlighter_->Next();
  }
}

void TSynEdit::GetWordAndBounds(TPoint p, TPoint& start, std::u16string& word, TPoint& end) {
  // start = end = p with an empty word is the result for any point off a word.
  start = end = p;
  word.clear();
  if (p.y < 0 || p.y >= Lines().Count()) return;
  const std::u16string& line = Lines().Get(p.y);
  const auto n = static_cast<int32_t>(line.size());
  int32_t k = ColumnToCharIndex(p.x, p.y);
  // Just after a word's end still picks that word.
  if ((k >= n || !IsWordChar(line[static_cast<size_t>(k)])) && k > 0 && k <= n &&
      IsWordChar(line[static_cast<size_t>(k - 1)]))
    --k;
  // On "  Total_1 := x;", column 9 (the blank after "1") steps back to the word Total_1; column 11
  // ("=" after ":") gives nothing; column 14 (";") gives "x".
  if (k >= n || !IsWordChar(line[static_cast<size_t>(k)])) return;
  // a and b widen the word both ways; b ends one past its last character.
  int32_t a = k, b = k;
  while (a > 0 && IsWordChar(line[static_cast<size_t>(a - 1)])) --a;
  while (b < n && IsWordChar(line[static_cast<size_t>(b)])) ++b;
  word = line.substr(static_cast<size_t>(a), static_cast<size_t>(b - a));
  // The bounds go back to display columns, which may differ from character indexes.
  start = TPoint{CharIndexToColumn(a, p.y), p.y};
  end = TPoint{CharIndexToColumn(b, p.y), p.y};
}
