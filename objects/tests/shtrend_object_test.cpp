// The shift-trend screen object: its stored record, the first cycle that
// builds the control and starts sampling, the designer slots, printing and
// the timer's end.
#include "objects/shifttrend/tcshtrend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/system/files.h"
#include "platform/controls/forms.h"
#include "platform/draw/printer.h"
#include "platform/tests/support/temp_dir.h"
#include "platform/controls/timer.h"
#include "runtime/loader/screenevents.h"
#include "runtime/loader/screenloader.h"
#include "tools/screenwriter/screenwriter.h"
#include "support/curve_file.h"
#include "support/fixtures.h"
#include "support/shtrend_fixture.h"

namespace {

class ShTrendObject : public ShiftTrendFormFixture {
 protected:
  void TearDown() override {
    object.reset();
    ShiftTrendFormFixture::TearDown();
  }

  // The object read from a fixture on a placeholder, after its first cycle.
  TShiftTrend* Build(const char* fixture) { return Build(Fixture(fixture)); }
  TShiftTrend* Build(std::vector<uint8_t> record) {
    TWinControl* placeholder = NewPlaceholder(10, 20);
    object = std::make_unique<TCShTrend>();
    placeholder->RunObject = object.get();
    CurrentFigure = placeholder;
    ScreenStream in("in", std::move(record));
    object->Load(in);
    object->Cycle();
    return object->Trend();
  }
  void Advance(int ms) {
    clock.AdvanceMillis(ms);
    Application->ProcessMessages();
  }

  std::unique_ptr<TCShTrend> object;
};

bool AllZero(const ShiftTrendSettings& s) {
  const auto* b = reinterpret_cast<const uint8_t*>(&s);
  return std::all_of(b, b + sizeof s, [](uint8_t v) { return v == 0; });
}

TEST_F(ShTrendObject, StoredRecordMatchesTheFixtureBothWays) {
  TCShTrend a;
  EXPECT_EQ(a.Kind, 145);
  EXPECT_TRUE(AllZero(a.Settings));
  const std::vector<uint8_t> bytes = Fixture("shtrend.bin");
  ASSERT_EQ(bytes.size(), static_cast<size_t>(kShTrendRecordSize));
  ScreenStream in("in", std::vector<uint8_t>(bytes));
  a.Load(in);
  EXPECT_EQ(in.Remaining(), 0);
  EXPECT_EQ(a.Hint, "Tendance");
  EXPECT_EQ(a.FromStream, 1);
  EXPECT_EQ(+a.Settings.SamplePeriod, 50);
  EXPECT_EQ(a.Settings.YMax.Get(), 250.5L);
  EXPECT_EQ(a.Settings.VarName[0].Str(), "TEMPERATURE");
  EXPECT_EQ(a.Settings.VarName[1].Str(), "");
  ScreenStream out;
  a.Save(out);
  EXPECT_EQ(out.Data(), bytes);

  // A record cut short is refused and changes nothing.
  TCShTrend shortRecord;
  ScreenStream in2("in", Fixture("shtrend_short.bin"));
  EXPECT_THROW(shortRecord.Load(in2), ScreenFileError);
  EXPECT_EQ(shortRecord.Hint, "");
  EXPECT_TRUE(AllZero(shortRecord.Settings));
  EXPECT_EQ(shortRecord.FromStream, 0);
}

// A screen file whose last figure is the trend, cut anywhere inside the
// trend's record, is a damaged screen and the load says so, as it does for
// every other record cut short.
TEST_F(ShTrendObject, AScreenFileCutInsideTheTrendsRecordIsTold) {
  RegisterShiftTrendObjects();
  ScreenBuilder b(7, "Courbes");
  b.Bounds(0, 0, 500, 400);
  auto& frame = b.Figure(fkWindow, "COURBES", 10, 10, 410, 260);
  SetField(frame.Attr.RunClassName, "TCSHTREND", "class");
  frame.ObjectData = Fixture("shtrend.bin");
  const std::vector<uint8_t> whole = b.Build();
  const size_t record = whole.size() - static_cast<size_t>(kShTrendRecordSize);
  TempDir dir;
  auto load = [&](size_t size) {
    const std::string file = dir / "COURBES.syn";
    SaveFileAtomic(file, std::string(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(size)));
    TakeDialogLog();
    TCustomForm* f = nullptr;
    LoadScreenFile("COURBES" + std::to_string(size), file, f);
    delete f;
    return TakeDialogLog();
  };
  EXPECT_EQ(load(whole.size()), std::vector<std::string>{}) << "whole";
  // In the hint, at the settings, inside them, one byte short.
  for (size_t cut : {size_t{10}, size_t{256}, size_t{700}, size_t{kShTrendRecordSize - 1}}) {
    const std::vector<std::string> told = load(record + cut);
    ASSERT_EQ(told.size(), 1u) << "cut " << cut << " bytes into the record";
    EXPECT_NE(told[0].find("data ends"), std::string::npos) << told[0];
    EXPECT_NE(told[0].find("COURBES"), std::string::npos) << told[0];
  }
}

// The reference slots sit at odd places in the packed block: a record whose
// slots hold another process's addresses loads with every one of them
// cleared, and the first cycle hands the control's curves to the object.
TEST_F(ShTrendObject, StoredAddressesAreForgottenAndTheControlsCurvesTaken) {
  std::vector<uint8_t> bytes = Fixture("shtrend.bin");
  const size_t block = bytes.size() - sizeof(ShiftTrendSettings);
  for (size_t at : {offsetof(ShiftTrendSettings, Curve), offsetof(ShiftTrendSettings, Curve) + 12,
                    offsetof(ShiftTrendSettings, PositionOut), offsetof(ShiftTrendSettings, ScrollRequest),
                    offsetof(ShiftTrendSettings, CursorPoint), offsetof(ShiftTrendSettings, FirstPoint)})
    std::fill_n(bytes.begin() + static_cast<ptrdiff_t>(block + at), 4, 0x5A);
  TCShTrend a;
  ScreenStream in("in", std::vector<uint8_t>(bytes));
  a.Load(in);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(+a.Settings.Curve[i], nullptr) << i;
  EXPECT_EQ(a.Settings.PositionOut, nullptr);
  EXPECT_EQ(a.Settings.ScrollRequest, nullptr);
  EXPECT_EQ(a.Settings.CursorPoint, nullptr);
  EXPECT_EQ(a.Settings.FirstPoint, nullptr);

  TShiftTrend* t = Build("shtrend.bin");
  ASSERT_NE(t, nullptr);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(+object->Settings.Curve[i], &t->Curve(i + 1)) << i;
}

TEST_F(ShTrendObject, FirstCycleSamplesAndStartsATimerOfTheStoredPeriod) {
  TShiftTrend* t = Build("shtrend.bin");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(CurrentFigure, t);
  EXPECT_EQ(t->BoundsRect(), (TRect{10, 20, 410, 320}));
  EXPECT_EQ(t->Name(), "SHTREND1");
  EXPECT_EQ(+t->Settings.SamplePeriod, 50);
  EXPECT_EQ(+object->Settings.Curve[0], &t->Curve(1)) << "the control's lists in the object's copy";
  EXPECT_EQ(t->Curve(1).Count(), 1) << "one sample at once";
  ASSERT_NE(object->Timer(), nullptr);
  EXPECT_EQ(object->Timer()->Interval(), 500);
  EXPECT_EQ(object->Timer()->Owner(), nullptr);
  Advance(499);
  EXPECT_EQ(t->Curve(1).Count(), 1);
  Advance(1);
  EXPECT_EQ(t->Curve(1).Count(), 2);
  EXPECT_EQ(t->Curve(2).Count(), 0) << "no variable on curve 2";

  // Later cycles are the control's own steps: a go-to-end request is served.
  t->Settings.GoToEndRequest = 1;
  object->Cycle();
  EXPECT_EQ(t->Settings.GoToEndRequest, 0);
  EXPECT_EQ(t->Curve(1).Count(), 2);
}

// A stored period whose milliseconds pass what the timer holds waits as
// long as it can instead of wrapping round to a negative interval.
TEST_F(ShTrendObject, AHugeStoredPeriodGivesTheLongestTimer) {
  std::vector<uint8_t> bytes = Fixture("shtrend.bin");
  const int32_t period = 300000000;
  std::memcpy(bytes.data() + bytes.size() - sizeof(ShiftTrendSettings) + offsetof(ShiftTrendSettings, SamplePeriod),
              &period, sizeof period);
  ASSERT_NE(Build(bytes), nullptr);
  ASSERT_NE(object->Timer(), nullptr);
  EXPECT_EQ(object->Timer()->Interval(), 2147483647);
}

TEST_F(ShTrendObject, WithoutAVariableNoTimerStartsAndNoCurveFileIsRead) {
  const std::string file = curves / "SCREEN1_SHTREND11.SAV";
  TiPlotDataNullList saved;
  for (int k = 0; k < 3; ++k) saved.AddXY(46000 + k, k, 0);
  saved.SaveCurveFile(file);
  struct Remove {
    std::string f;
    ~Remove() { DeleteFile(f); }
  } remove{file};

  TShiftTrend* t = Build("shtrend_novar.bin");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(object->Timer(), nullptr);
  EXPECT_EQ(t->Curve(1).Count(), 0);
  EXPECT_TRUE(t->AddPoint(1, 0, 46010, 5)) << "outside code still adds";
  EXPECT_EQ(t->Curve(1).Count(), 1);

  t->Curve(1).Clear();
  delete t;
  t = Build("shtrend.bin");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Curve(1).Count(), 4) << "the saved curve read back, then one sample";
}

TEST_F(ShTrendObject, ClosingTheScreenSavesTheSamplesNotYetSaved) {
  const std::string file = curves / "SCREEN1_SHTREND11.SAV";
  TShiftTrend* t = Build("shtrend.bin");
  ASSERT_NE(t, nullptr);
  Advance(500);
  for (int i = 0; i < 10; ++i) object->Cycle();
  ASSERT_EQ(t->Curve(1).Count(), 2);
  EXPECT_FALSE(FileExists(file)) << "no autosave yet";
  std::vector<CurvePoint> taken;
  for (int i = 0; i < 2; ++i) taken.push_back(*t->Curve(1).PointAt(i));

  delete form;  // with its controls, as a closed screen goes
  form = nullptr;
  CurrentForm = nullptr;
  EXPECT_EQ(object->Trend(), nullptr);
  TiPlotDataNullList back;
  back.SetRingBufferSize(10);
  back.LoadCurveFile(file);
  ASSERT_EQ(back.Count(), 2);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(std::memcmp(back.PointAt(i), &taken[i], sizeof(CurvePoint)), 0) << i;
}

// Between two autosaves the curves are written when the screen closes and
// when the program's loop ends; a full ring, whose count no longer changes,
// is written all the same.
TEST_F(ShTrendObject, AClosingScreenAndAnEndingProgramWriteWhatTheTrendHolds) {
  RegisterShiftTrendObjects();
  const std::string file = curves / "SCREEN1_SHTREND11.SAV";
  delete form;
  form = new TScreenForm(Application);  // as the run time makes a screen's form
  form->SetName("SCREEN1");
  form->SetBounds(0, 0, 800, 600);
  form->Show();
  CurrentForm = form;
  TShiftTrend* t = Build("shtrend.bin");
  ASSERT_NE(t, nullptr);
  TiPlotDataNullList& c = t->Curve(1);
  c.SetRingBufferSize(3);
  for (int i = 0; i < 3; ++i) Advance(500);
  ASSERT_EQ(c.Count(), 3);
  ASSERT_EQ(c.RingStart(), 1) << "the ring has wrapped";
  EXPECT_FALSE(FileExists(file)) << "no autosave yet";

  form->Hide();  // CLOSEFORM, CLOSEAPPLI, the window's close
  EXPECT_EQ(FileBytes(file), CurveFileOf(c));

  form->Show();
  Advance(500);
  ASSERT_EQ(c.Count(), 3);
  ASSERT_EQ(c.RingStart(), 2);
  MainScreenForm = form;
  PostQuitMessage(0);
  app.Run();
  EXPECT_EQ(FileBytes(file), CurveFileOf(c));
  MainScreenForm = nullptr;
}

TEST_F(ShTrendObject, DesignerSlotsKeepTheRecordSound) {
  TShiftTrend* t = Build("shtrend_novar.bin");
  ASSERT_NE(t, nullptr);
  object->SetProperty(12, "100");
  object->SetProperty(13, "150");
  EXPECT_EQ(object->Settings.YMin.Get(), 100);
  EXPECT_EQ(object->Settings.YMax.Get(), 150);
  object->SetProperty(20, "0");
  EXPECT_EQ(+object->Settings.SamplePeriod, 1);
  object->SetProperty(209, "4210752");
  object->SetProperty(2, "False");
  EXPECT_EQ(+t->Settings.PenColor[1], 4210752) << "copied over the control's block";
  EXPECT_EQ(t->Settings.Grid, 0);
  EXPECT_EQ(t->Settings.YMax.Get(), 150);
  EXPECT_EQ(+t->Settings.FontHeight, t->Font.Height());
  EXPECT_EQ(+t->Settings.Curve[0], &t->Curve(1));

  std::string caption, value;
  for (auto [index, wantCaption, wantValue] :
       {std::tuple{12, "YMax", "150"}, {2, "Grille", "False"}, {9, "Couleur P2", "4210752"},
        {20, "Echantillonage X10ms", "1"}, {21, "", ""}}) {
    object->GetProperty(index, caption, 255, value, 255);
    EXPECT_EQ(caption, wantCaption) << index;
    EXPECT_EQ(value, wantValue) << index;
  }
  object->GetProperty(20, caption, 4, value, 255);
  EXPECT_EQ(caption, "Echa");
}

// The columns where the first curve steps from one point to the next.
std::vector<int> CurveSteps(const TCanvasLog& log, TColor pen) {
  std::set<int> xs;
  for (const TCanvasCall& c : log.Calls) {
    if (c.Op != coLine || c.Pen.Color != pen || c.Points.size() != 2) continue;
    if (c.Points[0].x == c.Points[1].x && c.Points[0].y != c.Points[1].y) xs.insert(c.Points[0].x);
  }
  return {xs.begin(), xs.end()};
}

TEST_F(ShTrendObject, PrintedPointsAreAsWideAsTheRoundedScaleWhenAsked) {
  TShiftTrend* t = Build("shtrend_novar.bin");
  ASSERT_NE(t, nullptr);
  t->Settings.ScrollPos = 0;
  for (int k = 0; k < 6; ++k) t->AddPoint(1, 0, 46000 + k, k % 2 ? 100 : 0);
  t->PrintScaleX = 4.6;
  t->PrintScaleY = 1;
  t->PrintOriginX = 30;
  t->PrintOriginY = 40;
  TempDir dir;
  for (auto [intSys10, width] : {std::pair{kIntSys10WidePrint, 5}, {12309, 3}}) {
    SystemVars.INT_SYS[9] = intSys10;
    TPrinter printer(dir.path(), "record");
    printer.BeginDoc();
    object->Print(printer);
    const std::vector<int> steps = CurveSteps(printer.Log(), static_cast<TColor>(255));
    ASSERT_EQ(steps.size(), 6u) << intSys10;
    for (size_t i = 1; i < steps.size(); ++i) EXPECT_EQ(steps[i] - steps[i - 1], width) << intSys10;
    EXPECT_EQ(+t->Settings.PixelsPerPoint, 3) << "kept after printing";
    EXPECT_FALSE(t->Printing);
    EXPECT_FALSE(t->Painting);
    EXPECT_EQ(printer.Canvas().Origin(), (TPoint{0, 0}));
    printer.Abort();
  }
}

TEST_F(ShTrendObject, PrintedTextsKeepTheirSizeInPoints) {
  TShiftTrend* t = Build("shtrend_novar.bin");
  ASSERT_NE(t, nullptr);
  t->AddPoint(1, 0, 46000, 50);
  t->Settings.FontHeight = -16;  // 12 points on the screen's 96 pixels per inch
  t->PrintScaleX = t->PrintScaleY = t->PrintScaleFont = 2;
  TempDir dir;
  TPrinter printer(dir.path(), "record");
  printer.SetResolution(192);
  printer.BeginDoc();
  object->Print(printer);
  int texts = 0;
  for (const TCanvasCall& c : printer.Log().Calls) {
    if (c.Op != coText) continue;
    ++texts;
    EXPECT_EQ(c.Font.Height(), -32) << c.Text;
  }
  EXPECT_GT(texts, 2) << "the value and time labels";
  printer.Abort();
}

TEST_F(ShTrendObject, TimerEndsWithTheProgramAndNothingIsFreedTwice) {
  TShiftTrend* t = Build("shtrend.bin");
  ASSERT_NE(object->Timer(), nullptr);
  SystemVars.END_SCEN = 1;
  Advance(500);
  EXPECT_EQ(object->Timer(), nullptr);
  EXPECT_EQ(t->Curve(1).Count(), 1) << "no sample on the ending tick";
  object.reset();
  EXPECT_EQ(t->RunObject, nullptr);
  Advance(1000);
  delete t;

  // The control going first leaves the object without it.
  t = Build("shtrend.bin");
  delete t;
  EXPECT_EQ(object->Trend(), nullptr);
  Advance(500);
  object->Cycle();
  object.reset();
}

}  // namespace
