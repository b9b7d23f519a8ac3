// A screen form "SCREEN1" for the time-scrolling trend's tests, and the
// placeholder figure a trend takes the place of. The box font makes text
// widths exact.
#pragma once
#include "objects/shifttrend/shifttrendcore.h"
#include "platform/controls/forms.h"
#include "platform/tests/support/temp_dir.h"
#include "runtime/tests/support/cycle_fixture.h"

class ShiftTrendFormFixture : public CycleFixture {
 protected:
  void SetUp() override {
    CycleFixture::SetUp();
    // Curve files are written when a trend ends: keep them out of the
    // program's folder, which test programs running at once share.
    ShiftTrendCurveFolder = curves.path() + "/";
    form = new TForm(Application);
    form->SetName("SCREEN1");
    form->SetBounds(0, 0, 800, 600);
    CurrentForm = form;
  }
  void TearDown() override {
    CurrentFigure = nullptr;
    CurrentForm = nullptr;
    delete form;
    ShiftTrendCurveFolder.clear();
    CycleFixture::TearDown();
  }
  // "SHTREND1" at (left, top), 400 x 300.
  TWinControl* NewPlaceholder(int left, int top) {
    auto* placeholder = new TWinControl(form);
    placeholder->SetName("SHTREND1");
    placeholder->SetParent(form);
    placeholder->SetBounds(left, top, 400, 300);
    placeholder->Font.Name = kTestBoxFontName;
    placeholder->Font.SetHeight(-10);
    placeholder->LineColor = clBlack;
    return placeholder;
  }

  TempDir curves;
  TForm* form = nullptr;
};
