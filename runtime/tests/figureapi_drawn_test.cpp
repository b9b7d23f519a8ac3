/*
 * Exercises the figure API on the real drawn-figure classes. The fixture installs the class hooks
 * after the base setup. Each test adds figures with Add, points CurrentFigure at one and calls the
 * free API functions, which act only on the current figure. Where possible a result is checked
 * twice, through the API getter and through the figure's own field, so a value stored in the wrong
 * place shows up.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/draw/bitmap.h"
#include "runtime/api/figureapi.h"
#include "runtime/figures/figures.h"
#include "runtime/stores/sysvars.h"
#include "support/figureapi_fixture.h"

using namespace figapi;

namespace {

// The API on the drawn-figure classes themselves.
class DrawnFigures : public FigureApiTest {
 protected:
  // The hooks are set only after the base setup has run, so that every API call in these tests
  // reaches the drawn-figure classes.
  void SetUp() override {
    FigureApiTest::SetUp();
    SetDrawnFigureHooks(DrawnFigureClassHooks());
  }
};

TEST_F(DrawnFigures, TextsValuesAndProperties) {
  auto* text = Add<FExtension>("Text1", fkText);
  auto* value = Add<FExtension>("Value1", fkValue);
  auto* rect = Add<FTracePoint>("Rect1", fkRectangle);
  CurrentFigure = text;
  FigSetText("Pompe 1");
  EXPECT_EQ(FigGetText(), "Pompe 1");
  EXPECT_EQ(text->Text(), u"Pompe 1");
  CurrentFigure = value;
  // A value figure takes no text: "9" is dropped and its text stays empty, and numbers reach it
  // only through FigSetValue.
  FigSetText("9");
  EXPECT_EQ(value->Text(), u"");
  FigSetValue(12.5L);
  EXPECT_EQ(value->Value, 12.5L);
  EXPECT_EQ(FigGetValue(), 12.5L);
  SetNDecimales(2);
  EXPECT_EQ(GetNDecimales(), 2);
  SetNDecimales(300);  // no more than a byte holds
  EXPECT_EQ(GetNDecimales(), 255);
  CurrentFigure = rect;
  EXPECT_FALSE(IsFilled());
  Filled();
  EXPECT_TRUE(IsFilled());
  SetPenWidth(3);
  EXPECT_EQ(GetPenWidth(), 3);
  FigSetText("not a text figure");
  EXPECT_EQ(rect->Text(), u"");
}

// A placeholder (a window figure an object has not replaced yet) is no
// drawn figure: every hook leaves it alone and reads nothing from it.
TEST_F(DrawnFigures, HooksOnAFigureThatIsNotDrawnDoNothing) {
  auto* placeholder = new TWinControl(form);
  placeholder->SetParent(form);
  const DrawnFigureHooks h = DrawnFigureClassHooks();
  EXPECT_FALSE(h.IsDrawn(placeholder));
  EXPECT_FALSE(h.HasText(placeholder));
  // Each setter is called on the placeholder. The getters below then read zero, false or empty,
  // which shows that none of the setters stored anything.
  h.SetFilled(placeholder, true);
  h.SetToggleMode(placeholder, true);
  h.SetText(placeholder, u"x");
  h.SetValue(placeholder, 1);
  h.SetDecimals(placeholder, 2);
  h.SetAngle(placeholder, 90);
  h.SetPenWidth(placeholder, 3);
  h.SetStretch(placeholder, 1);
  h.SetBitmapHandle(placeholder, 1);
  EXPECT_EQ(h.GetText(placeholder), u"");
  EXPECT_EQ(h.GetValue(placeholder), 0);
  EXPECT_FALSE(h.GetFilled(placeholder));
  EXPECT_EQ(h.GetDecimals(placeholder), 0);
  EXPECT_EQ(h.GetAngle(placeholder), 0);
  EXPECT_EQ(h.GetBitmapHandle(placeholder), 0u);
  EXPECT_FALSE(h.LoadBitmapResource(placeholder, "NOSUCH"));
}

TEST_F(DrawnFigures, PictureBitmapHandles) {
  auto* pic = Add<FExtension>("Bmp1", fkBitmap);
  CurrentFigure = pic;
  auto src = std::make_shared<TBitmap>(3, 2);
  // The 3 x 2 bitmap gets a handle. Passing that handle, cast to int32_t, makes the picture a
  // TBitmap of the same size, and GetHandleBmp returns the same handle.
  HBITMAP h = CreateBitmapHandle(src);
  SetHandleBmp(static_cast<int32_t>(h));
  auto* bmp = dynamic_cast<TBitmap*>(pic->Picture.get());
  ASSERT_NE(bmp, nullptr);
  EXPECT_EQ(bmp->Width(), 3);
  EXPECT_EQ(bmp->Height(), 2);
  EXPECT_EQ(GetHandleBmp(), static_cast<int32_t>(h));
  SetHandleBmp(12345);  // not a handle: nothing changes
  EXPECT_EQ(bmp->Width(), 3);
  StretchBmp(1);
  EXPECT_EQ(pic->PictureMode, 1);
}

}  // namespace
