/*
 * Tests the list-like controls: check list boxes, tree views, list views, and the track bars,
 * up-downs, sliders and knobs that appear in a paint check. Each test builds a control on a
 * fixture form, then drives it by key events, by messages sent straight to the control, or by
 * direct calls. Results are checked through the control's own state or by painting the form with
 * kov::PaintControlTree into a TBitmap and reading back pixels. Pixel positions are taken in form
 * coordinates, so each one is offset by where the control's client area sits on the form.
 */
#include <gtest/gtest.h>

#include "platform/draw/bitmap.h"
#include "platform/controls/checklistbox.h"
#include "platform/controls/ctrlpaint.h"
#include "platform/controls/listview.h"
#include "platform/controls/scalecontrols.h"
#include "platform/controls/trackbar.h"
#include "platform/controls/treeview.h"
#include "platform/controls/updown.h"
#include "support/ui_fixture.h"

namespace {

// The fixture gives every test a 300×200 form at (100, 100).
class ListControls : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    form = MakeForm(100, 100, 300, 200);
  }
  // The control is owned and parented by the form and placed at (10, 10) with size 200×150. It
  // takes the focus so that Key reaches it.
  template <class T>
  T* Add() {
    auto* c = new T(form);
    c->SetParent(form);
    c->SetBounds(10, 10, 200, 150);
    c->SetFocus();
    return c;
  }
  // The key goes to the focused control, and the pump delivers it before the next check.
  void Key(WORD vk) {
    hb_.Key(vk);
    Pump();
  }
  TForm* form = nullptr;
};

TEST_F(ListControls, CheckListChecksFollowTheirItems) {
  auto* list = Add<TCheckListBox>();
  for (const char16_t* s : {u"c", u"a", u"b"}) list->Items.Add(s);
  int clicks = 0;
  list->OnClickCheck = [&](TObject*) { ++clicks; };
  list->SetChecked(0, true);  // "c"
  // There are only three items (0 to 2), so index 3 is refused.
  EXPECT_FALSE(list->SetChecked(3, true));
  // Sorting turns c, a, b into a, b, c, and the check travels with "c" to index 2.
  list->SetSorted(true);
  EXPECT_TRUE(list->Checked(2)) << "c moved last with its check";
  EXPECT_FALSE(list->Checked(0));
  list->Items.Insert(0, u"z");
  // Inserting "z" gives z, a, b, c. Deleting index 1 removes "a", which leaves z, b, c with "c"
  // still at 2 and still checked.
  list->Items.Delete(1);
  EXPECT_TRUE(list->Checked(2));
  // A press on the box flips it; space flips the current item.
  const TRect r = list->ItemRect(1);
  // A point 5 px in and 3 px down from the item's corner lies on its box, so the press flips item
  // 1 and makes it current.
  list->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.Left + 5, r.Top + 3));
  EXPECT_TRUE(list->Checked(1));
  EXPECT_EQ(list->ItemIndex(), 1);
  hb_.Char(u' ');
  Pump();
  EXPECT_FALSE(list->Checked(1));
  // Only the press and the space count. The SetChecked call made before in code did not fire
  // OnClickCheck.
  EXPECT_EQ(clicks, 2);
  list->Items.Clear();
  // Asking for a check on an emptied list answers false.
  EXPECT_FALSE(list->Checked(0));
}

TEST_F(ListControls, CheckListTextsStandWholeAfterTheirBoxes) {
  auto* list = new TCheckListBox(form);
  list->SetParent(form);
  list->SetBounds(10, 10, 200, 150);
  for (const char16_t* s : {u"Un", u"Deux", u"Trois"}) list->Items.Add(s);
  TBitmap picture(300, 200);
  kov::PaintControlTree(form, picture.Canvas());
  const TColor ink = ColorToRGB(clWindowText);
  // First and last column of ink in a band of a canvas, -1 when none.
  auto span = [&](TCanvas& cv, int x0, int x1, int y0, int y1) {
    std::pair<int, int> s{-1, -1};
    for (int x = x0; x < x1; ++x)
      for (int y = y0; y < y1; ++y)
        if (cv.GetPixel(x, y) == ink) {
          if (s.first < 0) s.first = x;
          s.second = x;
        }
    return s;
  };
  // The picture is the form's canvas, so each item rectangle is shifted by the list's client
  // origin on the form.
  const TPoint o = form->ScreenToClient(list->ClientOrigin());
  for (int i = 0; i < 3; ++i) {
    const std::u16string text = list->Items.Strings(i);
    SCOPED_TRACE(std::string(text.begin(), text.end()));
    const TRect r = list->ItemRect(i);
    const auto shown = span(picture.Canvas(), o.x + r.Left, o.x + r.Right, o.y + r.Top, o.y + r.Bottom);
    // The box's frame at the item's left.
    EXPECT_EQ(picture.Canvas().GetPixel(o.x + r.Left + 2, o.y + r.Top + r.Height() / 2), ColorToRGB(clBtnShadow));
    // Each text is drawn alone on white in the list's font, which gives its full width in ink to
    // compare with the width painted in the list.
    TBitmap alone(200, 40);
    alone.Canvas().Brush.Color = clWhite;
    alone.Canvas().FillRect(TRect{0, 0, 200, 40});
    alone.Canvas().Font = list->Font;
    alone.Canvas().TextOut(0, 0, text);
    const auto whole = span(alone.Canvas(), 0, 200, 0, 40);
    ASSERT_GE(shown.first, 0);
    // The painted text must begin at least 13 px right of the item's left edge, past the box.
    EXPECT_GE(shown.first - o.x, 13) << "over the box";
    EXPECT_EQ(shown.second - shown.first, whole.second - whole.first) << "letters missing";
  }
}

// A paint of a long check list measures the items it shows, not every item
// once for each item before it.
TEST_F(ListControls, CheckListPaintsTheItemsItShowsOnly) {
  auto* list = Add<TCheckListBox>();
  // Owner-draw-variable makes the list ask OnMeasureItem for every height it needs, so the counter
  // sees each measurement.
  list->Style = lbOwnerDrawVariable;
  int measured = 0;
  list->OnMeasureItem = [&](TObject*, int, int& h) {
    ++measured;
    h = 13;
  };
  for (int i = 0; i < 2000; ++i) list->Items.Add(u"Station");
  list->SetChecked(1, true);
  TBitmap picture(300, 200);
  measured = 0;
  kov::PaintControlTree(form, picture.Canvas());
  // About 150 / 13 ≈ 12 items fit on screen. Measuring every earlier item for each item would take
  // about two million calls, so 1000 separates the two.
  EXPECT_LT(measured, 1000);
  // The boxes shown are still drawn, a tick in the second.
  const TPoint o = form->ScreenToClient(list->ClientOrigin());
  const TRect r = list->ItemRect(1);
  EXPECT_EQ(picture.Canvas().GetPixel(o.x + r.Left + 2, o.y + r.Top + r.Height() / 2), ColorToRGB(clBtnShadow));
}

TEST_F(ListControls, TreeKeysMoveThroughShownNodesAndExpandThem) {
  auto* tree = Add<TTreeView>();
  // A tab makes a line a child of the line above. This builds A with children A1 and A2, followed
  // by B.
  tree->LoadFromText("A\r\n\tA1\r\n\tA2\r\nB\r\n");
  ASSERT_EQ(tree->Count(), 4);
  EXPECT_EQ(tree->VisibleNodes().size(), 2u) << "children hidden until expanded";
  const struct {
    WORD key;
    const char16_t* selected;
  } steps[] = {{VK_DOWN, u"A"}, {VK_RIGHT, u"A"}, {VK_DOWN, u"A1"}, {VK_END, u"B"},
               {VK_UP, u"A2"}, {VK_LEFT, u"A"}, {VK_LEFT, u"A"}, {VK_DOWN, u"B"}};
  for (const auto& st : steps) {
    Key(st.key);
    ASSERT_NE(tree->Selected(), nullptr);
    EXPECT_EQ(tree->Selected()->Text, st.selected) << st.key;
  }
  // A press on a node's button flips it.
  tree->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 2));
  EXPECT_TRUE(tree->Node(0)->Expanded);
  tree->FullCollapse();
  EXPECT_FALSE(tree->Node(0)->Expanded);
  tree->LoadFromText("b\r\n\tz\r\n\ty\r\nA\r\n");
  tree->AlphaSort();
  // AlphaSort orders the roots and also the children within b.
  EXPECT_EQ(tree->SaveToText(), "A\r\nb\r\n\ty\r\n\tz\r\n");
}

// Node numbers stay in tree order however the tree changes: added at the
// end, inserted before others, children added to earlier nodes, deleted, sorted.
TEST_F(ListControls, TreeNodesAreNumberedInTreeOrderThroughEveryChange) {
  auto* tree = Add<TTreeView>();
  auto texts = [&] {
    std::u16string s;
    for (int i = 0; i < tree->Count(); ++i) s += tree->Node(i)->Text + u" ";
    return s;
  };
  TTreeNode* b = tree->Add(nullptr, u"b");
  tree->AddChild(b, u"b1");
  // Insert puts the new node before b, not after it.
  TTreeNode* a = tree->Insert(b, u"a");
  tree->AddChild(b, u"b2");
  EXPECT_EQ(texts(), u"a b b1 b2 ");
  tree->AddChild(a, u"a1");
  EXPECT_EQ(texts(), u"a a1 b b1 b2 ") << "a child of an earlier node comes before the later ones";
  // At this point Node(3) is b1, and its new child comes right after it.
  tree->AddChild(tree->Node(3), u"b1x");
  tree->Add(nullptr, u"c");
  EXPECT_EQ(texts(), u"a a1 b b1 b1x b2 c ");
  EXPECT_EQ(tree->AbsoluteIndex(tree->Node(5)), 5);
  // Deleting b removes its whole subtree, b1, b1x and b2, along with it.
  tree->Delete(b);
  EXPECT_EQ(texts(), u"a a1 c ");
  EXPECT_EQ(tree->AbsoluteIndex(b), -1);
  tree->Add(nullptr, u"0");
  tree->AlphaSort();
  EXPECT_EQ(texts(), u"0 a a1 c ");
  tree->Clear();
  EXPECT_EQ(tree->Count(), 0);
  // Asking an empty tree for any node gives nullptr.
  EXPECT_EQ(tree->Node(0), nullptr);
  tree->Add(nullptr, u"z");
  EXPECT_EQ(texts(), u"z ");
}

TEST_F(ListControls, ListViewKeysSelectAndTheHeaderReportsItsColumn) {
  auto* view = Add<TListView>();
  view->SetViewStyle(vsReport);
  view->AddColumn(u"Un", 40);
  view->AddColumn(u"Deux", 60);
  for (const char16_t* s : {u"x", u"y", u"z"}) view->AddItem(s);
  // With nothing selected, Down selects the first item.
  Key(VK_DOWN);
  EXPECT_EQ(view->ItemIndex(), 0);
  Key(VK_END);
  EXPECT_EQ(view->ItemIndex(), 2);
  view->DeleteItem(0);
  EXPECT_EQ(view->ItemIndex(), 1) << "the selection stays on its item";
  int clicked = -1;
  view->OnColumnClick = [&](TListView*, int c) { clicked = c; };
  // y = 3 falls in the header, and x = 45 is past the first column's 40 px, so column 1 is
  // reported.
  view->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(45, 3));
  EXPECT_EQ(clicked, 1);
  const TRect r = view->ItemRect(0);
  // y is 2 px below the top of the first item's row, so the press selects it rather than a column.
  view->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, r.Top + 2));
  EXPECT_EQ(view->ItemIndex(), 0);
  view->Item(0)->SubItems = {u"a much longer text"};
  view->AutoSizeColumn(1);
  EXPECT_GT(view->Column(1)->Width, view->StringWidth(u"a much longer text"));
  // Only two items remain, so index 5 is refused.
  EXPECT_FALSE(view->SetItemIndex(5));
}

TEST_F(ListControls, AutoSizedColumnsFollowTheirTextsWhileOn) {
  auto* view = Add<TListView>();
  view->SetViewStyle(vsReport);
  view->AddColumn(u"Un", 300);
  view->AddItem(u"x");
  // Turning auto size on shrinks the 300 px column to fit "x".
  view->SetColumnsAutoSize(true);
  const int narrow = view->Column(0)->Width;
  EXPECT_LT(narrow, 300);
  view->Item(0)->Caption = u"a much longer text";
  TBitmap picture(300, 200);
  // The caption change shows up in the column width by the next paint, while auto size is on.
  kov::PaintControlTree(form, picture.Canvas());
  EXPECT_GT(view->Column(0)->Width, view->StringWidth(u"a much longer text"));
  view->SetColumnsAutoSize(false);
  view->Item(0)->Caption = u"x";
  kov::PaintControlTree(form, picture.Canvas());
  // Once auto size is off, a shorter caption no longer narrows the column.
  EXPECT_GT(view->Column(0)->Width, narrow) << "switched off, the width stays";
}

TEST_F(ListControls, EveryControlPaintsMoreThanItsBackground) {
  form->SetBounds(0, 0, 640, 400);
  form->Color = clBtnFace;
  std::vector<TWinControl*> controls;
  auto place = [&](TWinControl* c, int x, int y, int w, int h) {
    c->SetParent(form);
    c->SetBounds(x, y, w, h);
    c->Color = clWhite;
    controls.push_back(c);
  };
  auto* report = new TListView(form);
  report->SetViewStyle(vsReport);
  report->AddColumn(u"Nom");
  report->AddItem(u"un");
  report->Item(0)->SubItems = {u"x"};
  report->GridLines = true;
  place(report, 0, 0, 150, 90);
  // The icon view is placed at x = 160 and the list view at x = 320.
  for (TViewStyle st : {vsIcon, vsList}) {
    auto* v = new TListView(form);
    v->SetViewStyle(st);
    v->AddItem(u"deux");
    v->SetItemIndex(0);
    v->HideSelection = false;
    place(v, st == vsIcon ? 160 : 320, 0, 150, 90);
  }
  auto* tree = new TTreeView(form);
  tree->LoadFromText("A\r\n\tB\r\n");
  tree->SetSelected(tree->Node(1));
  place(tree, 480, 0, 150, 90);
  auto* checks = new TCheckListBox(form);
  checks->Items.Add(u"coche");
  checks->SetChecked(0, true);
  place(checks, 0, 100, 150, 90);
  auto* bar = new TTrackBar(form);
  bar->SetSelEnd(5);
  bar->SetTickMarks(tmBoth);
  place(bar, 160, 100, 150, 45);
  auto* updown = new TUpDown(form);
  place(updown, 320, 100, 17, 25);
  auto* slider = new TiSlider(form);
  place(slider, 480, 100, 50, 200);
  auto* knob = new TiKnob(form);
  place(knob, 0, 200, 120, 120);
  auto* flat = new TTrackBar(form);
  flat->SetOrientation(trVertical);
  place(flat, 160, 200, 45, 150);

  TBitmap picture(640, 400);
  kov::PaintControlTree(form, picture.Canvas());
  for (TWinControl* c : controls) {
    SCOPED_TRACE(c->ClassName());
    const TRect r = c->BoundsRect();
    // The background is sampled 2 px above the bottom edge at the middle, where these controls
    // draw nothing. The test then counts pixels that differ from it and requires more than 20.
    const TColor bg = picture.Canvas().GetPixel(r.Left + r.Width() / 2, r.Bottom - 2);
    int ink = 0;
    for (int y = r.Top; y < r.Bottom; ++y)
      for (int x = r.Left; x < r.Right; ++x) ink += picture.Canvas().GetPixel(x, y) != bg;
    EXPECT_GT(ink, 20);
  }
}

}  // namespace
