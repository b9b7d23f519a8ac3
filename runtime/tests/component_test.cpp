/*
 * Checks the object class registry, the base Component's default slots, blinking, screen
 * registration and the figure-kind and event-kind tables. A class is stored under its upper-cased
 * name cut to ten characters, with its unit name upper-cased and cut to twenty. FindObjectClass
 * compares against that stored key without folding case itself. The registries, screen list,
 * choice list and blink bridge are shared process-wide, which is why the fixture's TearDown clears
 * them after each test.
 */
#include "runtime/screens/component.h"

#include <gtest/gtest.h>

#include "runtime/screens/screenlist.h"
#include "runtime/stores/sysvars.h"

namespace {

// Create runs the base Create first and then sets Kind. The registry test reads Kind back after
// Construct to show that Construct calls Create.
class TCButtonEx : public Component {
 public:
  void Create() override {
    Component::Create();
    Kind = fkButton;
  }
};
// The first ten characters of this name, upper-cased, equal those of TCButtonEx, and the first
// registry test relies on that.
class TCButtonEXEX : public Component {};
class TPlain : public Component {};

const ComponentClass kButtonEx{"TCButtonEx", &NewComponent<TCButtonEx>};
const ComponentClass kButtonExEx{"TCButtonEXEX", &NewComponent<TCButtonEXEX>};
const ComponentClass kPlain{"TPlain", &NewComponent<TPlain>};

class RegistryTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ClearObjectClasses();
    ClearScreenList();
    FreeChoiceList();
    // An empty bridge drops the visibility lambdas the blink test installs.
    SetBlinkBridge({});
  }
};

TEST_F(RegistryTest, FindsAClassByTheFirstTenCharactersOfItsUpperCaseName) {
  RegisterObjectClass("TCButtonEXEX", "OBouton", 121, &kButtonExEx);
  EXPECT_EQ(FindObjectClass("TCBUTTONEX"), &kButtonExEx);
  // The lookup key is the loader's upper-case name; no case folding here.
  EXPECT_EQ(FindObjectClass("TCButtonEx"), nullptr);
  // The full twelve-character name misses because the stored key was cut to ten characters.
  EXPECT_EQ(FindObjectClass("TCBUTTONEXEX"), nullptr);
  EXPECT_EQ(FindObjectClass("TCBUTTON"), nullptr);
  // IsObjectClassRegistered accepts the full registered name in any case but rejects the
  // ten-character prefix.
  EXPECT_TRUE(IsObjectClassRegistered("tcbuttonexex"));
  EXPECT_FALSE(IsObjectClassRegistered("TCButtonEx"));

  // An instance of the shorter-named class is not counted under the longer entry.
  auto obj = kButtonEx.Construct();
  EXPECT_EQ(ObjectClassList()[0].InstanceCount, 0);
  // Kind was set by the overridden Create.
  EXPECT_EQ(obj->Kind, fkButton);
}

TEST_F(RegistryTest, FirstRegistrationWinsWhateverTheCase) {
  RegisterObjectClass("TPlain", "FirstUnitNameThatIsLongerThanTwenty", 145, &kPlain);
  // This name matches the earlier one once case is folded, so it is dropped; the entry count,
  // kind, unit and class pointer all come from the first call.
  RegisterObjectClass("TPLAIN", "Other", 121, &kButtonEx);
  ASSERT_EQ(ObjectClassList().size(), 1u);
  const ObjectClassEntry& e = ObjectClassList()[0];
  EXPECT_EQ(e.ClassName, "TPLAIN");
  // The unit name is upper-cased and cut to its first twenty characters.
  EXPECT_EQ(e.UnitName, "FIRSTUNITNAMETHATISL");
  EXPECT_EQ(e.Kind, 145);
  EXPECT_EQ(e.ClassRef, &kPlain);
}

TEST_F(RegistryTest, AnEmptyNameStaysRegisteredAndIsNeverFound) {
  RegisterObjectClass("", "U", 145, &kPlain);
  // Empty names are not merged as duplicates, so two calls make two entries, each with HasName
  // false. No lookup returns them, even one with an empty key.
  RegisterObjectClass("", "U", 145, &kPlain);
  EXPECT_EQ(ObjectClassList().size(), 2u);
  EXPECT_FALSE(ObjectClassList()[0].HasName);
  EXPECT_FALSE(IsObjectClassRegistered(""));
  EXPECT_EQ(FindObjectClass(""), nullptr);
  EXPECT_EQ(FindObjectClassEntry(""), nullptr);
}

TEST_F(RegistryTest, InstancesAreCountedWhileTheyLive) {
  RegisterObjectClass("TPlain", "", 145, &kPlain);
  const ObjectClassEntry& e = ObjectClassList()[0];
  {
    auto a = kPlain.Construct();
    auto b = kPlain.Construct();
    EXPECT_EQ(e.InstanceCount, 2);
    EXPECT_EQ(e.InUse, 1);
    // Destroying one instance lowers InstanceCount at once. InUse stays 1 while any instance lives
    // and drops to 0 with the last one.
    a.reset();
    EXPECT_EQ(e.InstanceCount, 1);
    EXPECT_EQ(e.InUse, 1);
  }
  EXPECT_EQ(e.InstanceCount, 0);
  EXPECT_EQ(e.InUse, 0);
  // A stray remove never drives the count below zero.
  CountObjectInstance("TPlain", false);
  EXPECT_EQ(e.InstanceCount, 0);
}

TEST_F(RegistryTest, ControlClassesRegisterWithKind107AndNoUnitName) {
  // Entries are added in the order given, so index 1 is TCBUTTONEX.
  RegisterControlClasses("Standard", {&kPlain, &kButtonEx});
  ASSERT_EQ(ObjectClassList().size(), 2u);
  EXPECT_EQ(ObjectClassList()[1].ClassName, "TCBUTTONEX");
  EXPECT_EQ(ObjectClassList()[1].Kind, 107);
  EXPECT_EQ(ObjectClassList()[1].UnitName, "");
}

TEST_F(RegistryTest, BaseSlotsBehaveAsTheBaseClassDoes) {
  // The object is constructed with no registration at all. The base defaults are Active 1 and
  // every other flag 0.
  auto c = kPlain.Construct();
  EXPECT_EQ(c->Active, 1);
  EXPECT_EQ(c->Changed | c->Started | c->Loaded | c->Blinking, 0);
  EXPECT_STREQ(c->ClassName(), "TPlain");

  std::string cap = "x", val = "y";
  // For property 3 the base GetProperty empties both the caption and the value.
  c->GetProperty(3, cap, 255, val, 255);
  EXPECT_EQ(cap, "");
  EXPECT_EQ(val, "");
  EXPECT_EQ(c->ReservedSlot12(), 0);

  c->Start();
  EXPECT_EQ(c->Started, 1);
  // Started is cleared first to show that VarSearch sets it too.
  c->Started = 0;
  c->VarSearch();
  EXPECT_EQ(c->Started, 1);

  ScreenStream s("x.syn", std::vector<uint8_t>{1, 2, 3});
  c->Load(s);
  EXPECT_EQ(c->Loaded, 1);
  EXPECT_EQ(s.Position(), 0);  // the base reads nothing

  c->Choices();  // no list yet: nothing to clear, no crash
  // Each SetChoiceList replaces the list instead of appending to it. The base Choices later
  // empties the list but leaves it in place, since ChoiceList stays non-null.
  SetChoiceList({"Pulse", "Set"});
  ASSERT_NE(ChoiceList(), nullptr);
  EXPECT_EQ(*ChoiceList(), (std::vector<std::string>{"Pulse", "Set"}));
  SetChoiceList({"Reset"});
  EXPECT_EQ(*ChoiceList(), (std::vector<std::string>{"Reset"}));
  c->Choices();
  EXPECT_TRUE(ChoiceList()->empty());
}

// The visibility read and written by the blink bridge lambdas.
bool g_visible;

TEST_F(RegistryTest, BlinkTogglesOnlyOnThe500msTickAndRestoresWhenOff) {
  // The first lambda reads visibility and the second sets it.
  SetBlinkBridge({[] { return g_visible; }, [](bool v) { g_visible = v; }});
  auto c = kPlain.Construct();
  // Each row gives Blinking, the visibility before the call, BT_500 and the visibility after it.
  // Blinking 0 always leaves the figure visible. Blinking 1 flips visibility when BT_500 is 1.
  // Blinking 2 with BT_500 1 leaves a hidden figure hidden.
  struct Case {
    uint8_t blinking;
    bool visible;
    uint32_t bt500;
    bool after;
  } cases[] = {
      {0, false, 1, true}, {0, false, 0, true}, {0, true, 1, true},
      {1, true, 1, false}, {1, false, 1, true}, {1, true, 0, true},
      {2, false, 1, false},
  };
  for (const Case& k : cases) {
    c->Blinking = k.blinking;
    g_visible = k.visible;
    SystemVars.BT_500 = k.bt500;
    c->Blink();
    EXPECT_EQ(g_visible, k.after) << int(k.blinking) << " " << k.visible << " " << k.bt500;
  }
  // SystemVars is shared by the whole process, so BT_500 is set back to 1 after the loop.
  SystemVars.BT_500 = 1;
}

TEST_F(RegistryTest, ScreensRegisterAndAreFoundByNameFirstEntryWins) {
  std::unique_ptr<FigureList> figs;
  int runs = 0;
  // The figure list is created when figs is empty and handed back through figs. The name is stored
  // upper-cased.
  ScreenEntry& a = RegisterScreen("DpConf", figs, [&] { ++runs; }, nullptr);
  ASSERT_NE(figs, nullptr);  // created and handed back
  EXPECT_EQ(a.Figures, figs.get());
  EXPECT_EQ(a.Name, "DPCONF");
  EXPECT_EQ(a.Suspended, 0);
  EXPECT_EQ(a.LastCycleMicros, 0);

  FigureList* kept = figs.get();
  // Registering again under another case adds a second entry but reuses the list already held in
  // figs. FindScreen folds case and returns the first match.
  RegisterScreen("dpconf", figs, nullptr, nullptr);
  EXPECT_EQ(figs.get(), kept);  // an existing list is reused
  EXPECT_EQ(ScreenList().size(), 2u);
  ASSERT_EQ(FindScreen("dPcOnF"), &a);
  // Cycle runs the callback given at registration.
  FindScreen("DPCONF")->Cycle();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(FindScreen("EPROJET"), nullptr);

  std::string longName(100, 'a');
  RegisterScreen(longName, figs, nullptr, nullptr);
  // The name is cut to 80 characters, yet the 100-character lookup still finds the entry, so
  // FindScreen cuts its key the same way.
  EXPECT_EQ(ScreenList().back()->Name, std::string(80, 'A'));
  EXPECT_NE(FindScreen(longName), nullptr);
}

TEST(FigureKinds, TableOfCodesAndNames) {
  struct {
    int code;
    const char* name;
  } cases[] = {{100, "Line"},     {101, "Rectang"}, {105, "PolyLine"}, {112, "PolyGon"},
               {121, "Button"},   {133, "Bmp"},     {145, "Window"},   {147, "XPBUTTON"}};
  for (auto c : cases) EXPECT_STREQ(FigureKindName(c.code), c.name) << c.code;
  // Kind 107, the kind control classes register with, is a figure kind but has no name.
  // Neighbouring codes such as 99, 108 and 148 are not kinds.
  EXPECT_TRUE(IsFigureKind(107));
  EXPECT_EQ(FigureKindName(107), nullptr);
  for (int unknown : {0, 99, 108, 109, 111, 113, 117, 120, 125, 148, 255}) {
    EXPECT_FALSE(IsFigureKind(unknown)) << unknown;
    EXPECT_EQ(FigureKindName(unknown), nullptr);
  }
}

TEST(EventKinds, EachKindIsDueExactlyWhenItsConditionHolds) {
  // Columns: never, start, end, always, input, 100 ms, 500 ms, 7, 255.
  struct {
    EventState s;
    const char* due;
  } cases[] = {
      {{}, "000100000"},
      {{.Start = true}, "010110000"},
      {{.End = true}, "001110000"},
      {{.EventApp = true}, "000110000"},
      {{.Bt100 = 1}, "000101000"},
      {{.Bt100 = 2}, "000100000"},
      {{.Bt500 = 1}, "000100100"},
  };
  const int kinds[] = {0, 1, 2, 3, 4, 5, 6, 7, 255};
  for (const auto& c : cases)
    for (int i = 0; i < 9; ++i)
      EXPECT_EQ(EventKindDue(kinds[i], c.s), c.due[i] == '1') << "kind " << kinds[i] << " row " << c.due;
}

}  // namespace
