/*
 * Tests the cool bar and splitter screen objects end to end on screens built with ScreenBuilder
 * and loaded with real figures. They check the controls the objects build and that the cool bar
 * places its child figures only once the application loop runs. They also check the splitter's
 * alignment, minimum size and dragging, the byte-for-byte round trip of both objects' stored data,
 * and their designer properties.
 */
#include <gtest/gtest.h>

#include "objects/bars/coolbar.h"
#include "objects/bars/splitter.h"
#include "objects/registration.h"
#include "platform/events/headless.h"
#include "runtime/api/figureapi.h"
#include "runtime/screens/runcycle.h"
#include "runtime/loader/screenevents.h"
#include "support/fixtures.h"
#include "support/screen_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

class BarObjects : public ObjectScreenTest {
 protected:
  void SetUp() override {
    ObjectScreenTest::SetUp();
    RegisterScreenObjects();
    // Real figures make Load build working controls, which dragging and layout need.
    UseRealFigures();
  }

  // A screen with the cool bar "Bar" holding the button "OnBar", and the
  // splitter "Split" whose data is last (object data has no length).
  TCustomForm* LoadBars(const Bytes& splitterData, const std::string& screen = "BARS", uint8_t splitAlign = 0) {
    ScreenBuilder b(4, "Bars");
    b.Bounds(0, 0, 400, 300);
    auto& bar = b.Figure(fkWindow, "Bar", 20, 30, 220, 70);
    SetField(bar.Attr.RunClassName, "CoolBar", "class");
    bar.Attr.FillColor = 0x00C0FFEE;
    SetField(bar.Attr.FontName, "Courier New", "font");
    bar.Attr.FontHeight = -15;
    bar.ObjectData = {0};
    auto& onBar = b.Figure(fkButton, "OnBar", 5, 6, 65, 30);
    // Parents and figures are named in capitals; the figure built as Bar is found as BAR.
    SetField(onBar.Attr.ParentName, "BAR", "parent");
    auto& split = b.Figure(fkRectangle, "Split", 100, 80, 104, 280);
    SetField(split.Attr.RunClassName, "Splitter", "class");
    split.Attr.FillColor = 0x00112233;
    split.ObjectData = splitterData;
    split.Attr.Alignment() = splitAlign;
    // What the splitter resizes: the frame aligned left, whose right edge it
    // touches.
    b.Figure(fkWindow, "Left", 0, 80, 100, 280).Attr.Alignment() = 3;
    // Each splitter case passes its own screen name, SPLIT1 to SPLIT4.
    return Load(screen, b.Build());
  }

  template <class T>
  static T* ControlOf(TCustomForm* form, const char* name) {
    // Null when the figure is missing or is not of type T.
    return dynamic_cast<T*>(FindFigureByName(form, name));
  }
};

TEST_F(BarObjects, CoolBarStandsOnTopAndPlacesItsFiguresOnlyOnceTheLoopRuns) {
  TCustomForm* form = LoadBars(Fixture("splitter.bin"));
  ASSERT_NE(form, nullptr);
  auto* bar = ControlOf<TCoolBar>(form, "BAR");
  ASSERT_NE(bar, nullptr);
  auto* object = dynamic_cast<CoolBar*>(bar->RunObject);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->Bar(), bar);
  EXPECT_EQ(bar->Align, alTop);
  // Whatever the screen gives it, the bar spans the form's client width and is 40 high at the top.
  EXPECT_EQ(bar->BoundsRect(), (TRect{0, 0, form->ClientWidth(), 40}));
  EXPECT_EQ(bar->FillColor, 0x00C0FFEEu);
  EXPECT_EQ(bar->Font.Name, "Courier New");
  EXPECT_EQ(bar->Font.Height(), -15);
  EXPECT_EQ(bar->EdgeBorders, ebLeft | ebTop | ebBottom);
  EXPECT_EQ(bar->EdgeOuter, esNone);

  TControl* onBar = FindFigureByName(form, "ONBAR");
  ASSERT_NE(onBar, nullptr);
  EXPECT_EQ(onBar->Parent(), bar);
  // Moved away so that placing, when it happens, shows as a change.
  onBar->SetBounds(0, 0, 10, 10);  // as a bar's own layout would

  // Cycles before the loop runs leave the figures where they are.
  ASSERT_TRUE(Application->NotYetRunning);
  RunObjectsCycle();
  // ChildrenPlaced stays 0 while NotYetRunning is set.
  EXPECT_EQ(object->ChildrenPlaced, 0);
  EXPECT_EQ(onBar->BoundsRect(), (TRect{0, 0, 10, 10}));

  // Clearing the flag stands for the application loop having started.
  Application->NotYetRunning = 0;
  RunObjectsCycle();
  EXPECT_EQ(object->ChildrenPlaced, 1);
  // Placing puts the button back at its screen coordinates, 5, 6 to 65, 30.
  EXPECT_EQ(onBar->BoundsRect(), (TRect{5, 6, 65, 30})) << "back where the screen has it";

  // Once only.
  onBar->SetBounds(0, 0, 10, 10);
  // With ChildrenPlaced at 1 a later cycle does not move the button again.
  RunObjectsCycle();
  EXPECT_EQ(onBar->BoundsRect(), (TRect{0, 0, 10, 10}));
}

// A window on the cool bar is a band: once placed it spans the bar as far
// from its right edge as in the screen, and goes on doing so as the form
// grows or shrinks. A drawn figure on it keeps its size.
TEST_F(BarObjects, WindowsOnTheCoolBarSpanItAtEveryWidth) {
  ScreenBuilder b(4, "Bands");
  b.Bounds(0, 0, 400, 300);
  auto& bar = b.Figure(fkWindow, "Bar", 0, 0, 200, 60);
  SetField(bar.Attr.RunClassName, "CoolBar", "class");
  bar.ObjectData = {0};
  auto& row = b.Figure(fkWindow, "Row", 9, 0, 195, 28);
  SetField(row.Attr.ParentName, "BAR", "parent");
  auto& onBar = b.Figure(fkButton, "OnBar", 20, 30, 60, 50);
  SetField(onBar.Attr.ParentName, "BAR", "parent");
  TCustomForm* form = Load("BANDS", b.Build());
  ASSERT_NE(form, nullptr);
  auto* coolBar = ControlOf<TCoolBar>(form, "BAR");
  TControl* rowControl = FindFigureByName(form, "ROW");
  ASSERT_NE(coolBar, nullptr);
  ASSERT_NE(rowControl, nullptr);
  Application->NotYetRunning = 0;
  RunObjectsCycle();
  const int width = coolBar->Width();
  ASSERT_GT(width, 200);
  // Row ends at 195 on a 200-wide bar in the screen, 5 from the edge, so once placed its right
  // edge is width - 5.
  EXPECT_EQ(rowControl->BoundsRect(), (TRect{9, 0, width - 5, 28}));
  EXPECT_EQ(FindFigureByName(form, "ONBAR")->BoundsRect(), (TRect{20, 30, 60, 50}));
  // The form grows to 900 and shrinks to 300, and the row's right edge keeps 5 pixels from the
  // bar's edge each time.
  for (int formWidth : {900, 300}) {
    form->SetBounds(form->Left(), form->Top(), formWidth, form->Height());
    EXPECT_EQ(rowControl->Left() + rowControl->Width(), coolBar->Width() - 5) << formWidth;
  }
}

// A splitter aligned by its figure is laid out at that edge of the form,
// below the cool bar that takes the top 40 pixels; one without is aligned
// left, after the frame aligned left that lies nearer the edge.
TEST_F(BarObjects, SplitterTakesItsPlaceAtItsEdgeAndNeverAStoredMinSizeBelowOne) {
  const struct {
    int32_t stored;
    uint8_t beveled;
    int expected;
    uint8_t align;
    TAlign expectedAlign;
    TRect bounds;
  } cases[] = {{45, 0, 45, alNone, alLeft, {100, 40, 104, 300}},
               {1, 1, 1, alRight, alRight, {396, 40, 400, 300}},
               {0, 1, 30, alTop, alTop, {0, 40, 400, 240}},
               {-7, 0, 30, alNone, alLeft, {100, 40, 104, 300}}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    Bytes data;
    // The data is the stored minimum size as Int32, then one Beveled byte.
    ObjectDataWriter(data).Int32(c.stored).Byte(c.beveled);
    TCustomForm* form = LoadBars(data, "SPLIT" + std::to_string(++n), c.align);
    ASSERT_NE(form, nullptr);
    auto* sp = ControlOf<TSplitter>(form, "SPLIT");
    ASSERT_NE(sp, nullptr);
    auto* object = dynamic_cast<Splitter*>(sp->RunObject);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->MinSize, c.expected);
    EXPECT_EQ(sp->MinSize, c.expected);
    EXPECT_EQ(sp->Beveled, c.beveled != 0);
    EXPECT_EQ(sp->Align, c.expectedAlign);
    EXPECT_EQ(sp->BoundsRect(), c.bounds);
    EXPECT_EQ(sp->Color, 0x00112233u);
    EXPECT_EQ(sp->Parent(), form);
  }
}

TEST_F(BarObjects, DraggingTheSplitterResizesItsNeighbourDownToMinSize) {
  TCustomForm* form = LoadBars(Fixture("splitter.bin"));  // MinSize 45
  ASSERT_NE(form, nullptr);
  form->Show();
  TControl* left = FindFigureByName(form, "LEFT");
  auto* sp = ControlOf<TSplitter>(form, "SPLIT");
  ASSERT_TRUE(left && sp);
  auto drag = [&](int fromX, int toX) {
    Headless().MouseDown(form->Handle(), fromX, 150);
    Headless().MouseMove(form->Handle(), toX, 150);
    Headless().MouseUp(form->Handle(), toX, 150);
    // The headless queue is drained so the splitter's resize is applied before the checks.
    while (Application->Step()) {
    }
  };
  // A 30-pixel drag widens Left from 100 to 130, and the splitter follows.
  drag(101, 131);
  EXPECT_EQ(left->Width(), 130);
  EXPECT_EQ(sp->Left(), 130);
  // Dragging to x 20 would leave Left 20 wide; MinSize holds it at 45.
  drag(131, 20);
  EXPECT_EQ(left->Width(), 45) << "never below MinSize";
  EXPECT_EQ(sp->Left(), 45);
}

TEST_F(BarObjects, DataRoundTripsByteForByte) {
  CoolBar bar;
  ScreenStream barIn("coolbar", Fixture("coolbar.bin"));
  bar.Load(barIn);
  EXPECT_EQ(bar.AutoSize, 1);
  Splitter split;
  ScreenStream splitIn("splitter", Fixture("splitter.bin"));
  split.Load(splitIn);
  EXPECT_EQ(split.MinSize, 45);
  EXPECT_EQ(split.Beveled, 0);
  // Both fixtures are read to their last byte.
  EXPECT_EQ(barIn.Remaining() + splitIn.Remaining(), 0);

  ScreenStream barOut("out"), splitOut("out");
  bar.Save(barOut);
  split.Save(splitOut);
  EXPECT_EQ(barOut.Data(), Fixture("coolbar.bin"));
  EXPECT_EQ(splitOut.Data(), Fixture("splitter.bin"));
}

TEST_F(BarObjects, DesignerPropertiesFollowOnTheBuiltControls) {
  TCustomForm* form = LoadBars(Fixture("splitter.bin"));
  ASSERT_NE(form, nullptr);
  auto* sp = ControlOf<TSplitter>(form, "SPLIT");
  auto* bar = ControlOf<TCoolBar>(form, "BAR");
  ASSERT_TRUE(sp && bar);
  auto* split = dynamic_cast<Splitter*>(sp->RunObject);
  auto* cool = dynamic_cast<CoolBar*>(bar->RunObject);

  std::string caption, value;
  split->GetProperty(2, caption, 255, value, 255);
  EXPECT_EQ(caption + "=" + value, "Aspect=Normal");
  split->SetProperty(2, "3D");
  EXPECT_TRUE(sp->Beveled);
  // Zero, negative and unparsable text all give 30, as a stored size below 1 does.
  for (const char* text : {"0", "-3", "abc"}) {
    split->SetProperty(1, text);
    EXPECT_EQ(sp->MinSize, 30) << text;
  }
  split->SetProperty(1, "12");
  split->GetProperty(1, caption, 255, value, 255);
  EXPECT_EQ(caption + "=" + value, "MinSize=12");
  // An index past the last property gives an empty caption.
  split->GetProperty(3, caption, 255, value, 255);
  EXPECT_EQ(caption, "");

  cool->SetProperty(1, "True");
  EXPECT_TRUE(bar->AutoSize);
  cool->GetProperty(1, caption, 255, value, 255);
  EXPECT_EQ(caption + "=" + value, "AutoSize=True");

  // The designer's start: the splitter is disabled, the bar enabled.
  split->Start();
  cool->Start();
  EXPECT_FALSE(sp->Enabled());
  EXPECT_TRUE(bar->Enabled());
}

}  // namespace
