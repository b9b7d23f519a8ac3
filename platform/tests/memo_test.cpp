#include "platform/controls/memo.h"

#include <gtest/gtest.h>

#include "platform/controls/ctrlpaint.h"
#include "platform/controls/stdctrls.h"
#include "support/ui_fixture.h"

namespace {

class Memo : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    form = MakeForm(100, 100, 300, 200);
    memo = new TMemo(form);
    memo->SetParent(form);
    memo->SetBounds(10, 10, 150, 100);
  }
  void Type(const std::u16string& s) {
    for (char16_t ch : s) {
      if (ch == u'\r') hb_.Key(VK_RETURN);
      else hb_.Char(ch);
    }
    Pump();
  }
  void Key(WORD vk, bool shift = false) {
    if (shift) hb_.KeyDown(VK_SHIFT);
    hb_.Key(vk);
    if (shift) hb_.KeyUp(VK_SHIFT);
    Pump();
  }
  TForm* form = nullptr;
  TMemo* memo = nullptr;
};

TEST_F(Memo, LinesAreAViewOnTheTextAndRefuseBadIndexes) {
  EXPECT_EQ(memo->Lines.Count(), 0);
  memo->Lines.Add(u"one");
  memo->Lines.Add(u"two");
  memo->Lines.Insert(1, u"mid");
  EXPECT_EQ(memo->Text(), u"one\r\nmid\r\ntwo");
  EXPECT_TRUE(memo->Lines.SetStrings(2, u"three"));
  EXPECT_TRUE(memo->Lines.Delete(0));
  EXPECT_EQ(memo->Text(), u"mid\r\nthree");

  for (int bad : {-1, 2, 1000}) {
    EXPECT_EQ(memo->Lines.Strings(bad), u"") << bad;
    EXPECT_FALSE(memo->Lines.SetStrings(bad, u"x")) << bad;
    EXPECT_FALSE(memo->Lines.Delete(bad)) << bad;
  }
  EXPECT_FALSE(memo->Lines.Insert(3, u"x"));
  EXPECT_EQ(memo->Text(), u"mid\r\nthree");

  // A final line break ends the last line; LF alone also breaks lines.
  memo->SetText(u"a\r\nb\r\n");
  EXPECT_EQ(memo->Lines.Count(), 2);
  memo->SetText(u"a\nb\rc");
  EXPECT_EQ(memo->Lines.Count(), 3);
  EXPECT_EQ(memo->Lines.Strings(2), u"c");
}

TEST_F(Memo, TypingEnterArrowsAndDeletingAcrossLines) {
  memo->SetFocus();
  Type(u"ab\rcd\re");
  EXPECT_EQ(memo->Text(), u"ab\r\ncd\r\ne");
  EXPECT_TRUE(memo->Modified);
  EXPECT_EQ(memo->CaretXY().y, 2);

  Key(VK_UP);
  Key(VK_END);
  EXPECT_EQ(memo->CaretXY().x, 2);
  EXPECT_EQ(memo->CaretXY().y, 1);
  Key(VK_RIGHT);  // over the line break in one step
  EXPECT_EQ(memo->CaretXY().y, 2);
  EXPECT_EQ(memo->CaretXY().x, 0);
  Key(VK_BACK);  // joins the lines, the whole CR LF goes
  EXPECT_EQ(memo->Text(), u"ab\r\ncde");
  Key(VK_HOME);
  Key(VK_UP);
  Key(VK_END);
  Key(VK_DELETE);
  EXPECT_EQ(memo->Text(), u"abcde");

  Key(VK_HOME);
  Key(VK_RIGHT, true);
  Key(VK_RIGHT, true);
  EXPECT_EQ(memo->SelText(), u"ab");
  Type(u"X");
  EXPECT_EQ(memo->Text(), u"Xcde");

  memo->ReadOnly = true;
  Type(u"y\r");
  Key(VK_DELETE);
  EXPECT_EQ(memo->Text(), u"Xcde");

  // Enter goes to the form's default button when the memo does not want it.
  memo->ReadOnly = false;
  memo->WantReturns = false;
  auto* ok = new TButton(form);
  ok->SetParent(form);
  ok->SetBounds(200, 10, 60, 24);
  ok->Default = true;
  int clicks = 0;
  ok->OnClick = [&](TObject*) { ++clicks; };
  Key(VK_RETURN);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(memo->Text(), u"Xcde");
}

TEST_F(Memo, PressAndDragSelectAcrossLines) {
  memo->Font.Name = kTestBoxFontName;  // every character as wide as the next
  memo->SetText(u"abcdef\r\nghijkl");
  const int lh = memo->LineHeight();
  const int cw = kov::MeasureCanvas(memo->Font).TextWidth("a");
  // Form coordinates of the boundary before column col of a line.
  auto at = [&](int col, int line) { return TPoint{10 + 2 + 2 + col * cw, 10 + 2 + line * lh + lh / 2}; };
  TPoint p = at(2, 0);
  hb_.MouseDown(form->Handle(), p.x, p.y);
  Pump();
  EXPECT_TRUE(memo->Focused());
  EXPECT_EQ(memo->SelStart(), 2);
  p = at(3, 1);
  hb_.MouseMove(form->Handle(), p.x, p.y);
  hb_.MouseUp(form->Handle(), p.x, p.y);
  Pump();
  EXPECT_EQ(memo->SelText(), u"cdef\r\nghi");
  p = at(5, 0);
  hb_.MouseMove(form->Handle(), p.x, p.y);  // no button: no change
  Pump();
  EXPECT_EQ(memo->SelText(), u"cdef\r\nghi");
}

// A memo that does not take tabs gives Tab to the form, as an edit does;
// one that takes tabs types them, and Ctrl+Tab moves on from it without
// typing one, though the keyboard layout makes a tab of it: no field keeps
// the keyboard to itself.
TEST_F(Memo, TabLeavesAMemoThatTakesNoTabsAndCtrlTabLeavesEveryMemo) {
  auto* next = new TEdit(form);
  next->SetParent(form);
  next->SetBounds(10, 150, 100, 21);
  memo->TabOrder = 0;
  next->TabOrder = 1;
  auto tab = [&](std::initializer_list<WORD> held) {
    for (WORD h : held) hb_.KeyDown(h);
    kov::QueueKeyInput(VK_TAB, true, u'\t');
    kov::QueueKeyInput(VK_TAB, false);
    for (WORD h : held) hb_.KeyUp(h);
    Pump();
  };
  memo->SetFocus();
  Pump();
  tab({});
  EXPECT_TRUE(next->Focused()) << "Tab stayed in a memo that takes no tabs";
  EXPECT_EQ(memo->Text(), u"");

  memo->WantTabs = true;
  memo->SetFocus();
  Pump();
  tab({});
  EXPECT_EQ(memo->Text(), u"\t");
  EXPECT_TRUE(memo->Focused());
  tab({VK_CONTROL});
  EXPECT_TRUE(next->Focused()) << "Ctrl+Tab stayed in the memo";
  EXPECT_EQ(memo->Text(), u"\t") << "Ctrl+Tab typed a tab";
  tab({VK_CONTROL, VK_SHIFT});
  EXPECT_TRUE(memo->Focused()) << "Ctrl+Shift+Tab goes back";
  EXPECT_EQ(memo->Text(), u"\t");
}

TEST_F(Memo, LongTextsAreCutAtTheLimit) {
  memo->SetMaxLength(6);
  memo->Lines.Add(u"abcd");
  memo->Lines.Add(u"efgh");
  EXPECT_EQ(memo->Text(), u"abcd\r\n");
  memo->SetFocus();
  memo->SetSelStart(6);
  Type(u"xyz");
  EXPECT_EQ(memo->Text(), u"abcd\r\n");
  memo->SetSelStart(0);
  memo->SetSelLength(2);
  Type(u"123");  // replacing two characters leaves room for two
  EXPECT_EQ(memo->Text(), u"12cd\r\n");
}

TEST_F(Memo, ScrollsByMessagesBarsAndWithTheCaret) {
  memo->ScrollBars = ssVertical;
  for (int i = 0; i < 40; ++i) memo->Lines.Add(u"line " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)));
  const int visible = memo->VisibleLines();
  ASSERT_GT(visible, 2);
  ASSERT_LT(visible, 40);
  EXPECT_EQ(memo->ClientWidth(), 150 - 4 - kov::ScrollBarSize());

  memo->Perform(WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(memo->TopLine(), 1);
  memo->Perform(WM_VSCROLL, SB_PAGEDOWN, 0);
  EXPECT_EQ(memo->TopLine(), 1 + visible);
  memo->Perform(WM_VSCROLL, SB_BOTTOM, 0);
  EXPECT_EQ(memo->TopLine(), 40 - visible) << "the view stops with the last line at the bottom";
  memo->Perform(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 5), 0);
  EXPECT_EQ(memo->TopLine(), 5);

  // Bar arrows at the top and bottom of the bar (client coordinates of the form).
  const int barX = 10 + 2 + memo->ClientWidth() + 3;
  hb_.Click(form->Handle(), barX, 10 + 2 + 3);
  Pump();
  EXPECT_EQ(memo->TopLine(), 4);
  hb_.Click(form->Handle(), barX, 10 + 100 - 2 - 3);
  Pump();
  EXPECT_EQ(memo->TopLine(), 5);

  // The caret moving off the view brings the view along.
  memo->SetFocus();
  memo->SetSelStart(0);
  Key(VK_DOWN);
  EXPECT_EQ(memo->TopLine(), 1);
  for (int i = 0; i < visible + 3; ++i) Key(VK_DOWN);
  EXPECT_EQ(memo->CaretXY().y, visible + 4);
  EXPECT_EQ(memo->TopLine(), 5) << "the caret line is the last one shown";
}

}  // namespace
