// The trend screen object: its stored form, sampling on the fake clock,
// scrolling, the time under the mouse and the late report link.
#include "objects/trends/tctrend.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "objects/common/reportlinks.h"
#include "objects/common/scriptlines.h"
#include "platform/tests/support/temp_dir.h"
#include "runtime/stores/archive.h"
#include "runtime/stores/globalvars.h"
#include "runtime/stores/qpuformat.h"
#include "runtime/tests/support/test_global_store.h"
#include "support/fixtures.h"
#include "support/trend_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Each test runs in its own temporary folder, and SetUp writes a global-variable unit file there.
// The store that SetUp restarts is then built from the variables that the pens and the time and
// value outputs name.
class TCTrendTest : public TrendFixture {
 protected:
  void SetUp() override {
    TrendFixture::SetUp();
    ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
    ASSERT_EQ(chdir(tmp_.path().c_str()), 0);
    InitMergedArchive("/nonexistent");
    QpuUnit u;
    // T1 and T2 are the default Real and Integer pens. HAUT is an Integer whose bit 2 one test
    // reads as a pen. HEURE and VALEUR receive the time and value under the mouse, and ECHANT is a
    // Boolean pen.
    u.variables = {ExportedVariable("T1", stReal, 10),      ExportedVariable("T2", stInteger, 4),
                   ExportedVariable("HAUT", stInteger, 4),   ExportedVariable("HEURE", stString, 256),
                   ExportedVariable("VALEUR", stReal, 10),   ExportedVariable("ECHANT", stBoolean, 1)};
    std::vector<uint32_t> offsets;
    // LayoutUnitVariables fills one offset per variable in declaration order and returns the data
    // size. Each variable's address is copied from its offset so the written unit agrees with its
    // own layout.
    u.dataSize = static_cast<uint32_t>(LayoutUnitVariables(u, offsets));
    for (size_t i = 0; i < u.variables.size(); ++i) u.variables[i].address = offsets[i];
    std::string error;
    ASSERT_TRUE(WriteQpuUnitFile(tmp_.path() + "/MVarGlob.qpu", u, error)) << error;
    // Stopping before starting replaces any store left by the base fixture with one read from the
    // MVarGlob.qpu just written into the current folder.
    StopGlobalStore();
    StartGlobalStore();
    ASSERT_NE(GlobalVarsBase(), nullptr);
    SystemVars.START_SCEN = 0;
  }
  void TearDown() override {
    // The object goes first, while the global store and the form still exist, and only then is the
    // store stopped and the old folder restored.
    object.reset();
    StopGlobalStore();
    ASSERT_EQ(chdir(cwd_), 0);
    TrendFixture::TearDown();
  }

  // The object on a placeholder of that width, built by its first cycle.
  TCustomTrend* Build(int width, const std::function<void(TCTrend&)>& prepare = {}) {
    // The placeholder belongs to the form and carries the object as its RunObject, as a loaded
    // screen figure would. The first Cycle builds the trend control in its place, and TrendControl
    // returns that control. The prepare callback runs before that cycle, so its pen names and
    // report settings are the ones the build sees.
    auto* placeholder = new TWinControl(form);
    placeholder->SetName("COURBE");
    placeholder->SetParent(form);
    placeholder->SetBounds(0, 0, width, 200);
    placeholder->Font.Name = kTestBoxFontName;
    placeholder->Font.SetHeight(-10);
    object = std::make_unique<TCTrend>();
    placeholder->RunObject = object.get();
    object->BordDroit = 10;
    object->Settings.Pens[0] = "T1";
    object->Settings.Pens[1] = "T2";
    object->PensLinked = 1;
    if (prepare) prepare(*object);
    CurrentFigure = placeholder;
    object->Cycle();
    return object->TrendControl();
  }
  // One screen cycle of 10 ms.
  void Cycle() {
    // After the first cycle the trend control stands where the placeholder was, so each later
    // cycle makes that control the current figure.
    clock.AdvanceMillis(10);
    CurrentFigure = object->TrendControl();
    object->Cycle();
  }
  int SetPoints(int pen) const {
    int n = 0;
    // Pens are numbered from 1, as the object names them, so pen n is entry n - 1. Set is added up
    // as a count of filled cells.
    for (const TrendPoint& p : object->TrendControl()->Pens[static_cast<size_t>(pen - 1)].Points) n += p.Set;
    return n;
  }

  std::unique_ptr<TCTrend> object;
  TempDir tmp_;
  char cwd_[4096];
};

TEST_F(TCTrendTest, StoredFormMatchesTheFixtureBothWays) {
  TCTrend a;
  // Loading must consume the whole record; saving the loaded object must give the same bytes back
  // and queue exactly one script line.
  ScreenStream in("in", Fixture("tctrend.bin"));
  a.Load(in);
  EXPECT_EQ(in.Remaining(), 0);
  EXPECT_EQ(a.Decimals, 1);
  EXPECT_EQ(a.LRangeY, -5.5);
  EXPECT_EQ(a.HRangeY, 250.0);
  EXPECT_EQ(a.NX, 4);
  EXPECT_EQ(a.NSubY, 2);
  EXPECT_EQ(a.BordDroit, 25);
  EXPECT_EQ(a.Hint, "Courbe");
  EXPECT_EQ(a.Settings.ReportControl, "CADRE1");
  EXPECT_EQ(a.SamplePeriod, 500);
  EXPECT_EQ(a.PensLinked, 1);
  ScriptLineList().clear();
  ScreenStream out("out");
  a.Save(out);
  EXPECT_EQ(out.Data(), Fixture("tctrend.bin"));
  EXPECT_EQ(ScriptLineList(), std::vector<std::string>{"Commut_Fig('');"});

  // A stream cut short throws and changes nothing.
  const Bytes full = Fixture("tctrend.bin");
  // A fresh object loaded from the record minus its last byte keeps its defaults: NX stays 4, the
  // hint stays empty and PensLinked stays 0.
  TCTrend b;
  ScreenStream cut("cut", Bytes(full.begin(), full.end() - 1));
  EXPECT_THROW(b.Load(cut), ScreenFileError);
  EXPECT_EQ(b.NX, 4);
  EXPECT_TRUE(b.Hint.empty());
  EXPECT_EQ(b.PensLinked, 0);
}

TEST_F(TCTrendTest, APeriodOf1000TakesOnePointASecond) {
  ASSERT_NE(Build(300), nullptr);
  object->SamplePeriod = 1000;
  SetVarReal("T1", 42);
  // 300 cycles of 10 ms span 3 seconds. With a period of 1000 ms and the first sample spent on
  // label 0, two cells are filled in each pen.
  for (int i = 0; i < 300; ++i) Cycle();  // 3 seconds
  // The first sample only writes label 0; then one point a second.
  EXPECT_EQ(SetPoints(1), 2);
  EXPECT_EQ(SetPoints(2), 2) << "an Integer variable samples too";
  EXPECT_EQ(object->TrendControl()->Pens[0].Points[0].Value, 42);
  // Label 0 holds the scenario date and time joined by CR LF, the same two-line form that a label
  // of the trend control takes.
  EXPECT_EQ(object->TrendControl()->XLabel(0), SystemVars.SCDATE.Str() + "\r\n" + SystemVars.SCTIME.Str());
}

// A pen on a Boolean or on a bit draws 1 while it is on and 0 while off,
// not the 0 a text "True" reads as.
TEST_F(TCTrendTest, APenOnABooleanOrABitDrawsOneAndZero) {
  ASSERT_NE(Build(300, [](TCTrend& o) {
              o.Settings.Pens[0] = "ECHANT";
              // HAUT.2 names bit 2 of HAUT. The value 4 (binary 100) sets it and 3 (binary 011)
              // clears it, so both pens follow the same on and off pattern.
              o.Settings.Pens[1] = "HAUT.2";
            }),
            nullptr);
  const bool states[] = {true, false, true, true, false};
  for (bool on : states) {
    SetVarBit("ECHANT", on);
    SetVarLong("HAUT", on ? 4 : 3);
    Cycle();
  }
  // The first sample writes label 0 only; the others go to columns 1 on
  // (point 0 on).
  const auto& pens = object->TrendControl()->Pens;
  // k starts at 1 because the state at index 0 was used only for label 0, so state k lands in
  // point k - 1.
  for (size_t k = 1; k < std::size(states); ++k) {
    EXPECT_EQ(pens[0].Points[k - 1].Value, states[k] ? 1 : 0) << k;
    EXPECT_EQ(pens[1].Points[k - 1].Value, states[k] ? 1 : 0) << k;
  }
}

TEST_F(TCTrendTest, AFullPlotScrollsByOneDivision) {
  // Labels "0" to "100" take 25 pixels: 235 pixels give 200 columns.
  TCustomTrend* t = Build(235);
  // 235 pixels minus the 25-pixel label margin and BordDroit 10 leave 200 columns, which FullPaint
  // splits into 4 divisions of 50.
  ASSERT_EQ(t->NPtX, 200);
  Window(t);
  t->FullPaint();  // XInterval 50
  for (int i = 0; i < 200; ++i) {
    SetVarLong("T2", i);
    Cycle();
  }
  // Sample i goes to column i, so after 200 cycles the plot is full and column 199 (point 198)
  // holds 199.
  EXPECT_EQ(object->SampleIndex, 200);
  EXPECT_EQ(t->Pens[1].Points[198].Value, 199);
  SetVarLong("T2", 1000);
  Cycle();
  // The next sample finds no room, so the plot shifts left by one division of 50. The old column
  // 199 becomes 149 (point 148), the new value lands at column 150 (point 149), and everything to
  // its right is empty.
  EXPECT_EQ(object->SampleIndex, 151) << "on at column 150";
  EXPECT_EQ(t->Pens[1].Points[149].Value, 1000);
  EXPECT_EQ(t->Pens[1].Points[148].Value, 199);
  EXPECT_EQ(t->Pens[1].Points[150].Set, 0);
}

TEST_F(TCTrendTest, WithoutPenNamesNothingIsSampled) {
  Build(300);
  // Clearing every pen name and unlinking the pens leaves the cycle nothing to sample, so no cell
  // is filled and no X label is written.
  for (std::string& p : object->Settings.Pens) p.clear();
  object->PensLinked = 0;
  for (int i = 0; i < 50; ++i) Cycle();
  EXPECT_EQ(SetPoints(1), 0);
  for (int i = 0; i < kTrendLabels; ++i) ASSERT_EQ(object->TrendControl()->XLabel(i), "") << i;
}

TEST_F(TCTrendTest, TheTimeUnderTheMouseIsInterpolatedBetweenLabels) {
  TCustomTrend* t = Build(235);
  Window(t);
  // Width 235 gives the 25-pixel margin and 50 pixels per division, so label 1 sits at column 0
  // and label 2 at column 50.
  t->FullPaint();  // 50 pixels a division
  t->SetXLabel(1, "14/12/2026\r\n10:00:00");
  t->SetXLabel(2, "14/12/2026\r\n10:00:50");
  object->Settings.TimeOutOn = true;
  object->Settings.TimeVariable = "HEURE";
  object->Settings.ValueOutOn = true;
  object->Settings.ValueVariable = "VALEUR";
  object->PensLinked = 0;
  // x 45 minus the 25-pixel margin is column 20. Labels 50 seconds apart over 50 columns put
  // column 20 at 10:00:20.
  t->Perform(WM_MOUSEMOVE, 0, MAKELPARAM(25 + 20, 90));
  ASSERT_EQ(t->MouseColumn, 20);
  Cycle();
  EXPECT_EQ(GetVarString("HEURE"), "10:00:20");
  EXPECT_NEAR(static_cast<double>(GetVarReal("VALEUR")), static_cast<double>(t->MouseValue), 1e-9);
  // Past the last label: no time, and in that cycle no value either.
  SetVarReal("VALEUR", -1);
  // Column 120 lies past label 2 while label 3 is empty. HEURE keeps its old text, and VALEUR
  // keeps the -1 written just before.
  t->Perform(WM_MOUSEMOVE, 0, MAKELPARAM(25 + 120, 90));
  Cycle();
  EXPECT_EQ(GetVarString("HEURE"), "10:00:20");
  EXPECT_EQ(GetVarReal("VALEUR"), -1);
}

TEST_F(TCTrendTest, AReportScreenLoadedLaterGetsTheTrendAtItsFirstCycle) {
  Build(300, [](TCTrend& o) {
    o.Settings.ReportForm = "RAPPORT";
    o.Settings.ReportControl = "CADRE1";
  });
  // The report form does not exist when the trend is built, so no link is made then.
  EXPECT_EQ(object->ReportAttached, 0);
  Cycle();
  EXPECT_EQ(object->ReportAttached, 0) << "no such screen yet";
  // The report screen is registered only now, with a window figure named CADRE1 as the report
  // control, which makes it a screen loaded after the trend. CurrentForm is then set back to the
  // trend's form.
  TForm* report = NewForm("RAPPORT");
  std::unique_ptr<FigureList> figures;
  RegisterScreen("RAPPORT", figures, nullptr, report);
  auto* frame = new TWinControl(report);
  frame->SetName("CADRE1");
  frame->ObjKind = fkWindow;
  CurrentForm = form;
  Cycle();
  EXPECT_EQ(object->ReportAttached, 1);
  // Attaching puts a TrendReportLink into the frame's RunObject. Its Trend record points back at
  // this object and names its class.
  auto* link = dynamic_cast<TrendReportLink*>(frame->RunObject);
  ASSERT_NE(link, nullptr);
  ASSERT_NE(link->Trend(), nullptr);
  EXPECT_EQ(link->Trend()->Trend, object.get());
  EXPECT_EQ(link->Trend()->ClassName, "TCTrend");
  // Destroying the object clears the record that the link points at, so the report frame no longer
  // reaches a freed trend.
  object.reset();
  EXPECT_EQ(link->Trend(), nullptr) << "gone with the object";
}

TEST_F(TCTrendTest, PropertyTextsThatAreNoNumbersGiveZeroThenTheClamps) {
  TCustomTrend* t = Build(300);
  const struct {
    int index;
    const char* text;
    int32_t TCTrend::*field;
    int32_t expected;
  } cases[] = {
      {4, "abc", &TCTrend::NX, 1},        {4, "99", &TCTrend::NX, 50},          {5, "-4", &TCTrend::NSubX, 0},
      {6, "7", &TCTrend::NY, 7},          {7, "21", &TCTrend::NSubY, 20},       {8, "1", &TCTrend::BordDroit, 2},
      {8, "500", &TCTrend::BordDroit, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.index) + " " + c.text);
    object->SetProperty(c.index, c.text);
    EXPECT_EQ(object.get()->*c.field, c.expected);
  }
  // Each accepted property is passed on to the built control: NX becomes DivX, NY becomes DivY and
  // BordDroit becomes RightBorder.
  EXPECT_EQ(t->DivX, 50);
  EXPECT_EQ(t->DivY, 7);
  EXPECT_EQ(t->RightBorder, 100);
  object->SetProperty(2, "x");
  EXPECT_EQ(object->HRangeY, 0);
  EXPECT_EQ(t->YMax, 0);
  object->SetProperty(1, "-20.5");
  EXPECT_EQ(t->YMin, -20.5);
  // Setting index 3 to 2 makes GetProperty show LRangeY with two decimals. Index 11 returns an
  // empty caption, which marks the end of the list.
  object->SetProperty(3, "2");
  std::string caption, value;
  object->GetProperty(1, caption, 255, value, 255);
  EXPECT_EQ(caption, "LRangeY");
  EXPECT_EQ(value, "-20.50");
  object->GetProperty(11, caption, 255, value, 255);
  EXPECT_EQ(caption, "");
}

}  // namespace
