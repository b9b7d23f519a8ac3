// A form holding one edit figure, "Edit1", as the current form, for
// built-in bodies called directly on a figure.
#pragma once
#include <gtest/gtest.h>

#include "platform/forms.h"
#include "platform/messages.h"
#include "platform/stdctrls.h"
#include "runtime/component.h"
#include "runtime/figureapi.h"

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
