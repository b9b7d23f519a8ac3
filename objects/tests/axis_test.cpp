// The axis control on pixels and the axis object's stored form and
// designer settings.
#include "objects/trends/axis.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/draw/bitmap.h"
#include "platform/controls/forms.h"
#include "support/fixtures.h"
#include "runtime/tests/support/cycle_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr TColor kRed = RGB(255, 0, 0);

// Builds a 400 x 400 form as CurrentForm. Place then puts a placeholder figure on it, builds
// TCAxis through its class and cycles it once so it makes its control. It finally aims the control
// at an offscreen bitmap whose pixels the tests count.
class AxisTest : public CycleFixture {
 protected:
  void SetUp() override {
    CycleFixture::SetUp();
    form = new TForm(Application);
    form->SetBounds(0, 0, 400, 400);
    CurrentForm = form;
  }
  // The axis object on a placeholder, placed by its first cycle, drawing on
  // a picture of its size.
  TAxis* Place(int width, int height) {
    auto* placeholder = new TWinControl(form);
    placeholder->SetName("ECHELLE");
    placeholder->SetParent(form);
    placeholder->SetBounds(5, 5, width, height);
    placeholder->Font.Name = kTestBoxFontName;
    placeholder->Font.SetHeight(-11);  // 8 points
    // Labels are drawn in this red, which Any looks for; ticks and the axis line come out black.
    placeholder->LineColor = kRed;
    placeholder->FillColor = clWhite;
    CurrentFigure = placeholder;
    // Construct gives a generic owner, which is released and cast to TCAxis.
    object.reset(static_cast<TCAxis*>(kTCAxisClass.Construct().release()));
    object->Cycle();
    TAxis* axis = object->AxisControl();
    window.SetSize(width, height);
    axis->SetCanvas(&window.Canvas());
    return axis;
  }
  // Counts the pixels of colour c in column x, over the full bitmap height.
  int Count(int x, TColor c) const {
    int n = 0;
    for (int y = 0; y < window.Height(); ++y) n += PixelToColor(window.Pixels().At(x, y)) == c;
    return n;
  }
  // True when any column from x0 to x1, both included, has a pixel of colour c.
  bool Any(int x0, int x1, TColor c) const {
    for (int x = x0; x <= x1; ++x)
      if (Count(x, c) > 0) return true;
    return false;
  }
  void TearDown() override {
    // The canvas is detached before the object goes, so the control holds no pointer to window
    // during teardown.
    if (object && object->AxisControl()) object->AxisControl()->SetCanvas(nullptr);
    object.reset();
    CycleFixture::TearDown();
  }

  TForm* form = nullptr;
  std::unique_ptr<TCAxis> object;
  TBitmap window;
};

TEST_F(AxisTest, TicksOfAnEightPointFontOn200Pixels) {
  TAxis* axis = Place(60, 200);
  ASSERT_EQ(CurrentFigure, axis);
  // The placeholder at (5, 5), 60 x 200, gives the control 5, 5 to 65, 205.
  EXPECT_EQ(axis->BoundsRect(), (TRect{5, 5, 65, 205}));
  EXPECT_EQ(axis->Color, clWhite) << "the placeholder's fill colour";
  axis->PaintNow();
  // q = 5 + 1 = 6, A = 188, ticks 23.5 apart, rounded halves to even.
  const int rows[] = {194, 170, 147, 124, 100, 76, 53, 30, 6};
  // Column 8 meets only major ticks: 194 - 23.5 = 170.5 rounds to 170, and 194 - 3 * 23.5 = 123.5
  // rounds to 124.
  for (int y : rows) EXPECT_EQ(PixelToColor(window.Pixels().At(8, y)), clBlack) << y;
  EXPECT_EQ(Count(8, clBlack), 9) << "minor ticks stop at 6 pixels";
  // Column 4 meets majors and minors: 9 majors plus 2 minors in each of the 8 gaps.
  EXPECT_EQ(Count(4, clBlack), 9 + 8 * 2);
  // Column 1 is the axis line from 6 to 194 inclusive, 189 pixels.
  EXPECT_EQ(Count(1, clBlack), 194 - 6 + 1) << "the axis line";
  EXPECT_TRUE(Any(13, 30, kRed)) << "labels right of the ticks";
}

TEST_F(AxisTest, SideZeroMirrorsTheScale) {
  TAxis* axis = Place(60, 200);
  axis->Settings.Side = 0;
  axis->PaintNow();
  // With Side 0 the line moves to the last column, 59, and ticks grow leftward from it.
  EXPECT_EQ(Count(59, clBlack), 194 - 6 + 1) << "the line at Width - 1";
  EXPECT_EQ(PixelToColor(window.Pixels().At(52, 100)), clBlack);
  EXPECT_TRUE(Any(20, 43, kRed));
  EXPECT_FALSE(Any(44, 59, kRed)) << "labels end 5 pixels left of the ticks";
}

// 188 pixels of scale: a thousand divisions (or sub-divisions) would fill
// the tick columns, and their labels the label band.
TEST_F(AxisTest, TicksCloserThanAPixelAreNotDrawnAndTheCountsStay) {
  TAxis* axis = Place(60, 200);
  // 188 pixels over 1000 divisions puts ticks 0.188 pixels apart.
  axis->Settings.Divisions = 1000;
  axis->PaintNow();
  EXPECT_LT(Count(8, clBlack), 5) << "no major ticks";
  EXPECT_EQ(Count(1, clBlack), 194 - 6 + 1) << "the axis line stays";
  // Drawing skips ticks that are too close but leaves the stored counts as they are.
  EXPECT_EQ(axis->Settings.Divisions, 1000);

  axis->Settings.Divisions = 8;
  axis->Settings.SubDivisions = 1000;
  axis->PaintNow();
  EXPECT_EQ(Count(8, clBlack), 9);
  EXPECT_EQ(Count(4, clBlack), 9) << "no minor ticks";
  EXPECT_EQ(axis->Settings.SubDivisions, 1000);
}

TEST_F(AxisTest, DesignerSettingsAreKeptInRange) {
  Place(60, 200);
  const struct {
    int index;
    const char* text;
    double low, high;
    int32_t divisions, sub;
  } cases[] = {
      {3, "50", 10, 50, 8, 2},   {2, "-1", -1, 10, 8, 2},     {5, "1", -1, 10, 2, 2},
      {7, "-3", -1, 10, 2, 0},  {5, "abc", -1, 10, 2, 0},   {2, "x", -1, 0, 2, 0},
  };
  // Each row sets one property and then checks all four settings, so the rows build on each other.
  // Text that does not parse, such as abc, leaves the value where the row before put it.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.index) + " " + c.text);
    object->SetProperty(c.index, c.text);
    const AxisSettings& s = object->AxisControl()->Settings;
    EXPECT_EQ(s.Low.Get(), c.low);
    EXPECT_EQ(s.High.Get(), c.high);
    EXPECT_EQ(s.Divisions, c.divisions);
    EXPECT_EQ(s.SubDivisions, c.sub);
  }
  object->SetProperty(4, "Right");
  EXPECT_EQ(object->AxisControl()->Settings.Side, 1);
  // Only exact "Right" selects side 1; lower-case "right" gives 0.
  object->SetProperty(4, "right");
  EXPECT_EQ(object->AxisControl()->Settings.Side, 0);
  std::string caption, value;
  object->GetProperty(4, caption, 255, value, 255);
  EXPECT_EQ(caption, "Position");
  EXPECT_EQ(value, "Left");
  // Index 3 reads back the -1 left by the case rows.
  object->GetProperty(3, caption, 255, value, 255);
  EXPECT_EQ(value, "-1");
}

TEST_F(AxisTest, ScriptCodeWritesTheBlockAndAsksForAPaint) {
  TAxis* axis = Place(60, 200);
  axis->PaintNow();
  const Bytes before(reinterpret_cast<const uint8_t*>(window.Pixels().data),
                     reinterpret_cast<const uint8_t*>(window.Pixels().data) + 4 * 60 * 200);
  auto same = [&] { return std::memcmp(before.data(), window.Pixels().data, before.size()) == 0; };
  // The message returns the address of the control's own Settings block as its result.
  auto* settings = reinterpret_cast<AxisSettings*>(static_cast<uintptr_t>(axis->Perform(WM_AXIS_SETTINGS, 0, 0)));
  ASSERT_EQ(settings, &axis->Settings);
  // Writing the block directly does not repaint, which the pixel comparison checks.
  StoreScriptReal(settings->High.bytes, 1000);
  EXPECT_TRUE(same()) << "0x2402 does not paint";
  // The paint message repaints and returns the same block address.
  EXPECT_EQ(axis->Perform(WM_AXIS_PAINT, 0, 0), static_cast<LRESULT>(reinterpret_cast<uintptr_t>(settings)));
  EXPECT_FALSE(same()) << "the new top label";
  settings->Divisions = 0;
  axis->Perform(WM_AXIS_PAINT, 0, 0);  // drawn as one division, no fault
  // With Divisions 0 it draws as one division, two major ticks.
  EXPECT_EQ(Count(8, clBlack), 2);
}

TEST_F(AxisTest, StoredFormMatchesTheFixtureBothWays) {
  Place(60, 200);
  ScreenStream in("in", Fixture("axis.bin"));
  object->Load(in);
  const AxisSettings& s = object->AxisControl()->Settings;
  EXPECT_EQ(object->Hint, "Echelle");
  EXPECT_EQ(s.High.Get(), 50);
  EXPECT_EQ(s.Low.Get(), -5);
  EXPECT_EQ(s.Side, 0);
  EXPECT_EQ(s.Divisions, 6);
  EXPECT_EQ(s.MinorLength, 4);
  EXPECT_EQ(+s.TickColor, 0xFF);
  EXPECT_EQ(object->AxisLoaded, 1);
  ScreenStream out("out");
  object->Save(out);
  // The save must give back the fixture byte for byte.
  EXPECT_EQ(out.Data(), Fixture("axis.bin"));

  const Bytes full = Fixture("axis.bin");
  TCAxis other;
  // Two bytes short: the load throws and the object keeps its defaults.
  ScreenStream cut("cut", Bytes(full.begin(), full.end() - 2));
  EXPECT_THROW(other.Load(cut), ScreenFileError);
  EXPECT_TRUE(other.Hint.empty());
  EXPECT_EQ(other.AxisLoaded, 0);
}

}  // namespace
