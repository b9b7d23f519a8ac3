/*
 * Exercises the menu controls on a 200 by 100 form: item trees under a main or popup menu, lookup
 * by command, shortcut and item number, radio groups, bitmaps, the hooks around a click, popups on
 * right click, and the form's routing of WM_COMMAND and shortcut keys to its main menu and menu
 * bar. Items are built with Item, whose click handler appends the item's caption to clicked, so
 * most checks compare that log. SetMenuResponder and SetMenuDropDownResponder take lambdas that
 * answer for the user's choice in a shown menu. TearDown resets both before the next test.
 */
#include "platform/controls/menus.h"

#include <gtest/gtest.h>

#include "platform/draw/bitmap.h"
#include "platform/controls/stdctrls.h"
#include "support/ui_fixture.h"

namespace {

class Menus : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    form = MakeForm(0, 0, 200, 100);
  }
  // Both responders are cleared because the lambdas they hold capture references to locals of the
  // test that has just ended.
  void TearDown() override {
    SetMenuResponder(nullptr);
    SetMenuDropDownResponder(nullptr);
    UiTest::TearDown();
  }
  // Each item is owned by the form and appended under parent. Its handler reads Caption when the
  // click happens, so a caption changed inside a click is what gets logged.
  TMenuItem* Item(TMenuItem* parent, const char16_t* caption) {
    auto* it = new TMenuItem(form);
    it->Caption = caption;
    // The sender is taken to be the clicked item itself.
    it->OnClick = [this](TObject* s) { clicked.push_back(static_cast<TMenuItem*>(s)->Caption); };
    parent->Add(it);
    return it;
  }
  TForm* form = nullptr;
  std::vector<WideString> clicked;
};

// One sits two levels below the top, so each lookup has to walk down through File and Recent.
TEST_F(Menus, CommandsAndShortcutsFindTheirItemDepthFirst) {
  auto* mm = new TMainMenu(form);
  auto* file = Item(mm->Items(), u"File");
  auto* open = Item(file, u"Open");
  auto* recent = Item(file, u"Recent");
  auto* one = Item(recent, u"One");
  open->ShortCut = ShortCut('O', ssCtrl);
  one->ShortCut = VK_F4;
  // Each item gets its own command number, which is the key that DispatchCommand and WM_COMMAND
  // look up.
  EXPECT_NE(open->Command(), one->Command());
  EXPECT_EQ(mm->FindItem(one->Command(), fkCommand), one);
  EXPECT_EQ(mm->FindItem(ShortCut('O', ssCtrl), fkShortCut), open);
  EXPECT_EQ(mm->FindItem(0, fkShortCut), nullptr) << "no shortcut is not a shortcut";
  // A command number that no item holds finds nothing.
  EXPECT_EQ(mm->FindItem(0xFFFF0, fkCommand), nullptr);
  EXPECT_EQ(one->GetParentMenu(), mm);

  // Dispatching clicks the found item, which adds One to clicked.
  EXPECT_TRUE(mm->DispatchCommand(one->Command()));
  // IsShortCut also clicks the item it matches, which is why clicked ends up as One and then Open.
  EXPECT_TRUE(mm->IsShortCut('O', ssCtrl));
  // The shift state is part of the match: O without Ctrl is not Open's shortcut.
  EXPECT_FALSE(mm->IsShortCut('O', 0));
  recent->Enabled = false;  // a disabled parent blocks the shortcut below it
  EXPECT_FALSE(mm->IsShortCut(VK_F4, 0));
  open->Enabled = false;
  // A disabled item gives false and adds nothing to clicked.
  EXPECT_FALSE(mm->DispatchCommand(open->Command()));
  EXPECT_EQ(clicked, (std::vector<WideString>{u"One", u"Open"}));

  // File has two items, so index 5 gives null rather than failing.
  EXPECT_EQ(file->Items(5), nullptr);
  // Index 9 is past the end of File's two items, so the insert is refused.
  EXPECT_FALSE(file->Insert(9, new TMenuItem(form)));
  EXPECT_FALSE(one->Insert(0, file)) << "an item cannot hold its own ancestor";
  // Open leaves File, so Recent moves up from index 1 to index 0.
  delete open;  // an owned item that goes leaves its menu
  EXPECT_EQ(file->Count(), 1);
  EXPECT_EQ(recent->MenuIndex(), 0);
}

TEST_F(Menus, RadioItemsAndBitmaps) {
  auto* pm = new TPopupMenu(form);
  auto* a = Item(pm->Items(), u"a");
  auto* b = Item(pm->Items(), u"b");
  auto* c = Item(pm->Items(), u"c");
  // a and b keep the same unset group index, while c is moved to group 1 below.
  for (TMenuItem* it : {a, b, c}) it->RadioItem = true;
  c->GroupIndex = 1;
  c->Checked = true;
  // Clicking a radio item checks it and unchecks the rest of its group. Clicking a and then b
  // leaves only b checked, and c in group 1 is not touched.
  a->Click();
  b->Click();
  EXPECT_FALSE(a->Checked);
  EXPECT_TRUE(b->Checked);
  EXPECT_TRUE(c->Checked) << "another group";

  TBitmap bmp(4, 3);
  b->SetBitmap(&bmp);
  ASSERT_NE(b->Bitmap(), nullptr);
  EXPECT_NE(b->Bitmap(), &bmp) << "the item keeps a copy";
  EXPECT_EQ(b->Bitmap()->Width(), 4);
  // Passing null removes the item's bitmap.
  b->SetBitmap(nullptr);
  EXPECT_EQ(b->Bitmap(), nullptr);
}

// What the layers above see of an item: its screen at creation, and a click
// framed by their two steps, also when the item's own handler frees it.
std::vector<std::string> hookLog;
// These are globals so that the hook lambdas, which capture nothing, can reach them.
std::string screenNow;
TEST_F(Menus, HooksFrameTheClickAndNameTheScreenAtCreation) {
  // Every item uses MenuItemHooks, so the hooks are saved here and put back before the test ends.
  TMenuItemHooks saved = MenuItemHooks;
  MenuItemHooks.ScreenNameAtCreation = [] { return screenNow; };
  MenuItemHooks.BeforeClick = [](TMenuItem* it) { hookLog.push_back("before " + it->ScreenName); };
  MenuItemHooks.AfterClick = [](TMenuItem* it, const WideString& caption, int32_t number) {
    hookLog.push_back(std::string(it ? "after " : "after freed ") + char(caption[0]) + std::to_string(number));
  };
  auto* mm = new TMainMenu(form);
  // ScreenName is fixed when the item is created: a keeps ONE even after screenNow changes.
  screenNow = "ONE";
  auto* a = Item(mm->Items(), u"a");
  screenNow = "TWO";
  auto* b = Item(mm->Items(), u"b");
  // 70000 does not fit in 16 bits, and the lookups below show that the whole number is compared.
  a->ItemNumber = 70000;
  b->ItemNumber = 4;
  b->OnClick = [&](TObject*) {
    hookLog.push_back("click");
    b->Caption = u"B";  // what the handler leaves is what is handed on
  };
  EXPECT_EQ(a->ScreenName, "ONE");
  EXPECT_EQ(mm->FindItem(4, fkItemNumber), b);
  EXPECT_EQ(mm->FindItem(70000, fkItemNumber), a);
  // 70000 & 0xFFFF is 4464, only the low 16 bits of a's number, so nothing is found.
  EXPECT_EQ(mm->FindItem(70000 & 0xFFFF, fkItemNumber), nullptr);
  // The hooks bracket the handler: before TWO, then click, then after B4, because AfterClick gets
  // the caption the handler left.
  b->Click();
  b->Enabled = false;
  b->Click();  // a disabled item is not clicked at all
  // This handler frees its own item. AfterClick then gets a null item, with the caption and number
  // as they were before the click: after freed a70000.
  a->OnClick = [&](TObject*) { delete a; };
  a->Click();
  EXPECT_EQ(hookLog, (std::vector<std::string>{"before TWO", "click", "after B4", "before ONE", "after freed a70000"}));
  // The freed item has left the menu, so only b remains.
  EXPECT_EQ(mm->Items()->Count(), 1);
  MenuItemHooks = saved;
  auto* plain = new TMenuItem(form);
  EXPECT_EQ(plain->ScreenName, "") << "no hook, no screen";
}

// Setting a bitmap makes the item owner-drawn and fires the menu's OnChange once, with the menu as
// the sender.
TEST_F(Menus, ABitmapMakesTheItemOwnerDrawnAndTellsItsMenu) {
  auto* pm = new TPopupMenu(form);
  auto* it = Item(pm->Items(), u"x");
  int changes = 0;
  pm->OnChange = [&](TObject* s) {
    EXPECT_EQ(s, pm);
    ++changes;
  };
  EXPECT_EQ(it->OwnerDraw, 0);
  TBitmap bmp(2, 2);
  it->SetBitmap(&bmp);
  EXPECT_EQ(it->OwnerDraw, 1);
  EXPECT_EQ(changes, 1);
}

// A right click shows the form's PopupMenu with the form as PopupComponent. The responder receives
// the click point and returns the chosen item.
TEST_F(Menus, RightClickShowsThePopupAndTheChosenItemIsClicked) {
  auto* pm = new TPopupMenu(form);
  auto* copy = Item(pm->Items(), u"Copy");
  auto* other = new TPopupMenu(form);
  auto* foreign = Item(other->Items(), u"Foreign");
  form->PopupMenu = pm;
  TMenuItem* answer = copy;
  TPoint at{};
  SetMenuResponder([&](TPopupMenu* m, TPoint p) {
    EXPECT_EQ(m, pm);
    at = p;
    return answer;
  });
  int popups = 0;
  pm->OnPopup = [&](TObject*) { ++popups; };
  hb_.Click(form->Handle(), 30, 40, true);
  Pump();
  EXPECT_EQ(popups, 1);
  EXPECT_EQ(pm->PopupComponent, form);
  EXPECT_EQ(at.x, 30);
  EXPECT_EQ(at.y, 40);
  // Only the first popup clicks anything: Foreign belongs to another menu, and Copy is disabled
  // for the third popup.
  answer = foreign;  // an item of another menu is not this menu's choice
  pm->Popup(0, 0);
  copy->Enabled = false;
  answer = copy;
  pm->Popup(0, 0);
  EXPECT_EQ(clicked, std::vector<WideString>{u"Copy"});
}

// The form hands WM_COMMAND and shortcut keys to its menu only while SetMenu has given it one.
TEST_F(Menus, TheFormRoutesMenuCommandsAndShortcutKeysToItsMainMenu) {
  auto* mm = new TMainMenu(form);
  auto* file = Item(mm->Items(), u"File");
  auto* save = Item(file, u"Save");
  save->ShortCut = ShortCut('S', ssCtrl);
  auto* quit = Item(file, u"Quit");
  quit->ShortCut = VK_F10;
  auto* edit = new TEdit(form);
  edit->SetParent(form);
  std::vector<WORD> editKeys;
  edit->OnKeyDown = [&](TObject*, WORD& k, TShiftState) { editKeys.push_back(k); };
  edit->SetFocus();

  // Without a main menu the form ignores both.
  PostMessage(form->Handle(), WM_COMMAND, save->Command(), 0);
  hb_.Key(VK_F10);
  Pump();
  EXPECT_TRUE(clicked.empty());
  // With no menu, F10 goes on to the focused edit as an ordinary key.
  EXPECT_EQ(editKeys, std::vector<WORD>{VK_F10});

  form->SetMenu(mm);
  editKeys.clear();
  PostMessage(form->Handle(), WM_COMMAND, save->Command(), 0);
  PostMessage(form->Handle(), WM_COMMAND, MAKEWPARAM(save->Command(), 1), 0);  // a control's notification
  PostMessage(form->Handle(), WM_COMMAND, 0xFFF0, 0);                            // no such item
  hb_.Key(VK_F10);
  hb_.KeyDown(VK_CONTROL);
  hb_.Key('S');
  hb_.KeyUp(VK_CONTROL);
  hb_.Key('S');  // without Ctrl it is typing
  Pump();
  // Save comes from the plain command, Quit from F10 and the second Save from Ctrl+S. The
  // notification, the unknown command and the S typed without Ctrl add nothing.
  EXPECT_EQ(clicked, (std::vector<WideString>{u"Save", u"Quit", u"Save"}));
  // The edit sees Ctrl and the plain S, but neither F10 nor Ctrl+S, because the menu took those.
  EXPECT_EQ(editKeys, (std::vector<WORD>{VK_CONTROL, 'S'}))
      << "a shortcut taken by the menu does not reach the focused control";
  EXPECT_EQ(edit->Text(), u"s");

  delete mm;  // the form forgets a menu that goes
  EXPECT_EQ(form->Menu(), nullptr);
  PostMessage(form->Handle(), WM_COMMAND, 1, 0);
  hb_.Key(VK_F10);
  Pump();
  // With the menu gone, neither the command nor F10 clicks anything, so the count stays at three.
  EXPECT_EQ(clicked.size(), 3u);
}

// The bar of a form's main menu: the visible top-level items side by side;
// a click, F10 or Alt with an item's letter opens a drop-down; Left and
// Right go round the menus that drop down, past greyed ones and those
// without sub-items; only a choice of this menu is clicked.
TEST_F(Menus, TheMainMenuShowsAsABarOpenedByPointerAndKeys) {
  auto* mm = new TMainMenu(form);
  auto* file = Item(mm->Items(), u"&File");
  Item(file, u"Open");
  auto* edit = Item(mm->Items(), u"&Edit");
  auto* cut = Item(edit, u"Cut");
  auto* view = Item(mm->Items(), u"&View");
  Item(view, u"Zoom");
  view->Enabled = false;
  Item(mm->Items(), u"&Help");  // no sub-items: clicked at once
  Item(mm->Items(), u"Hidden")->Visible = false;
  auto* foreign = new TMenuItem(form);
  form->SetMenu(mm);
  TMenuBar* bar = MenuBarOf(form);
  ASSERT_NE(bar, nullptr);
  // The bar covers the full 200-pixel width of the form's top edge and is kHeight tall.
  EXPECT_EQ(bar->BoundsRect(), (TRect{0, 0, 200, TMenuBar::kHeight}));
  // The four shown items are File, Edit, the greyed View and Help. The item that is not visible is
  // left out.
  ASSERT_EQ(bar->ShownItems().size(), 4u);
  EXPECT_EQ(bar->ItemRect(1).Left, bar->ItemRect(0).Right);
  // ItemAt maps an x position back to the index of the item at that position.
  EXPECT_EQ(bar->ItemAt(bar->ItemRect(2).Left), 2);

  struct Opened {
    WideString caption;
    TPoint at;
    bool keyboard;
    int open;
    bool operator==(const Opened&) const = default;
  };
  std::vector<Opened> opened;
  std::vector<std::pair<TMenuItem*, int>> answers;
  // The responder records every drop-down together with the bar's Open index at that moment. It
  // then takes the next answer from the queue: the item to click and a step to a neighbouring
  // menu.
  SetMenuDropDownResponder([&](TMenuItem* item, TPoint at, bool keyboard, int& step) -> TMenuItem* {
    opened.push_back({item->Caption, at, keyboard, bar->Open()});
    if (answers.empty()) return nullptr;
    auto [chosen, s] = answers.front();
    answers.erase(answers.begin());
    step = s;
    return chosen;
  });
  const TRect e = bar->ItemRect(1), f = bar->ItemRect(0);
  // Edit opens on click. Step 1 passes the greyed View and Help, which has no sub-items, and wraps
  // round to File. Step -1 wraps back the same way to Edit, and Cut is then chosen.
  answers = {{nullptr, 1}, {nullptr, -1}, {cut, 0}};
  hb_.Click(form->Handle(), e.Left + 3, 5);
  Pump();
  EXPECT_EQ(opened, (std::vector<Opened>{{u"&Edit", {e.Left, TMenuBar::kHeight}, false, 1},
                                         {u"&File", {f.Left, TMenuBar::kHeight}, true, 0},
                                         {u"&Edit", {e.Left, TMenuBar::kHeight}, true, 1}}));
  EXPECT_EQ(clicked, std::vector<WideString>{u"Cut"});
  // After a choice the bar closes and Open is -1 again.
  EXPECT_EQ(bar->Open(), -1);

  opened.clear();
  // F10 opens File, and the foreign answer is ignored. Alt+E opens Edit with no answer, Alt+V
  // opens nothing, and Alt+H clicks Help at once.
  answers = {{foreign, 0}};
  hb_.Key(VK_F10);
  hb_.KeyDown(VK_MENU);
  hb_.Key('E');
  hb_.Key('V');  // greyed: nothing opens
  hb_.Key('H');
  hb_.KeyUp(VK_MENU);
  Pump();
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0].caption, u"&File");
  EXPECT_TRUE(opened[0].keyboard);
  EXPECT_EQ(opened[1].caption, u"&Edit");
  EXPECT_EQ(clicked, (std::vector<WideString>{u"Cut", u"&Help"})) << "a foreign item is not clicked";

  delete mm;
  // Deleting the menu also removes its bar from the form.
  EXPECT_EQ(MenuBarOf(form), nullptr);
}

}  // namespace
