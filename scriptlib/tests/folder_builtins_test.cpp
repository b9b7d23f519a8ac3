/*
 * Checks that NEXTFOCUS moves keyboard focus from the current figure to the other tab-stopping
 * edit on a form built in SetUp and freed in TearDown. The registered row's body is called
 * directly with a BuiltinCall whose row points back at it.
 */
#include <gtest/gtest.h>

#include "platform/system/clock.h"
#include "platform/controls/forms.h"
#include "platform/events/messages.h"
#include "platform/controls/stdctrls.h"
#include "runtime/screens/component.h"
#include "runtime/api/figureapi.h"
#include "scriptlib/core/registration.h"

namespace {

class FolderBuiltins : public ::testing::Test {
 protected:
  void SetUp() override {
    kov::SetUiThread();
    form = new TForm(Application);
    form->Show();
    // The reference lets each new edit be stored straight into the array.
    for (TEdit*& e : edits) {
      e = new TEdit(form);
      e->SetParent(form);
      e->TabStop = true;
    }
    edits[1]->SetTop(40);
    CurrentForm = form;
    CurrentFigure = nullptr;
  }
  void TearDown() override {
    CurrentFigure = nullptr;
    CurrentForm = nullptr;
    // The edits were created with the form as owner, so only the form is deleted here.
    delete form;
  }
  FakeClock clock_;
  ScopedClock useClock_{clock_};
  TForm* form = nullptr;
  TEdit* edits[2] = {};
};

TEST_F(FolderBuiltins, NextFocusTabsFromTheCurrentFigure) {
  const BuiltinRoutine* row = FindBuiltinRoutine("NEXTFOCUS");
  ASSERT_TRUE(row && row->built);
  edits[0]->SetFocus();
  // Lets the focus change be delivered before Focused is checked; the same is done after the body
  // runs.
  Application->ProcessMessages();
  ASSERT_TRUE(edits[0]->Focused());
  CurrentFigure = edits[0];
  BuiltinCall call;
  call.row = row;
  row->body(call);
  Application->ProcessMessages();
  EXPECT_TRUE(edits[1]->Focused());
}

}  // namespace
