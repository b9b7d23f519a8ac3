// An editor on a form, with the clipboard emptied and message boxes logged.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "objects/uniedit/uniedit.h"
#include "platform/controls/forms.h"

class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The lines of the store.
  std::vector<std::u16string> Lines() const;
  // Sets the lines (joined with CR LF) and puts the caret at (x, y).
  void Load(const std::u16string& text, TPoint caret = {});

  std::unique_ptr<TForm> form_;
  TUniEdit* ed_ = nullptr;  // owned by the form
};
