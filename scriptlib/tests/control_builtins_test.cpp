/*
 * Tests the built-in control routines in two ways: first by calling their bodies directly through
 * BuiltinBodyCall on an edit figure made current, then from compiled scripts on figures placed by
 * ObjectScriptTest. The key latches and LBUTTONUP are shared state, so each fixture resets them
 * around every test. The cases cover push and toggle buttons driving one bit of a word,
 * class-bound routines facing the wrong object, button state and images, SCALE clamping, check-box
 * routines on a radio object, and slider rounding.
 */
#include <gtest/gtest.h>

#include "objects/buttons/tcbutton.h"
#include "objects/radios/radioobjects.h"
#include "objects/sliders/tslider.h"
#include "platform/controls/forms.h"
#include "platform/events/messages.h"
#include "platform/controls/stdctrls.h"
#include "runtime/api/figureapi.h"
#include "runtime/screens/figurestate.h"
#include "runtime/screens/runcycle.h"
#include "runtime/stores/sysvars.h"
#include "support/builtin_body_call.h"
#include "support/edit_form_fixture.h"
#include "support/object_script_fixture.h"

namespace {

using Call = BuiltinBodyCall;

class ControlBuiltins : public EditFormTest {
 protected:
  void SetUp() override {
    EditFormTest::SetUp();
    // Direct body calls act on CurrentFigure, so the edit figure is made current; LatchedKey
    // 0xFFFF stands for no key latched this cycle.
    CurrentFigure = edit;
    LatchedKey = 0xFFFF;
    SystemVars.LBUTTONUP = 0;
  }
  void TearDown() override {
    // Tests point RunObject at local objects that die when the test ends, so it is cleared before
    // the base teardown.
    edit->RunObject = nullptr;
    LatchedKey = 0xFFFF;
    LatchedKeyUp = 0;
    SystemVars.LBUTTONUP = 0;
    EditFormTest::TearDown();
  }
  // Bit 3 of word, as an IntBool variable parameter designates it.
  Call BitCall(const char* name, uint16_t key) {
    Call c(name);
    c.Ref(0, &word).Int(1, key);
    // The extra slot of a VAR IntBool argument names the bit, here bit 3.
    c.call.args[0].extra = 3;
    return c;
  }
  // Bits 0 and 31 are set beforehand so the tests can see that only bit 3 changes: setting it
  // gives 0x80000009.
  uint32_t word = 0x80000001;
};

TEST_F(ControlBuiltins, PushButtonFollowsTheKeyAndTheMouseOnItsBitOnly) {
  LatchedKey = 13;
  BitCall("PUSHBUTTON", 13).Run();
  // The latched key equals the bound key 13, so the button presses, setting both the bit and the
  // button state.
  EXPECT_EQ(word, 0x80000009u);
  EXPECT_TRUE(figapi::GetButton());

  LatchedKey = 0xFFFF;  // another key was released: none of the button's business
  LatchedKeyUp = 27;
  BitCall("PUSHBUTTON", 13).Run();
  EXPECT_EQ(word, 0x80000009u);
  EXPECT_TRUE(figapi::GetButton());
  LatchedKeyUp = 13;  // its own
  BitCall("PUSHBUTTON", 13).Run();
  EXPECT_EQ(word, 0x80000001u);
  EXPECT_FALSE(figapi::GetButton());

  // With LatchedKey 0 no key is involved, and the left-down edge alone presses the button.
  LatchedKey = 0;
  edit->LeftDownEdge = 1;
  BitCall("PUSHBUTTON", 13).Run();
  EXPECT_EQ(word, 0x80000009u);
  SystemVars.LBUTTONUP = 1;
  BitCall("PUSHBUTTON", 13).Run();
  EXPECT_EQ(word, 0x80000001u);

  // A disabled figure ignores its own key, so the bit stays clear.
  edit->SetEnabled(false);
  LatchedKey = 13;
  BitCall("PUSHBUTTON", 13).Run();
  EXPECT_EQ(word, 0x80000001u);
}

TEST_F(ControlBuiltins, ToggleButtonInvertsOnAClickOrTheKey) {
  LatchedKey = 0;
  edit->LeftDownEdge = 1;
  BitCall("TOGGLEBUTTON", 13).Run();
  EXPECT_EQ(word, 0x80000009u);
  // LeftDownEdge is not reset here, so the unchanged bit shows that the first call's edge is not
  // counted twice.
  BitCall("TOGGLEBUTTON", 13).Run();  // no edge, no key: unchanged
  EXPECT_EQ(word, 0x80000009u);
  LatchedKey = 13;
  BitCall("TOGGLEBUTTON", 13).Run();
  EXPECT_EQ(word, 0x80000001u);
}

TEST_F(ControlBuiltins, ClassBoundRoutinesLeaveOtherObjectsAlone) {
  TCButtonEx button;
  // Neither a null object nor a button is a radio, trackbar or slider, so each getter returns 0
  // and each setter must simply return.
  for (Component* obj : {static_cast<Component*>(nullptr), static_cast<Component*>(&button)}) {
    edit->RunObject = obj;
    EXPECT_EQ(Call("GETRADIO").Run().call.ordinal, 0u);
    EXPECT_EQ(Call("GETTRACKBAR").Run().call.ordinal, 0u);
    EXPECT_EQ(Call("GETUPDOWN").Run().call.ordinal, 0u);
    EXPECT_EQ(Call("TRACKCHANGE").Run().call.ordinal, 0u);
    EXPECT_EQ(Call("TRACKQIOCHANGE").Int(0, 5).Run().call.ordinal, 0u);
    EXPECT_EQ(Call("SLIDERCHANGE").Run().call.ordinal, 0u);
    EXPECT_EQ(Call("SLIDERQIOCHANGE").Real(0, 5).Run().call.ordinal, 0u);
    EXPECT_EQ(Call("GETSLIDER").Run().call.real, 0.0L);
    for (const char* name : {"SETRADIO", "SETTRACKBAR", "SETTRACKEND", "SETTRACKSTART", "SETUPDOWN"})
      Call(name).Int(0, 1).Run();
    Call("SETSLIDER").Real(0, 1).Run();
  }
}

TEST_F(ControlBuiltins, ButtonObjectsTakeTheirStateAndImages) {
  TCButtonEx ex;
  TCButton plain;
  edit->RunObject = &ex;
  // Both button classes accept VALIDBUTTON; only TCButtonEx holds images to set.
  Call("VALIDBUTTON").Int(0, 0).Run();
  EXPECT_FALSE(ex.Enabled);
  Call("BUTTONBACKIMAGES").Str(0, "Up.bmp").Str(1, "Down.bmp").Run();
  EXPECT_EQ(ex.ImageUp, "Up.bmp");
  EXPECT_EQ(ex.ImageDown, "Down.bmp");

  edit->RunObject = &plain;
  Call("VALIDBUTTON").Int(0, 0).Run();
  EXPECT_FALSE(plain.Enabled);
  Call("BUTTONBACKIMAGES").Str(0, "Up.bmp").Str(1, "Down.bmp").Run();  // no images to set
}

}  // namespace

namespace {

// The same routines called from compiled units, on built objects.
class ControlScripts : public ObjectScriptTest {
 protected:
  // These tests latch keys, so the latches are cleared before the base teardown.
  void TearDown() override {
    LatchedKey = 0xFFFF;
    LatchedKeyUp = 0;
    ObjectScriptTest::TearDown();
  }
};

TEST_F(ControlScripts, PushAndToggleButtonsDriveOneBit) {
  TControl* figure = PlaceFigure(fkEdit);
  std::string error;
  LatchedKey = 13;
  ASSERT_TRUE(Run("VAR W : INTEGER; BEGIN W := W OR 1; PUSHBUTTON(W.3, 13); END.", error)) << error;
  // W OR 1 sets bit 0 and the press sets bit 3, giving 9.
  EXPECT_EQ(Int("W"), 9) << "the key of the cycle presses without a click";
  EXPECT_EQ(figure->Pressed, 1);
  LatchedKey = 0xFFFF;
  LatchedKeyUp = 13;
  ASSERT_TRUE(RunAgain(error)) << error;
  EXPECT_EQ(Int("W"), 1) << "its key's release lets go";
  EXPECT_EQ(figure->Pressed, 0);

  TControl* button = PlaceFigure(fkButton);
  LatchedKey = 0;
  // With LatchedKey 0 and no click, TOGGLEBUTTON only puts the Button figure into toggle mode; W
  // stays 0.
  ASSERT_TRUE(Run("VAR W : INTEGER; BEGIN TOGGLEBUTTON(W.0, 32); END.", error)) << error;
  EXPECT_EQ(button->ToggleMode, 1);
  EXPECT_EQ(Int("W"), 0);
  // Setting Pressed directly stands in for the button's own click, which W then follows.
  button->Pressed = 1;  // a click toggles the button itself now
  ASSERT_TRUE(RunAgain(error)) << error;
  EXPECT_EQ(Int("W"), 1);
  // Key 32 is the bound key, so it toggles both the button and the bit back off.
  LatchedKey = 32;
  ASSERT_TRUE(RunAgain(error)) << error;
  EXPECT_EQ(button->Pressed, 0);
  EXPECT_EQ(Int("W"), 0);
}

// Key 0 binds no key: cycles with no input at all leave the bit and the
// button alone, on a plain figure and on a Button figure; a click still works.
TEST_F(ControlScripts, ButtonsBoundToKeyZeroFollowOnlyTheMouse) {
  for (const char* call : {"PUSHBUTTON(W.0, 0)", "TOGGLEBUTTON(W.0, 0)"}) {
    for (uint8_t kind : {fkEdit, fkButton}) {
      SCOPED_TRACE(std::string(call) + " on kind " + std::to_string(kind));
      TControl* figure = PlaceFigure(kind);
      std::string error;
      // Clearing the pending key and LBUTTONUP makes each LatchInputs call latch no input at all.
      PendingKey = 0;
      SystemVars.LBUTTONUP = 0;
      ASSERT_TRUE(Run(std::string("VAR W : INTEGER; BEGIN ") + call + "; END.", error)) << error;
      for (int cycle = 0; cycle < 20; ++cycle) {
        LatchInputs();  // a cycle in which no key and no button moved
        ASSERT_TRUE(RunAgain(error)) << error;
        ASSERT_EQ(Int("W"), 0) << "cycle " << cycle;
        ASSERT_EQ(figure->Pressed, 0) << "cycle " << cycle;
      }
      // A Button figure in toggle mode toggles through its own press handler, so there a set edge
      // is not a click made by this routine.
      if (kind == fkButton && call[0] == 'T') continue;  // there the button's own press handler toggles
      figure->LeftDownEdge = 1;
      LatchInputs();
      ASSERT_TRUE(RunAgain(error)) << error;
      EXPECT_EQ(Int("W"), 1) << "a click";
    }
  }
}

TEST_F(ControlScripts, ScaleClampsToTheOutputRange) {
  std::string error;
  // SCALE maps 0..10 onto 100..200 and clamps: -5 gives 100, 10 gives 200, and 2.5 gives 100 + 2.5
  // / 10 * 100 = 125.
  ASSERT_TRUE(Run("VAR BELOW, AT, INSIDE : BOOLEAN;\n"
                  "BEGIN\n"
                  "  BELOW := SCALE(-5, 0, 10, 100, 200) = 100;\n"
                  "  AT := SCALE(10, 0, 10, 100, 200) = 200;\n"
                  "  INSIDE := SCALE(2.5, 0, 10, 100, 200) = 125;\n"
                  "END.\n",
                  error))
      << error;
  EXPECT_TRUE(Bool("BELOW"));
  EXPECT_TRUE(Bool("AT"));
  EXPECT_TRUE(Bool("INSIDE"));
}

TEST_F(ControlScripts, CheckBoxRoutinesReachARadioObject) {
  auto* radio = Place<TCRadio>(kTCRadioClass, fkSwitch);
  ASSERT_NE(radio, nullptr);
  std::string error;
  ASSERT_TRUE(Run("VAR C, R : BOOLEAN; BEGIN SETCHECKBOX(TRUE); C := GETCHECKBOX; R := GETRADIO; END.", error))
      << error;
  // SETCHECKBOX on the radio object acts on its inner Radio(): it checks it, makes it current and
  // sets QioBoxState to 1, and both GETCHECKBOX and GETRADIO then read TRUE.
  ASSERT_NE(radio->Radio(), nullptr);
  EXPECT_TRUE(radio->Radio()->Checked());
  EXPECT_EQ(CurrentFigure, radio->Radio());
  EXPECT_EQ(radio->Radio()->QioBoxState, 1);
  EXPECT_TRUE(Bool("C"));
  EXPECT_TRUE(Bool("R"));
}

TEST_F(ControlScripts, SlidersRoundHalvesToEvenAndRememberWhatWasSet) {
  auto* slider = Place<TSlider>(kTSliderClass);
  ASSERT_NE(slider, nullptr);
  std::string error;
  ASSERT_TRUE(Run("VAR T25, T35 : INTEGER; SAME, OTHER, SHOWN : BOOLEAN;\n"
                  "BEGIN\n"
                  "  SETSLIDER(2.5); T25 := GETTRACKBAR;\n"
                  "  SETSLIDER(3.5); T35 := GETTRACKBAR;\n"
                  "  SETSLIDER(3.5);\n"
                  "  SAME := SLIDERQIOCHANGE(3.5);\n"
                  "  OTHER := SLIDERQIOCHANGE(2.5);\n"
                  "  SHOWN := GETSLIDER = 3.5;\n"
                  "END.\n",
                  error))
      << error;
  // The trackbar position rounds halves to even: 2.5 gives 2 and 3.5 gives 4.
  EXPECT_EQ(Int("T25"), 2);
  EXPECT_EQ(Int("T35"), 4);
  // SLIDERQIOCHANGE reports a change only against the value last set, 3.5, so 3.5 gives FALSE and
  // 2.5 gives TRUE, while GETSLIDER still returns the 3.5 that was set.
  EXPECT_FALSE(Bool("SAME"));
  EXPECT_TRUE(Bool("OTHER"));
  EXPECT_TRUE(Bool("SHOWN"));
}

}  // namespace
