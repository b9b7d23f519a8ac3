/*
 * Tests the trend logic without its window: the Trend subclass below counts repaints instead of
 * drawing and supplies the form and control names that make up curve file names. The tests cover
 * the settings block's byte layout and its file round trip, value formatting, the clamps of
 * Validate, and sampling global variables into ring buffers. They also cover scrolling and view
 * keeping, the requests and periodic autosave served by CycleStep, and the binary and text
 * exports. Tests that sample create GlobalVars before the trend, so the variable store outlives
 * it. The autosave and load cases start with CycleStep(true) and count the CycleStep(false) calls
 * that follow.
 */
#include "objects/shifttrend/shifttrendcore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>

#include <cstring>
#include <tuple>
#include <vector>

#include "objects/tests/support/fixtures.h"
#include "platform/system/clock.h"
#include "platform/system/files.h"
#include "platform/system/formatsettings.h"
#include "platform/controls/showmessage.h"
#include "platform/tests/support/hostile_names.h"
#include "platform/tests/support/temp_dir.h"
#include "runtime/stores/globalvars.h"
#include "runtime/tests/support/test_global_store.h"

namespace {

// A trend without its window: counts repaints, names its curve files.
class Trend : public ShiftTrendCore {
 public:
  // The trailing slash matters: curve files become this folder followed by the form name, an
  // underscore, the control name, the curve number and .SAV, as in Synoptique_SHTREND11.SAV for
  // curve 1.
  explicit Trend(const TempDir& dir) { ProgramFolderPath = dir.path() + "/"; }
  int repaints = 0;

 protected:
  void RepaintTrend() override { ++repaints; }
  std::string TrendFormName() const override { return "Synoptique"; }
  std::string TrendControlName() const override { return "SHTREND1"; }
};

// Copies the block byte for byte, reference fields included, so that the comparisons check the
// exact layout.
std::string BlockBytes(const ShiftTrendSettings& s) {
  return {reinterpret_cast<const char*>(&s), sizeof s};
}

// The global variables TEMP (Real), NIVEAU (Integer), TEXTE (String) and
// MARCHE (Boolean).
class GlobalVars {
 public:
  // dir_ is built before this body runs, so the store's folder exists when it starts. The
  // destructor stops the store before dir_ is removed. The sizes are 10 bytes for the real, 4 for
  // the integer, 256 for the string and 1 for the Boolean.
  GlobalVars() {
    StartTestGlobalStore(dir_, {{"TEMP", stReal, 10u},
                                {"NIVEAU", stInteger, 4u},
                                {"TEXTE", stString, 256u},
                                {"MARCHE", stBoolean, 1u}});
  }
  ~GlobalVars() { StopGlobalStore(); }

 private:
  TempDir dir_;
};

// Curves are numbered from 1, while VarName is indexed from 0.
void SetVarName(ShiftTrendSettings& s, int curve, const char* name) { s.VarName[curve - 1] = name; }

TEST(ShiftTrendSettings, FieldsSitWhereOutsideCodeLooksForThem) {
  TempDir dir;
  Trend t(dir);
  ShiftTrendSettings& s = t.Settings;
  EXPECT_EQ(+s.Curve[0], &t.Curve(1));
  EXPECT_EQ(+s.Curve[3], &t.Curve(4));
  s.PenWidth = 3;
  s.Grid = 0;
  s.NY = 10;
  s.NX = 8;
  s.NSubX = 4;
  s.NSubY = 1;
  s.YMax = 250.5L;
  s.YMin = -12.0L;
  s.Decimals = 2;
  s.PixelsPerPoint = 3;
  s.AxisColor = 0x0000FF00;
  s.TextColor = 0x00804000;
  s.FontHeight = -13;
  s.CurveCount = 2;
  s.Gain[1] = 2.5L;
  s.Gain[3] = 0.5L;
  SetVarName(s, 1, "TEMPERATURE");
  SetVarName(s, 2, "NIVEAU[2]");
  s.ScrollPos = 4200;
  s.CursorCurve = 2;
  s.TimeCurve = 2;
  s.CursorOn = 0;
  s.XIsNumber = 1;
  s.SamplePeriod = 500;
  s.Paused = 1;
  s.PlotWidth = 640;
  s.CursorIndex = 17;
  s.MaxCount = 8400;
  s.DrawnMax = 99.75L;
  s.DrawnMin = -1.5L;
  std::string bytes = BlockBytes(s);
  // Zeroing the 16 bytes makes the comparison independent of where this run's curves lie in
  // memory.
  bytes.replace(126, 16, 16, '\0');  // the list references are addresses of this run
  EXPECT_EQ(bytes, FixtureText("settings.bin"));
}

TEST(ShiftTrendSettings, TheFileComesBackButTheReferencesOfThisRunStay) {
  TempDir dir;
  Trend t(dir);
  t.AddPoint(1, 0, 1.0, 2.0);
  SetVarName(t.Settings, 3, "TEMP");
  t.Settings.ScrollPos = 77;
  t.Settings.YMax = 12.5L;
  const std::string saved = BlockBytes(t.Settings);
  t.SaveSettingsFile(dir / "reglages");
  // The saved file is exactly the block in memory, with no header.
  EXPECT_EQ(ReadWholeFile(dir / "reglages"), saved) << "the block as it is";

  int32_t position = 0, request = -1;
  CurvePoint point{};
  SetVarName(t.Settings, 3, "");
  t.Settings.ScrollPos = 0;
  t.Settings.YMax = 0.0L;
  t.Settings.PositionOut = &position;
  t.Settings.ScrollRequest = &request;
  t.Settings.GoToEndRequest = 1;
  t.Settings.CursorPoint = &point;
  // Four bytes at 1219 are overwritten with 0x55 garbage. The load takes the stored values (name,
  // ScrollPos, YMax) but keeps this run's references and GoToEndRequest, sets CursorPoint to null
  // whatever the file held, and leaves the points alone.
  WriteWholeFile(dir / "cursor", saved.substr(0, 1219) + std::string(4, '\x55') + saved.substr(1223));
  t.LoadSettingsFile(dir / "cursor");
  EXPECT_EQ(t.Settings.VarName[2].Str(), "TEMP");
  EXPECT_EQ(+t.Settings.ScrollPos, 77);
  EXPECT_EQ(t.Settings.YMax.Get(), 12.5L);
  EXPECT_EQ(+t.Settings.Curve[0], &t.Curve(1));
  EXPECT_EQ(+t.Settings.PositionOut, &position);
  EXPECT_EQ(+t.Settings.ScrollRequest, &request);
  EXPECT_EQ(t.Settings.GoToEndRequest, 1);
  EXPECT_EQ(+t.Settings.CursorPoint, nullptr) << "set again by the next paint";
  EXPECT_EQ(t.Curve(1).Count(), 1) << "the curves keep their points";

  // A 1250-byte file is shorter than the block, so the load throws EInOutError and changes
  // nothing. A missing file is passed over without an exception.
  WriteWholeFile(dir / "short", saved.substr(0, 1250));
  EXPECT_THROW(t.LoadSettingsFile(dir / "short"), EInOutError);
  EXPECT_EQ(+t.Settings.ScrollPos, 77);
  t.LoadSettingsFile(dir / "missing");
  EXPECT_EQ(+t.Settings.ScrollPos, 77);
}

// For example, 3.0 with 4 decimals drops all four zeros and the point, giving 3. With 1 decimal,
// 1e6 keeps the zeros in front of the point, giving 1000000.
TEST(ShiftTrendCore, FormatValueDropsTrailingZerosAndThePoint) {
  const std::tuple<int32_t, long double, const char*> cases[] = {
      {4, 3.0L, "3"}, {4, 2.5L, "2.5"}, {0, 12.0L, "12"}, {3, 12.5L, "12.5"}, {0, 120.0L, "120"},
      {2, -0.5L, "-0.5"}, {1, 1e6L, "1000000"}, {4, 0.0L, "0"},
      // Rounded as every text of a real: halves away from zero, no sign on
      // what rounds to zero, the general form beyond a real's digits.
      {0, 2.5L, "3"}, {0, -2.5L, "-3"}, {2, 0.125L, "0.13"}, {2, -0.001L, "0"}, {0, 1.5e20L, "1.5E20"},
      {2, INFINITY, "INF"}, {2, -INFINITY, "-INF"}, {2, NAN, "NAN"},
  };
  for (auto [d, v, text] : cases) EXPECT_EQ(ShiftTrendCore::FormatValue(d, v), text) << d << " " << (double)v;
}

// Validate is static and fixes the block in place: values above 4 become 4, curve numbers and
// widths below 1 become 1, NX and NY below 2 become 2, and negative subdivisions and decimals
// become 0.
TEST(ShiftTrendCore, ValidateClampsEverySetting) {
  ShiftTrendSettings s;
  s.CursorCurve = 9;
  s.TimeCurve = -1;
  s.CurveCount = 0;
  s.PixelsPerPoint = 0;
  s.PrintPenWidth = -3;
  s.NX = 1;
  s.NY = 0;
  s.NSubX = -1;
  s.NSubY = -2;
  s.Decimals = -4;
  ShiftTrendCore::Validate(s);
  EXPECT_EQ(std::tuple(+s.CursorCurve, +s.TimeCurve, +s.CurveCount, +s.PixelsPerPoint, +s.PrintPenWidth),
            std::tuple(4, 1, 1, 1, 1));
  EXPECT_EQ(std::tuple(+s.NX, +s.NY, +s.NSubX, +s.NSubY, +s.Decimals), std::tuple(2, 2, 0, 0, 0));
}

// A curve on a Boolean or on a bit reads 1 while it is on, 0 while off.
TEST(ShiftTrendCore, ACurveOnABooleanOrABitReadsOneAndZero) {
  GlobalVars vars;
  TempDir dir;
  Trend t(dir);
  t.Settings.CurveCount = 2;
  SetVarName(t.Settings, 1, "MARCHE");
  // NIVEAU.1 reads bit 1 of NIVEAU: 2 (binary 10) has it set and 5 (binary 101) has it clear,
  // matching MARCHE's on and off.
  SetVarName(t.Settings, 2, "NIVEAU.1");
  for (const bool on : {true, false, true}) {
    SetVarBit("MARCHE", on);
    SetVarLong("NIVEAU", on ? 2 : 5);
    t.Sample();
    for (int curve : {1, 2}) {
      const CurvePoint* p = t.Curve(curve).PointAt(t.Curve(curve).Count() - 1);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(p->Y, on ? 1 : 0) << curve;
    }
  }
}

TEST(ShiftTrendCore, SampledCurvesShareTheRingAndReadTheirVariables) {
  GlobalVars vars;
  SetVarReal("TEMP", 21.5L);
  SetVarLong("NIVEAU", -7);
  SetVarString("TEXTE", "abc");
  FakeClock clock;
  ScopedClock scoped(clock);
  // The fake clock fixes the wall time, so the X of the first sample can be compared with now
  // exactly.
  const TDateTime now = EncodeDateTime(2026, 12, 14, 10, 20, 30, 0);
  clock.SetWallOrigin(now);
  TempDir dir;
  Trend t(dir);
  t.Settings.CurveCount = 3;
  SetVarName(t.Settings, 1, "TEMP");
  SetVarName(t.Settings, 2, "NIVEAU");
  SetVarName(t.Settings, 3, "TEXTE");
  EXPECT_TRUE(t.SamplingEnabled());
  t.Sample();
  // The three named curves share 33600 points, 11200 each. Curve 4 has no variable and gets no
  // ring.
  EXPECT_EQ(t.Curve(1).RingBufferSize(), 11200);
  EXPECT_EQ(t.Curve(4).RingBufferSize(), 0);
  const CurvePoint* p = t.Curve(1).PointAt(0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::tuple(p->X, p->Y, p->Flags), std::tuple(now, 21.5, 0));
  EXPECT_EQ(t.Curve(2).PointAt(0)->Y, -7);
  EXPECT_EQ(t.Curve(3).PointAt(0)->Y, 0) << "a text that is no number";
  EXPECT_EQ(+t.Settings.MaxCount, 1);
  EXPECT_EQ(t.repaints, 1);

  // Filling all 11200 slots makes curve 1's ring wrap before the next sample.
  for (int i = 0; i < 11200; ++i) t.Curve(1).AddXY(now, 1, 0);  // wrapped
  SetVarName(t.Settings, 3, "");
  t.Sample();
  // With two named curves left, each gets 33600 / 2 = 16800. The wrapped curve 1 starts over from
  // zero points, while curve 2 keeps its two.
  EXPECT_EQ(t.Curve(1).RingBufferSize(), 16800);
  EXPECT_EQ(t.Curve(2).RingBufferSize(), 16800);
  EXPECT_EQ(t.Curve(1).Count(), 0) << "a wrapped ring restarts";
  EXPECT_EQ(t.Curve(2).Count(), 2);
  EXPECT_FALSE(t.Curve(3).RingMode());

  SetVarName(t.Settings, 2, "");
  t.Sample();
  // With one named curve, it takes the whole 33600.
  EXPECT_EQ(t.Curve(1).RingBufferSize(), 33600);
  EXPECT_EQ(t.Curve(1).Count(), 1) << "not wrapped: the points stay";
  EXPECT_FALSE(t.Curve(2).RingMode());

  // A paused trend takes no new point.
  t.Settings.Paused = 1;
  t.Sample();
  EXPECT_EQ(t.Curve(1).Count(), 1);
  t.Settings.SamplingOff = 1;
  EXPECT_FALSE(t.SamplingEnabled());
  // With sampling off, Sample only recomputes MaxCount from the curves.
  t.Curve(3).AddXY(0, 0, 0);
  t.Curve(3).AddXY(0, 0, 0);
  t.Sample();
  EXPECT_EQ(+t.Settings.MaxCount, 3) << "only the count is recomputed";
}

TEST(ShiftTrendCore, SamplingAtTheRightEdgeJumpsOneMajorStep) {
  TempDir dir;
  Trend t(dir);
  t.Settings.CurveCount = 1;
  SetVarName(t.Settings, 1, "TEMP");
  t.Settings.PlotWidth = 70;  // a major step of 10 with NX 6
  // The 70th point, taken by Sample, reaches the right edge of the 70-pixel plot, so the view
  // moves one major step, from 0 to 10.
  for (int i = 0; i < 69; ++i) t.AddPoint(1, 0, 0, 0);
  t.Sample();
  EXPECT_EQ(+t.Settings.ScrollPos, 10);

  // On a full ring of 100, the new point pushes out the oldest. ScrollPos therefore goes back one,
  // from 40 to 39, so the drawn points keep their columns.
  t.Curve(1).SetRingBufferSize(100);
  for (int i = 0; i < 100; ++i) t.Curve(1).AddXY(0, 0, 0);
  t.Settings.ScrollPos = 40;
  t.LastDrawnColumn = 59;
  t.Sample();
  EXPECT_EQ(+t.Settings.ScrollPos, 39) << "the drawn points stay in place on a full ring";
}

TEST(ShiftTrendCore, ScrollStaysInsideThePoints) {
  TempDir dir;
  Trend t(dir);
  t.Settings.MaxCount = 100;
  // With 100 points at 1 pixel per point, a move to 100 or beyond is refused and a move below 0
  // stops at 0. At 2 pixels per point the limit doubles, so 160 is taken and 200 is not. A stored
  // 150 comes back to 100 without a repaint.
  const std::tuple<int32_t, int32_t, int32_t, int32_t, bool> cases[] = {
      // ScrollPos, PixelsPerPoint, d, then ScrollPos, repainted
      {10, 1, 20, 30, true}, {10, 1, -20, 0, true}, {10, 1, 90, 10, false},
      {150, 1, 5, 100, false}, {10, 2, 150, 160, true}, {10, 2, 190, 10, false},
  };
  for (auto [pos, perPoint, d, after, repainted] : cases) {
    t.Settings.ScrollPos = pos;
    t.Settings.PixelsPerPoint = perPoint;
    t.repaints = 0;
    t.Scroll(d);
    EXPECT_EQ(+t.Settings.ScrollPos, after) << pos << " + " << d;
    EXPECT_EQ(t.repaints, repainted ? 1 : 0) << pos << " + " << d;
  }
}

// A view stored or asked for past the last point comes back to show the
// newest ones; a view on the points, or a trend without any, stays.
TEST(ShiftTrendCore, AViewPastThePointsComesBackToTheNewest) {
  TempDir dir;
  Trend t(dir);
  // 1000 points, 350 pixels wide, 1 pixel per point: 1000 - 350 + 10 = 660. At 2 pixels per point:
  // (2000 - 350 + 10) / 2 = 830. With 150 or 174 points the result would be negative, so it is 0.
  // A width of 0 gives the last index, 999. With no points, ScrollPos stays.
  const std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t> cases[] = {
      // MaxCount, ScrollPos, PlotWidth, PixelsPerPoint, then ScrollPos
      {150, 4200, 350, 1, 0},    {174, 4200, 350, 1, 0},     {1000, 4200, 350, 1, 660}, {1000, 1000, 350, 2, 830},
      {1000, 999, 350, 1, 999},  {1000, 4200, 0, 1, 999},    {0, 4200, 350, 1, 4200},
  };
  for (auto [count, pos, width, perPoint, after] : cases) {
    t.Settings.MaxCount = count;
    t.Settings.ScrollPos = pos;
    t.Settings.PlotWidth = width;
    t.Settings.PixelsPerPoint = perPoint;
    t.KeepViewOnPoints();
    EXPECT_EQ(+t.Settings.ScrollPos, after) << count << " points from " << pos;
  }
}

TEST(ShiftTrendCore, CycleStepServesScrollAndEndRequests) {
  TempDir dir;
  Trend t(dir);
  int32_t request = 50, position = -5;
  t.Settings.ScrollRequest = &request;
  t.Settings.PositionOut = &position;
  t.Settings.MaxCount = 8400;
  t.Settings.CursorCurve = 3;
  // Request 50 of 8400 points moves the view to 4200, halfway, and resets the request to -1.
  // PositionOut receives 50, and TimeCurve follows CursorCurve. The repaint is only marked and is
  // done by the next step.
  t.CycleStep(false);
  EXPECT_EQ(+t.Settings.ScrollPos, 4200);
  EXPECT_EQ(request, -1);
  EXPECT_EQ(position, 50);
  EXPECT_EQ(+t.Settings.TimeCurve, 3);
  EXPECT_TRUE(t.RepaintPending);
  t.CycleStep(false);
  EXPECT_EQ(t.repaints, 1);
  EXPECT_EQ(+t.Settings.ScrollPos, 4200) << "-1 asks for nothing";

  // 101 and -2 fall outside the accepted requests. The view stays, and the request is still reset
  // to -1.
  for (int32_t refused : {101, -2}) {
    request = refused;
    t.CycleStep(false);
    EXPECT_EQ(+t.Settings.ScrollPos, 4200) << refused;
    EXPECT_EQ(request, -1);
  }

  t.Settings.PlotWidth = 400;
  t.Settings.PixelsPerPoint = 2;
  t.Settings.GoToEndRequest = 1;
  t.CycleStep(false);
  // The jump to the end gives (8400 - 400 + 10) / 2 = 4005 and clears the request.
  EXPECT_EQ(+t.Settings.ScrollPos, (8400 - 400 + 10) / 2);
  EXPECT_EQ(t.Settings.GoToEndRequest, 0);
  t.Settings.MaxCount = 0;
  t.CycleStep(false);
  EXPECT_EQ(position, 0);
}

TEST(ShiftTrendCore, EveryThousandAndFirstStepSavesTheChangedCurves) {
  TempDir dir;
  Trend t(dir);
  t.Settings.CurveCount = 2;
  for (auto [x, y, flags] : {std::tuple{1.0, 10.0, 0}, {2.0, 20.5, 1}, {3.0, -30.25, 0x45}}) {
    t.AddPoint(1, flags, x, y);
  }
  const std::string file = dir / "Synoptique_SHTREND11.SAV";
  EXPECT_EQ(t.CurveFileName(1), file);
  // The true step starts the cycle. The 1000 steps after it write nothing, and the 1001st saves
  // the changed curves.
  t.CycleStep(true);
  for (int i = 0; i < 1000; ++i) t.CycleStep(false);
  EXPECT_FALSE(FileExists(file));
  t.CycleStep(false);
  EXPECT_EQ(ReadWholeFile(file), FixtureText("abc.cur"));
  EXPECT_EQ(t.Curve(1).SavedCount, 3);
  EXPECT_FALSE(FileExists(dir / "Synoptique_SHTREND12.SAV")) << "an empty curve is not saved";

  Trend restarted(dir);
  restarted.Settings.CurveCount = 2;
  SetVarName(restarted.Settings, 1, "TEMP");
  // The start step of a new trend reads the saved file back into a 33600-point ring, since curve 1
  // is its only named curve.
  restarted.CycleStep(true);
  EXPECT_EQ(restarted.Curve(1).RingBufferSize(), 33600);
  EXPECT_EQ(restarted.Curve(1).Count(), 3);
  EXPECT_EQ(restarted.Curve(1).SavedCount, 3);
}

// Points taken after the last autosave, or in a run shorter than the
// autosave's period, reach the file when the trend ends; a trend that never
// cycled belongs to no running screen and writes nothing.
TEST(ShiftTrendCore, WhatTheAutosaveLeftIsSavedWhenTheTrendEnds) {
  TempDir dir;
  const std::string file = dir / "Synoptique_SHTREND11.SAV";
  {
    // The autosave wrote the first two points. The third, added afterwards, is written when the
    // trend is destroyed.
    Trend t(dir);
    t.AddPoint(1, 0, 1.0, 10.0);
    t.AddPoint(1, 1, 2.0, 20.5);
    t.CycleStep(true);
    for (int i = 0; i < 1001; ++i) t.CycleStep(false);
    ASSERT_TRUE(FileExists(file)) << "the autosave wrote a and b";
    t.AddPoint(1, 0x45, 3.0, -30.25);
    t.CycleStep(false);
  }
  EXPECT_EQ(ReadWholeFile(file), FixtureText("abc.cur"));

  ASSERT_TRUE(DeleteFile(file));
  {
    Trend t(dir);
    for (auto [x, y, flags] : {std::tuple{1.0, 10.0, 0}, {2.0, 20.5, 1}, {3.0, -30.25, 0x45}}) t.AddPoint(1, flags, x, y);
    // Ten steps is shorter than the autosave period, so the file is written only at destruction.
    t.CycleStep(true);
    for (int i = 0; i < 10; ++i) t.CycleStep(false);
  }
  EXPECT_EQ(ReadWholeFile(file), FixtureText("abc.cur")) << "a run of ten steps";

  ASSERT_TRUE(DeleteFile(file));
  {
    // This trend never ran CycleStep, so its destruction writes nothing.
    Trend t(dir);
    t.AddPoint(1, 0, 1.0, 10.0);
  }
  EXPECT_FALSE(FileExists(file));
}

TEST(ShiftTrendCore, AFailedAutosaveIsReportedOnceAndTheCycleGoesOn) {
  TempDir dir;
  Trend t(dir);
  t.ProgramFolderPath = dir / "gone/";
  t.AddPoint(1, 0, 1, 1);
  TakeShownMessages();
  t.CycleStep(true);
  // The folder is missing for three periods, but only one message is shown. Once the folder
  // exists, the next period saves.
  for (int i = 0; i < 3 * 1001; ++i) t.CycleStep(false);
  EXPECT_EQ(TakeShownMessages().size(), 1u);
  ASSERT_TRUE(CreateDir(dir / "gone"));
  for (int i = 0; i < 1001; ++i) t.CycleStep(false);
  EXPECT_TRUE(FileExists(t.CurveFileName(1)));
}

// A curve file that is no regular file of a sane size holds the screen's
// start up no longer than a missing one, loads nothing, is left as it was,
// and a pipe or a device is never replaced by the curve the trend saves.
TEST(ShiftTrendCore, ACurveFileThatIsNoFileIsRefusedAtOnceAndKept) {
  for (const HostileName& h : HostileNames()) {
    SCOPED_TRACE(h.label);
    TempDir dir;
    const std::string file = dir / "Synoptique_SHTREND11.SAV";
    // Each kind of name is made 3 GiB large (3 << 30 bytes) where it takes a size.
    MakeHostileName(h.kind, file, uint64_t{3} << 30);
    const PipeRelease release(file);
    struct stat before {};
    lstat(file.c_str(), &before);
    {
      Trend t(dir);
      SetVarName(t.Settings, 1, "TEMP");
      const auto start = std::chrono::steady_clock::now();
      t.CycleStep(true);
      // The start step must return within 3 seconds, load no point, and leave the name's inode as
      // it was.
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << "the start waited";
      EXPECT_EQ(t.Curve(1).Count(), 0);
      struct stat after {};
      EXPECT_EQ(lstat(file.c_str(), &after), 0) << "deleted";
      EXPECT_EQ(after.st_ino, before.st_ino);
      // Never saved through a link to a device: a save that followed it
      // would replace the device itself.
      if (h.kind == HostileKind::Oversize || h.kind == HostileKind::Unreadable || h.kind == HostileKind::Zero) continue;
      TakeShownMessages();
      t.AddPoint(1, 0, 1.0, 10.0);
      for (int i = 0; i < 1001; ++i) t.CycleStep(false);
      EXPECT_EQ(TakeShownMessages().size(), 1u) << "the refused save is said";
    }
    struct stat after {};
    // The file is checked again after the trend's destruction, which also saves, to confirm it was
    // neither replaced nor changed in type.
    EXPECT_EQ(lstat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "replaced";
    EXPECT_EQ(after.st_mode, before.st_mode);
  }
}

TEST(ShiftTrendCore, PointsFromOutsideGetARingOfTheirOwn) {
  TempDir dir;
  Trend t(dir);
  // Curve 5 and curve 0 are out of range. An accepted outside point gives its curve an 8400-point
  // ring and updates MaxCount.
  EXPECT_FALSE(t.AddPoint(5, 0, 0, 0));
  EXPECT_FALSE(t.PrependPoint(0, 0, 0, 0));
  EXPECT_TRUE(t.AddPoint(2, 3, 1, 1));
  EXPECT_EQ(t.Curve(2).RingBufferSize(), 8400);
  EXPECT_EQ(+t.Settings.MaxCount, 1);
  EXPECT_TRUE(t.PrependPoint(2, 0, 0.5, 0));
  EXPECT_EQ(t.Curve(2).GetX(0), 0.5);
  EXPECT_EQ(+t.Settings.MaxCount, 1) << "a prepend leaves the count to the next sample";
  // ClearCurve(2) above CurveCount 1, and ClearCurve(0), clear nothing. 255 clears every curve and
  // sets ScrollPos back to 0.
  t.Settings.CurveCount = 1;
  t.ClearCurve(2);
  EXPECT_EQ(t.Curve(2).Count(), 2) << "above CurveCount";
  t.ClearCurve(0);
  t.Settings.ScrollPos = 9;
  t.ClearCurve(255);
  EXPECT_EQ(t.Curve(2).Count(), 0);
  EXPECT_EQ(+t.Settings.ScrollPos, 0);
}

TEST(ShiftTrendCore, BinaryExportAndImport) {
  TempDir dir;
  Trend t(dir);
  t.Settings.CurveCount = 3;
  // The ring holds 3, so adding four points keeps only the X values 2, 3 and 4.
  t.Curve(1).SetRingBufferSize(3);
  for (auto [x, y, flags] : {std::tuple{1.0, 10.0, 0}, {2.0, 20.5, 1}, {3.0, -30.25, 0x45}, {4.0, 40.0, -1}}) {
    t.Curve(1).AddXY(x, y, flags);
  }
  t.AddPoint(3, 0, 1.0, 10.0);
  t.PrependPoint(3, 7, 0.5, 5.0);
  t.ExportBinary(dir / "export.bin");
  EXPECT_EQ(ReadWholeFile(dir / "export.bin"), FixtureText("export.bin"));

  Trend other(dir);
  other.Settings.CurveCount = 3;
  other.AddPoint(2, 0, 9, 9);
  WriteWholeFile(dir / "in.bin", FixtureText("export.bin"));
  // The import gives each curve in the file an 8400-point ring and marks its points as saved.
  // Curve 2, which is not in the file, keeps its point.
  other.ImportBinary(dir / "in.bin");
  EXPECT_EQ(other.Curve(1).RingBufferSize(), 8400);
  EXPECT_EQ(other.Curve(1).Count(), 3);
  EXPECT_EQ(other.Curve(1).GetX(0), 2.0);
  EXPECT_EQ(other.Curve(1).GetX(2), 4.0);
  EXPECT_EQ(other.Curve(1).SavedCount, 3);
  EXPECT_EQ(other.Curve(2).Count(), 1) << "not in the file";
  EXPECT_EQ(other.Curve(3).GetX(0), 0.5);

  const std::string whole = FixtureText("export.bin");
  struct Case {
    std::string bytes;
    int32_t first, third;
  } cases[] = {
      {"\6KOVANX" + whole.substr(7), 1, 1},      // another magic: nothing changes
      {whole.substr(0, 9), 1, 1},                // the flags end early
      {whole.substr(0, whole.size() - 1), 3, 0}, // the last curve ends inside a point
      {whole.substr(0, 14) + "\xff\xff\xff\x7f" + whole.substr(18), 0, 1},  // lying byte count
  };
  for (const Case& c : cases) {
    Trend fresh(dir);
    fresh.Settings.CurveCount = 3;
    fresh.AddPoint(1, 0, 9, 9);
    fresh.AddPoint(3, 0, 9, 9);
    WriteWholeFile(dir / "bad.bin", c.bytes);
    fresh.ImportBinary(dir / "bad.bin");
    EXPECT_EQ(fresh.Curve(1).Count(), c.first) << c.bytes.size();
    EXPECT_EQ(fresh.Curve(3).Count(), c.third) << c.bytes.size();
  }
}

TEST(ShiftTrendCore, TextExportWritesOneLinePerPoint) {
  FormatSettings fs = ClassicFormatSettings();
  // A comma as decimal separator must appear in the export. The classic settings are restored
  // before the comparison, so later tests see them.
  fs.DecimalSeparator = ',';
  SetFormatSettings(fs);
  TempDir dir;
  Trend t(dir);
  for (int s = 0; s < 3; ++s) {
    const double y[] = {10.0, 20.5, -30.25};
    t.AddPoint(1, 0, EncodeDateTime(2026, 12, 14, 10, 20, 30 + s, 0), y[s]);
  }
  t.AddPoint(2, 0, 4.0, 40.0);
  t.AddPoint(2, 0, 0.5, 5.0);
  t.Settings.PixelsPerPoint = 2;
  t.Settings.PlotWidth = 5;
  t.ExportText("Essai", dir / "Points.xls");
  SetFormatSettings(ClassicFormatSettings());
  EXPECT_EQ(ReadWholeFile(dir / "Points.xls"), FixtureText("points.xls"));
}

}  // namespace
