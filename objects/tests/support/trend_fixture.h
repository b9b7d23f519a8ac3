// Trends built by CUSTOMTREND on placeholders of a form, drawing on a
// picture that stands for their window. The box font makes label widths
// exact: at height -10 every character is 5 pixels wide, so a margin is
// 5 x (widest label's characters) + 10.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "objects/trends/customtrend.h"
#include "platform/controls/forms.h"
#include "runtime/tests/support/cycle_fixture.h"

class TrendFixture : public CycleFixture {
 protected:
  void SetUp() override {
    CycleFixture::SetUp();
    TrendDrawingEnabled = 1;
    form = NewForm("SCREEN1");
    SystemVars.START_SCEN = 1;
  }
  void TearDown() override {
    for (TCustomTrend* t : std::vector<TCustomTrend*>(TrendList)) t->SetCanvas(nullptr);
    CurrentFigure = nullptr;
    CurrentForm = nullptr;
    CycleFixture::TearDown();
    TrendList.clear();
    TrendDrawingEnabled = 1;
  }

  TForm* NewForm(const std::string& name) {
    auto* f = new TForm(Application);
    f->SetName(name);
    f->SetBounds(0, 0, 800, 600);
    CurrentForm = f;
    return f;
  }

  // A trend of DivX x DivY divisions over low..high on a placeholder of
  // that size on CurrentForm; null when CUSTOMTREND built none.
  TCustomTrend* MakeTrend(const std::string& name, int width, int height, int divX = 5, int divY = 5,
                          long double low = 0, long double high = 100) {
    auto* placeholder = new TWinControl(CurrentForm);
    placeholder->SetName(name);
    placeholder->SetParent(CurrentForm);
    placeholder->SetBounds(10, 10, width, height);
    placeholder->Font.Name = kTestBoxFontName;
    placeholder->Font.SetHeight(-10);
    placeholder->FillColor = clWhite;
    placeholder->LineColor = clBlack;
    CurrentFigure = placeholder;
    if (CustomTrend(divX, divY, 0, 0, low, high) == 0) return nullptr;
    return dynamic_cast<TCustomTrend*>(CurrentFigure);
  }

  // The picture the trend's window shows from now on.
  TBitmap& Window(TCustomTrend* t) {
    auto& b = windows_.emplace_back(std::make_unique<TBitmap>(t->Width(), t->Height()));
    t->SetCanvas(&b->Canvas());
    return *b;
  }

  TForm* form = nullptr;

 private:
  std::vector<std::unique_ptr<TBitmap>> windows_;
};
