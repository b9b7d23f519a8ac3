/*
 * Tests the two switch-figure objects, TCRadio and RadioB, which turn switch figures into radio
 * buttons. LoadRadios builds a screen with an edit that can take the focus, a RadioB switch "Manu"
 * and a TCRadio switch "Auto" with object data, a fill colour and a font. It then stores both
 * built radio buttons. The tests cover what load copies from the figure, focus moves on a state
 * change, RadioB building its radio on first use, group handling, and the bytes and script lines
 * Save produces.
 */
#include "objects/radios/radioobjects.h"

#include <gtest/gtest.h>

#include "objects/common/scriptlines.h"
#include "objects/registration.h"
#include "platform/events/messages.h"
#include "runtime/api/figureapi.h"
#include "runtime/loader/screenevents.h"
#include "support/fixtures.h"
#include "support/screen_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

class RadioObjects : public ObjectScreenTest {
 protected:
  void SetUp() override {
    ObjectScreenTest::SetUp();
    RegisterScreenObjects();
    UseRealFigures();
  }

  // A screen with the switch "Auto" (a TCRadio with data), the switch
  // "Manu" (a RadioB) and an edit that can hold the focus.
  TCustomForm* LoadRadios(const Bytes& data) {
    ScreenBuilder b(4, "Radios");
    b.Bounds(0, 0, 300, 200);
    // The edit only exists to hold the focus; the cast silences the unused variable.
    auto& edit = b.Figure(fkEdit, "Other", 10, 100, 110, 120);
    (void)edit;
    auto& manu = b.Figure(fkSwitch, "Manu", 10, 40, 130, 57);
    SetField(manu.Attr.RunClassName, "RADIOB", "class");
    SetField(manu.Attr.Text, "Manuel", "caption");
    auto& aut = b.Figure(fkSwitch, "Auto", 10, 10, 130, 27);
    SetField(aut.Attr.RunClassName, "TCRADIO", "class");
    SetField(aut.Attr.Text, "Automatique", "caption");
    // Distinctive colour and font values, checked after load to show they are copied from the
    // figure onto the radio.
    aut.Attr.FillColor = 0x00ABCDEF;
    SetField(aut.Attr.FontName, "Courier New", "font");
    aut.Attr.FontHeight = -15;
    aut.ObjectData = data;
    form = Load("RADIOS", b.Build());
    if (!form) return nullptr;
    autoRadio = dynamic_cast<TUnicodeRadioButton*>(FindFigureByName(form, "AUTO"));
    manuRadio = dynamic_cast<TUnicodeRadioButton*>(FindFigureByName(form, "MANU"));
    return form;
  }

  TCustomForm* form = nullptr;
  TUnicodeRadioButton* autoRadio = nullptr;
  TUnicodeRadioButton* manuRadio = nullptr;
};

// The TCRadio's variable and hint come from the fixture, and its caption from the figure text.
// Only the TCRadio radio keeps an untranslated caption; the RadioB's stays empty.
TEST_F(RadioObjects, SwitchFiguresBecomeRadioButtonsAtLoad) {
  ASSERT_NE(LoadRadios(Fixture("tcradio.bin")), nullptr);
  ASSERT_TRUE(autoRadio && manuRadio);
  auto* tc = dynamic_cast<TCRadio*>(autoRadio->RunObject);
  ASSERT_NE(tc, nullptr);
  EXPECT_STREQ(tc->ClassName(), "TCRadio");
  EXPECT_EQ(tc->Radio(), autoRadio);
  EXPECT_EQ(tc->Settings.Variable, "MODE_AUTO");
  EXPECT_EQ(tc->Hint, "Mode automatique");
  EXPECT_EQ(autoRadio->Caption(), u"Automatique");
  EXPECT_EQ(autoRadio->UntranslatedCaption, u"Automatique");
  EXPECT_EQ(autoRadio->BoundsRect(), (TRect{10, 10, 130, 27}));
  EXPECT_EQ(autoRadio->FillColor, 0x00ABCDEFu);
  EXPECT_EQ(autoRadio->Font.Name, "Courier New");
  EXPECT_EQ(autoRadio->Font.Height(), -15);
  EXPECT_EQ(autoRadio->ObjKind, fkSwitch);
  EXPECT_EQ(autoRadio->Parent(), form);
  EXPECT_EQ(manuRadio->Caption(), u"Manuel");
  EXPECT_TRUE(manuRadio->UntranslatedCaption.empty());
  ASSERT_NE(dynamic_cast<RadioB*>(manuRadio->RunObject), nullptr);
}

// The cases run in order and share state. The second case is "same state" only because the first
// one already set the radio to checked.
TEST_F(RadioObjects, StateChangesMoveTheFocusOnlyWhenTheParentIsHidden) {
  ASSERT_NE(LoadRadios(Fixture("tcradio.bin")), nullptr);
  auto* tc = dynamic_cast<TCRadio*>(autoRadio->RunObject);
  auto* other = dynamic_cast<TWinControl*>(FindFigureByName(form, "OTHER"));
  ASSERT_TRUE(tc && other);
  form->Show();
  const struct {
    bool hidden, state;
    bool focusMoves;
  } cases[] = {
      {false, true, false},  // visible parent: no focus move
      {true, true, false},   // same state: nothing
      {true, false, true},   // a change behind a hidden parent
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.hidden) + std::to_string(c.state));
    // Each pass shows the form again and puts the focus on the edit, so any move to the radio
    // comes from SetChecked alone.
    form->Show();
    other->SetFocus();
    ASSERT_EQ(GetFocus(), other->Handle());
    if (c.hidden) form->Hide();
    // SetChecked is called with the radio as the current figure.
    CurrentFigure = autoRadio;
    tc->SetChecked(c.state);
    EXPECT_EQ(tc->GetChecked(), c.state);
    EXPECT_EQ(GetFocus() == autoRadio->Handle(), c.focusMoves);
  }
}

// A RadioB with no radio builds one on its first GetState, from the current form and figure. The
// figure named "LONE" is then that radio, which starts unchecked.
TEST_F(RadioObjects, RadioBGetStateBuildsTheRadioFirst) {
  ScreenBuilder b(7, "One");
  b.Figure(fkSwitch, "Lone", 10, 10, 130, 27);
  TCustomForm* f = Load("ONE", b.Build());
  ASSERT_NE(f, nullptr);
  CurrentForm = f;
  CurrentFigure = FindFigureByName(f, "LONE");
  RadioB object;
  ASSERT_EQ(object.Radio(), nullptr);
  EXPECT_FALSE(object.GetState());
  ASSERT_NE(object.Radio(), nullptr);
  EXPECT_EQ(FindFigureByName(f, "LONE"), object.Radio());
  object.SetState(true);
  EXPECT_TRUE(object.Radio()->Checked());
}

// Clicking a radio unchecks only the radios of its own figure group (RB4, outside group 5, stays
// checked). A radio with group 0 unchecks every other radio of its parent.
TEST_F(RadioObjects, RadiosKeepTheirFigureGroupAndLeaveTheOthersAlone) {
  // RB1..RB3 in group 5, RB4 and RB5 in none.
  ScreenBuilder b(7, "Groups");
  b.Bounds(0, 0, 300, 200);
  for (int i = 1; i <= 5; ++i) {
    auto& fig = b.Figure(fkSwitch, ("RB" + std::to_string(i)).c_str(), 10, 20 * i, 130, 20 * i + 17);
    SetField(fig.Attr.RunClassName, "RADIOB", "class");
    fig.Attr.Group = i <= 3 ? 5 : 0;
  }
  TCustomForm* f = Load("GROUPS", b.Build());
  ASSERT_NE(f, nullptr);
  TUnicodeRadioButton* rb[6] = {};
  for (int i = 1; i <= 5; ++i) {
    rb[i] = dynamic_cast<TUnicodeRadioButton*>(FindFigureByName(f, "RB" + std::to_string(i)));
    ASSERT_NE(rb[i], nullptr) << i;
  }
  CurrentForm = f;
  CurrentFigure = rb[1];
  // NextGroup moves the current figure from RB1 to the next radio of the same group.
  ASSERT_TRUE(figapi::NextGroup());
  EXPECT_EQ(CurrentFigure, rb[2]);

  rb[4]->Click();
  rb[1]->Click();
  rb[2]->Click();
  EXPECT_TRUE(rb[4]->Checked()) << "outside the group";
  EXPECT_TRUE(rb[2]->Checked());
  EXPECT_FALSE(rb[1]->Checked());
  rb[5]->Click();  // no group: every other radio of the parent
  for (int i = 1; i <= 4; ++i) EXPECT_FALSE(rb[i]->Checked()) << i;
}

// Save writes exactly the fixture bytes. From the settings it also adds the selection line, the
// appearance, change, read-back and show or hide lines. Empty settings leave only the selection
// line.
TEST_F(RadioObjects, SaveWritesTheFixtureAndTheScriptLines) {
  ASSERT_NE(LoadRadios(Fixture("tcradio.bin")), nullptr);
  auto* tc = dynamic_cast<TCRadio*>(autoRadio->RunObject);
  ScriptLineList().clear();
  CurrentFigure = autoRadio;
  ScreenStream out("out");
  tc->Save(out);
  EXPECT_EQ(out.Data(), Fixture("tcradio.bin"));
  EXPECT_EQ(ScriptLineList(), (std::vector<std::string>{
                                  "Commut_Fig('AUTO');",
                                  "If WinApparition then SetRadio(MODE_AUTO);",
                                  "If MODE_AUTO<>GetQIOBOX Then SetRadio(MODE_AUTO);",
                                  "MODE_AUTO:=GetRadio;",
                                  "If MARCHE = 1 Then ShowControl",
                                  "Else HideControl;",
                              }));
  tc->Settings = {};
  ScriptLineList().clear();
  // The same stream is written again, so its bytes are not checked here, only the script lines.
  tc->Save(out);
  EXPECT_EQ(ScriptLineList(), std::vector<std::string>{"Commut_Fig('AUTO');"});
}

}  // namespace
