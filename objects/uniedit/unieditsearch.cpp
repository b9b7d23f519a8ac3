// Find and replace: a line search under the option flags (or a regular
// expression), SearchReplace over a scope, and the two dialogs.
#include <algorithm>
#include <regex>

#include "objects/uniedit/uniedit.h"
#include "objects/uniedit/unieditsearch.h"
#include "platform/system/encoding.h"
#include "platform/controls/forms.h"

namespace kov {
namespace {
// True for the combining-mark blocks (the main diacritical block, its extension and supplement,
// marks for symbols and half marks). Normalize uses it only under soIgnoreNonSpacing.
bool IsMark(char16_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
         (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F);
}

// Counts as white space: space, tab, no-break space, ideographic space and U+2000..U+200A. Used
// both for soSpaceCompress runs and to keep spaces out of IsWordChar.
bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == 0x00A0 || c == 0x3000 || (c >= 0x2000 && c <= 0x200A); }

// Word characters are ASCII letters, digits and underscore, plus anything from U+00C0 up except
// spaces, U+2000..U+2BFF and U+3000..U+303F. For example, 'é' (0xE9) is a word character and '-'
// is not.
bool IsWordChar(char16_t c) {
  if (c == u'_' || (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) return true;
  return c >= 0x00C0 && !IsSpace(c) && !(c >= 0x2000 && c <= 0x2BFF) && !(c >= 0x3000 && c <= 0x303F);
}

// Lower case for the alphabets of the 8-bit code pages and their neighbours.
char16_t Fold(char16_t c) {
  // ASCII capitals move up by 32, so 'A' (0x41) becomes 'a' (0x61). Every other character below
  // 0xC0 is returned unchanged.
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
  if (c < 0xC0) return c;
  // Latin-1 capitals 0xC0..0xDE, except 0xD7, are also 32 below their lower case: 0xC0 becomes
  // 0xE0.
  if (c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
  if (c >= 0x0100 && c <= 0x017F && c != 0x0130 && c != 0x0138 && c != 0x0149 && c != 0x017F) {
    // Latin Extended-A pairs: even upper in 0100..0137 and 014A..0177, odd upper elsewhere.
    const bool evenUpper = (c <= 0x0137) || (c >= 0x014A && c <= 0x0177);
    // Upper and lower case sit side by side here. 0x0100 is even in an even-upper range, so it
    // becomes 0x0101. 0x0139 is odd in an odd-upper range, so it becomes 0x013A. A character that
    // is already lower case comes back as it is.
    if (evenUpper == (c % 2 == 0)) return static_cast<char16_t>(c + 1);
    return c;
  }
  // Greek capitals fold to 0x03B1..0x03C9. 0x03A2 is skipped because it has no capital.
  if (c >= 0x0391 && c <= 0x03A9 && c != 0x03A2) return static_cast<char16_t>(c + 32);
  if (c >= 0x0410 && c <= 0x042F) return static_cast<char16_t>(c + 32);
  // Cyrillic 0x0400..0x040F fold 80 up, to 0x0450..0x045F.
  if (c >= 0x0400 && c <= 0x040F) return static_cast<char16_t>(c + 80);
  return c;
}

// One character of the compared text: c is what is compared, and [start, end) is the span of the
// original line it stands for.
struct Unit {
  char16_t c;
  int32_t start, end;  // offsets in the line
};

// The text as the comparison sees it, each unit with the span it came from.
std::vector<Unit> Normalize(const std::u16string& s, uint32_t flags) {
  // Marks are checked before spaces, and folding is done last. A mark is dropped, but it widens
  // the span of the unit before it, so a match ending on a base character also covers that
  // character's marks. A mark with no unit before it is simply lost. Under soSpaceCompress, "a  b"
  // gives a[0,1], ' '[1,3] and b[3,4].
  std::vector<Unit> out;
  const auto n = static_cast<int32_t>(s.size());
  for (int32_t i = 0; i < n;) {
    char16_t c = s[static_cast<size_t>(i)];
    if ((flags & soIgnoreNonSpacing) && IsMark(c)) {
      if (!out.empty()) out.back().end = i + 1;
      ++i;
      continue;
    }
    if ((flags & soSpaceCompress) && IsSpace(c)) {
      int32_t j = i;
      while (j < n && IsSpace(s[static_cast<size_t>(j)])) ++j;
      out.push_back(Unit{u' ', i, j});
      i = j;
      continue;
    }
    if (!(flags & soMatchCase)) c = Fold(c);
    out.push_back(Unit{c, i, i + 1});
    ++i;
  }
  return out;
}

// A match fails when it starts or ends inside a word, that is, when the characters on both sides
// of either edge are word characters. In "cat catalog", "cat" at [4,7] fails because 't' is
// followed by 'a'.
bool WholeWordAt(const std::u16string& line, int32_t start, int32_t end) {
  if (start > 0 && IsWordChar(line[static_cast<size_t>(start - 1)]) && IsWordChar(line[static_cast<size_t>(start)]))
    return false;
  return !(end < static_cast<int32_t>(line.size()) && end > 0 && IsWordChar(line[static_cast<size_t>(end)]) &&
           IsWordChar(line[static_cast<size_t>(end - 1)]));
}
}  // namespace

// The plain pattern is normalised with the same flags as each line, so the two are compared unit
// for unit.
LineSearch::LineSearch(const std::u16string& pattern, uint32_t flags) : flags_(flags) {
  if (flags & soRegEx) {
    // Each UTF-16 unit becomes one wchar_t, so positions in the regex input are the same as
    // offsets in the line.
    std::wstring w(pattern.begin(), pattern.end());
    try {
      auto syntax = std::regex_constants::ECMAScript;
      // Of the engine flags, only case applies to a regular expression. Space compression and
      // ignored marks do not.
      if (!(flags & soMatchCase)) syntax |= std::regex_constants::icase;
      regex_ = std::make_shared<std::wregex>(w, syntax);
    } catch (const std::regex_error&) {
      // A pattern that fails to compile leaves regex_ empty, and FindAll then returns no matches.
      regex_.reset();
    }
    return;
  }
  for (const Unit& u : Normalize(pattern, flags)) pattern_.push_back(u.c);
}

std::vector<LineMatch> LineSearch::FindAll(const std::u16string& line) const {
  std::vector<LineMatch> found;
  if (flags_ & soRegEx) {
    if (!regex_) return found;
    const std::wstring w(line.begin(), line.end());
    for (auto it = std::wsregex_iterator(w.begin(), w.end(), *regex_); it != std::wsregex_iterator(); ++it) {
      const auto start = static_cast<int32_t>(it->position()), end = start + static_cast<int32_t>(it->length());
      // Empty matches, such as "a*" matching between characters, are skipped.
      if (end == start) continue;
      // A match rejected as not a whole word is not retried at a later start; the iterator has
      // already moved past it.
      if (!(flags_ & soWholeWord) || WholeWordAt(line, start, end)) found.push_back(LineMatch{start, end});
    }
    return found;
  }
  // This is also what happens when the pattern was made only of marks that were ignored.
  if (pattern_.empty()) return found;
  const std::vector<Unit> text = Normalize(line, flags_);
  const size_t m = pattern_.size();
  // The scan is naive and compares unit by unit. For "aa" in "aaaa", it finds [0,2] and then
  // [2,4].
  for (size_t i = 0; i + m <= text.size();) {
    size_t j = 0;
    while (j < m && text[i + j].c == pattern_[j]) ++j;
    if (j == m) {
      // Offsets come from the units' spans. Under soSpaceCompress, pattern "a b" in "a   b" gives
      // [0,5].
      const int32_t start = text[i].start, end = text[i + m - 1].end;
      if (!(flags_ & soWholeWord) || WholeWordAt(line, start, end)) {
        found.push_back(LineMatch{start, end});
        i += m;
        continue;
      }
    }
    // A whole-word rejection moves on by only one unit, so an overlapping later match can still be
    // found.
    ++i;
  }
  return found;
}
}  // namespace kov

// The change is recorded as a paste from s to the new caret. ReplayUndo's ctPaste case selects
// exactly that span and puts old.Text back, so s must be read before PutSelText changes the
// selection.
void TUniEdit::ReplaceSelection(const std::u16string& replacement) {
  const TEditState old = GetEditState(true);
  const TPoint s = SelStart();
  PutSelText(replacement);
  undo_->AddChange(ctPaste, old.Text, old.Caret, old.BlockBegin, old.BlockEnd, replacement, GetCaretXY(), s,
                   GetCaretXY());
}

// Returns the number of matches taken, counting skipped ones. Nothing is searched for an empty
// search text or an empty document. The scope is held in columns and changed into character
// indexes line by line.
int TUniEdit::SearchReplace(const std::u16string& search, const std::u16string& replacement, uint32_t options) {
  if (search.empty() || lines_->Empty()) return 0;
  const bool backward = options & soBackward;
  bool replaceAll = options & soReplaceAll;
  const bool replace = (options & soReplace) || replaceAll;
  bool prompt = (options & soPrompt) && OnReplaceText;
  // Scope, in columns.
  TPoint from, to;
  if ((options & soSelectedOnly) && SelAvail()) {
    from = SelStart();
    to = SelEnd();
  } else {
    const int32_t last = lines_->Count() - 1;
    from = TPoint{};
    // One column past the width of the last line, so the scope takes in the whole last line.
    to = TPoint{LineDisplayColumns(last) + 1, last};
    // Without soEntireScope, the caret bounds the scope: it is the start going forward and the end
    // going backward.
    if (!(options & soEntireScope)) (backward ? to : from) = GetCaretXY();
  }
  // Fixed before the loop, so that BeginUpdate and EndUpdate stay paired even if a prompt switches
  // to replacing all.
  const bool batch = replaceAll && !prompt;
  if (batch) BeginUpdate();
  const kov::LineSearch engine(search, options);
  int taken = 0;
  bool replaced = false, done = false;
  const int32_t lastLine = std::min(to.y, lines_->Count() - 1);
  for (int32_t y = backward ? lastLine : from.y; !done && y >= from.y && y <= lastLine; y += backward ? -1 : 1) {
    const std::vector<kov::LineMatch> found = engine.FindAll(lines_->Get(y));
    // Only the first and last lines of the scope are cut. INT32_MAX means the line has no end
    // limit.
    const int32_t fromIndex = y == from.y ? ColumnToCharIndex(from.x, y) : 0;
    const int32_t toIndex = y == to.y ? ColumnToCharIndex(to.x, y) : INT32_MAX;
    // Matches come from the line as it was. For example, after "ab" at [0,2] is replaced by "xyz",
    // shift is 1, so a match found at [4,6] is now at [5,7].
    int32_t shift = 0;
    for (size_t n = 0; n < found.size() && !done; ++n) {
      // Going backward, the matches of a line are taken last to first.
      const kov::LineMatch& m = found[backward ? found.size() - 1 - n : n];
      // Replacements before a match move it (forward only: backward ones lie behind).
      // The scope's end moves with the replacements before it.
      const int32_t a = m.start + shift, b = m.end + shift;
      if (a < fromIndex || (toIndex != INT32_MAX && b > toIndex + shift)) continue;
      ++taken;
      const TPoint ma{CharIndexToColumn(a, y), y}, mb{CharIndexToColumn(b, y), y};
      // The caret goes to the far side of the match in the search direction, so a following
      // caret-based search starts past it. The block is set to the match so that ReplaceSelection
      // replaces it.
      SetCaretXY(backward ? ma : mb);
      SetBlockBegin(ma);
      SetBlockEnd(mb);
      // A plain find stops at the first match in scope.
      if (!replace) {
        done = true;
        break;
      }
      TReplaceAction action = raReplace;
      std::u16string with = replacement;
      if (prompt) {
        // Lets the window show the new selection before the handler is called. The handler may
        // change both action and with.
        if (Application) Application->ProcessMessages();
        OnReplaceText(this, search, action, ma, mb, with);
        if (action == raCancel) break;
        if (action == raSkip) continue;
        if (action == raReplaceAll) {
          replaceAll = true;
          prompt = false;
        }
      }
      ReplaceSelection(with);
      replaced = true;
      if (!backward) shift += static_cast<int32_t>(with.size()) - (b - a);
      // Without replace-all, the loop stops after one replacement.
      if (!replaceAll) done = true;
      if (action == raCancel) done = true;
    }
  }
  if (batch) EndUpdate();
  // Listeners hear of the change once, after all the replacements.
  if (replaced) DoChange();
  return taken;
}

// ---- dialogs ----------------------------------------------------------------------------
namespace {
// Returns the handle of the parent form, or 0 when there is none.
HWND OwnerWindow(TControl* c) {
  TCustomForm* f = GetParentForm(c);
  return f ? f->Handle() : 0;
}

// The dialogs open with the first line of the text, changed to ANSI, or empty when there are no
// lines.
std::string FirstLine(TSyntaxEditorStrings& lines) { return lines.Empty() ? std::string() : WideToAnsi(lines.Get(0)); }

// FindNext always searches with options 0, that is forward from the caret with case ignored, so
// the dialog shows no case or direction choices.
constexpr UINT kDialogOptions = frDown | frHideMatchCase | frHideWholeWord | frHideUpDown | frDisableMatchCase |
                                frDisableUpDown;

// The dialog's window goes with its display window.
void CloseDialog(TFindDialog* d) { d->DisplayWindow.reset(); }
}  // namespace

void TUniEdit::OpenFindDialog() {
  findDialog_->FindText = FirstLine(*lines_);
  findDialog_->Options = kDialogOptions;
  findDialog_->OnFind = [this](TFindDialog* d) { FindNext(d); };
  findDialog_->Execute(OwnerWindow(this));
}

void TUniEdit::OpenReplaceDialog() {
  replaceDialog_->FindText = FirstLine(*lines_);
  replaceDialog_->ReplaceText = replaceDialog_->FindText;
  replaceDialog_->Options = kDialogOptions;
  replaceDialog_->OnFind = [this](TFindDialog* d) { FindNext(d); };
  replaceDialog_->OnReplace = [this](TFindDialog* d) { ReplaceFound(d); };
  replaceDialog_->Execute(OwnerWindow(this));
}

// Each call searches once from the caret to the end. A match leaves the caret at its end, so the
// next call continues after it. When nothing is found, the dialog is closed.
void TUniEdit::FindNext(TFindDialog* sender) {
  if (!sender) return;
  if (CanFocus()) SetFocus();
  if (SearchReplace(AnsiToWide(sender->FindText), u"", 0) == 0) CloseDialog(sender);
}

// True only when some match covers the whole selection. Flags 0 means case is ignored and whole
// words are not required: a selection "Foo" matches "foo", but "foo bar" does not.
bool TUniEdit::SelectionIsFound(const std::u16string& find) {
  if (find.empty()) return false;
  const std::u16string selected = GetSelText();
  for (const kov::LineMatch& m : kov::LineSearch(find, 0).FindAll(selected))
    if (m.start == 0 && m.end == static_cast<int32_t>(selected.size())) return true;
  return false;
}

void TUniEdit::ReplaceFound(TFindDialog* sender) {
  // Only a replace dialog carries ReplaceText.
  auto* d = dynamic_cast<TReplaceDialog*>(sender);
  if (!d) return;
  if (CanFocus()) SetFocus();
  const std::u16string find = AnsiToWide(d->FindText), with = AnsiToWide(d->ReplaceText);
  if (d->Options & frReplaceAll) {
    // There is no soEntireScope, so this replaces from the caret to the end.
    SearchReplace(find, with, soReplaceAll);
    CloseDialog(d);
    return;
  }
  // The selection is replaced only when it is what the dialog finds (as
  // Find Next would, case aside): a selection of something else keeps its
  // text. The replacement is recorded, so that undo stays in step.
  if (SelAvail() && SelectionIsFound(find)) {
    ReplaceSelection(with);
    // ReplaceSelection records the change for undo but does not signal it.
    DoChange();
  }
  // With an empty replacement and no replace flag, this only selects the next whole-word match.
  if (SearchReplace(find, u"", soWholeWord) == 0) CloseDialog(d);
}
