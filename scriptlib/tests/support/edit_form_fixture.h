// A form holding one edit figure, "Edit1", as the current form, for
// built-in bodies called directly on a figure.
#pragma once
#include <gtest/gtest.h>

#include "platform/controls/forms.h"
#include "platform/events/messages.h"
#include "platform/controls/stdctrls.h"
#include "runtime/screens/component.h"
#include "runtime/api/figureapi.h"

class EditFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kov::SetUiThread();
    form = new TForm(Application);
    edit = new TEdit(form);
    edit->SetParent(form);
    edit->SetName("Edit1");
    edit->SetObjKind(fkEdit);
    CurrentForm = form;
    CurrentFigure = nullptr;
  }
  void TearDown() override {
    CurrentFigure = nullptr;
    CurrentForm = nullptr;
    delete form;
  }

  TForm* form = nullptr;
  TEdit* edit = nullptr;
};
