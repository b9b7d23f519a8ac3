#include "platform/controls/stdctrls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/controls/ctrlpaint.h"
#include "platform/draw/bitmap.h"
#include "platform/controls/memo.h"
#include "platform/system/encoding.h"
#include "platform/controls/scrollbox.h"
#include "platform/events/clipboard.h"
#include "support/figure_host.h"
#include "support/ui_fixture.h"

namespace {

class StdCtrls : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    form = MakeForm(100, 100, 300, 200);
  }
  template <class T>
  T* Add(int left, int top, int order) {
    auto* c = new T(form);
    c->SetParent(form);
    c->SetBounds(left, top, 80, 24);
    c->TabOrder = order;
    return c;
  }
  void Type(const std::u16string& s) {
    for (char16_t ch : s) hb_.Char(ch);
    Pump();
  }
  void Key(WORD vk) {
    hb_.Key(vk);
    Pump();
  }
  void Shifted(WORD vk) {
    hb_.KeyDown(VK_SHIFT);
    hb_.Key(vk);
    hb_.KeyUp(VK_SHIFT);
    Pump();
  }
  TForm* form = nullptr;
};

TEST_F(StdCtrls, EditTypingSelectionAndDeleting) {
  auto* e = Add<TEdit>(10, 10, 0);
  int changes = 0;
  e->OnChange = [&](TObject*) { ++changes; };
  e->SetFocus();
  Type(u"hello");
  EXPECT_EQ(e->Text(), u"hello");
  EXPECT_TRUE(e->Modified);
  EXPECT_EQ(changes, 5);
  Key(VK_HOME);
  Shifted(VK_RIGHT);
  Shifted(VK_RIGHT);
  EXPECT_EQ(e->SelText(), u"he");
  Type(u"J");  // typing replaces the selection
  EXPECT_EQ(e->Text(), u"Jllo");
  Key(VK_END);
  Key(VK_BACK);
  Key(VK_HOME);
  Key(VK_DELETE);
  EXPECT_EQ(e->Text(), u"ll");
  Key(VK_HOME);
  Key(VK_BACK);  // nothing before the caret
  Key(VK_END);
  Key(VK_DELETE);  // nothing after it
  EXPECT_EQ(e->Text(), u"ll");

  e->ReadOnly = true;
  Type(u"x");
  Key(VK_BACK);
  EXPECT_EQ(e->Text(), u"ll");

  e->PasswordChar = u'*';
  EXPECT_EQ(e->DisplayText(), u"**");
  EXPECT_EQ(e->Text(), u"ll");
}

TEST_F(StdCtrls, EditCutsTextsLongerThanItsLimit) {
  auto* e = Add<TEdit>(10, 10, 0);
  e->SetText(u"abcdefgh");
  e->SetMaxLength(5);
  EXPECT_EQ(e->Text(), u"abcde") << "a lower limit cuts the text held";
  e->SetText(u"0123456789");
  EXPECT_EQ(e->Text(), u"01234");
  e->SetFocus();
  e->SetSelStart(2);
  e->SetSelLength(1);
  Type(u"XYZ");  // the selection goes, then only one character fits
  EXPECT_EQ(e->Text(), u"01X34");
  e->SetSelStart(99);  // out of range: clamped
  EXPECT_EQ(e->SelStart(), 5);
  e->SetSelLength(-3);
  EXPECT_EQ(e->SelLength(), 0);
}

TEST_F(StdCtrls, TabMovesFocusAndArrowsStayInTheEdit) {
  auto* a = Add<TEdit>(10, 10, 0);
  auto* b = Add<TButton>(10, 40, 2);
  auto* c = Add<TCheckBox>(10, 70, 1);
  auto* off = Add<TEdit>(10, 100, 3);
  off->TabStop = false;
  a->SetFocus();
  Key(VK_TAB);
  EXPECT_TRUE(c->Focused());
  Key(VK_TAB);
  EXPECT_TRUE(b->Focused());
  a->SetText(u"10");
  Key(VK_TAB);
  EXPECT_TRUE(a->Focused()) << "wraps round, skipping the control out of tabbing";
  EXPECT_EQ(a->SelText(), u"10") << "an edit reached by Tab has its text selected";
  Type(u"250");
  EXPECT_EQ(a->Text(), u"250");
  a->SetText(u"");
  Shifted(VK_TAB);
  EXPECT_TRUE(b->Focused());
  a->SetFocus();
  Key(VK_RIGHT);
  EXPECT_TRUE(a->Focused());
  EXPECT_EQ(a->Text(), u"") << "the Tab character is not typed";
}

TEST_F(StdCtrls, TabSkipsDisabledAndHiddenControlsAndEntersContainers) {
  auto* a = Add<TEdit>(10, 10, 0);
  auto* box = Add<TScrollBox>(10, 40, 1);
  auto* inner1 = new TEdit(form);
  inner1->SetParent(box);
  inner1->TabOrder = 1;
  auto* inner0 = new TCheckBox(form);
  inner0->SetParent(box);
  inner0->TabOrder = 0;
  auto* disabled = Add<TButton>(10, 100, 2);
  disabled->SetEnabled(false);
  auto* hidden = Add<TButton>(10, 130, 3);
  hidden->Hide();
  auto* last = Add<TListBox>(100, 10, 4);
  a->SetFocus();
  std::vector<TWinControl*> seen;
  for (int i = 0; i < 4; ++i) {
    Key(VK_TAB);
    seen.push_back(form->ActiveControl());
  }
  EXPECT_EQ(seen, (std::vector<TWinControl*>{inner0, inner1, last, a}));
  Shifted(VK_TAB);
  EXPECT_TRUE(last->Focused());
  box->SetEnabled(false);  // a disabled container takes its children out of tabbing
  Key(VK_TAB);
  Key(VK_TAB);
  EXPECT_TRUE(last->Focused());
}

TEST_F(StdCtrls, EnterEscapeAndSpaceAsOnWindows) {
  auto* e = Add<TEdit>(10, 10, 0);
  auto* ok = Add<TButton>(10, 40, 1);
  auto* cancel = Add<TButton>(100, 40, 2);
  auto* other = Add<TButton>(190, 40, 3);
  auto* check = Add<TCheckBox>(10, 70, 4);
  ok->Default = true;
  ok->ModalResult = mrOk;
  cancel->Cancel = true;
  cancel->ModalResult = mrCancel;
  std::vector<std::string> clicks;
  ok->OnClick = [&](TObject*) { clicks.push_back("ok"); };
  cancel->OnClick = [&](TObject*) { clicks.push_back("cancel"); };
  other->OnClick = [&](TObject*) { clicks.push_back("other"); };

  e->SetFocus();
  Key(VK_RETURN);
  EXPECT_EQ(form->ModalResult, mrOk);
  Key(VK_ESCAPE);
  EXPECT_EQ(form->ModalResult, mrCancel);
  other->SetFocus();
  Key(VK_RETURN);  // a focused button takes Enter itself
  Key(VK_SPACE);
  check->SetFocus();
  Key(VK_RETURN);  // a check box leaves Enter to the default button
  EXPECT_EQ(clicks, (std::vector<std::string>{"ok", "cancel", "other", "other", "ok"}));

  Key(VK_SPACE);
  EXPECT_EQ(check->State(), cbChecked);
  Key(VK_SPACE);
  EXPECT_EQ(check->State(), cbUnchecked) << "two states unless grayed is allowed";
  check->AllowGrayed = true;
  for (TCheckBoxState want : {cbChecked, cbGrayed, cbUnchecked}) {
    hb_.Click(form->Handle(), 15, 75);
    Pump();
    EXPECT_EQ(check->State(), want);
  }
  // The program may grey a box whose clicks never do; a click leaves grey.
  check->AllowGrayed = false;
  check->SetState(cbGrayed);
  EXPECT_EQ(check->State(), cbGrayed);
  hb_.Click(form->Handle(), 15, 75);
  Pump();
  EXPECT_EQ(check->State(), cbUnchecked);
}

// A check box without the control's click style (as the screens make them)
// still toggles on a click on its box or caption, and only on a release
// over it; with the style a click toggles once.
TEST_F(StdCtrls, ACheckBoxTogglesOnAClickOnItsBoxOrCaption) {
  auto* check = Add<TCheckBox>(10, 70, 0);
  check->SetCaption(u"Coms Synchro");
  check->ControlStyle = 0;
  const struct {
    int x;
    TCheckBoxState want;
  } clicks[] = {{15, cbChecked}, {60, cbUnchecked}, {85, cbChecked}};
  for (const auto& c : clicks) {
    hb_.Click(form->Handle(), c.x, 80);
    Pump();
    EXPECT_EQ(check->State(), c.want) << c.x;
  }
  hb_.MouseDown(form->Handle(), 20, 80);
  hb_.MouseUp(form->Handle(), 200, 150);
  Pump();
  EXPECT_EQ(check->State(), cbChecked) << "released elsewhere";
  check->ControlStyle |= csClickEvents;
  hb_.Click(form->Handle(), 15, 80);
  Pump();
  EXPECT_EQ(check->State(), cbUnchecked);
}

// The caret goes where the edit is clicked: typing then lands there.
TEST_F(StdCtrls, AClickPlacesTheCaretWhereTheTextWasClicked) {
  auto* e = Add<TEdit>(10, 10, 0);
  e->SetText(u"10");
  const int end = 10 + 2 + kov::MeasureCanvas(e->Font).TextExtent(u"10").cx;
  hb_.Click(form->Handle(), end + 3, 20);
  Pump();
  EXPECT_TRUE(e->Focused());
  EXPECT_EQ(e->CaretPos(), 2);
  Type(u"250");
  EXPECT_EQ(e->Text(), u"10250");
  hb_.Click(form->Handle(), 11, 20);
  Pump();
  EXPECT_EQ(e->CaretPos(), 0);
  hb_.MouseDown(form->Handle(), 11, 20);
  hb_.MouseMove(form->Handle(), 85, 20);
  hb_.MouseUp(form->Handle(), 85, 20);
  Pump();
  EXPECT_EQ(e->SelText(), u"10250") << "dragging selects";
  Type(u"7");
  EXPECT_EQ(e->Text(), u"7");
}

TEST_F(StdCtrls, ModalFormEndsThroughItsButtons) {
  auto* dlg = new TForm(Application);
  dlg->SetBounds(50, 50, 200, 100);
  auto* ok = new TButton(dlg);
  ok->SetParent(dlg);
  ok->SetBounds(10, 10, 75, 25);
  ok->ModalResult = mrOk;
  int blocked = 0;
  hb_.OnWouldBlock = [&] {
    if (++blocked == 1) hb_.Click(dlg->Handle(), 20, 20);
    return true;
  };
  EXPECT_EQ(dlg->ShowModal(), mrOk);
}

TEST_F(StdCtrls, ListBoxItemsRefuseBadIndexesAndSortWithoutCase) {
  auto* lb = Add<TListBox>(10, 10, 0);
  lb->SetBounds(10, 10, 100, 56);  // inside the 3-D border: four rows of 13  // four rows of 13
  EXPECT_EQ(lb->Items.Add(u"pear"), 0);
  lb->Items.Add(u"Apple");
  lb->Items.Add(u"fig");
  EXPECT_EQ(lb->Items.Insert(4, u"x"), -1);
  EXPECT_EQ(lb->Items.Insert(-1, u"x"), -1);
  EXPECT_EQ(lb->Items.Insert(3, u"kiwi"), 3) << "inserting at the end is allowed";
  EXPECT_FALSE(lb->Items.Delete(4));
  EXPECT_EQ(lb->Items.Strings(9), u"");
  EXPECT_FALSE(lb->SetItemIndex(4));
  EXPECT_FALSE(lb->SetSelected(-2, true));
  EXPECT_FALSE(lb->Selected(99));
  lb->SetSorted(true);
  EXPECT_EQ(lb->Items.Strings(0), u"Apple");
  EXPECT_EQ(lb->Items.Add(u"Banana"), 1);
  EXPECT_EQ(lb->Items.IndexOf(u"FIG"), 2);
  EXPECT_EQ(lb->SelCount(), -1);
}

// Long enough that items move between the storage's blocks.
TEST_F(StdCtrls, ListItemsKeepTheirOrderThroughManyChanges) {
  auto* lb = Add<TListBox>(10, 10, 0);
  std::vector<std::u16string> model;
  unsigned seed = 12345;
  auto next = [&](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  auto text = [&] { return u"item " + std::u16string(1, char16_t(u'a' + next(26))) + std::u16string(next(4), u'x'); };
  for (int step = 0; step < 3000; ++step) {
    const unsigned op = next(10), n = static_cast<unsigned>(model.size());
    if (op < 5 || n == 0) {
      const std::u16string t = text();
      const unsigned at = next(n + 1);
      ASSERT_EQ(lb->Items.Insert(static_cast<int>(at), t), static_cast<int>(at));
      model.insert(model.begin() + at, t);
    } else if (op < 7) {
      const unsigned at = next(n);
      ASSERT_TRUE(lb->Items.Delete(static_cast<int>(at)));
      model.erase(model.begin() + at);
    } else if (op < 8) {
      const unsigned at = next(n);
      model[at] = text();
      lb->Items.SetStrings(static_cast<int>(at), model[at]);
    } else {
      model.push_back(text());
      lb->Items.Add(model.back());
    }
  }
  ASSERT_EQ(lb->Items.Count(), static_cast<int>(model.size()));
  for (int i = 0; i < lb->Items.Count(); ++i) ASSERT_EQ(lb->Items.Strings(i), model[i]) << i;

  // Sorted (the texts are in one case), each add lands after the items not
  // above it; selections move with their items.
  lb->MultiSelect = true;
  lb->SetSorted(true);
  std::stable_sort(model.begin(), model.end(), std::less<>());
  for (int i = 0; i < lb->Items.Count(); ++i) ASSERT_EQ(lb->Items.Strings(i), model[i]) << i;
  const std::u16string first = lb->Items.Strings(3), last = lb->Items.Strings(lb->Items.Count() - 2);
  lb->SetSelected(3, true);
  lb->SetSelected(lb->Items.Count() - 2, true);
  for (int k = 0; k < 600; ++k) {
    const std::u16string t = text();
    const int at = lb->Items.Add(t);
    const auto up = std::upper_bound(model.begin(), model.end(), t,
                                     std::less<>());
    ASSERT_EQ(at, up - model.begin());
    model.insert(up, t);
  }
  for (int i = 0; i < lb->Items.Count(); ++i) {
    ASSERT_EQ(lb->Items.Strings(i), model[i]) << i;
    if (lb->Selected(i)) {
      EXPECT_TRUE(model[i] == first || model[i] == last) << i;
    }
  }
  EXPECT_EQ(lb->SelCount(), 2);
  while (lb->Items.Count() > 0) lb->Items.Delete(lb->Items.Count() / 2);
  EXPECT_EQ(lb->SelCount(), 0);
}

TEST_F(StdCtrls, ListBoxArrowsClicksAndMultiSelect) {
  auto* lb = Add<TListBox>(10, 10, 0);
  lb->SetBounds(10, 10, 100, 56);  // inside the 3-D border: four rows of 13
  for (const char16_t* s : {u"a", u"b", u"c", u"d", u"e", u"f"}) lb->Items.Add(s);
  int clicks = 0;
  lb->OnClick = [&](TObject*) { ++clicks; };
  lb->SetFocus();
  struct Step {
    WORD key;
    int index, top;
  } steps[] = {{VK_DOWN, 0, 0}, {VK_DOWN, 1, 0}, {VK_END, 5, 2}, {VK_DOWN, 5, 2},
               {VK_PRIOR, 2, 2}, {VK_HOME, 0, 0}, {VK_UP, 0, 0},  {VK_NEXT, 3, 0}};
  for (const Step& st : steps) {
    Key(st.key);
    EXPECT_EQ(lb->ItemIndex(), st.index) << st.key;
    EXPECT_EQ(lb->TopIndex, st.top) << st.key;
  }
  EXPECT_EQ(clicks, 8);
  EXPECT_TRUE(lb->Focused()) << "arrows stay in the list";

  hb_.Click(form->Handle(), 15, 10 + 2 + 13 * 2 + 3);  // third row
  Pump();
  EXPECT_EQ(lb->ItemIndex(), 2);
  EXPECT_TRUE(lb->Selected(2));
  EXPECT_FALSE(lb->Selected(3));
  EXPECT_EQ(clicks, 9) << "one click of the mouse is one click event";

  lb->MultiSelect = true;
  lb->SetSelected(4, true);
  EXPECT_EQ(lb->SelCount(), 2);
  lb->Style = lbOwnerDrawVariable;  // rows of 10, 20, 30...
  lb->OnMeasureItem = [](TObject*, int i, int& h) { h = 10 * (i + 1); };
  EXPECT_EQ(lb->ItemAtPos(TPoint{5, 29}), 1);
  EXPECT_EQ(lb->ItemAtPos(TPoint{5, 30}), 2);
  EXPECT_EQ(lb->ItemRect(2).Top, 30);
  lb->Style = lbStandard;
  lb->Columns = 2;  // four rows in each of two columns
  EXPECT_EQ(lb->ItemAtPos(TPoint{60, 13}), 5);
  EXPECT_EQ(lb->ItemAtPos(TPoint{60, 30}), -1);
}

// Type-ahead: what is typed in quick succession chooses the item it starts,
// from the chosen one on; after a pause typing starts afresh; one letter
// again and again goes round the items that start with it.
TEST_F(StdCtrls, ListBoxChoosesTheItemTypedInQuickSuccession) {
  auto* lb = Add<TListBox>(10, 10, 0);
  lb->SetBounds(10, 10, 100, 56);
  for (int i = 0; i < 300; ++i) lb->Items.Add(AnsiToWide("Extra " + std::to_string(i)));
  for (const char16_t* s : {u"Beta", u"bravo", u"Charlie"}) lb->Items.Add(s);
  int clicks = 0;
  lb->OnClick = [&](TObject*) { ++clicks; };
  lb->SetFocus();
  struct Step {
    const char16_t* typed;
    uint64_t pauseBefore;  // ms
    int index;
  } steps[] = {
      {u"extra 159", 0, 159},  // letter case aside, the top shows it
      {u"b", 2000, 300},       {u"b", 100, 301},  {u"b", 100, 300},  // round the "b" items
      {u"C", 2000, 302},       {u"e", 2000, 0},   {u"xtra 2", 0, 2},  // one word typed in two goes
      {u"q", 2000, 2},         // nothing starts with it: the choice stays
  };
  for (const Step& st : steps) {
    clock_.AdvanceMillis(st.pauseBefore);
    Type(st.typed);
    EXPECT_EQ(lb->ItemIndex(), st.index) << WideToAnsi(st.typed);
    EXPECT_LE(lb->TopIndex, st.index) << WideToAnsi(st.typed);
    EXPECT_GT(lb->TopIndex + 4, st.index) << WideToAnsi(st.typed) << ": the item is out of sight";
  }
  EXPECT_EQ(clicks, 10) << "each new choice reports a click, as the arrows do";
}

TEST_F(StdCtrls, AListBoxShowsScrollBarsWhenItsItemsDoNotFitAndScrollsByThem) {
  auto* lb = Add<TListBox>(10, 10, 0);
  lb->SetBounds(10, 10, 100, 56);  // inside the 3-D border: 96 by 52, four rows of 13
  int clicks = 0;
  lb->OnClick = [&](TObject*) { ++clicks; };
  for (const char16_t* s : {u"a", u"b", u"c"}) lb->Items.Add(s);
  EXPECT_FALSE(lb->VertBarShown());
  EXPECT_FALSE(lb->HorzBarShown());
  EXPECT_EQ(lb->ClientWidth(), 96);
  const int bar = kov::ScrollBarSize();
  for (const char16_t* s : {u"d", u"e", u"f", u"g", u"h", u"i", u"j"}) lb->Items.Add(s);
  ASSERT_TRUE(lb->VertBarShown());
  EXPECT_FALSE(lb->HorzBarShown());
  EXPECT_EQ(lb->ClientWidth(), 96 - bar);
  EXPECT_EQ(lb->ClientHeight(), 52);

  // The bar is drawn beside the items: its arrows in the button text colour.
  TBitmap picture(300, 200);
  kov::PaintControlTree(form, picture.Canvas());
  const TRect up = lb->BarLayout(true).lineUp, down = lb->BarLayout(true).lineDown;
  const int barX = 12 + (up.Left + up.Right) / 2;
  EXPECT_EQ(picture.Canvas().GetPixel(barX, 12 + (up.Top + up.Bottom) / 2), ColorToRGB(clBtnText));
  EXPECT_EQ(picture.Canvas().GetPixel(barX, 12 + (down.Top + down.Bottom) / 2), ColorToRGB(clBtnText));

  // A press on the arrow scrolls a line, one on the track a page; neither is a click on an item.
  hb_.Click(form->Handle(), barX, 12 + down.Top + 3);
  Pump();
  EXPECT_EQ(lb->TopIndex, 1);
  hb_.Click(form->Handle(), barX, 12 + down.Top - 2);
  Pump();
  EXPECT_EQ(lb->TopIndex, 4);
  EXPECT_EQ(lb->ItemIndex(), -1);
  EXPECT_EQ(clicks, 0);
  // Dragging the thumb to the top scrolls back; the end is as far as the list still fills.
  const TRect thumb = lb->BarLayout(true).thumb;
  hb_.MouseDown(form->Handle(), barX, 12 + thumb.Top + 2);
  hb_.MouseMove(form->Handle(), barX, 12 + up.Bottom - 20);
  hb_.MouseUp(form->Handle(), barX, 12 + up.Bottom - 20);
  Pump();
  EXPECT_EQ(lb->TopIndex, 0);
  lb->Perform(WM_VSCROLL, SB_BOTTOM, 0);
  EXPECT_EQ(lb->TopIndex, 6);
  hb_.Click(form->Handle(), 20, 12 + 13 + 3);  // the second row shown
  Pump();
  EXPECT_EQ(lb->ItemIndex(), 7);
  EXPECT_GT(clicks, 0) << "a press on an item is a click";

  // An item wider than the list brings the horizontal bar, which moves the items.
  lb->Items.Add(u"an item far wider than the list is");
  ASSERT_TRUE(lb->HorzBarShown());
  EXPECT_EQ(lb->ClientHeight(), 52 - bar);
  EXPECT_GT(lb->ContentWidth(), lb->ClientWidth());
  lb->Perform(WM_HSCROLL, SB_BOTTOM, 0);
  EXPECT_EQ(lb->ScrollX(), lb->ContentWidth() - lb->ClientWidth());
  EXPECT_EQ(lb->ItemRect(lb->TopIndex).Left, -lb->ScrollX());
  EXPECT_EQ(lb->ItemRect(lb->TopIndex).Right, lb->ClientWidth());
  lb->Items.Delete(lb->Items.Count() - 1);
  EXPECT_FALSE(lb->HorzBarShown());
  EXPECT_EQ(lb->ScrollX(), 0) << "nothing left to scroll to";
}

// A list of lines of their own heights keeps the chosen line in sight as a
// list of one height does, by the keys and when code chooses it.
TEST_F(StdCtrls, AListOfLinesOfTheirOwnHeightsScrollsToTheChosenLine) {
  auto* lb = Add<TListBox>(10, 10, 0);
  lb->SetBounds(10, 10, 120, 84);  // 80 high inside the border: five lines of 16
  lb->Style = lbOwnerDrawVariable;
  lb->OnMeasureItem = [](TObject*, int, int& h) { h = 16; };
  for (int i = 0; i < 20; ++i) lb->Items.Add(u"line " + AnsiToWide(std::to_string(i)));
  lb->SetFocus();
  Pump();
  auto inSight = [&](int i) {
    const TRect r = lb->ItemRect(i);
    return r.Height() > 0 && r.Top >= 0 && r.Bottom <= lb->ClientHeight();
  };
  for (int k = 0; k < 6; ++k) Key(VK_DOWN);
  EXPECT_EQ(lb->ItemIndex(), 5);
  EXPECT_TRUE(inSight(5)) << "Down x6: top " << lb->TopIndex;
  EXPECT_EQ(lb->TopIndex, 1);
  Key(VK_END);
  EXPECT_EQ(lb->ItemIndex(), 19);
  EXPECT_TRUE(inSight(19));
  Key(VK_HOME);
  EXPECT_EQ(lb->TopIndex, 0);
  Key(VK_NEXT);  // to the last line of the page, then a page on
  EXPECT_EQ(lb->ItemIndex(), 4);
  Key(VK_NEXT);
  EXPECT_EQ(lb->ItemIndex(), 8);
  EXPECT_TRUE(inSight(8));
  Key(VK_PRIOR);
  EXPECT_EQ(lb->ItemIndex(), 4);
  EXPECT_TRUE(inSight(4));
  lb->SetItemIndex(13);
  EXPECT_TRUE(inSight(13));
  // A line higher than the list shows from its top.
  lb->OnMeasureItem = [](TObject*, int i, int& h) { h = i == 17 ? 200 : 16; };
  lb->SetItemIndex(17);
  EXPECT_EQ(lb->TopIndex, 17);
}

// Two quick presses on a scroll arrow scroll twice: the bar is no part of
// the items, so they make no double click (which a screen would take for a
// double click on the selected item); two on an item do.
TEST_F(StdCtrls, TwoQuickPressesOnAListsScrollArrowMakeNoDoubleClick) {
  auto* lb = Add<TListBox>(10, 10, 0);
  lb->SetBounds(10, 10, 100, 56);
  for (int i = 0; i < 20; ++i) lb->Items.Add(AnsiToWide("item " + std::to_string(i)));
  ASSERT_TRUE(lb->VertBarShown());
  lb->SetItemIndex(0);
  int doubles = 0;
  lb->OnDblClick = [&](TObject*) { ++doubles; };
  const TRect down = lb->BarLayout(true).lineDown;
  const int x = 12 + (down.Left + down.Right) / 2, y = 12 + (down.Top + down.Bottom) / 2;
  RecordingFigureHost latches;
  auto doubleClicks = [&] { return std::count(latches.mouse.begin(), latches.mouse.end(), UINT{WM_LBUTTONDBLCLK}); };
  for (int pair = 0; pair < 3; ++pair) {
    hb_.Click(form->Handle(), x, y);
    hb_.Click(form->Handle(), x, y);
    Pump();
  }
  EXPECT_EQ(lb->TopIndex, 6) << "every press scrolls a line";
  EXPECT_EQ(doubles, 0);
  EXPECT_EQ(doubleClicks(), 0);
  EXPECT_EQ(lb->ItemIndex(), 0);
  hb_.Click(form->Handle(), 20, 12 + 13 + 3);
  hb_.Click(form->Handle(), 20, 12 + 13 + 3);
  Pump();
  EXPECT_EQ(lb->ItemIndex(), 7);
  EXPECT_EQ(doubles, 1);
  EXPECT_EQ(doubleClicks(), 1);
}

// The widest item is kept as items come and go rather than measured anew
// at each change; whatever the changes, it is the widest of those left.
TEST_F(StdCtrls, ListBoxWidestItemFollowsEveryKindOfChange) {
  auto* lb = Add<TListBox>(10, 10, 0);
  auto widest = [&] {
    int w = lb->ScrollWidth;
    for (int i = 0; i < lb->Items.Count(); ++i)
      w = std::max(w, kov::MeasureCanvas(lb->Font).TextExtent(lb->Items.Strings(i)).cx + 4);
    return w;
  };
  const std::u16string wide = u"a rather wide item, wider than the list";
  const struct {
    const char* what;
    std::function<void()> change;
  } steps[] = {
      {"adds", [&] { for (const char16_t* s : {u"b", u"cc", u"a"}) lb->Items.Add(s); }},
      {"insert a wide one", [&] { lb->Items.Insert(1, wide); }},
      {"make it narrow", [&] { lb->Items.SetStrings(1, u"x"); }},
      {"make another wide", [&] { lb->Items.SetStrings(3, wide + u" and more"); }},
      {"sort", [&] { lb->SetSorted(true); }},
      {"add while sorted", [&] { lb->Items.Add(u"m"); }},
      {"delete the widest", [&] { lb->Items.Delete(lb->Items.IndexOf(wide + u" and more")); }},
      {"a larger font", [&] { lb->Font.SetHeight(-20); }},
      {"a scroll width", [&] { lb->ScrollWidth = 500; }},
      {"clear", [&] { lb->Items.Clear(); }},
      {"add after clearing", [&] { lb->ScrollWidth = 0, lb->Items.Add(u"new"); }},
  };
  for (const auto& st : steps) {
    st.change();
    EXPECT_EQ(lb->ContentWidth(), widest()) << st.what;
  }
  // Scrolled to the end, the list scrolls back as its widest item goes.
  lb->Items.Add(wide);
  lb->SetScrollX(1000);
  ASSERT_GT(lb->ScrollX(), 0);
  lb->Items.Delete(lb->Items.Count() - 1);
  EXPECT_EQ(lb->ScrollX(), std::max(0, widest() - lb->ClientWidth()));
}

TEST_F(StdCtrls, ComboBoxDropDownPrefixAndTyping) {
  auto* cb = Add<TComboBox>(10, 10, 0);
  auto* ok = Add<TButton>(10, 50, 1);
  ok->Default = true;
  ok->ModalResult = mrOk;
  for (const char16_t* s : {u"Alpha", u"beta", u"Bravo", u"charlie"}) cb->Items.Add(s);
  EXPECT_EQ(cb->FindPrefix(-1, u"b"), 1);
  EXPECT_EQ(cb->FindPrefix(1, u"B"), 2) << "searches after the index";
  EXPECT_EQ(cb->FindPrefix(2, u"b"), 1) << "and wraps round";
  EXPECT_EQ(cb->FindPrefix(77, u"c"), 3) << "a bad start searches from the top";
  EXPECT_EQ(cb->SelectString(-1, u"zulu"), -1);
  EXPECT_EQ(cb->ItemIndex(), -1);
  EXPECT_FALSE(cb->SetItemIndex(4));

  std::vector<std::string> events;
  cb->OnDropDown = [&](TObject*) { events.push_back("drop"); };
  cb->OnCloseUp = [&](TObject*) { events.push_back("close"); };
  cb->OnChange = [&](TObject*) { events.push_back("change"); };
  cb->Style = csDropDownList;
  hb_.Click(form->Handle(), 15, 15);
  Pump();
  EXPECT_TRUE(cb->DroppedDown());
  EXPECT_TRUE(cb->Focused());
  Key(VK_DOWN);
  Key(VK_DOWN);
  Key(VK_RETURN);  // closes the list, the default button does not see it
  EXPECT_FALSE(cb->DroppedDown());
  EXPECT_EQ(form->ModalResult, mrNone);
  EXPECT_EQ(cb->Text(), u"beta");
  Type(u"c");
  EXPECT_EQ(cb->ItemIndex(), 3);
  Type(u"q");  // no item: nothing changes
  EXPECT_EQ(cb->ItemIndex(), 3);
  Key(VK_F4);
  Key(VK_ESCAPE);
  Key(VK_RETURN);  // closed: Enter reaches the default button
  EXPECT_EQ(form->ModalResult, mrOk);
  EXPECT_EQ(events, (std::vector<std::string>{"drop", "change", "change", "close", "change", "drop", "close"}));

  cb->Style = csDropDown;
  cb->MaxLength = 6;
  cb->SetItemIndex(-1);
  Type(u"charlie!");
  EXPECT_EQ(cb->Text(), u"charli") << "cut at the limit";
  EXPECT_EQ(cb->ItemIndex(), -1);
  cb->Style = csSimple;
  cb->SetDroppedDown(true);
  EXPECT_FALSE(cb->DroppedDown());
}

// An editable combo's text part is an edit: a click places the caret, the
// list opens from the arrow (or Alt+Down), and a click elsewhere while the
// list is open closes it and acts where it went down.
TEST_F(StdCtrls, AnEditableComboEditsWhereClickedAndAClickElsewhereClosesItsListAndActs) {
  auto* cb = Add<TComboBox>(10, 10, 0);
  auto* other = Add<TEdit>(10, 100, 1);
  for (const char16_t* s : {u"DPCONF", u"LINE2"}) cb->Items.Add(s);
  cb->SetText(u"abcd");
  const int textLeft = 10 + kov::BorderWidth(true, true) + 2;
  const int afterB = kov::FieldTextWidth(kov::MeasureCanvas(cb->Font), u"abcd", 2);
  hb_.Click(form->Handle(), textLeft + afterB, 20);
  Pump();
  EXPECT_FALSE(cb->DroppedDown()) << "a click on the text opens no list";
  EXPECT_TRUE(cb->Focused());
  Type(u"X");
  EXPECT_EQ(cb->Text(), u"abXcd");
  Key(VK_LEFT);
  Key(VK_DELETE);
  Key(VK_BACK);
  Key(VK_HOME);
  Type(u"Z");
  Key(VK_END);
  Type(u"!");
  EXPECT_EQ(cb->Text(), u"Zacd!");

  // The arrow opens the list; a click on another control closes it, and
  // that control takes the focus and the keys.
  hb_.Click(form->Handle(), 10 + 80 - 6, 20);
  Pump();
  ASSERT_TRUE(cb->DroppedDown());
  hb_.Click(form->Handle(), 30, 110);
  Pump();
  EXPECT_FALSE(cb->DroppedDown());
  EXPECT_TRUE(other->Focused()) << "the click only closed the list";
  Type(u"Q");
  EXPECT_EQ(other->Text(), u"Q");
  EXPECT_EQ(cb->Text(), u"Zacd!");
  EXPECT_EQ(GetCapture(), 0u);

  // Alt+Down opens it from the keyboard; a click on the box's text closes it.
  cb->SetFocus();
  hb_.KeyDown(VK_MENU);
  hb_.Key(VK_DOWN);
  hb_.KeyUp(VK_MENU);
  Pump();
  ASSERT_TRUE(cb->DroppedDown());
  hb_.Click(form->Handle(), textLeft + 1, 20);
  Pump();
  EXPECT_FALSE(cb->DroppedDown());
  Type(u"0");
  EXPECT_EQ(cb->Text(), u"0Zacd!");
}

// The text fields' clipboard, by both key sets of the platform: Ctrl+C,
// Ctrl+X, Ctrl+V and Ctrl+Insert, Shift+Delete, Shift+Insert. A one-line
// field takes the first line of a pasted text; a memo takes it whole.
TEST_F(StdCtrls, TextFieldsCopyCutAndPasteThroughTheClipboard) {
  struct Keys {
    const char* name;
    std::function<void()> copy, cut, paste;
  };
  auto chord = [this](WORD mod, WORD vk) {
    return [=, this] {
      hb_.KeyDown(mod);
      hb_.Key(vk);
      hb_.KeyUp(mod);
      Pump();
    };
  };
  const Keys keySets[] = {{"Ctrl+C/X/V", chord(VK_CONTROL, 'C'), chord(VK_CONTROL, 'X'), chord(VK_CONTROL, 'V')},
                          {"Ctrl+Ins/Shift+Del/Shift+Ins", chord(VK_CONTROL, VK_INSERT), chord(VK_SHIFT, VK_DELETE),
                           chord(VK_SHIFT, VK_INSERT)}};
  struct Field {
    const char* name;
    std::function<TWinControl*()> make;
    const char16_t* pasted;  // "ab" then the clipboard's "x\r\ny" pasted at the end
  };
  const Field fields[] = {
      {"edit", [this] { return Add<TEdit>(10, 10, 0); }, u"abx"},
      {"memo", [this] { return Add<TMemo>(10, 10, 0); }, u"abx\r\ny"},
      {"combo", [this] { return Add<TComboBox>(10, 10, 0); }, u"abx"},
  };
  auto clip = [] { return kov::ClipboardText(0).value_or(u"(none)"); };
  for (const Keys& k : keySets) {
    for (const Field& f : fields) {
      SCOPED_TRACE(std::string(k.name) + " in the " + f.name);
      kov::ResetClipboardForTests();
      TWinControl* c = f.make();
      auto* edit = dynamic_cast<TCustomEdit*>(c);
      c->SetText(u"ab");
      c->SetFocus();
      // The whole text selected: by Ctrl+A in the fields, by the focus in the combo.
      if (edit) edit->SelectAll();
      k.copy();
      EXPECT_EQ(clip(), u"ab");
      EXPECT_EQ(c->Text(), u"ab");
      k.cut();
      EXPECT_EQ(c->Text(), u"");
      EXPECT_EQ(clip(), u"ab");
      ASSERT_TRUE(kov::PutClipboardText(u"x\r\ny", 0));
      c->SetText(u"ab");
      if (edit) edit->SetSelStart(2);
      k.paste();
      EXPECT_EQ(c->Text(), f.pasted);
      delete c;
    }
  }
  // Nothing leaves a password field; a read-only field copies but keeps its text.
  kov::ResetClipboardForTests();
  auto* secret = Add<TEdit>(10, 10, 0);
  secret->PasswordChar = u'*';
  secret->SetText(u"pw");
  secret->SetFocus();
  secret->SelectAll();
  keySets[0].copy();
  keySets[0].cut();
  EXPECT_EQ(secret->Text(), u"pw");
  EXPECT_FALSE(kov::ClipboardText(0));
  secret->PasswordChar = 0;
  secret->ReadOnly = true;
  secret->SelectAll();
  keySets[1].cut();
  keySets[0].copy();
  EXPECT_EQ(clip(), u"pw");
  keySets[1].paste();
  EXPECT_EQ(secret->Text(), u"pw");
  // Messages do what the keys do.
  secret->ReadOnly = false;
  secret->SetSelStart(0);
  secret->Perform(WM_PASTE, 0, 0);
  EXPECT_EQ(secret->Text(), u"pwpw");
  secret->SelectAll();
  secret->Perform(WM_CLEAR, 0, 0);
  EXPECT_EQ(secret->Text(), u"");
  kov::ResetClipboardForTests();
}

// A combo box a drag may start from (automatic drag mode): a press and a
// move past the threshold drag its text away, a click without a move opens
// its list as ever.
TEST_F(StdCtrls, AComboInDragModeOpensItsListOnAClickAndDragsOnAMove) {
  auto* cb = Add<TComboBox>(10, 10, 0);
  cb->Style = csOwnerDrawFixed;
  for (const char16_t* s : {u"Apdiag[1]", u"Apslaves[1]"}) cb->Items.Add(s);
  cb->DragMode = dmAutomatic;
  auto* target = Add<TEdit>(10, 100, 1);
  TObject* dropped = nullptr;
  target->OnDragOver = [](TObject*, TObject*, int, int, TDragState, bool& accept) { accept = true; };
  target->OnDragDrop = [&](TObject*, TObject* source, int, int) { dropped = source; };

  hb_.Click(form->Handle(), 15, 15);
  Pump();
  EXPECT_TRUE(cb->DroppedDown()) << "a click opens the list";
  EXPECT_FALSE(cb->Dragging());
  Key(VK_DOWN);
  Key(VK_RETURN);
  EXPECT_FALSE(cb->DroppedDown());
  EXPECT_EQ(cb->Text(), u"Apdiag[1]");

  // Within the threshold the press is still a click.
  hb_.MouseDown(form->Handle(), 15, 15);
  hb_.MouseMove(form->Handle(), 17, 16);
  hb_.MouseUp(form->Handle(), 17, 16);
  Pump();
  EXPECT_TRUE(cb->DroppedDown());
  Key(VK_ESCAPE);

  hb_.MouseDown(form->Handle(), 15, 15);
  hb_.MouseMove(form->Handle(), 15, 60);
  hb_.MouseMove(form->Handle(), 20, 110);
  hb_.MouseUp(form->Handle(), 20, 110);
  Pump();
  EXPECT_EQ(dropped, cb);
  EXPECT_FALSE(cb->DroppedDown()) << "a drag opens no list";
  EXPECT_FALSE(cb->Dragging());
  EXPECT_EQ(GetCapture(), 0u);
}

// Item changes keep the chosen item, as the Windows list and combo boxes do:
// its index shifts when items come or go before it; only deleting it
// (or clearing the list) leaves no choice.
TEST_F(StdCtrls, ListAndComboBoxesKeepTheChosenItemAcrossItemChanges) {
  struct Step {
    const char* what;
    std::function<void(TListItems&)> change;
    int index;  // afterwards; the chosen text is "c" while it is not -1
  } steps[] = {
      {"add after", [](TListItems& l) { l.Add(u"e"); }, 2},
      {"insert before", [](TListItems& l) { l.Insert(0, u"z"); }, 3},
      {"insert just after", [](TListItems& l) { l.Insert(4, u"y"); }, 3},
      {"insert at its place", [](TListItems& l) { l.Insert(3, u"x"); }, 4},
      {"delete before", [](TListItems& l) { l.Delete(0); }, 3},
      {"delete after", [](TListItems& l) { l.Delete(4); }, 3},
      {"refused delete", [](TListItems& l) { l.Delete(40); }, 3},
      {"rename another", [](TListItems& l) { l.SetStrings(0, u"q"); }, 3},
      {"sort", [](TListItems& l) { l.SetSorted(true); }, 1},  // b c d e q x
      {"sorted add before", [](TListItems& l) { l.Add(u"a0"); }, 2},
      {"delete it", [](TListItems& l) { l.Delete(2); }, -1},
  };
  auto* lb = Add<TListBox>(10, 10, 0);
  auto* cb = Add<TComboBox>(10, 100, 1);
  cb->Style = csDropDownList;
  for (const char16_t* s : {u"a", u"b", u"c", u"d"}) lb->Items.Add(s), cb->Items.Add(s);
  lb->SetItemIndex(2);
  cb->SetItemIndex(2);
  for (const Step& st : steps) {
    st.change(lb->Items);
    st.change(cb->Items);
    EXPECT_EQ(lb->ItemIndex(), st.index) << st.what;
    EXPECT_EQ(cb->ItemIndex(), st.index) << st.what;
    if (st.index >= 0) {
      EXPECT_TRUE(lb->Selected(st.index)) << st.what;
      EXPECT_EQ(lb->Items.Strings(st.index), u"c") << st.what;
      EXPECT_EQ(cb->Text(), u"c") << st.what;
    }
    for (int i = 0; i < lb->Items.Count(); ++i) EXPECT_EQ(lb->Selected(i), i == st.index) << st.what << " " << i;
  }
  EXPECT_EQ(cb->Text(), u"") << "a drop-down list shows no item once its item is gone";

  // Renaming the chosen item shows the new text; clearing forgets the choice.
  cb->SetItemIndex(1);
  cb->Items.SetStrings(1, u"B!");
  EXPECT_EQ(cb->Text(), u"B!");
  lb->SetItemIndex(1);
  lb->Items.Clear();
  cb->Items.Clear();
  EXPECT_EQ(lb->ItemIndex(), -1);
  EXPECT_EQ(cb->ItemIndex(), -1);
  EXPECT_EQ(cb->Text(), u"");
  lb->SetSorted(false);
  lb->Items.Add(u"new");
  EXPECT_FALSE(lb->Selected(0));

  // Several chosen items move with theirs.
  lb->MultiSelect = true;
  for (const char16_t* s : {u"b", u"c", u"d"}) lb->Items.Add(s);  // new b c d
  lb->SetSelected(1, true);
  lb->SetSelected(3, true);
  lb->Items.Insert(0, u"top");  // top new b c d
  lb->Items.Delete(1);          // top b c d
  std::vector<bool> chosen;
  for (int i = 0; i < lb->Items.Count(); ++i) chosen.push_back(lb->Selected(i));
  EXPECT_EQ(chosen, (std::vector<bool>{false, true, false, true}));
}

TEST_F(StdCtrls, RadioButtonsOfOneParentCheckOneAndArrowsMoveIt) {
  auto* a = Add<TRadioButton>(10, 10, 0);
  auto* b = Add<TRadioButton>(10, 40, 1);
  auto* c = Add<TRadioButton>(10, 70, 2);
  auto* panel = Add<TWinControl>(150, 10, 3);  // another parent: another group
  auto* d = new TRadioButton(form);
  d->SetParent(panel);
  d->SetChecked(true);
  b->SetChecked(true);
  a->SetFocus();
  a->SetChecked(true);
  EXPECT_FALSE(b->Checked());
  EXPECT_TRUE(d->Checked());
  Key(VK_UP);  // wraps round to the last
  EXPECT_TRUE(c->Focused());
  EXPECT_TRUE(c->Checked());
  EXPECT_FALSE(a->Checked());
  Key(VK_RIGHT);
  EXPECT_TRUE(a->Checked());
  hb_.Click(form->Handle(), 15, 45);
  Pump();
  EXPECT_TRUE(b->Checked());
  EXPECT_EQ(int(a->Checked()) + int(b->Checked()) + int(c->Checked()), 1);
}

}  // namespace
