#include <gtest/gtest.h>

#include "platform/checklistbox.h"
#include "platform/listview.h"
#include "platform/treeview.h"
#include "support/ui_fixture.h"

namespace {

class ListControls : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    form = MakeForm(100, 100, 300, 200);
  }
  template <class T>
  T* Add() {
    auto* c = new T(form);
    c->SetParent(form);
    c->SetBounds(10, 10, 200, 150);
    c->SetFocus();
    return c;
  }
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
  EXPECT_FALSE(list->SetChecked(3, true));
  list->SetSorted(true);
  EXPECT_TRUE(list->Checked(2)) << "c moved last with its check";
  EXPECT_FALSE(list->Checked(0));
  list->Items.Insert(0, u"z");
  list->Items.Delete(1);
  EXPECT_TRUE(list->Checked(2));
  // A press on the box flips it; space flips the current item.
  const TRect r = list->ItemRect(1);
  list->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.Left + 5, r.Top + 3));
  EXPECT_TRUE(list->Checked(1));
  EXPECT_EQ(list->ItemIndex(), 1);
  hb_.Char(u' ');
  Pump();
  EXPECT_FALSE(list->Checked(1));
  EXPECT_EQ(clicks, 2);
  list->Items.Clear();
  EXPECT_FALSE(list->Checked(0));
}

TEST_F(ListControls, TreeKeysMoveThroughShownNodesAndExpandThem) {
  auto* tree = Add<TTreeView>();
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
  EXPECT_EQ(tree->SaveToText(), "A\r\nb\r\n\ty\r\n\tz\r\n");
}

TEST_F(ListControls, ListViewKeysSelectAndTheHeaderReportsItsColumn) {
  auto* view = Add<TListView>();
  view->SetViewStyle(vsReport);
  view->AddColumn(u"Un", 40);
  view->AddColumn(u"Deux", 60);
  for (const char16_t* s : {u"x", u"y", u"z"}) view->AddItem(s);
  Key(VK_DOWN);
  EXPECT_EQ(view->ItemIndex(), 0);
  Key(VK_END);
  EXPECT_EQ(view->ItemIndex(), 2);
  view->DeleteItem(0);
  EXPECT_EQ(view->ItemIndex(), 1) << "the selection stays on its item";
  int clicked = -1;
  view->OnColumnClick = [&](TListView*, int c) { clicked = c; };
  view->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(45, 3));
  EXPECT_EQ(clicked, 1);
  const TRect r = view->ItemRect(0);
  view->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, r.Top + 2));
  EXPECT_EQ(view->ItemIndex(), 0);
  view->Item(0)->SubItems = {u"a much longer text"};
  view->AutoSizeColumn(1);
  EXPECT_GT(view->Column(1)->Width, view->StringWidth(u"a much longer text"));
  EXPECT_FALSE(view->SetItemIndex(5));
}

}  // namespace
