#include "objects/folders/dirlist.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "objects/registration.h"
#include "platform/system/encoding.h"
#include "platform/system/files.h"
#include "platform/events/headless.h"
#include "platform/controls/stdctrls.h"
#include "platform/tests/support/temp_dir.h"
#include "runtime/screens/runcycle.h"
#include "runtime/api/screenapifolders.h"
#include "runtime/loader/screenevents.h"
#include "support/screen_fixture.h"

namespace {

class DirListObject : public ObjectScreenTest {
 protected:
  void SetUp() override {
    ObjectScreenTest::SetUp();
    RegisterScreenObjects();
    UseRealFigures();
    ResetFolderBrowsing();
  }
  void TearDown() override {
    ResetFolderBrowsing();
    ObjectScreenTest::TearDown();
  }
};

TEST_F(DirListObject, DoubleClicksInTheListMoveTheDirectory) {
  TempDir tmp;
  for (const char* d : {"Projet/Beta", "Projet/Alpha"}) std::filesystem::create_directories(tmp / d);
  ScreenBuilder b(7, "Dirs");
  b.Bounds(0, 0, 400, 400);
  auto& fig = b.Figure(fkListBox, "Dirs", 10, 10, 310, 310);
  SetField(fig.Attr.RunClassName, "DirList", "class");
  TCustomForm* form = Load("DIRS", b.Build());
  ASSERT_NE(form, nullptr);
  auto* list = dynamic_cast<TCustomListBox*>(FindFigureByName(form, "DIRS"));
  ASSERT_NE(list, nullptr);
  auto* object = dynamic_cast<DirList*>(list->RunObject);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(list->Style, lbOwnerDrawVariable);
  // The loader's cycle filled the list from the process's current folder.
  EXPECT_EQ(object->RefreshPending, 0);
  EXPECT_EQ(object->GetDirectory(), GetCurrentDir());
  EXPECT_GT(list->Items.Count(), 0);

  const std::string root = SystemPath(tmp / "Projet");
  CurrentForm = form;
  CurrentFigure = list;
  object->SetDirectory(root);
  EXPECT_EQ(object->GetDirectory(), root);
  // The ladder, the current folder, then Alpha and Beta, each under its own name.
  const int alpha = list->Items.Count() - 2;
  ASSERT_GT(alpha, 0);
  ASSERT_EQ(WideToAnsi(list->Items.Strings(alpha)), "Alpha");

  form->Show();
  const TRect r = list->ItemRect(alpha);
  ASSERT_GT(r.Bottom, r.Top);
  const int x = list->Left() + r.Left + 4, y = list->Top() + r.Top + 2;
  Headless().Click(form->Handle(), x, y);
  Headless().Click(form->Handle(), x, y);
  while (Application->Step()) {
  }
  // The cycles take the clicks' edges one at a time, up to the double one.
  SystemVars.DBCLICK = 0;
  for (int cycle = 0; cycle < 4 && !SystemVars.DBCLICK; ++cycle) LatchInputs();
  RunObjectsCycle();
  EXPECT_EQ(object->GetDirectory(), "c:" + root.substr(2) + "\\Alpha");
  // Alpha has no sub-folders: it is the last line, as the current folder,
  // and the chosen line with the focus on it.
  EXPECT_EQ(WideToAnsi(list->Items.Strings(list->Items.Count() - 1)), "Alpha");
  EXPECT_EQ(list->ItemIndex(), list->Items.Count() - 1);

  // A drive from a folder path keeps "D:\"; the next cycle shows that drive.
  object->SetDrive("D:\\Projet\\Sub");
  EXPECT_EQ(object->GetDrive(), "D:\\");
  RunObjectsCycle();
  EXPECT_EQ(object->GetDirectory(), "D:\\");
}

}  // namespace
