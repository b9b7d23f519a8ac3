// The generator's half without a display: the text form of sequences and
// what the model asks of a few sequences whose outcome the rule fixes.
#include <gtest/gtest.h>

#include "tools/clicks/clickmodel.h"

namespace {

using namespace clicks;

TEST(ClickModel, GeneratedSequencesSurviveTheirTextForm) {
  // Each seed is written as text and read back, and the steps must compare equal through the
  // defaulted == of Step and Action, so any field the text form drops fails here.
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    const Sequence s = Generate(seed);
    std::string error;
    const std::optional<Sequence> back = FromText(ToText(s), error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->steps, s.steps) << ToText(s);
  }
  std::string error;
  // An unknown target is refused with its line, counted from 1, and the quoted name; "busy 0" is
  // refused because busyMs 0 marks an idle step, and Q is none of the keys K, T or X.
  EXPECT_FALSE(FromText("idle: click Nowhere.1\n", error));
  EXPECT_EQ(error, "line 1: unknown target 'Nowhere'");
  EXPECT_FALSE(FromText("busy 0: press\n", error));
  EXPECT_FALSE(FromText("idle: key-tap Q\n", error));
}

// Every generated sequence lets everything go and closes the modal screen.
TEST(ClickModel, GeneratedSequencesEndWithNothingHeld) {
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    // Actions are applied without Settled, so only what is held, the modal screen and the bit's
    // allowed maximum are checked.
    Model m;
    for (const Step& step : Generate(seed).steps)
      for (const Action& a : step.actions) m.Apply(a);
    EXPECT_FALSE(m.ButtonHeld()) << seed;
    EXPECT_FALSE(m.ModalOpen()) << seed;
    EXPECT_EQ(m.Now().at("Push").hi, 0) << seed;
  }
}

// Settles after each action of an idle step but only once a busy step's actions are all applied,
// as Settled asks; an unreadable sequence fails the test and yields an untouched model's
// expectation.
Expectation After(const std::string& text) {
  std::string error;
  const std::optional<Sequence> s = FromText(text, error);
  EXPECT_TRUE(s) << error;
  Model m;
  for (const Step& step : s ? s->steps : std::vector<Step>{})
    for (const Action& a : step.actions) {
      m.Apply(a);
      if (!step.busyMs) m.Settled();
    }
  return m.Now();
}

// Each case pins one name to exactly one value. The third gives Drawn 0 because the pointer left
// the drawn figure while idle cycles watched; the fourth, the same path on Btn, still counts 1.
TEST(ClickModel, WhatTheRuleFixes) {
  struct Case {
    const char* sequence;
    const char* name;
    int value;
  } cases[] = {
      {"busy 40: click Btn.0, click Drawn.1", "Drawn", 1},
      {"busy 40: double Drawn.0", "Drawn", 2},
      {"idle: move Drawn.0, press\nidle: move Btn.0\nidle: move Drawn.1, release", "Drawn", 0},
      {"idle: move Btn.0, press\nidle: move Drawn.0\nidle: move Btn.1, release", "Btn", 1},
      {"idle: move Btn.0, press\nidle: move Drawn.0, release\nidle: move Btn.1, press, release", "Btn", 1},
      {"idle: move Push.0, press\nidle: open\nidle: move DlgBackground.0, release\nidle: close", "Push", 0},
      {"idle: move Push.0, press\nidle: open\nidle: close", "Push.rises", 1},
      {"busy 100: click Push.0, key-tap X", "Push.rises", 1},
      {"idle: key-down X\nidle: move Push.0, press\nidle: key-up X", "Push", 1},
      {"idle: click Auto.0\nidle: click Manu.0", "Auto", 0},
      {"idle: click W4.0\nidle: click W5.0", "W5", 1},
      {"busy 10: click Auto.0, click Manu.0", "Auto", 0},
      {"idle: click Ex1.0\nidle: click Ex2.0", "Ex1", 0},
      {"idle: click Rad1.0\nidle: click Rad2.0", "Rad1", 0},
      {"idle: open\nidle: click DlgDrawn.0\nidle: click DlgClose.0", "DlgDrawn", 1},
      {"idle: open\nidle: click DlgClose.0", "Modal", 0},
      {"idle: open\nidle: click Drawn.0\nidle: close", "Drawn", 0},
  };
  for (const Case& c : cases) {
    const Expectation e = After(c.sequence);
    // The assertion stops the test before at() could throw on a missing name.
    ASSERT_TRUE(e.count(c.name)) << c.sequence;
    EXPECT_EQ(e.at(c.name).lo, c.value) << c.sequence;
    EXPECT_EQ(e.at(c.name).hi, c.value) << c.sequence;
  }
}

TEST(ClickModel, MismatchesNameWhatDiffers) {
  const Expectation want{{"Drawn", Allowed{1, 1}}, {"Push", Allowed{0, 0}}, {"Chk", Allowed{0, 1}}};
  const Observation got{{"Drawn", 2}, {"Chk", 1}};
  // Chk's 1 lies within 0 to 1, so only Drawn's value and Push's absence are named.
  EXPECT_EQ(Mismatches(want, got), (std::vector<std::string>{"Drawn: 2, not 1", "Push: not read"}));
}

}  // namespace
