#include "platform/controls/pagecontrol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/controls/ctrlpaint.h"
#include "platform/controls/memo.h"
#include "platform/controls/stdctrls.h"
#include "platform/system/encoding.h"
#include "support/ui_fixture.h"

namespace {

// A page control at (10, 10) on the form with three sheets.
class PageControlWidget : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    form = MakeForm(0, 0, 400, 300);
    pc = new TPageControl(form);
    pc->SetParent(form);
    pc->SetBounds(10, 10, 300, 200);
    for (const char16_t* caption : {u"One", u"Two", u"Three"}) {
      auto* sheet = new TTabSheet(pc);
      sheet->SetPageControl(pc);
      sheet->SetCaption(caption);
    }
  }
  void Click(TPoint p) {
    hb_.MouseDown(form->Handle(), 10 + p.x, 10 + p.y);
    hb_.MouseUp(form->Handle(), 10 + p.x, 10 + p.y);
    Pump();
  }
  static TPoint Centre(const TRect& r) { return TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}; }

  TForm* form = nullptr;
  TPageControl* pc = nullptr;
};

TEST_F(PageControlWidget, APressOnATabShowsItsSheetOnly) {
  int changes = 0;
  pc->OnChange = [&](TObject*) { ++changes; };
  EXPECT_EQ(pc->ActivePageIndex(), 0);
  Click(Centre(pc->TabRect(2)));
  EXPECT_EQ(pc->ActivePageIndex(), 2);
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(pc->Pages(2)->Visible());
  EXPECT_FALSE(pc->Pages(0)->Visible());
  EXPECT_FALSE(pc->Pages(1)->Visible());
  Click(Centre(pc->TabRect(2)));
  Click(TPoint{pc->Width() - 3, 5});  // right of the tabs
  EXPECT_EQ(changes, 1);
  pc->SetActivePageIndex(3);
  EXPECT_EQ(pc->ActivePageIndex(), 2);
}

// Ctrl+Tab and Ctrl+Shift+Tab turn the pages from any control inside,
// round the ends, and so do Ctrl+PgDn and Ctrl+PgUp. A focus on the page
// that goes moves to the page control.
TEST_F(PageControlWidget, CtrlTabAndCtrlPageKeysTurnThePages) {
  form->Show();
  auto* edit = new TEdit(form);
  edit->SetParent(pc->Pages(0));
  edit->SetBounds(10, 10, 100, 21);
  auto* button = new TButton(form);
  button->SetParent(pc->Pages(1));
  button->SetBounds(10, 10, 80, 24);
  int changes = 0;
  pc->OnChange = [&](TObject*) { ++changes; };
  auto chord = [&](std::initializer_list<WORD> held, WORD key) {
    for (WORD h : held) hb_.KeyDown(h);
    hb_.Key(key);
    for (WORD h : held) hb_.KeyUp(h);
    Pump();
  };
  edit->SetFocus();
  Pump();
  chord({VK_CONTROL}, VK_TAB);
  EXPECT_EQ(pc->ActivePageIndex(), 1);
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(pc->Focused()) << "the focus left the hidden page";
  chord({VK_CONTROL, VK_SHIFT}, VK_TAB);
  chord({VK_CONTROL, VK_SHIFT}, VK_TAB);
  EXPECT_EQ(pc->ActivePageIndex(), 2) << "round the first page";
  chord({VK_CONTROL}, VK_NEXT);
  EXPECT_EQ(pc->ActivePageIndex(), 0);
  chord({VK_CONTROL}, VK_PRIOR);
  EXPECT_EQ(pc->ActivePageIndex(), 2);
  chord({VK_CONTROL}, VK_NEXT);
  chord({VK_CONTROL}, VK_NEXT);
  button->SetFocus();
  Pump();
  chord({VK_CONTROL}, VK_NEXT);
  EXPECT_EQ(pc->ActivePageIndex(), 2) << "from a button inside";
  chord({VK_CONTROL}, VK_TAB);
  edit->SetFocus();
  Pump();
  chord({}, VK_TAB);
  EXPECT_EQ(pc->ActivePageIndex(), 0) << "Tab alone moves the focus only";
}

// Ctrl+PgDn and Ctrl+PgUp turn the pages from every control that leaves
// them alone: a radio button and a list combo on a page, and a combo
// outside the page control, as on a tool bar above it. A memo keeps them:
// they are its own page keys.
TEST_F(PageControlWidget, PageKeysTurnThePagesFromEveryControlThatDoesNotUseThem) {
  form->Show();
  auto* radio = new TRadioButton(form);
  radio->SetParent(pc->Pages(0));
  radio->SetBounds(10, 10, 80, 20);
  auto* combo = new TComboBox(form);
  combo->SetParent(pc->Pages(0));
  combo->SetBounds(10, 40, 80, 21);
  combo->Style = csDropDownList;
  combo->Items.Add(u"c:");
  auto* memo = new TMemo(form);
  memo->SetParent(pc->Pages(0));
  memo->SetBounds(10, 70, 80, 60);
  auto* toolCombo = new TComboBox(form);
  toolCombo->SetParent(form);
  toolCombo->SetBounds(320, 10, 70, 21);
  auto chord = [&](std::initializer_list<WORD> held, WORD key) {
    for (WORD h : held) hb_.KeyDown(h);
    hb_.Key(key);
    for (WORD h : held) hb_.KeyUp(h);
    Pump();
  };
  for (TWinControl* from : std::initializer_list<TWinControl*>{radio, combo}) {
    pc->SetActivePageIndex(0);
    from->SetFocus();
    Pump();
    chord({VK_CONTROL}, VK_NEXT);
    EXPECT_EQ(pc->ActivePageIndex(), 1) << from->ClassName();
    chord({VK_CONTROL}, VK_PRIOR);
    EXPECT_EQ(pc->ActivePageIndex(), 0) << from->ClassName();
  }
  toolCombo->SetFocus();
  Pump();
  chord({VK_CONTROL}, VK_TAB);
  EXPECT_EQ(pc->ActivePageIndex(), 1) << "Ctrl+Tab from outside the page control";
  chord({VK_CONTROL}, VK_PRIOR);
  EXPECT_EQ(pc->ActivePageIndex(), 0);
  EXPECT_TRUE(toolCombo->Focused());
  memo->SetFocus();
  Pump();
  chord({VK_CONTROL}, VK_NEXT);
  EXPECT_EQ(pc->ActivePageIndex(), 0) << "a memo keeps its page keys";
}

// A press on a tab gives the tabs the focus, even when they are no Tab
// stop; Left and Right then turn to the page beside, and stop at the ends.
TEST_F(PageControlWidget, ArrowsOnTheFocusedTabsTurnThePages) {
  form->Show();
  pc->TabStop = false;
  int changes = 0;
  pc->OnChange = [&](TObject*) { ++changes; };
  Click(Centre(pc->TabRect(0)));
  EXPECT_TRUE(pc->Focused());
  const struct {
    WORD key;
    int page;
  } steps[] = {{VK_RIGHT, 1}, {VK_RIGHT, 2}, {VK_RIGHT, 2}, {VK_LEFT, 1}, {VK_LEFT, 0}, {VK_LEFT, 0}};
  for (const auto& step : steps) {
    hb_.Key(step.key);
    Pump();
    EXPECT_EQ(pc->ActivePageIndex(), step.page);
  }
  EXPECT_EQ(changes, 4);
  EXPECT_TRUE(pc->Focused());
}

// Twelve tabs in one row of 300 pixels: the row ends in two arrows that
// scroll it a tab at a time; a tab out of the row takes no press, the keys
// reach every page and the row follows them, and a tab cut by the arrows
// scrolls in whole when pressed.
TEST_F(PageControlWidget, ARowTooWideScrollsByItsArrowsAndFollowsTheActivePage) {
  form->Show();
  for (int i = 3; i < 12; ++i) {
    auto* sheet = new TTabSheet(pc);
    sheet->SetPageControl(pc);
    sheet->SetCaption(u"Page " + AnsiToWide(std::to_string(i)));
  }
  ASSERT_TRUE(pc->TabsScroll());
  const TRect left = pc->ScrollArrowRect(false), right = pc->ScrollArrowRect(true);
  EXPECT_EQ(right.Right, pc->Width());
  EXPECT_EQ(left.Right, right.Left);
  // Whole tabs and the tab under the arrows: the ones shown.
  auto shown = [&] {
    std::vector<int> v;
    for (int i = 0; i < pc->PageCount(); ++i)
      if (pc->IndexOfTabAt(pc->TabRect(i).Left + 1, Centre(pc->TabRect(i)).y) == i) v.push_back(i);
    return v;
  };
  const std::vector<int> first = shown();
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first.front(), 0);
  EXPECT_LT(first.back(), 11);
  EXPECT_EQ(pc->IndexOfTabAt(Centre(right).x, Centre(right).y), -1) << "the arrows are no tab";

  Click(Centre(left));
  EXPECT_EQ(pc->FirstShownTab(), 0) << "nothing before the first";
  for (int k = 1; k <= 3; ++k) {
    Click(Centre(right));
    EXPECT_EQ(pc->FirstShownTab(), k);
    EXPECT_EQ(shown().front(), k);
  }
  EXPECT_EQ(pc->ActivePageIndex(), 0) << "scrolling turns no page";
  Click(Centre(left));
  EXPECT_EQ(pc->FirstShownTab(), 2);
  for (int k = 0; k < 20; ++k) Click(Centre(right));
  EXPECT_EQ(shown().back(), 11) << "as far as the last tab, no further";
  EXPECT_LT(pc->TabRect(11).Right, left.Left + 1);
  Click(Centre(pc->TabRect(11)));
  EXPECT_EQ(pc->ActivePageIndex(), 11) << "a tab scrolled in takes its press";

  // The keys from the last page back to the first: the row follows.
  for (int page = 10; page >= 0; --page) {
    hb_.Key(VK_LEFT);
    Pump();
    ASSERT_EQ(pc->ActivePageIndex(), page);
    const std::vector<int> now = shown();
    EXPECT_NE(std::find(now.begin(), now.end(), page), now.end()) << page;
  }
  EXPECT_EQ(pc->FirstShownTab(), 0);
  for (int page = 1; page <= 11; ++page) {
    hb_.Key(VK_RIGHT);
    Pump();
    const std::vector<int> now = shown();
    EXPECT_NE(std::find(now.begin(), now.end(), page), now.end()) << page;
  }
  // A tab the arrows cut scrolls in whole when pressed.
  pc->SetActivePageIndex(0);
  const int cut = shown().back();
  ASSERT_GT(pc->TabRect(cut).Right, left.Left);
  Click(TPoint{pc->TabRect(cut).Left + 2, Centre(pc->TabRect(cut)).y});
  EXPECT_EQ(pc->ActivePageIndex(), cut);
  EXPECT_LE(pc->TabRect(cut).Right, left.Left);

  // Wide enough again: no arrows, every tab from the first.
  pc->SetBounds(10, 10, 2000, 200);
  EXPECT_FALSE(pc->TabsScroll());
  EXPECT_EQ(pc->ScrollArrowRect(true), TRect{});
  EXPECT_EQ(shown().size(), 12u);
}

TEST_F(PageControlWidget, SheetsFillTheAreaBesideTheTabs) {
  const TRect top = pc->DisplayRect();
  EXPECT_GT(top.Top, pc->TabRect(0).Bottom - 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(pc->Pages(i)->BoundsRect(), top);
  pc->SetTabPosition(tpBottom);
  const TRect bottom = pc->DisplayRect();
  EXPECT_LT(bottom.Bottom, pc->TabRect(0).Top + 1);
  EXPECT_EQ(pc->Pages(1)->BoundsRect(), bottom);
  EXPECT_EQ(bottom.Height(), top.Height());

  // Narrow: one row, or one row per tab when tabs wrap.
  pc->SetTabPosition(tpTop);
  pc->SetBounds(10, 10, 60, 200);
  EXPECT_EQ(pc->TabRect(2).Top, pc->TabRect(0).Top);
  pc->SetMultiLine(true);
  EXPECT_GT(pc->TabRect(1).Top, pc->TabRect(0).Top);
  EXPECT_GT(pc->TabRect(2).Top, pc->TabRect(1).Top);
  EXPECT_GE(pc->DisplayRect().Top, pc->TabRect(2).Bottom);
}

TEST_F(PageControlWidget, FreeingTheActiveSheetShowsItsNeighbour) {
  pc->SetActivePageIndex(1);
  delete pc->Pages(1);
  EXPECT_EQ(pc->PageCount(), 2);
  EXPECT_EQ(pc->ActivePage()->Caption(), u"Three");
  EXPECT_TRUE(pc->ActivePage()->Visible());
  delete pc->Pages(1);
  EXPECT_EQ(pc->ActivePage()->Caption(), u"One");
  delete pc->Pages(0);
  EXPECT_EQ(pc->ActivePageIndex(), -1);
  EXPECT_EQ(pc->ActivePage(), nullptr);
}

TEST_F(PageControlWidget, ImagesAreCutFromTheStripAndDrawnWithoutTheirMask) {
  TBitmap strip(32, 8);
  strip.Canvas().Brush.Color = clRed;
  strip.Canvas().FillRect(TRect{0, 0, 16, 8});
  strip.Canvas().Brush.Color = clBlue;
  strip.Canvas().FillRect(TRect{16, 0, 32, 8});
  strip.Canvas().Brush.Color = clWhite;
  strip.Canvas().FillRect(TRect{0, 0, 4, 8});  // the mask colour
  auto* images = new TImageList(pc, 16, 8);
  EXPECT_EQ(images->AddMasked(strip, clWhite), 0);
  EXPECT_EQ(images->AddMasked(TBitmap(), clWhite), -1);
  EXPECT_EQ(images->Count(), 2);
  EXPECT_EQ(images->Image(1)->Pixels().At(0, 0), ColorToPixel(clBlue));

  TBitmap target(20, 10);
  target.Canvas().Brush.Color = clLime;
  target.Canvas().FillRect(TRect{0, 0, 20, 10});
  images->Draw(target.Canvas(), 0, 0, 0);
  EXPECT_EQ(target.Pixels().At(1, 1), ColorToPixel(clLime));
  EXPECT_EQ(target.Pixels().At(8, 1), ColorToPixel(clRed));

  // On a tab: the sheet's image index chooses the image.
  pc->Pages(0)->ImageIndex = 1;
  pc->SetImages(images);
  TBitmap shot(400, 300);
  kov::PaintControlTree(form, shot.Canvas());
  const TRect tab = pc->TabRect(0);
  bool blue = false;
  for (int x = tab.Left; x < tab.Right; ++x) blue |= shot.Pixels().At(10 + x, 10 + tab.Top + tab.Height() / 2) == ColorToPixel(clBlue);
  EXPECT_TRUE(blue);

  const HIMAGELIST h = images->Handle();
  EXPECT_EQ(ImageListFromHandle(h), images);
  delete images;
  EXPECT_EQ(pc->Images(), nullptr);
  EXPECT_EQ(ImageListFromHandle(h), nullptr);
  EXPECT_EQ(ImageListFromHandle(h + 1), nullptr);
  pc->Repaint();
}

}  // namespace
