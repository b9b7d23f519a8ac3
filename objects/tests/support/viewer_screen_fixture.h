// A screen of one rectangle figure at (10, 10)-(410, 310), made current, for
// the viewers that take a figure's place. The test runs in a folder of its
// own, which holds the files the viewer reads.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <initializer_list>
#include <string>

#include "objects/registration.h"
#include "platform/system/files.h"
#include "platform/controls/forms.h"
#include "platform/tests/support/temp_dir.h"
#include "runtime/stores/globalvars.h"
#include "runtime/loader/screenevents.h"
#include "objects/tests/support/fixtures.h"
#include "objects/tests/support/screen_fixture.h"

class ViewerScreenTest : public ObjectScreenTest {
 protected:
  void SetUp() override {
    ObjectScreenTest::SetUp();
    ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    RegisterScreenObjects();
    UseRealFigures();
  }
  void TearDown() override {
    StopGlobalStore();
    ASSERT_EQ(chdir(cwd_), 0);
    ObjectScreenTest::TearDown();
  }
  // Copies fixtures into the test's folder under their names.
  void CopyFixtures(std::initializer_list<const char*> names) {
    for (const char* f : names) WriteWholeFile(dir_ / f, FixtureText(f));
  }
  // Loads the screen and makes its figure current.
  void OpenScreen(const char* screen, const char* caption, const char* figure) {
    ScreenBuilder b(7, caption);
    b.Bounds(0, 0, 640, 480);
    b.Figure(fkRectangle, figure, 10, 10, 410, 310).Attr.FillColor = 0x00F0F0F0;
    form = Load(screen, b.Build());
    ASSERT_NE(form, nullptr);
    form->Show();
    CurrentForm = form;
    CurrentFigure = FindFigureByName(form, figure);
    ASSERT_NE(CurrentFigure, nullptr);
  }

  TempDir dir_;
  char cwd_[4096];
  TCustomForm* form = nullptr;
};
