/*
 * Checks the slider and knob screen objects from stored bytes to a built control and back.
 * LoadFrame loads a screen whose one window figure carries an object's bytes, and RunFirstCycle
 * then runs the first cycle after the loop started, which builds the control. Saving writes the
 * bytes and the script lines back. The fixture keeps the last form and frame, so RunFirstCycle
 * must follow LoadFrame. Looping tests set app.NotYetRunning back to 1, so each new screen starts
 * unbuilt.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>

#include "objects/common/scriptlines.h"
#include "objects/registration.h"
#include "objects/sliders/tknob.h"
#include "objects/sliders/tslider.h"
#include "support/fixtures.h"
#include "support/screen_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Registers the screen object classes and the real figure factories, so a loaded figure whose run
// class is TSLIDER or TKNOB gets that run object.
class SliderObjects : public ObjectScreenTest {
 protected:
  void SetUp() override {
    ObjectScreenTest::SetUp();
    RegisterScreenObjects();
    UseRealFigures();
  }

  // A screen with one object of the class on a frame 40 wide and 160 high;
  // the frame, still a placeholder until the loop runs.
  TControl* LoadFrame(const char* runClass, const Bytes& data) {
    // The figure is named "Echelle" and is looked up below as "ECHELLE"; the tests rely on finding
    // it that way.
    ScreenBuilder b(4, "Scales");
    b.Bounds(0, 0, 300, 300);
    auto& fig = b.Figure(fkWindow, "Echelle", 20, 10, 60, 170);
    SetField(fig.Attr.RunClassName, runClass, "class");
    // This fill colour lets the tests check that the built control takes both its background and
    // fill colour from the figure.
    fig.Attr.FillColor = 0x00C0FFEE;
    fig.ObjectData = data;
    // Each load gets a new name (SCALES1, SCALES2, ...), so a looping test never installs two
    // screens under one name. A failed load leaves both form and frame null.
    form = Load("SCALES" + std::to_string(++screens), b.Build());
    frame = form ? FindFigureByName(form, "ECHELLE") : nullptr;
    return frame;
  }

  // The first cycle after the application loop started.
  template <class T>
  T* RunFirstCycle() {
    // Gives null when there is no frame or the run object is not a T, and the callers assert on
    // it.
    auto* object = frame ? dynamic_cast<T*>(frame->RunObject) : nullptr;
    if (!object) return nullptr;
    // Cycle builds the control only once NotYetRunning is 0, as the first test shows by cycling
    // once before clearing it. The cycle also works on CurrentForm and CurrentFigure, so both are
    // set first.
    app.NotYetRunning = 0;
    CurrentForm = form;
    CurrentFigure = frame;
    object->Cycle();
    return object;
  }

  // Asks for properties 1, 2, 3 and on until one comes back with an empty caption, and gives each
  // as caption=value. Both buffers are limited to 255.
  template <class T>
  static std::vector<std::string> PropertyList(T& object) {
    std::vector<std::string> list;
    for (int i = 1;; ++i) {
      std::string caption, value;
      object.GetProperty(i, caption, 255, value, 255);
      if (caption.empty()) return list;
      list.push_back(caption + "=" + value);
    }
  }

  // The last screen loaded and its ECHELLE figure, both replaced by each LoadFrame.
  TCustomForm* form = nullptr;
  TControl* frame = nullptr;
  // Counts the loads, to name each screen.
  int screens = 0;
};

// A cycle before the loop starts leaves the slider unbuilt. The first cycle after it builds a
// TiSlider that is found under the figure's name, at bounds (20,10)-(60,170). The slider reads its
// range of -10..250.5 and its other settings from slider.bin and takes both colours from the
// figure's fill.
TEST_F(SliderObjects, SliderIsBuiltAfterTheLoopStartedWithItsStoredSettings) {
  ASSERT_NE(LoadFrame("TSLIDER", Fixture("slider.bin")), nullptr);
  auto* object = dynamic_cast<TSlider*>(frame->RunObject);
  ASSERT_NE(object, nullptr);
  CurrentFigure = frame;
  object->Cycle();
  EXPECT_EQ(object->Unbuilt, 1) << "the loop has not started";
  ASSERT_EQ(RunFirstCycle<TSlider>(), object);
  TiSlider* slider = object->Slider();
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(FindFigureByName(form, "ECHELLE"), slider);
  EXPECT_EQ(slider->BoundsRect(), (TRect{20, 10, 60, 170}));
  EXPECT_EQ(slider->Orientation(), ioVertical);
  EXPECT_EQ(slider->PositionMax(), 250.5);
  EXPECT_EQ(slider->PositionMin(), -10.0);
  EXPECT_EQ(slider->PointerStyle, 2);
  EXPECT_EQ(slider->TrackColor, 0x123456u);
  EXPECT_TRUE(slider->ReverseScale);
  EXPECT_FALSE(slider->ShowTicksMinor);
  EXPECT_EQ(slider->TickMinorAlignment, 1);
  EXPECT_EQ(slider->BackGroundColor, 0x00C0FFEEu);
  EXPECT_EQ(slider->FillColor, 0x00C0FFEEu);
  EXPECT_EQ(slider->ObjKind, fkWindow);
  EXPECT_EQ(object->Settings.Variable, "NIVEAU");
  // Tick labels round as the scripts' formats do.
  ASSERT_TRUE(slider->LabelText);
  // 2.5 with no decimals rounds up to "3", and -0.125 with two decimals rounds away from zero to
  // "-0.13".
  EXPECT_EQ(slider->LabelText(2.5, 0), "3");
  EXPECT_EQ(slider->LabelText(-0.125, 2), "-0.13");

  // The global script line list is emptied, so that only what Save appends is compared. Save
  // writes the stored bytes unchanged and adds the lines that tie NIVEAU to the slider.
  ScriptLineList().clear();
  ScreenStream out("out");
  object->Save(out);
  EXPECT_EQ(out.Data(), Fixture("slider.bin"));
  EXPECT_EQ(ScriptLineList(), (std::vector<std::string>{
                                  "Commut_Fig('ECHELLE');",
                                  "If WinApparition Then SetSlider(NIVEAU);",
                                  "If SliderQIOChange(NIVEAU) Then SetSlider(NIVEAU);",
                                  "If SliderChange or Start_Scen Then NIVEAU:=GetSlider;",
                                  "If AUTO = 1 Then ShowControl",
                                  "Else HideControl;",
                              }));
}

// Only an upper-case V as the first stored byte gives a vertical slider; 'H', a lower-case 'v' and
// a zero byte all give horizontal.
TEST_F(SliderObjects, OnlyAStoredVStandsUpright) {
  for (char c : {'V', 'H', 'v', '\0'}) {
    SCOPED_TRACE(int(c));
    Bytes data = Fixture("slider.bin");
    data[0] = static_cast<uint8_t>(c);
    LoadFrame("TSLIDER", data);
    TSlider* object = RunFirstCycle<TSlider>();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->Slider()->Orientation(), c == 'V' ? ioVertical : ioHorizontal);
    app.NotYetRunning = 1;
  }
}

// Of the two pairs of show flags in the record, the later pair wins (ticks off, labels on), and
// the record is read to its end. A built knob takes rotation 300 from 240 and indicator style 3
// from knob.bin, but keeps the control's own minor tick length of 3.
TEST_F(SliderObjects, KnobKeepsTheSecondPairOfShowFlagsAndSavesFromItsControl) {
  TKnob stored;
  ScreenStream pairs("pairs", Fixture("knob_pairs.bin"));
  stored.Load(pairs);
  EXPECT_FALSE(stored.Scale.ShowTicksMajor);
  EXPECT_FALSE(stored.Scale.ShowTicksMinor);
  EXPECT_TRUE(stored.Scale.ShowTickLabels);
  EXPECT_EQ(pairs.Remaining(), 0);

  ASSERT_NE(LoadFrame("TKNOB", Fixture("knob.bin")), nullptr);
  TKnob* object = RunFirstCycle<TKnob>();
  ASSERT_NE(object, nullptr);
  TiKnob* knob = object->Knob();
  ASSERT_NE(knob, nullptr);
  EXPECT_EQ(knob->RotationMaxDegrees, 300);
  EXPECT_EQ(knob->RotationStartDegrees, 240);
  EXPECT_EQ(knob->IndicatorStyle, 3);
  EXPECT_EQ(knob->TickMinorLength, 3) << "not stored for a knob: the control's own";
  EXPECT_EQ(knob->PositionMax(), 360.0);
  ScriptLineList().clear();
  ScreenStream out("out");
  object->Save(out);
  EXPECT_EQ(out.Data(), Fixture("knob.bin"));
  EXPECT_EQ(ScriptLineList(), (std::vector<std::string>{
                                  "Commut_Fig('ECHELLE');",
                                  "If WinApparition Then SetSlider(ANGLE);",
                                  "If SliderQIOChange(ANGLE) Then SetSlider(ANGLE);",
                                  "If SliderChange or Start_Scen Then ANGLE:=GetSlider;",
                              }));
}

// Load followed by Save, with no screen or cycle, writes each fixture back byte for byte. The
// first letter of the file name picks the class.
TEST_F(SliderObjects, SavingAnUnbuiltObjectWritesItsStoredFields) {
  for (const char* name : {"slider.bin", "knob.bin"}) {
    SCOPED_TRACE(name);
    std::unique_ptr<ScaleObject> object;
    if (name[0] == 's') object = std::make_unique<TSlider>();
    else object = std::make_unique<TKnob>();
    ScreenStream in("in", Fixture(name));
    object->Load(in);
    ScreenStream out("out");
    object->Save(out);
    EXPECT_EQ(out.Data(), Fixture(name));
  }
}

// Both classes are given a range starting at zero. The first accessor builds the control even
// before the loop. 0 stays 0, while 1e-4000, too small for a double, is shown as DBL_TRUE_MIN. The
// slider records that clamped value as the last one set, and the knob records the long double it
// was given, so only the slider differs from tiny. 1e400, beyond any double, lands on PositionMax.
TEST_F(SliderObjects, SetPositionClampsToADoubleAndTracksWhatWasSetAndSeen) {
  const Bytes datas[] = {Fixture("slider.bin"), Fixture("knob.bin")};
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    Bytes data = datas[k];
    // Both ranges from 0 up.
    const double zero = 0;
    std::memcpy(data.data() + (k == 0 ? 9 : 8), &zero, sizeof zero);
    LoadFrame(k == 0 ? "TSLIDER" : "TKNOB", data);
    auto* object = dynamic_cast<ScaleObject*>(frame->RunObject);
    ASSERT_NE(object, nullptr);
    CurrentForm = form;
    CurrentFigure = frame;
    // An accessor before the first cycle builds the control.
    EXPECT_EQ(object->GetPosition(), 0);
    ASSERT_NE(object->ScaleControl(), nullptr);
    // Zero is kept as zero; only what a double cannot tell from zero is
    // lifted to the smallest double.
    object->SetPosition(5);
    object->SetPosition(0);
    EXPECT_EQ(object->ScaleControl()->Position(), 0);
    EXPECT_EQ(object->GetPosition(), 0);
    EXPECT_FALSE(object->DiffersFromLastSet(0));
    const long double tiny = 1e-4000L;
    object->SetPosition(tiny);
    EXPECT_EQ(object->ScaleControl()->Position(), DBL_TRUE_MIN);
    EXPECT_EQ(object->DiffersFromLastSet(tiny), k == 0) << "the slider keeps the clamped value, the knob the given one";
    EXPECT_FALSE(object->PositionChanged()) << "what SetPosition wrote is seen";

    object->SetPosition(50);
    // Setting the control directly stands for the user moving it, so PositionChanged reports the
    // change.
    object->ScaleControl()->SetPosition(70);  // the user moves it
    EXPECT_TRUE(object->PositionChanged());
    // 70 is what the control already shows, so LastSet stays 50 while LastSeen becomes 70.
    object->SetPosition(70);  // what it shows already
    EXPECT_EQ(object->LastSet, 50);
    EXPECT_EQ(object->LastSeen, 70);
    object->SetPosition(1e400L);
    EXPECT_EQ(object->ScaleControl()->Position(), object->ScaleControl()->PositionMax());
  }
}

// -5 lies inside -10..250.5 and is not clamped. This SetPosition, made before any cycle, also
// builds the control, as the check after it shows.
TEST_F(SliderObjects, ANegativePositionInsideTheRangeIsShownAsGiven) {
  ASSERT_NE(LoadFrame("TSLIDER", Fixture("slider.bin")), nullptr);  // -10 .. 250.5
  auto* object = dynamic_cast<ScaleObject*>(frame->RunObject);
  ASSERT_NE(object, nullptr);
  CurrentForm = form;
  CurrentFigure = frame;
  object->SetPosition(-5);
  ASSERT_NE(object->ScaleControl(), nullptr);
  EXPECT_EQ(object->ScaleControl()->Position(), -5);
  EXPECT_EQ(object->GetPosition(), -5);
}

// A press at mid-width near the top, then a drag to the right edge a third of the way down, must
// move the position. A drag far outside the control must still leave the position within
// PositionMin..PositionMax, and the object must see the change.
TEST_F(SliderObjects, ADragMovesEachControlWithinItsRange) {
  for (const char* cls : {"TSLIDER", "TKNOB"}) {
    SCOPED_TRACE(cls);
    LoadFrame(cls, cls[1] == 'S' ? Fixture("slider.bin") : Fixture("knob.bin"));
    auto* object = RunFirstCycle<ScaleObject>();
    ASSERT_NE(object, nullptr);
    TiScaleControl* c = object->ScaleControl();
    const double before = c->Position();
    c->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c->Width() / 2, 5));
    c->Perform(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(c->Width() - 2, c->Height() / 3));
    const double during = c->Position();
    c->Perform(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(-500, 900));
    c->Perform(WM_LBUTTONUP, 0, MAKELPARAM(-500, 900));
    EXPECT_NE(during, before);
    for (double p : {during, c->Position()}) {
      EXPECT_GE(p, c->PositionMin());
      EXPECT_LE(p, c->PositionMax());
    }
    EXPECT_TRUE(object->PositionChanged());
    app.NotYetRunning = 1;
  }
}

// Objects made with no screen list their defaults, with a range of 0..100. Property numbers follow
// list positions: for the slider, 1 is Orientation, 2 Max, 3 Min and 6 PointerStyle. A Max of -5
// or a Min of 100 is refused, because Max must stay above Min; a Max of 12.5 is accepted.
TEST_F(SliderObjects, PropertyListsChoicesAndRangeChanges) {
  TSlider slider;
  TKnob knob;
  EXPECT_EQ(PropertyList(slider),
            (std::vector<std::string>{"Orientation=Vertical", "Max=100", "Min=0", "ReverseScale=False", "Endmargins=0",
                                      "PointerStyle=Led", "PointerWidth=0", "PointerHeight=0", "PointerActiveColor=0",
                                      "PointerInActiveColor=0", "OrientationMarks=Right", "TickMajorCount=0",
                                      "TickMinorCount=0", "ShowLabels=False", "ShowTicksMajor=False",
                                      "ShowTicksMinor=False", "TickLabelMargin=0", "Decimals=0", "TickMajorColor=0",
                                      "TickMinorColor=0", "TickMajorLength=0", "TickMargin=0", "TrackColor=0",
                                      "Bulle Aide=", "Expert...="}));
  EXPECT_EQ(PropertyList(knob),
            (std::vector<std::string>{"Max=100", "Min=0", "Indicator Size=0", "Indicator Margin=0",
                                      "Indicator Style=Dot", "Rotation Max (degrees)=0",
                                      "Rotation Start (degrees)=0", "PointerActiveColor=0", "PointerInActiveColor=0",
                                      "TickMajorCount=0", "TickMinorCount=0", "ShowLabels=False",
                                      "ShowTicksMajor=False", "ShowTicksMinor=False", "TickLabelMargin=0",
                                      "Decimals=0", "TickMajorColor=0", "TickMinorColor=0", "TickMajorLength=0",
                                      "TickMargin=0", "Bulle Aide=", "Expert...="}));
  knob.Choices();
  // The knob's choice list starts with "##5" and holds 21 entries; the slider's holds 34.
  EXPECT_EQ(ChoiceList()->front(), "##5");
  EXPECT_EQ(ChoiceList()->size(), 21u);
  slider.Choices();
  EXPECT_EQ(ChoiceList()->size(), 34u);

  slider.SetProperty(2, "-5");  // not above the minimum: refused
  EXPECT_EQ(slider.PositionMax, 100);
  slider.SetProperty(3, "100");
  EXPECT_EQ(slider.PositionMin, 0);
  slider.SetProperty(2, "12.5");
  EXPECT_EQ(slider.PositionMax, 12.5);
  slider.SetProperty(1, "Horizontal");
  EXPECT_EQ(slider.Orientation, 'H');
  // Choosing BarColor gives PointerStyle 4, and property number 223 sets the track colour from a
  // decimal string.
  slider.SetProperty(6, "BarColor");
  slider.SetProperty(223, "255");
  EXPECT_EQ(slider.SliderSettings.PointerStyle, 4);
  EXPECT_EQ(slider.SliderSettings.TrackColor, 255u);
  // Knob property 5 is Indicator Style, where Triangle gives 5, and property 13 is ShowTicksMajor.
  knob.SetProperty(5, "Triangle");
  knob.SetProperty(13, "True");
  EXPECT_EQ(knob.KnobSettings.IndicatorStyle, 5);
  EXPECT_TRUE(knob.Scale.ShowTicksMajor);
}

}  // namespace
