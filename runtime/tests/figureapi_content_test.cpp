/*
 * Checks the figure API's content calls, each of which acts on the global CurrentFigure that the
 * test sets first. Figures come from the fixture's Add, either as real edit, combo, list and check
 * box controls or as FakeDrawn figures whose text, value and call counts can be read back. The
 * kind passed to Add decides the behaviour: value figures take numbers, text and picture figures
 * take texts, lists, combos and edits take items, and a list view is reached through its runtime
 * object and hooks installed with SetFigureObjectHooks. Out-of-range indexes and kinds a call does
 * not serve give neutral results such as -1, 0 or an empty string.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/controls/memo.h"
#include "platform/controls/stdctrls.h"
#include "platform/system/encoding.h"
#include "runtime/api/figureapi.h"
#include "runtime/stores/sysvars.h"
#include "support/figureapi_fixture.h"
#include "platform/tests/support/temp_dir.h"

using namespace figapi;

namespace {

using Content = FigureApiTest;

TEST(ValueText, FewestDecimalsWithinSixAndAPoint) {
  struct Case {
    long double x;
    const char* text;
  };
  // A value prints with at most six decimals, rounded, and drops trailing zeros and a bare point.
  // For example, 1.0000001 rounds to 1.000000 and prints as 1, and 0.0000004 prints as 0.
  const Case cases[] = {
      {2.5L, "2.5"},       {3.0L, "3"},       {1.0000001L, "1"},      {-0.25L, "-0.25"},
      {1234.5678L, "1234.5678"}, {0.1L, "0.1"}, {-7.0L, "-7"},        {123456789012.5L, "123456789012.5"},
      {0.0000004L, "0"},   {2.9999999L, "3"},
      // A half in the seventh decimal goes up, as in the value figures.
      {2.0078125L, "2.007813"}, {-0.0000005L, "-0.000001"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatValueText(c.x), c.text) << static_cast<double>(c.x);
}

TEST_F(Content, ValueOfEditsAndCombos) {
  auto* e = Add<TEdit>("Edit1", fkEdit);
  CurrentFigure = e;
  // On an edit, FigSetValue writes the formatted text.
  FigSetValue(2.5L);
  EXPECT_EQ(e->Text(), u"2.5");
  FigSetValue(3);
  EXPECT_EQ(e->Text(), u"3");
  // The same value again leaves the text (and the caret) alone.
  e->SetSelStart(1);
  FigSetValue(3);
  EXPECT_EQ(e->SelStart(), 1);

  struct Case {
    const char16_t* text;
    long double value;
  };
  // Edits parse surrounding blanks and exponent notation. A comma as decimal mark, letters or
  // empty text read as 0.
  const Case cases[] = {{u"2.5", 2.5L}, {u" 7 ", 7}, {u"-1e3", -1000}, {u"abc", 0}, {u"2,5", 0}, {u"", 0}};
  for (const Case& c : cases) {
    e->SetText(c.text);
    EXPECT_EQ(FigGetValue(), c.value);
  }

  auto* cb = Add<TComboBox>("Combo1", fkCombo);
  CurrentFigure = cb;
  FigSetValue(0.75L);
  EXPECT_EQ(cb->Text(), u"0.75");
  EXPECT_EQ(FigGetValue(), 0.75L);
}

TEST_F(Content, ValueFigureTakesValuesNotTexts) {
  auto* v = Add<FakeDrawn>("Value1", fkValue);
  CurrentFigure = v;
  // A value figure ignores FigSetText, so SetText is never called.
  FigSetText("12");
  EXPECT_EQ(v->setTextCalls, 0);
  FigSetValue(12.5L);
  EXPECT_EQ(v->value, 12.5L);
  EXPECT_EQ(FigGetValue(), 12.5L);
  CurrentFigure = Add<TListBox>("List1", fkListBox);
  FigSetValue(4);
  // A list box takes no value and reports 0.
  EXPECT_EQ(FigGetValue(), 0);
}

TEST_F(Content, TextByKind) {
  auto* text = Add<FakeDrawn>("Text1", fkText);
  text->text = u"Fr\u00e9quence";
  auto* rect = Add<FakeDrawn>("Rect1", fkRectangle);
  rect->text = u"hidden";
  auto* e = Add<TEdit>("Edit1", fkEdit);
  e->SetText(u"edit");
  auto* sw = Add<TCheckBox>("Switch1", fkSwitch);
  sw->SetCaption(u"caption");
  auto* cb = Add<TComboBox>("Combo1", fkCombo);
  cb->SetText(u"combo");
  auto* lb = Add<TListBox>("List1", fkListBox);
  lb->Items.Add(u"item");
  struct Case {
    TControl* fig;
    const char* text;
  };
  // Only the text figure, the edit, the switch's caption and the combo give text. The é comes back
  // as the single byte E9, not as UTF-8.
  const Case cases[] = {{text, "Fr\xe9quence"}, {rect, ""}, {e, "edit"}, {sw, "caption"},
                        {cb, "combo"},          {lb, ""},   {nullptr, ""}};
  for (const Case& c : cases) {
    CurrentFigure = c.fig;
    EXPECT_EQ(FigGetText(), c.text) << (c.fig ? c.fig->Name() : "nil");
  }
  // The drawn text itself is there for every drawn figure.
  CurrentFigure = rect;
  EXPECT_EQ(FigGetMessage(), "hidden");
  // A combo whose list is open shows no text.
  CurrentFigure = cb;
  ComboShowList();
  EXPECT_EQ(FigGetText(), "");
  ComboHideList();
  EXPECT_EQ(FigGetText(), "combo");
  // GetTextLen counts the characters FigGetText would give: 5 for the combo and 4 for the edit.
  EXPECT_EQ(GetTextLen(), 5);
  CurrentFigure = e;
  EXPECT_EQ(GetTextLen(), 4);
  // Clear empties the current edit.
  Clear();
  EXPECT_EQ(e->Text(), u"");
}

TEST_F(Content, SetTextShowsScreenTextsUntranslated) {
  auto* t = Add<FakeDrawn>("Text1", fkText);
  CurrentFigure = t;
  SystemVars.DOTRANSLATE = 1;
  FigSetText("Marche");
  EXPECT_EQ(t->text, u"Marche");
  EXPECT_FALSE(t->translatedWhileSet);
  // DOTRANSLATE reads 1 again once FigSetText returns.
  EXPECT_EQ(SystemVars.DOTRANSLATE, 1);
  FigSetText("Marche");  // the same text is not set again
  EXPECT_EQ(t->setTextCalls, 1);

  auto* pic = Add<FakeDrawn>("Bmp1", fkBitmap);
  CurrentFigure = pic;
  FigSetText("Pompe.bmp");
  EXPECT_EQ(pic->text, u"Pompe.bmp");
  EXPECT_TRUE(pic->translatedWhileSet);  // a picture name is no text to translate

  auto* sw = Add<TCheckBox>("Switch1", fkSwitch);
  CurrentFigure = sw;
  FigSetText("Auto");
  EXPECT_EQ(sw->Caption(), u"Auto");
  auto* lb = Add<TListBox>("List1", fkListBox);
  CurrentFigure = lb;
  FigSetText("x");
  // A list box's text is not set by FigSetText.
  EXPECT_EQ(lb->Text(), u"");
}

TEST_F(Content, AddStringByKind) {
  auto* list = Add<TComboBox>("Combo1", fkCombo);
  list->Style = csDropDownList;
  CurrentFigure = list;
  EXPECT_EQ(FigAddString("One"), 0);
  EXPECT_EQ(list->ItemIndex(), 0);  // the first item is selected
  EXPECT_EQ(FigAddString("Two"), 0);

  auto* editable = Add<TComboBox>("Combo2", fkCombo);
  CurrentFigure = editable;
  // An editable combo shows the first added item as its text.
  FigAddString("First");
  EXPECT_EQ(editable->Text(), u"First");

  auto* lb = Add<TListBox>("List1", fkListBox);
  CurrentFigure = lb;
  EXPECT_EQ(FigAddString("a"), 0);
  EXPECT_EQ(GetCount(), 1);
  // A list box add returns the item's index and selects nothing.
  EXPECT_EQ(GetSelIndex(), -1);

  auto* e = Add<TEdit>("Edit1", fkEdit);
  CurrentFigure = e;
  // An edit appends each string as a new line joined by CR LF and returns -1. GetCount then counts
  // its lines.
  EXPECT_EQ(FigAddString("l1"), -1);
  EXPECT_EQ(FigAddString("l2"), -1);
  EXPECT_EQ(e->Text(), u"l1\r\nl2");
  EXPECT_EQ(GetCount(), 2);

  CurrentFigure = Add<FakeDrawn>("Text1", fkText);
  // A text figure takes no items, so the add returns -1 and the count stays 0.
  EXPECT_EQ(FigAddString("x"), -1);
  EXPECT_EQ(GetCount(), 0);
}

TEST_F(Content, ListIndexesOutOfRangeGiveNeutralValues) {
  auto* lb = Add<TListBox>("List1", fkListBox);
  CurrentFigure = lb;
  EXPECT_EQ(GetSelIndex(), -1);  // empty list
  EXPECT_EQ(FigGetSelString(), "");
  for (const char* s : {"Alpha", "beta", "Gamma"}) FigAddString(s);
  EXPECT_EQ(FigInsertString("Zero", 0), 0);
  // Positions from 0 up to the count are accepted, so 4 appends after four items. With five items,
  // 6 and -1 are refused.
  EXPECT_EQ(FigInsertString("End", 4), 4);
  EXPECT_EQ(FigInsertString("Bad", 6), -1);
  EXPECT_EQ(FigInsertString("Bad", -1), -1);
  EXPECT_EQ(GetCount(), 5);
  // 'Zero' was inserted in front, so index 1 is Alpha.
  EXPECT_EQ(FigGetString(1), "Alpha");
  EXPECT_EQ(FigGetString(5), "");
  EXPECT_EQ(FigGetString(-1), "");
  EXPECT_EQ(SetSelIndex(2), 2);
  EXPECT_EQ(GetSelIndex(), 2);
  // The list is now Zero, Alpha, beta, Gamma, End, so index 2 is beta.
  EXPECT_EQ(FigGetSelString(), "beta");
  EXPECT_FALSE(GetSelected(9));
  EXPECT_FALSE(GetSelected(-1));
  // FigFindString matches whole items, ignoring case, and does not match prefixes.
  EXPECT_TRUE(FigFindString("GAMMA"));
  EXPECT_FALSE(FigFindString("Gam"));
  // Both deletes return the count left afterwards.
  EXPECT_EQ(DeleteString(7), 5);  // nothing deleted
  EXPECT_EQ(DeleteString(0), 4);
  ClearList();
  EXPECT_EQ(GetCount(), 0);
  // ClearList also drops the selection.
  EXPECT_EQ(GetSelIndex(), -1);
}

TEST_F(Content, SelectStringByPrefixAfterAPosition) {
  auto* lb = Add<TListBox>("List1", fkListBox);
  CurrentFigure = lb;
  for (const char* s : {"apple", "Banana", "apricot", "cherry"}) FigAddString(s);
  // The search looks for the first item after the start index that begins with the prefix,
  // ignoring case, and -1 starts at item 0. From 0, 'ap' finds apricot at 2. A miss returns -1 and
  // leaves the selection at 0.
  EXPECT_EQ(FigSetSelString("AP", -1), 0);
  EXPECT_EQ(FigSetSelString("ap", 0), 2);
  EXPECT_EQ(FigSetSelString("ap", 2), 0);  // wraps round
  EXPECT_EQ(FigSetSelString("kiwi", -1), -1);
  EXPECT_EQ(GetSelIndex(), 0);

  auto* cb = Add<TComboBox>("Combo1", fkCombo);
  CurrentFigure = cb;
  for (const char* s : {"apple", "Banana"}) FigAddString(s);
  EXPECT_EQ(FigSetSelString("b", -1), 1);
  CurrentFigure = Add<TEdit>("Edit1", fkEdit);
  // Combos search the same way, while an edit returns -1.
  EXPECT_EQ(FigSetSelString("a", -1), -1);
}

TEST_F(Content, ComboTextOnListStylesSelectsAnEqualItem) {
  auto* cb = Add<TComboBox>("Combo1", fkCombo);
  cb->Style = csDropDownList;
  cb->Items.Add(u"500 kBd");
  cb->Items.Add(u"1.5 MBd");
  CurrentFigure = cb;
  // On a drop-down-list combo the text selects the item equal to it, ignoring case, so 'mbd'
  // matches 'MBd'.
  FigSetText("1.5 mbd");
  EXPECT_EQ(cb->ItemIndex(), 1);
  FigSetText("12 MBd");  // none: nothing changes
  EXPECT_EQ(cb->ItemIndex(), 1);
  // ClearList empties the items, the selection and the shown text.
  ClearList();
  EXPECT_EQ(cb->Items.Count(), 0);
  EXPECT_EQ(cb->ItemIndex(), -1);
  EXPECT_EQ(cb->Text(), u"");
}

TEST_F(Content, ItemBitmapIsThePartBeforeTheVerticalTab) {
  auto* lb = Add<TListBox>("List1", fkListBox);
  // \v separates the bitmap name from the shown text; an item without it has no bitmap.
  lb->Items.Add(u"Disk\vC:\\");
  lb->Items.Add(u"Plain");
  CurrentFigure = lb;
  EXPECT_EQ(FigGetItemBitmap(0), "Disk");
  EXPECT_EQ(FigGetItemBitmap(1), "");
  EXPECT_EQ(FigGetItemBitmap(-1), "");
  EXPECT_EQ(FigGetItemBitmap(2), "");

  // Owner-drawn lists keep the bitmap name in the item's attribute line.
  FigureObjectHooks hooks;
  // For item 1 the hook's attribute line is used. For item 0 the hook gives null, so the item text
  // is used instead.
  hooks.ItemAttributeLine = [](TControl*, int32_t i) -> const std::string* {
    static const std::string line = "Pump\vred";
    return i == 1 ? &line : nullptr;
  };
  SetFigureObjectHooks(hooks);
  EXPECT_EQ(FigGetItemBitmap(1), "Pump");
  EXPECT_EQ(FigGetItemBitmap(0), "Disk");
}

TEST_F(Content, CheckBoxStatesAndTheProductFlag) {
  auto* sw = Add<TCheckBox>("Switch1", fkSwitch);
  // AllowGrayed lets SetCheck(2) set the third, grayed state.
  sw->AllowGrayed = true;
  CurrentFigure = sw;
  Check();
  EXPECT_EQ(GetCheck(), 1);
  EXPECT_TRUE(FigGetCheckBox());
  EXPECT_TRUE(GetQioBox());
  SetCheck(2);
  EXPECT_EQ(GetCheck(), 2);
  // GetQioBox reads true while checked and false while grayed, and FigSetCheckBox(true) makes it
  // true again.
  EXPECT_FALSE(GetQioBox());
  EXPECT_FALSE(FigGetCheckBox());
  FigSetCheckBox(true);
  EXPECT_TRUE(sw->Checked());
  EXPECT_TRUE(GetQioBox());
  Uncheck();
  EXPECT_EQ(GetCheck(), 0);

  auto* rect = Add<FakeDrawn>("Rect1", fkRectangle);
  CurrentFigure = rect;
  // Check does nothing on a rectangle, which reports state 0. SetQioBox still stores its flag
  // there, while FigGetCheckBox stays false.
  Check();
  EXPECT_EQ(GetCheck(), 0);
  SetQioBox(true);  // every kind keeps the flag
  EXPECT_TRUE(GetQioBox());
  EXPECT_FALSE(FigGetCheckBox());
}

TEST_F(Content, EditLinesAndSelection) {
  auto* e = Add<TEdit>("Edit1", fkEdit);
  e->SetText(u"ab\r\ncde\r\nf");
  CurrentFigure = e;
  // Splitting on CR LF gives three lines. Positions count each break's two characters, so 4 is the
  // c of cde, and 99, past the end, falls on the last line.
  EXPECT_EQ(GetNumLines(), 3);
  std::string s = "old";
  EXPECT_TRUE(FigGetLine(s, 1));
  EXPECT_EQ(s, "cde");
  EXPECT_FALSE(FigGetLine(s, 3));
  // A failed FigGetLine leaves the output string as it was.
  EXPECT_EQ(s, "cde");
  EXPECT_EQ(FigGetString(2), "f");
  EXPECT_EQ(GetLineLength(1), 3);
  EXPECT_EQ(GetLineLength(3), 0);
  EXPECT_EQ(GetLineLength(-1), 0);
  EXPECT_EQ(GetLineFromPos(0), 0);
  EXPECT_EQ(GetLineFromPos(4), 1);
  EXPECT_EQ(GetLineFromPos(99), 2);

  EXPECT_TRUE(SetSelection(4, 6));
  int32_t a = 0, b = 0;
  GetSelection(a, b);
  EXPECT_EQ(a, 4);
  EXPECT_EQ(b, 6);
  EXPECT_TRUE(DeleteSelection());
  EXPECT_EQ(e->Text(), u"ab\r\ne\r\nf");
  FigInsertText("XY");
  EXPECT_EQ(e->Text(), u"ab\r\nXYe\r\nf");
  EXPECT_TRUE(DeleteLine(1));
  EXPECT_EQ(e->Text(), u"ab\r\nf");
  EXPECT_FALSE(DeleteLine(2));

  CurrentFigure = Add<TListBox>("List1", fkListBox);
  // A list box has no text selection: both ends read -1 and the line calls fail.
  GetSelection(a, b);
  EXPECT_EQ(a, -1);
  EXPECT_EQ(b, -1);
  EXPECT_FALSE(SetSelection(0, 1));
  EXPECT_EQ(GetLineFromPos(0), -1);
  EXPECT_FALSE(FigGetLine(s, 0));
}

// A memo's lines, as read by GETNUMLINES, GETLINE and GETLINELENGTH, are the
// rows the memo shows, whatever breaks its text (CR LF, a lone CR, a lone LF).
TEST_F(Content, EditLinesAreTheRowsTheMemoShows) {
  auto* m = Add<TMemo>("Memo1", fkEdit);
  CurrentFigure = m;
  // The texts include doubled, leading and trailing breaks, which give empty rows. The expected
  // rows come from the memo's own Lines list.
  for (const char16_t* text : {u"C0\rC1\rC2", u"C0\nC1", u"C0\r\nC1\r\n", u"C0\r\rC2", u"C0\n\rC2\r", u"\r", u""}) {
    SCOPED_TRACE(WideToAnsi(text));
    m->SetText(text);
    ASSERT_EQ(GetNumLines(), m->Lines.Count());
    for (int i = 0; i < m->Lines.Count(); ++i) {
      std::string line;
      EXPECT_TRUE(FigGetLine(line, i));
      EXPECT_EQ(line, WideToAnsi(m->Lines.Strings(i)));
      EXPECT_EQ(GetLineLength(i), static_cast<int32_t>(m->Lines.Strings(i).size()));
    }
  }
  m->SetText(u"C0\rC1\rC2");
  // In C0\rC1\rC2 each break is one character, so position 3 starts C1 and 8, the end of the text,
  // lies in C2.
  EXPECT_EQ(GetLineFromPos(3), 1);
  EXPECT_EQ(GetLineFromPos(8), 2);
  EXPECT_TRUE(DeleteLine(1));
  EXPECT_EQ(m->Text(), u"C0\rC2");
  m->SetText(u"C0\r");
  EXPECT_EQ(FigAddString("C1"), -1);
  EXPECT_EQ(m->Text(), u"C0\rC1") << "appended on the row after the last break";
}

TEST_F(Content, ModifiedIsReadAndClear) {
  auto* e = Add<TEdit>("Edit1", fkEdit);
  CurrentFigure = e;
  e->Modified = true;
  // IsModified returns the flag and clears it, so a second call reads false.
  EXPECT_TRUE(IsModified());
  EXPECT_FALSE(IsModified());
  e->Modified = true;
  ClearModify();
  EXPECT_FALSE(IsModified());
  SetReadOnly(true);
  EXPECT_TRUE(e->ReadOnly);

  // Controls without a class here report their flag through the hook.
  auto* sw = Add<TCheckBox>("Switch1", fkSwitch);
  static uint8_t changed = 0;
  FigureObjectHooks hooks;
  // The hook hands back a pointer to the flag, and IsModified clears the flag through it.
  hooks.ChangedFlag = [](TControl*) { return &changed; };
  SetFigureObjectHooks(hooks);
  CurrentFigure = sw;
  changed = 1;
  EXPECT_TRUE(IsModified());
  EXPECT_FALSE(IsModified());
}

TEST_F(Content, EnterAndEscapeOnlyOnTheFocusedFigure) {
  auto* e = Add<TEdit>("Edit1", fkEdit);
  CurrentFigure = e;
  // 13 is carriage return and 27 escape. EditCR needs the figure to be focused as well as the
  // latched character to be set.
  LatchedChar = 13;
  EXPECT_FALSE(EditCR());
  static_cast<TControl*>(e)->Focused = 1;
  EXPECT_TRUE(EditCR());
  EXPECT_TRUE(EditCR());  // the latched character lasts the cycle
  EXPECT_FALSE(EditEsc());
  LatchedChar = 27;
  EXPECT_TRUE(EditEsc());
}

TEST_F(Content, ListViewObjectsThroughTheirHooks) {
  static std::vector<std::string> items;
  items.clear();
  FigureObjectHooks hooks;
  // With IsListView returning true, the list calls on a figure whose RunObject is set go to these
  // hooks, which are backed here by a plain vector.
  hooks.IsListView = [](Component*) { return true; };
  hooks.ListAdd = [](Component*, const std::string& t) { items.push_back(t); };
  hooks.ListCount = [](Component*) { return static_cast<int32_t>(items.size()); };
  hooks.ListItem = [](Component*, int32_t i) { return items.at(i); };
  hooks.ListClear = [](Component*) { items.clear(); };
  SetFigureObjectHooks(hooks);
  Component obj;
  auto* host = Add<TEdit>("ListView1", fkWindow);
  host->RunObject = &obj;
  CurrentFigure = host;
  EXPECT_EQ(FigAddString("row"), -1);
  EXPECT_EQ(GetCount(), 1);
  EXPECT_EQ(FigGetString(0), "row");
  EXPECT_EQ(GetSelIndex(), -1);  // no selection hook: neutral
  ClearList();
  EXPECT_EQ(GetCount(), 0);
}

TEST_F(Content, ListFilesFillsTheList) {
  TempDir tmp;
  const std::string dir = tmp.path();
  for (const char* n : {"b.GSD", "a.gsd", "c.txt"}) std::ofstream(dir + "/" + n) << "x";
  auto* lb = Add<TListBox>("List1", fkListBox);
  lb->Items.Add(u"stale");
  CurrentFigure = lb;
  // The pattern matches extensions ignoring case, and the earlier items are replaced. The file
  // names are listed in sorted order.
  FigListFiles(dir + "/*.gsd", 0);
  ASSERT_EQ(lb->Items.Count(), 2);
  EXPECT_EQ(lb->Items.Strings(0), u"a.gsd");
  EXPECT_EQ(lb->Items.Strings(1), u"b.GSD");
  lb->Style = lbOwnerDrawFixed;  // owner-drawn lists are left alone
  FigListFiles(dir + "/*.*", 0);
  EXPECT_EQ(lb->Items.Count(), 2);
  for (const char* n : {"b.GSD", "a.gsd", "c.txt"}) std::remove((dir + "/" + n).c_str());
  rmdir(dir.c_str());
}

}  // namespace
