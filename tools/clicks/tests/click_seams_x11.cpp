// The click rule where it meets other screens, keys and busy cycles, as a
// person meets it on a display: counters, variables and what the buttons
// show read while the program runs. Each sequence is checked against the
// generator's model after every step (clickmodel.h); the pictures are the
// display's own.
#include <gtest/gtest.h>

#include "tools/clicks/clickbench.h"

namespace {

using namespace clicks;

class ClickSeams : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Bench::DisplayReady()) GTEST_SKIP() << "no display";
    std::string error;
    ASSERT_TRUE(bench_.Start(error)) << error;
    bench_.Run(200);
  }
  // What differed from the model, empty when nothing did.
  std::string Play(const std::string& text, bool letGo = true) {
    std::string error;
    const std::optional<Sequence> s = FromText(text, error);
    if (!s) return error;
    const Outcome o = bench_.Play(*s, letGo);
    return o.Differed() ? o.Report(*s) : std::string();
  }
  // The figure shows the picture (the display may take a pass to show it).
  bool Shows(Target t, const std::vector<uint32_t>& picture) {
    for (int i = 0; i < 50; ++i) {
      if (bench_.Picture(t) == picture) return true;
      bench_.Run(20);
    }
    return false;
  }
  Bench bench_;
};

// A Button figure on PUSHBUTTON held while the script opens a modal screen,
// let go over the modal screen: once it is closed the bit is 0 and the
// button is drawn up again.
TEST_F(ClickSeams, AReleaseTheModalScreenTookEndsThePress) {
  const std::vector<uint32_t> up = bench_.Picture(Target::Push);
  EXPECT_EQ(Play("idle: move Push.1, press\n", false), "");
  EXPECT_FALSE(Shows(Target::Push, up)) << "held, it is drawn pressed";
  EXPECT_EQ(Play("idle: open\n"
                 "idle: move DlgBackground.0, release\n"
                 "idle: close\n"),
            "");
  EXPECT_TRUE(Shows(Target::Push, up)) << "a momentary button stays drawn on";
}

// The same with a press on a drawn figure, and a modal screen opened and
// closed over a drawn figure just clicked: afterwards the figure's clicks
// count again, without a click elsewhere first.
TEST_F(ClickSeams, ADrawnFigureCountsClicksAfterTheModalScreen) {
  EXPECT_EQ(Play("idle: move Drawn.2, press\n"
                 "idle: open\n"
                 "idle: release\n"
                 "idle: click DlgClose.2\n"
                 "idle: click Drawn.2\nidle: click Drawn.0\nidle: click Drawn.1\n"
                 "idle: open\n"
                 "idle: close\n"
                 "idle: click Drawn.1\nidle: click Drawn.2\n"),
            "");
}

// A click on a Button figure, a PUSHBUTTON or an edit, then one on a drawn
// figure, both within one busy cycle: each counts for its own figure.
TEST_F(ClickSeams, TwoClicksWithinOneBusyCycleEachCountForTheirFigure) {
  const std::vector<uint32_t> up = bench_.Picture(Target::Btn);
  EXPECT_EQ(Play("busy 400: click Btn.0, click Drawn.1\n"
                 "busy 400: click Push.0, click Drawn.0\n"
                 "busy 400: click Edit.0, click Drawn.2\n"),
            "");
  EXPECT_TRUE(Shows(Target::Btn, up));
}

// A key of no button released in the cycle of a PUSHBUTTON click loses no
// click, and released while the button is held does not let it go.
TEST_F(ClickSeams, AnotherKeysReleaseNeitherCancelsNorDropsAPushButton) {
  const std::vector<uint32_t> up = bench_.Picture(Target::Push);
  EXPECT_EQ(Play("idle: key-down X\n"
                 "busy 100: click Push.0, key-up X\n"
                 "idle: move Push.1, press\n"
                 "idle: key-tap X\n",
                 false),
            "");
  EXPECT_FALSE(Shows(Target::Push, up)) << "still held, it shows pressed";
  EXPECT_EQ(Play("idle: release\n"), "");
  EXPECT_TRUE(Shows(Target::Push, up));
}

// Two image buttons of one toggle group on the Booleans AUTO and MANU, and
// two on bits 4 and 5 of W: the member a press turns off lets its variable
// go, and is drawn up.
TEST_F(ClickSeams, ATogglePressLetsTheOtherMembersVariableGo) {
  const std::vector<uint32_t> autoUp = bench_.Picture(Target::Auto);
  EXPECT_EQ(Play("idle: click Auto.0\n"), "");
  EXPECT_FALSE(Shows(Target::Auto, autoUp)) << "on, it is drawn down";
  EXPECT_EQ(Play("idle: click Manu.0\n"
                 "idle: click W4.0\n"
                 "idle: click W5.0\n"),
            "");
  EXPECT_TRUE(Shows(Target::Auto, autoUp));
}

}  // namespace
