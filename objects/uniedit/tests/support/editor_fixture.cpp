/*
 * Gives each test a new 400 by 300 editor on a 640 by 480 form. The clipboard is reset and the
 * dialog log emptied both when a test starts and when it ends.
 */
#include "editor_fixture.h"

#include "platform/events/clipboard.h"
#include "platform/controls/dialogs.h"
#include "platform/events/messages.h"

void EditorTest::SetUp() {
  kov::SetUiThread();
  kov::ResetClipboardForTests();
  SetDialogResponder(nullptr);
  // Discards log entries left over from earlier tests.
  TakeDialogLog();
  form_ = std::make_unique<TForm>(nullptr);
  form_->SetBounds(0, 0, 640, 480);
  ed_ = new TUniEdit(form_.get());
  ed_->SetParent(form_.get());
  ed_->SetBounds(0, 0, 400, 300);
}

void EditorTest::TearDown() {
  // Destroys the form and, with it, the editor.
  form_.reset();
  kov::ResetClipboardForTests();
  TakeDialogLog();
}

std::vector<std::u16string> EditorTest::Lines() const {
  std::vector<std::u16string> out;
  for (int i = 0; i < ed_->Lines().Count(); ++i) out.push_back(ed_->Lines().Get(i));
  return out;
}

void EditorTest::Load(const std::u16string& text, TPoint caret) {
  ed_->SetText(text);
  ed_->SetCaretXY(caret);
}
