// Text, value, list, combo, check-box and edit operations on the current figure.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/system/encoding.h"
#include "platform/system/files.h"
#include "platform/controls/stdctrls.h"
#include "runtime/screens/component.h"
#include "runtime/api/figureapi.h"
#include "runtime/api/figureapiinternal.h"
#include "runtime/stores/clampdouble.h"
#include "runtime/stores/realtext.h"
#include "runtime/stores/sysvars.h"
#include "runtime/screens/figurestate.h"

using namespace figapi_internal;

namespace {

// Short accessors for the installed hook tables. Any single hook may be empty, so callers test it
// before calling.
const DrawnFigureHooks& Drawn() { return GetDrawnFigureHooks(); }
const FigureObjectHooks& Objects() { return GetFigureObjectHooks(); }

// The figure as the class its kind promises, or null.
TCustomEdit* AsEdit(TControl* c) { return c && c->ObjKind == fkEdit ? dynamic_cast<TCustomEdit*>(c) : nullptr; }
// Each As helper checks ObjKind before the dynamic_cast, so a control whose class matches but
// whose kind differs is not treated as that kind. A null control gives null.
TCustomListBox* AsListBox(TControl* c) {
  return c && c->ObjKind == fkListBox ? dynamic_cast<TCustomListBox*>(c) : nullptr;
}
TCustomComboBox* AsCombo(TControl* c) {
  return c && c->ObjKind == fkCombo ? dynamic_cast<TCustomComboBox*>(c) : nullptr;
}
TCustomCheckBox* AsSwitch(TControl* c) {
  return c && c->ObjKind == fkSwitch ? dynamic_cast<TCustomCheckBox*>(c) : nullptr;
}
// The list-view object attached to the figure, or null.
Component* AsListView(TControl* c) {
  // A list view is reached through the figure's RunObject, and only when the IsListView hook
  // exists and accepts that component.
  if (!c || !c->RunObject || !Objects().IsListView || !Objects().IsListView(AsComponent(c->RunObject))) return nullptr;
  return AsComponent(c->RunObject);
}
// Only list boxes and combos have an item list. Callers handle edits and list views separately.
TListItems* ItemsOf(TControl* c) {
  if (auto* lb = AsListBox(c)) return &lb->Items;
  if (auto* cb = AsCombo(c)) return &cb->Items;
  return nullptr;
}

// Conversions between the script's ANSI strings and the controls' UTF-16 text.
std::u16string Wide(std::string_view s) { return AnsiToWide(s); }
std::string Ansi(const std::u16string& w) { return WideToAnsi(w); }

// ---- edit lines ----
// An edit's text as lines, as the memo shows them: CR LF, a lone CR or a
// lone LF ends a line; a last line break opens no further line.
struct LineSpan {
  int start;
  int length;
  int end;  // after the line break
};
// The length of the line break at t[i], 0 when there is none.
int BreakAt(const std::u16string& t, size_t i) {
  if (i >= t.size()) return 0;
  if (t[i] == u'\r') return i + 1 < t.size() && t[i + 1] == u'\n' ? 2 : 1;
  return t[i] == u'\n' ? 1 : 0;
}
// Worked example: "a\r\nb\n" gives {0,1,3} and {3,1,5}, and the trailing LF adds no empty line.
// "\r\r" gives two empty lines, and "" gives none, so an empty edit counts zero lines.
std::vector<LineSpan> SplitLines(const std::u16string& t) {
  std::vector<LineSpan> lines;
  int start = 0;
  const int n = static_cast<int>(t.size());
  for (int i = 0; i < n;) {
    if (const int b = BreakAt(t, static_cast<size_t>(i))) {
      lines.push_back({start, i - start, i + b});
      start = i += b;
    } else {
      ++i;
    }
  }
  // A last line without a break ends at the text's end, so its end equals start plus length.
  if (start < n) lines.push_back({start, n - start, n});
  return lines;
}

}  // namespace

// ---- Number format -----------------------------------------------------------

std::string FormatValueText(long double x) {
  // The fewest decimals that show the value to six, rounded as the value
  // figures round.
  RealDigits d(x);
  // A value that rounds to zero at this digit position prints as plain "0", whatever its sign or
  // size.
  d.Round(d.exponent + 6);
  if (d.Zero()) return "0";
  // Inside the fixed range the decimals are the kept digit count minus the exponent, floored at 0,
  // so digits that all fall before the point print no fraction.
  if (d.exponent < kFixedIntegerDigits)
    return FixedRealText(x, std::max(0, static_cast<int>(d.digits.size()) - d.exponent));
  // Every digit of a value beyond the fixed range, so that it reads back
  // whole (1.7e308 takes 309).
  char buf[400];
  // "%.0Lf" writes the integer digits with no fraction, and snprintf never writes past the buffer.
  std::snprintf(buf, sizeof buf, "%.0Lf", x);
  return buf;
}

namespace {
// The text read as a decimal number with "." as separator; 0 when it is none.
long double ParseValueText(const std::u16string& w) {
  // Blanks and tabs are trimmed at both ends. An all-blank or empty text yields 0.
  std::string s = Ansi(w);
  size_t a = s.find_first_not_of(" \t");
  size_t b = s.find_last_not_of(" \t");
  if (a == std::string::npos) return 0;
  s = s.substr(a, b - a + 1);
  const char* first = s.data();
  // from_chars does not accept a leading '+', so one is skipped here. A leading '-' is left for
  // from_chars to parse.
  if (*first == '+') ++first;
  long double v = 0;
  auto [end, ec] = std::from_chars(first, s.data() + s.size(), v);
  // Trailing characters such as "12abc" or "1,5" make the whole text read as 0, not as its numeric
  // prefix. A number out of range also sets ec and gives 0.
  if (ec != std::errc() || end != s.data() + s.size()) return 0;
  return v;
}
}  // namespace

// ---- Text and value ------------------------------------------------------------

std::string FigGetMessage() {
  // Only drawn figures have a message. Any other figure, or a missing hook, yields an empty
  // string.
  TControl* c = CurrentFigure;
  if (!IsDrawn(c) || !Drawn().GetText) return {};
  return Ansi(Drawn().GetText(c));
}

void FigSetMessage(std::string_view text) {
  TControl* c = CurrentFigure;
  // The new text is compared with the current one first, so an unchanged message causes no SetText
  // at all.
  if (!HasDrawnText(c) || !Drawn().GetText || !Drawn().SetText) return;
  std::u16string w = Wide(text);
  if (w == Drawn().GetText(c)) return;
  if (c->ObjKind == fkBitmap) {
    Drawn().SetText(c, w);  // the picture's name: the figure loads and repaints
    return;
  }
  // Screen code shows what it computed, not a dictionary entry.
  ScriptBool saved = SystemVars.DOTRANSLATE;
  // Translation is off only around this one SetText, and the previous flag value is restored
  // whatever it was.
  SystemVars.DOTRANSLATE = 0;
  Drawn().SetText(c, w);
  SystemVars.DOTRANSLATE = saved;
}

std::string FigGetText() {
  TControl* c = CurrentFigure;
  if (!c) return {};
  // Text, button and bitmap figures answer with their message, and switches and XP buttons with
  // their caption. Every other kind falls through to the edit and combo checks below.
  switch (c->ObjKind) {
    case fkText:
    case fkButton:
    case fkBitmap:
      return FigGetMessage();
    case fkSwitch:
    case fkXPButton:
      return Ansi(c->Caption());
    default:
      break;
  }
  if (auto* e = AsEdit(c)) return Ansi(e->Text());
  // While a combo's list is dropped down, its text reads as empty.
  if (auto* cb = AsCombo(c)) return cb->DroppedDown() ? std::string() : Ansi(cb->Text());
  return {};
}

namespace {
void ComboSetText(TCustomComboBox* cb, const std::u16string& text) {
  // Editable styles take the text directly. A list-only style can show only an existing item, so
  // the text selects the first item equal to it and is ignored when none matches.
  if (cb->Style == csDropDown || cb->Style == csSimple) {
    cb->SetText(text);
    return;
  }
  int i = cb->Items.IndexOf(text);
  // SetSelIndex acts on CurrentFigure, not on cb. Both callers pass the current figure's combo, so
  // the two agree.
  if (i >= 0) figapi::SetSelIndex(i);
}
}  // namespace

void FigComboSetText(std::string_view text) {
  if (auto* cb = AsCombo(CurrentFigure)) ComboSetText(cb, Wide(text));
}

void FigSetText(std::string_view text) {
  TControl* c = CurrentFigure;
  if (!c) return;
  // Unlike FigGetText, a group figure is also handled here and takes the text as its message.
  switch (c->ObjKind) {
    case fkText:
    case fkGroup:
    case fkButton:
    case fkBitmap:
      FigSetMessage(text);
      return;
    case fkSwitch:
    case fkXPButton:
      c->SetCaption(Wide(text));
      return;
    default:
      break;
  }
  if (auto* e = AsEdit(c)) e->SetText(Wide(text));
  else if (AsCombo(c)) FigComboSetText(text);
}

long double FigGetValue() {
  TControl* c = CurrentFigure;
  // Edit and combo texts go through ParseValueText, so a non-numeric text reads as 0.
  if (auto* e = AsEdit(c)) return ParseValueText(e->Text());
  if (auto* cb = AsCombo(c)) return ParseValueText(cb->Text());
  if (IsDrawn(c) && Drawn().GetValue) return Drawn().GetValue(c);
  return 0;
}

void FigSetValue(long double x) {
  TControl* c = CurrentFigure;
  // A drawn figure holds the value as its kind needs.
  if (IsDrawn(c)) {
    if (Drawn().SetValue) Drawn().SetValue(c, x);
    return;
  }
  // A value HeldReal refuses leaves the text untouched. An accepted value is replaced by the one
  // HeldReal returns.
  const std::optional<long double> held = HeldReal(x);
  if (!held) return;
  x = *held;
  TWinControl* w = AsEdit(c);
  if (!w) w = AsCombo(c);
  // Rewriting an unchanged text would move the caret under the user's hands.
  if (!w || x == FigGetValue()) return;
  // FormatValueText picks the fewest decimals that show the value, so 2.5 is written as "2.5", not
  // with padding zeros.
  w->SetText(Wide(FormatValueText(x)));
}

// ---- Lists ------------------------------------------------------------------------

int32_t FigAddString(std::string_view text) { return FigAddString(Wide(text)); }

// Returns 0 after adding to a list box or combo. Edits, list views and every other figure return
// -1.
int32_t FigAddString(const std::u16string& text) {
  TControl* c = CurrentFigure;
  if (auto* lb = AsListBox(c)) {
    lb->Items.Add(text);
    return 0;
  }
  if (auto* cb = AsCombo(c)) {
    cb->Items.Add(text);
    // The first item added to a combo also becomes its shown text.
    if (cb->Items.Count() == 1) ComboSetText(cb, text);
    return 0;
  }
  if (auto* e = AsEdit(c)) {
    std::u16string t = e->Text();
    // An edit gets a CR LF before the new line unless it is empty or already ends in a break.
    // Appending "b" to "a" gives "a\r\nb", and to "a\n" gives "a\nb".
    if (!t.empty() && t.back() != u'\n' && t.back() != u'\r') t += u"\r\n";
    e->SetText(t + text);
    return -1;
  }
  if (Component* lv = AsListView(c)) {
    if (Objects().ListAdd) Objects().ListAdd(lv, Ansi(text));
  }
  return -1;
}

int32_t FigInsertString(std::string_view text, int32_t position) {
  TControl* c = CurrentFigure;
  // Returns the position on success, and -1 when Insert reports a negative result.
  if (auto* lb = AsListBox(c)) return lb->Items.Insert(position, Wide(text)) < 0 ? -1 : position;
  if (auto* cb = AsCombo(c)) {
    // For a combo, a negative position is returned as is and nothing is inserted.
    if (position < 0) return position;
    return cb->Items.Insert(position, Wide(text)) < 0 ? -1 : position;
  }
  if (Component* lv = AsListView(c)) {
    if (Objects().ListInsert) Objects().ListInsert(lv, std::string(text), position);
  }
  return -1;
}

std::string FigGetString(int32_t position) {
  TControl* c = CurrentFigure;
  // An edit answers with its line, split the same way GetNumLines counts.
  if (TListItems* items = ItemsOf(c)) return Ansi(items->Strings(position));
  if (AsEdit(c)) {
    std::string s;
    FigGetLine(s, position);
    return s;
  }
  if (Component* lv = AsListView(c)) return Objects().ListItem ? Objects().ListItem(lv, position) : std::string();
  return {};
}

std::string FigGetSelString() {
  TControl* c = CurrentFigure;
  // ItemIndex is -1 when nothing is selected. What Strings returns for that index is up to
  // TListItems.
  if (auto* lb = AsListBox(c)) return Ansi(lb->Items.Strings(lb->ItemIndex()));
  if (auto* cb = AsCombo(c)) return Ansi(cb->Items.Strings(cb->ItemIndex()));
  return {};
}

int32_t FigSetSelString(std::string_view text, int32_t position) {
  TControl* c = CurrentFigure;
  if (auto* cb = AsCombo(c)) return cb->SelectString(position, Wide(text));
  auto* lb = AsListBox(c);
  if (!lb) return -1;
  // The list box's select-string message: the first item after position that
  // begins with the text, wrapping round.
  std::string prefix = AnsiUpperCase(text);
  const int n = lb->Items.Count();
  // A start outside -1..n-1 becomes -1, so the search begins at item 0. With an empty list the
  // loop never runs and -1 is returned. Example: n=3 and position 1 checks items 2, 0, then 1.
  int from = position < -1 || position >= n ? -1 : position;
  for (int k = 1; k <= n; ++k) {
    int i = (from + k) % n;
    std::string item = AnsiUpperCase(Ansi(lb->Items.Strings(i)));
    // Both sides are upper-cased, so the match ignores case. An empty text matches the first item
    // checked.
    if (item.compare(0, prefix.size(), prefix) == 0) {
      lb->SetItemIndex(i);
      return i;
    }
  }
  return -1;
}

bool FigFindString(std::string_view text) {
  TListItems* items = ItemsOf(CurrentFigure);
  return items && items->IndexOf(Wide(text)) >= 0;
}

std::string FigGetItemBitmap(int32_t position) {
  TListItems* items = ItemsOf(CurrentFigure);
  if (!items || position < 0) return {};
  std::string item;
  // An item's attribute line takes precedence over its text whenever the hook supplies one.
  const std::string* line = Objects().ItemAttributeLine ? Objects().ItemAttributeLine(CurrentFigure, position) : nullptr;
  if (line) item = *line;
  else item = Ansi(items->Strings(position));
  // The bitmap name is the part before the first vertical-tab character. An item without one has
  // no bitmap and yields an empty string.
  size_t vt = item.find('\x0B');
  return vt == std::string::npos ? std::string() : item.substr(0, vt);
}

void FigListFiles(std::string_view mask, int32_t attrClass) {
  TControl* c = CurrentFigure;
  TListItems* items = nullptr;
  // A list box must be of standard style and a combo must not be owner-drawn. For any other figure
  // the call does nothing.
  if (auto* lb = AsListBox(c); lb && lb->Style == lbStandard) items = &lb->Items;
  if (auto* cb = AsCombo(c); cb && cb->Style != csOwnerDrawFixed && cb->Style != csOwnerDrawVariable)
    items = &cb->Items;
  if (!items) return;
  int attr = attrClass;
  // Only the values 1, 2, 4, 16 and 32 pass through as given. Any other value, including
  // combinations of them, becomes 63.
  if (attr != 1 && attr != 2 && attr != 4 && attr != 16 && attr != 32) attr = 63;
  // The list is cleared before the search, so a mask that matches nothing leaves it empty.
  items->Clear();
  TSearchRec f;
  // FindFirst and FindNext return 0 while matches remain. FindClose runs even when nothing was
  // found.
  for (int r = FindFirst(mask, attr, f); r == 0; r = FindNext(f)) items->Add(Wide(f.Name));
  FindClose(f);
}

// ---- Check boxes -------------------------------------------------------------------

bool FigGetCheckBox() {
  auto* sw = AsSwitch(CurrentFigure);
  if (!sw) return false;
  // Reading the box also copies its state into QioBoxState. A grayed box counts as unchecked.
  bool r = sw->State() == cbChecked;
  sw->QioBoxState = r ? 1 : 0;
  return r;
}

void FigSetCheckBox(bool state) {
  auto* sw = AsSwitch(CurrentFigure);
  if (!sw) return;
  // QioBoxState is kept in step with the checked state being set.
  sw->QioBoxState = state ? 1 : 0;
  sw->SetChecked(state);
}

// ---- Edits -----------------------------------------------------------------------------

bool FigGetLine(std::string& s, int32_t line) {
  auto* e = AsEdit(CurrentFigure);
  if (!e) return false;
  const std::u16string& t = e->Text();
  std::vector<LineSpan> lines = SplitLines(t);
  // Lines are counted as SplitLines splits them, so an index at or past the line count returns
  // false and leaves s untouched.
  if (line < 0 || line >= static_cast<int>(lines.size())) return false;
  s = Ansi(t.substr(lines[line].start, lines[line].length));
  return true;
}

void FigInsertText(std::string_view text) {
  // Replaces the edit's selection with the text, or inserts it at the caret when nothing is
  // selected.
  if (auto* e = AsEdit(CurrentFigure)) e->SetSelText(Wide(text));
}

namespace figapi {

int32_t GetTextLen() {
  TControl* c = CurrentFigure;
  // The length in UTF-16 code units of an edit's or combo's text. Other figures report 0.
  if (AsEdit(c) || AsCombo(c)) return static_cast<int32_t>(c->Text().size());
  return 0;
}

void Clear() {
  TControl* c = CurrentFigure;
  if (auto* e = AsEdit(c)) e->SetText(u"");
  else if (AsCombo(c)) FigComboSetText("");
}

void ClearList() {
  TControl* c = CurrentFigure;
  if (auto* lb = AsListBox(c)) {
    lb->Items.Clear();
    // After Items.Clear the index is set to -1 explicitly, so no selection is left over.
    lb->SetItemIndex(-1);
  } else if (auto* cb = AsCombo(c)) {
    // The shown text is cleared as well as the items, since an editable combo's text need not be
    // one of its items.
    cb->SetText(u"");
    cb->Items.Clear();
    cb->SetItemIndex(-1);
  } else if (Component* lv = AsListView(c)) {
    if (Objects().ListClear) Objects().ListClear(lv);
  }
}

int32_t DeleteString(int32_t position) {
  TControl* c = CurrentFigure;
  if (TListItems* items = ItemsOf(c)) {
    items->Delete(position);  // refused out of range
    // Returns the count after the attempt, so an out-of-range position returns the unchanged
    // count. A list view returns 0 and any other figure -1.
    return items->Count();
  }
  if (Component* lv = AsListView(c)) {
    if (Objects().ListDelete) Objects().ListDelete(lv, position);
    return 0;
  }
  return -1;
}

int32_t GetCount() {
  TControl* c = CurrentFigure;
  if (TListItems* items = ItemsOf(c)) return items->Count();
  // An edit counts its lines the way SplitLines splits them.
  if (AsEdit(c)) return GetNumLines();
  if (Component* lv = AsListView(c)) return Objects().ListCount ? Objects().ListCount(lv) : 0;
  return 0;
}

int32_t GetSelIndex() {
  TControl* c = CurrentFigure;
  int index = -1;
  // An empty list reports -1 whatever ItemIndex says.
  if (auto* lb = AsListBox(c)) index = lb->Items.Count() == 0 ? -1 : lb->ItemIndex();
  else if (auto* cb = AsCombo(c)) index = cb->Items.Count() == 0 ? -1 : cb->ItemIndex();
  else if (Component* lv = AsListView(c)) index = Objects().ListSelIndex ? Objects().ListSelIndex(lv) : -1;
  return index;
}

int32_t SetSelIndex(int32_t index) {
  TControl* c = CurrentFigure;
  if (auto* lb = AsListBox(c)) {
    // A list box's index is set only when it differs from the current one.
    if (index != lb->ItemIndex()) lb->SetItemIndex(index);
  } else if (auto* cb = AsCombo(c)) {
    cb->SetItemIndex(index);
  } else if (Component* lv = AsListView(c)) {
    if (Objects().ListSetSelIndex) Objects().ListSetSelIndex(lv, index);
  }
  // Returns the index that was asked for, not the one the control ended up with.
  return index;
}

int32_t GetSelCount() {
  auto* lb = AsListBox(CurrentFigure);
  return lb ? lb->SelCount() : 0;
}

bool GetSelected(int32_t index) {
  auto* lb = AsListBox(CurrentFigure);
  // The range test comes first, so Selected is never asked about an index outside the items.
  return lb && lb->Items.InRange(index) && lb->Selected(index);
}

void ComboHideList() {
  if (auto* cb = AsCombo(CurrentFigure)) cb->SetDroppedDown(false);
}
void ComboShowList() {
  if (auto* cb = AsCombo(CurrentFigure)) cb->SetDroppedDown(true);
}

bool ComboSetEditSel(int32_t start, int32_t end) {
  auto* cb = AsCombo(CurrentFigure);
  // Only the editable styles have an edit part to select in.
  if (!cb || (cb->Style != csDropDown && cb->Style != csSimple)) return false;
  (void)start;
  (void)end;
  return true;
}

// ---- Check boxes ----

void Check() {
  if (auto* sw = AsSwitch(CurrentFigure)) sw->SetState(cbChecked);
}
void Uncheck() {
  if (auto* sw = AsSwitch(CurrentFigure)) sw->SetState(cbUnchecked);
}
int32_t GetCheck() {
  auto* sw = AsSwitch(CurrentFigure);
  // The check state is returned as its enumeration value. A figure that is not a switch gives 0.
  return sw ? static_cast<int32_t>(sw->State()) : 0;
}
void SetCheck(int32_t flag) {
  auto* sw = AsSwitch(CurrentFigure);
  if (!sw) return;
  // QioBoxState is set only for flag 1. Flag 2 grays the box and every other value unchecks it,
  // and both clear QioBoxState.
  sw->QioBoxState = flag == 1 ? 1 : 0;
  switch (flag) {
    case 1:
      sw->SetState(cbChecked);
      break;
    case 2:
      sw->SetState(cbGrayed);
      break;
    default:
      sw->SetState(cbUnchecked);
  }
}
// Reads only the stored flag, not the control's check state.
bool GetQioBox() { return CurrentFigure && CurrentFigure->QioBoxState != 0; }
void SetQioBox(bool state) {
  if (CurrentFigure) CurrentFigure->QioBoxState = state ? 1 : 0;
}

// ---- Edits ----

int32_t GetNumLines() {
  auto* e = AsEdit(CurrentFigure);
  return e ? static_cast<int32_t>(SplitLines(e->Text()).size()) : 0;
}

int32_t GetLineLength(int32_t line) {
  auto* e = AsEdit(CurrentFigure);
  if (!e) return 0;
  std::vector<LineSpan> lines = SplitLines(e->Text());
  // Out-of-range lines, negative ones included, have length 0. The length never includes the line
  // break.
  return line >= 0 && line < static_cast<int>(lines.size()) ? lines[line].length : 0;
}

void GetSelection(int32_t& start, int32_t& end) {
  start = -1;
  end = -1;
  if (auto* e = AsEdit(CurrentFigure)) {
    start = e->SelStart();
    // end is one past the selection, so with nothing selected start equals end at the caret. A
    // figure that is not an edit gives -1 for both.
    end = e->SelStart() + e->SelLength();
  }
}

bool SetSelection(int32_t start, int32_t end) {
  auto* e = AsEdit(CurrentFigure);
  if (!e) return false;
  // Focus is taken first, when the edit can take it, before the selection is set.
  if (e->CanFocus()) e->SetFocus();
  e->SetSelStart(start);
  // The selection runs from start for end - start characters.
  e->SetSelLength(end - start);
  return true;
}

int32_t GetLineFromPos(int32_t charPos) {
  auto* e = AsEdit(CurrentFigure);
  if (!e) return -1;
  const std::u16string& t = e->Text();
  // -1 asks for the line of the selection, as the edit's message does.
  int p = charPos < 0 ? e->SelStart() : charPos;
  // Positions past the text are clamped to its end.
  if (p > static_cast<int>(t.size())) p = static_cast<int>(t.size());
  int line = 0;
  for (const LineSpan& l : SplitLines(t))
    if (l.end > l.start + l.length && l.end <= p) ++line;  // breaks before p
  return line;
}

bool DeleteLine(int32_t line) {
  auto* e = AsEdit(CurrentFigure);
  if (!e) return false;
  std::u16string t = e->Text();
  std::vector<LineSpan> lines = SplitLines(t);
  if (line < 0 || line >= static_cast<int>(lines.size())) return false;
  t.erase(lines[line].start, lines[line].end - lines[line].start);
  e->SetText(t);
  return true;
}

bool DeleteSelection() {
  auto* e = AsEdit(CurrentFigure);
  if (!e) return false;
  e->SetSelText(u"");
  return true;
}

namespace {
// The flag ISMODIFIED reads and CLEARMODIFY clears, or null.
bool* EditModified(TControl* c) {
  // Edits keep their change flag as a bool member.
  auto* e = AsEdit(c);
  return e ? &e->Modified : nullptr;
}
uint8_t* OtherChanged(TControl* c) {
  // Combos and switches keep a byte flag reached through the ChangedFlag hook. Other figures, or a
  // missing hook, have none.
  if (!(AsCombo(c) || AsSwitch(c)) || !Objects().ChangedFlag) return nullptr;
  return Objects().ChangedFlag(c);
}
}  // namespace

// Reading the flag also clears it, so a second call with no change in between returns false.
bool IsModified() {
  TControl* c = CurrentFigure;
  if (bool* m = EditModified(c)) {
    bool r = *m;
    *m = false;
    return r;
  }
  if (uint8_t* f = OtherChanged(c)) {
    bool r = *f != 0;
    *f = 0;
    return r;
  }
  return false;
}

void ClearModify() {
  TControl* c = CurrentFigure;
  if (bool* m = EditModified(c)) *m = false;
  else if (uint8_t* f = OtherChanged(c)) *f = 0;
}

void SetReadOnly(bool value) {
  TControl* c = CurrentFigure;
  // Only edits and list views can be made read-only. Any other figure ignores the call.
  if (auto* e = AsEdit(c)) e->ReadOnly = value;
  else if (Component* lv = AsListView(c)) {
    if (Objects().ListSetReadOnly) Objects().ListSetReadOnly(lv, value);
  }
}

// True only while the current figure has focus and the latched character is a carriage return.
bool EditCR() { return CurrentFigure && CurrentFigure->Focused && LatchedChar == 13; }
// True only while the current figure has focus and the latched character is an escape.
bool EditEsc() { return CurrentFigure && CurrentFigure->Focused && LatchedChar == 27; }

}  // namespace figapi
