/*
 * Tests the lookups and the trend-to-report link. The fixture registers a report screen "RAPPORT"
 * holding a window frame "CADRE1" with its own object and a text figure "TEXTE1". It registers an
 * int as a printable trend, whose handle TrendToReport takes. The tests show screens found in any
 * case, components found only through upper-case names, a live trend linked into the frame, and
 * every other request leaving the frame's object alone.
 */
#include "objects/common/reportlinks.h"

#include <gtest/gtest.h>

#include "runtime/screens/screenlist.h"
#include "runtime/tests/support/cycle_fixture.h"

namespace {

class ReportLinksTest : public CycleFixture {
 protected:
  void SetUp() override {
    CycleFixture::SetUp();
    app.CreateForm(report);
    report->SetName("RAPPORT");
    RegisterScreen("RAPPORT", figures_, nullptr, report);
    frame = new TWinControl(report);
    frame->SetName("CADRE1");
    frame->ObjKind = fkWindow;
    frame->RunObject = &frameObject;
    text = new TWinControl(report);
    text->SetName("TEXTE1");
    text->ObjKind = fkText;
    // The handle is what TrendToReport must be given; its value is only compared, never assumed.
    handle = RegisterPrintableTrend(&trend, "TCustomTrend");
  }
  void TearDown() override {
    UnregisterPrintableTrend(&trend);
    CycleFixture::TearDown();
  }

  std::unique_ptr<FigureList> figures_;
  TScreenForm* report = nullptr;
  TWinControl* frame = nullptr;
  TWinControl* text = nullptr;
  Component frameObject;
  int trend = 0;  // stands for a trend control
  int32_t handle = 0;
};

// Screen names match in any case. Component names are trimmed of spaces and tabs and upper-cased
// before matching, so a component whose own name is mixed case is never found, and an empty or
// blank name finds nothing.
TEST_F(ReportLinksTest, ScreensAreFoundInAnyCaseComponentsOnlyByUpperCaseNames) {
  EXPECT_EQ(FindScreenForm("rapport"), report);
  EXPECT_EQ(FindScreenForm("Rapport"), report);
  EXPECT_EQ(FindScreenForm("AUTRE"), nullptr);

  auto* mixed = new TWinControl(report);
  mixed->SetName("Mixte");
  const struct {
    const char* name;
    TComponent* found;
  } cases[] = {{"cadre1", frame}, {" \tCadre1\t ", frame}, {"MIXTE", nullptr}, {"Mixte", nullptr},
               {"", nullptr},      {" \t", nullptr},         {"CADRE", nullptr}};
  for (const auto& c : cases) EXPECT_EQ(FindComponentByName(report, c.name), c.found) << "[" << c.name << "]";
  EXPECT_EQ(FindComponentByName(nullptr, "CADRE1"), nullptr);
}

// The link replaces the frame's object and takes the class name given at registration. It looks
// the trend up through its handle each time, so once the trend is unregistered, Trend() returns
// null.
TEST_F(ReportLinksTest, ALiveTrendIsLinkedToAnObjectFrameAsAnInertObject) {
  TrendToReport("rapport", "cadre1", handle);
  auto* link = dynamic_cast<TrendReportLink*>(frame->RunObject);
  ASSERT_NE(link, nullptr);
  EXPECT_STREQ(link->ClassName(), "TCustomTrend");
  EXPECT_EQ(link->TrendHandle, handle);
  ASSERT_NE(link->Trend(), nullptr);
  EXPECT_EQ(link->Trend()->Trend, &trend);
  link->Cycle();
  link->Paint(0);
  // Linking again replaces the link; once the trend is gone it names nothing.
  TrendToReport("RAPPORT", "CADRE1", handle);
  link = dynamic_cast<TrendReportLink*>(frame->RunObject);
  ASSERT_NE(link, nullptr);
  UnregisterPrintableTrend(&trend);
  EXPECT_EQ(link->Trend(), nullptr);
}

// An unknown screen or control, a non-window figure, handle 0, an address never registered and a
// shifted handle must each leave both objects as they were.
TEST_F(ReportLinksTest, AnythingElseChangesNothing) {
  int notATrend = 0;
  const struct {
    const char* form;
    const char* control;
    int32_t handle;
  } cases[] = {
      {"AUTRE", "CADRE1", handle},
      {"RAPPORT", "AUTRE", handle},
      {"RAPPORT", "TEXTE1", handle},
      {"RAPPORT", "CADRE1", 0},
      {"RAPPORT", "CADRE1", static_cast<int32_t>(reinterpret_cast<uintptr_t>(&notATrend))},
      {"RAPPORT", "CADRE1", handle + 4},
  };
  for (const auto& c : cases) {
    TrendToReport(c.form, c.control, c.handle);
    EXPECT_EQ(frame->RunObject, &frameObject) << c.form << " " << c.control;
    EXPECT_EQ(text->RunObject, nullptr);
  }
}

}  // namespace
