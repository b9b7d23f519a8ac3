// Screens and compiled units on a real display, checked by what the X server
// holds: the size hints a window carries (as xprop reads them), the size a
// resize from outside leaves it at, and the pixels a trend driven by its
// window messages shows. Run under xvfb-run; skipped without a display.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/controls/forms.h"
#include "platform/display/x11backend.h"
#include "platform/system/resources.h"
#include "platform/tests/x11/pump_until.h"
#include "platform/tests/x11/x11_probe.h"
#include "runtime/api/screenapidrag.h"
#include "runtime/loader/screenloader.h"
#include "scriptlib/core/shifttrend_calls.h"
#include "scriptlib/tests/support/trend_messages.h"
#include "tools/screenwriter/screenwriter.h"

namespace {

class WindowMessagesX11 : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ready_ = kov::InstallDisplayBackend() && x11probe::Open(); }
  static void TearDownTestSuite() { x11probe::Close(); }

  void SetUp() override {
    if (!ready_) GTEST_SKIP() << "no display";
  }
  void TearDown() override {
    ResetScreenApiState();
    CurrentForm = nullptr;
    CurrentFigure = nullptr;
    for (TCustomForm* f : forms_) delete f;
    PumpUntil([] { return true; }, 0);
  }

  // A form shown at (40, 40), once the display has mapped it.
  TForm* Shown(int width, int height) {
    auto* f = new TForm(Application);
    forms_.push_back(f);
    f->SetBounds(40, 40, width, height);
    f->Color = clBtnFace;
    f->Show();
    Mapped(f);
    return f;
  }
  static void Mapped(TCustomForm* f) {
    const unsigned long xw = X(f);
    EXPECT_TRUE(PumpUntil([&] {
      for (const x11probe::ChildWindow& w : x11probe::ViewableTopLevels())
        if (w.id == xw) return true;
      return false;
    }));
  }
  static unsigned long X(TCustomForm* f) { return kov::DisplayBackend()->NativeWindow(f->Handle()); }

  // The window's size as the X server has it, once it is want.
  static bool SizeOnDisplay(TCustomForm* f, unsigned w, unsigned h) {
    return PumpUntil([&] {
      for (const x11probe::ChildWindow& c : x11probe::ViewableTopLevels())
        if (c.id == X(f)) return c.width == w && c.height == h;
      return false;
    });
  }

  // What xprop reads of the window's WM_NORMAL_HINTS.
  static std::string NormalHints(TCustomForm* f) {
    Application->ProcessMessages();
    const std::string cmd = "xprop -id " + std::to_string(X(f)) + " WM_NORMAL_HINTS";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
      char buf[256];
      while (fgets(buf, sizeof buf, p)) out += buf;
      pclose(p);
    }
    return out;
  }

  // Runs a unit's main block with f as the current form.
  void RunUnit(TCustomForm* f, const std::string& body, const std::string& name) {
    CurrentForm = f;
    std::string error;
    ASSERT_TRUE(script_.Compile("PROGRAM " + name + ";\nBEGIN\n" + body + "\nEND.\n", error, name)) << error;
    ASSERT_TRUE(script_.Run(loader_, error, name)) << error;
  }

  static inline bool ready_ = false;
  std::vector<TCustomForm*> forms_;
  CompiledScript script_;
  ScriptLoader loader_;
};

TEST_F(WindowMessagesX11, AUnitsSizeLimitsBecomeTheWindowsSizeHintsAndHoldAResize) {
  TForm* f = Shown(700, 450);
  RunUnit(f, "  RESTRICTWINSIZE(300, 200, 500, 400);", "L1");
  EXPECT_TRUE(SizeOnDisplay(f, 500, 400)) << "held at once";
  std::string hints = NormalHints(f);
  EXPECT_NE(hints.find("minimum size: 300 by 200"), std::string::npos) << hints;
  EXPECT_NE(hints.find("maximum size: 500 by 400"), std::string::npos) << hints;

  x11probe::ResizeWindow(X(f), 900, 700);
  EXPECT_TRUE(SizeOnDisplay(f, 500, 400));
  x11probe::ResizeWindow(X(f), 120, 90);
  EXPECT_TRUE(SizeOnDisplay(f, 300, 200));
  x11probe::ResizeWindow(X(f), 420, 310);
  EXPECT_TRUE(SizeOnDisplay(f, 420, 310));
  EXPECT_EQ(f->Width(), 420);
  EXPECT_EQ(f->Height(), 310);

  // No minimum, and the maximised size of the screen as the maximum.
  RunUnit(f, "  RESTRICTWINSIZE(0, 0, 0, 0);", "L2");
  const TRect work = Screen->PrimaryMonitor().WorkareaRect;
  hints = NormalHints(f);
  EXPECT_EQ(hints.find("minimum size"), std::string::npos) << hints;
  EXPECT_NE(hints.find("maximum size: " + std::to_string(work.Width()) + " by " + std::to_string(work.Height())),
            std::string::npos)
      << hints;
  x11probe::ResizeWindow(X(f), 60, 40);
  EXPECT_TRUE(SizeOnDisplay(f, 60, 40));
}

TEST_F(WindowMessagesX11, AScreenFilesLimitsReachItsWindow) {
  ScreenBuilder b(7, "Limited");
  b.Bounds(40, 40, 640, 440);
  b.Header().Sizeable = 1;
  b.Header().HasCaption = 1;
  b.Extension().MinWidth = 320;
  b.Extension().MinHeight = 240;
  b.Extension().MaxWidth = 800;
  b.Extension().MaxHeight = 600;
  static const std::vector<uint8_t> bytes = b.Build();
  static const KovResource table[] = {{RT_RCDATA, "LIMITED", bytes.data(), static_cast<uint32_t>(bytes.size())},
                                      {0, nullptr, nullptr, 0}};
  InstallResources(table);
  TCustomForm* f = nullptr;
  ASSERT_TRUE(LoadScreen("LIMITED", 0, f));
  forms_.push_back(f);
  f->Show();
  Mapped(f);
  const std::string hints = NormalHints(f);
  EXPECT_NE(hints.find("minimum size: 320 by 240"), std::string::npos) << hints;
  EXPECT_NE(hints.find("maximum size: 800 by 600"), std::string::npos) << hints;
  x11probe::ResizeWindow(X(f), 1000, 100);
  EXPECT_TRUE(SizeOnDisplay(f, 800, 240));
}

TEST_F(WindowMessagesX11, AUnitDrivesATrendShownOnTheDisplayByItsWindowHandle) {
  InstallShiftTrendCalls();
  TForm* f = Shown(600, 400);
  auto* placeholder = new TWinControl(f);
  placeholder->SetParent(f);
  placeholder->SetBounds(10, 10, 500, 300);
  CurrentFigure = placeholder;
  auto* trend = new TShiftTrend(f);
  CurrentFigure = nullptr;
  delete placeholder;
  trend->SetName("TREND1");
  PumpUntil([&] { return trend->Canvas() != nullptr; });
  DriveTrendByItsMessages(script_, loader_, f, trend, script_.folder, true);

  // The blue of curve 2, painted by the unit's last repaint, shows until the
  // posted clear-all is served (the red of curve 1 is also the cursor's).
  const auto blue = [&] { return x11probe::CountPixels(X(f), 10, 10, 500, 300, 0x0000FF); };
  kov::DisplayBackend()->Flush();
  EXPECT_GT(blue(), 0u);
  EXPECT_TRUE(PumpUntil([&] { return trend->Curve(2).Count() == 0 && blue() == 0; }));
  UninstallShiftTrendCalls();
}

}  // namespace
