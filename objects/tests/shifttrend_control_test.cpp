// The trend control: its window messages, the routines it hands out, the
// drawing hook and what a paint draws.
#include "objects/shifttrend/shifttrend.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "platform/draw/bitmap.h"
#include "platform/controls/forms.h"
#include "platform/system/files.h"
#include "platform/system/formatsettings.h"
#include "platform/tests/support/temp_dir.h"
#include "support/shtrend_fixture.h"

// In the sanitized build an overflowing paint stops the program.
extern "C" const char* __ubsan_default_options();
// The sanitizer runtime reads these options at start-up: halt_on_error turns its first report into
// the end of the process, and print_stacktrace adds the call stack to that report.
extern "C" const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }

namespace {

// Each test gets a TShiftTrend on the fixture's form. TearDown clears the two global hook pointers
// so that a lambda installed by one test is never called during a later one.
class ShiftTrendControl : public ShiftTrendFormFixture {
 protected:
  void SetUp() override {
    ShiftTrendFormFixture::SetUp();
    // The trend is built while CurrentFigure points at a placeholder at 10,10. The first test
    // shows that the trend takes that place at 400 by 300.
    TWinControl* placeholder = NewPlaceholder(10, 10);
    CurrentFigure = placeholder;
    trend = new TShiftTrend(form);
    // CurrentFigure is cleared before the placeholder is deleted, so the global is never left
    // pointing at a freed control.
    CurrentFigure = nullptr;
    delete placeholder;
  }
  void TearDown() override {
    ShiftTrendHookCaller = nullptr;
    ShiftTrendIsRoutineSlot = nullptr;
    ShiftTrendFormFixture::TearDown();
  }
  LRESULT Send(UINT msg, LPARAM l = 0) { return trend->Perform(msg, 0, l); }
  // Adds n points with flags 0. Point k has Y = k and X = 46000 + k/86400, one second per point in
  // day units; for example, k = 3 gives X = 46000 + 3/86400.
  void Fill(int32_t curve, int n) {
    for (int k = 0; k < n; ++k) trend->AddPoint(curve, 0, 46000.0 + k / 86400.0, k);
  }
  // Paints onto a recording bitmap; the texts drawn.
  std::vector<std::string> PaintTexts() {
    // The bitmap has the trend's own size and takes the trend's font, so the paint lays out and
    // measures text as it would on screen. Only the text operations are kept from the recorded
    // calls.
    TBitmap b(trend->Width(), trend->Height());
    TCanvasLog log;
    b.Canvas().RecordInto(&log);
    b.Canvas().Font = trend->Font;
    trend->PaintAll(b.Canvas());
    std::vector<std::string> texts;
    for (const TCanvasCall& c : log.Calls) {
      if (c.Op == coText) texts.push_back(c.Text);
    }
    return texts;
  }

  TShiftTrend* trend = nullptr;
};

TEST_F(ShiftTrendControl, TakesThePlaceholdersPlace) {
  EXPECT_EQ(trend->BoundsRect(), (TRect{10, 10, 410, 310}));
  EXPECT_EQ(trend->Parent(), form);
  EXPECT_EQ(trend->CursorX, 200);
  // Both messages return an address as the LRESULT. Later tests cast the settings address back and
  // write through it.
  EXPECT_EQ(Send(STM_GETCONTROL), static_cast<LRESULT>(reinterpret_cast<uintptr_t>(trend)));
  EXPECT_EQ(Send(STM_GETSETTINGS), static_cast<LRESULT>(reinterpret_cast<uintptr_t>(&trend->Settings)));
}

TEST_F(ShiftTrendControl, ClearCurveActsOnActiveCurvesOrAll) {
  // With CurveCount 2, lParam 0, lParam 3 (above the count) and lParam 254 leave curve 3 alone.
  // lParam 2 clears curve 2 only, and 255 clears all four curves, including those above
  // CurveCount, and resets ScrollPos.
  trend->Settings.CurveCount = 2;
  for (int i = 1; i <= 4; ++i) Fill(i, 3);
  trend->Settings.ScrollPos = 2;
  for (LPARAM n : {0, 3, 254}) {
    Send(STM_CLEARCURVE, n);
    EXPECT_EQ(trend->Curve(3).Count(), 3) << n;
  }
  Send(STM_CLEARCURVE, 2);
  EXPECT_EQ(trend->Curve(2).Count(), 0);
  EXPECT_EQ(trend->Curve(1).Count(), 3);
  Send(STM_CLEARCURVE, 255);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(trend->Curve(i).Count(), 0) << i;
  // The unary plus hands EXPECT_EQ a copy of the field's value, because EXPECT_EQ takes its
  // arguments by reference.
  EXPECT_EQ(+trend->Settings.ScrollPos, 0);
}

TEST_F(ShiftTrendControl, HandedOutRoutinesAddAndReadPoints) {
  // Curves 5 and 0 are out of range, so the routine returns false. The true argument prepends (5,
  // 6), which puts it at index 0 and moves the appended point (10, 20, 7) to index 1.
  EXPECT_FALSE(TShiftTrend::AddPointRoutine(trend, 5, false, 1, 2, 0));
  EXPECT_FALSE(TShiftTrend::AddPointRoutine(trend, 0, false, 1, 2, 0));
  EXPECT_TRUE(TShiftTrend::AddPointRoutine(trend, 1, false, 10, 20, 7));
  EXPECT_TRUE(TShiftTrend::AddPointRoutine(trend, 1, true, 5, 6, 0));
  long double x = 9, y = 9;
  int32_t flags = 9;
  TShiftTrend::GetPointRoutine(trend, 1, 1, x, y, flags);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 20);
  EXPECT_EQ(flags, 7);
  TShiftTrend::GetPointRoutine(trend, 1, 0, x, y, flags);
  EXPECT_EQ(x, 5) << "prepended before the first";
  // Index 2 is past the two points, -1 is negative, curve 2 is empty and curve 5 does not exist.
  // In each case the routine writes 0, 0 and flags -1 over the 9s it was given.
  for (auto [curve, index] : {std::pair{1, 2}, {1, -1}, {2, 0}, {5, 0}}) {
    TShiftTrend::GetPointRoutine(trend, curve, index, x, y, flags);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(flags, -1);
  }
}

TEST_F(ShiftTrendControl, FileMessagesWithoutANameUseTheDefaults) {
  // The current directory becomes the temporary one because a null or empty name makes each
  // message write a relative default file. The previous directory is restored at the end.
  TempDir dir;
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  Fill(1, 3);
  const char* header = "Essai";
  const char* empty = "";
  // Both passes must create the three default files. Each file is deleted after the check, so the
  // second pass cannot pass on the first pass's files.
  for (const char* name : {static_cast<const char*>(nullptr), empty}) {
    const auto l = static_cast<LPARAM>(reinterpret_cast<uintptr_t>(name));
    Send(STM_SAVESETTINGS, l);
    // For the text export, wParam carries the header text and lParam the file name.
    trend->Perform(STM_EXPORTTEXT, static_cast<WPARAM>(reinterpret_cast<uintptr_t>(header)), l);
    Send(STM_EXPORTBINARY, l);
    for (const char* file : {"Default", "Points.xls", "Export.Bin"}) {
      EXPECT_TRUE(FileExists(dir / file)) << file;
      DeleteFile(dir / file);
    }
  }
  // lParam 0 writes Export.Bin again, which is then read back through an empty name after every
  // curve has been cleared.
  Send(STM_EXPORTBINARY);
  Send(STM_CLEARCURVE, 255);
  Send(STM_IMPORTBINARY, static_cast<LPARAM>(reinterpret_cast<uintptr_t>(empty)));
  EXPECT_EQ(trend->Curve(1).Count(), 3) << "read back from Export.Bin";
  ASSERT_EQ(chdir(cwd), 0);
}

// The hook lambdas capture nothing, so the phases they see are collected in this namespace-level
// vector, which the test clears first.
std::vector<int32_t> g_phases;

TEST_F(ShiftTrendControl, DrawingHookSeesBothPhasesAndOnlySlotsAreTaken) {
  g_phases.clear();
  // Only 0x1234 counts as a routine slot. STM_SETDRAWHOOK with 0x999 therefore leaves DrawHook at
  // 0.
  ShiftTrendIsRoutineSlot = [](int32_t a) { return a == 0x1234; };
  ShiftTrendHookCaller = [](int32_t a, DrawHookRecord* r) {
    EXPECT_EQ(a, 0x1234);
    EXPECT_NE(r->DC, 0);
    g_phases.push_back(r->Phase);
    return true;
  };
  Send(STM_SETDRAWHOOK, 0x999);
  EXPECT_EQ(trend->DrawHook, 0) << "no routine slot";
  Send(STM_SETDRAWHOOK, 0x1234);
  EXPECT_EQ(trend->DrawHook, 0x1234);
  // With CustomDraw on and points to draw, one paint calls the hook twice: first with phase 0,
  // then with phase 255, each time with a non-zero DC.
  trend->Settings.CustomDraw = 1;
  Fill(1, 5);
  PaintTexts();
  EXPECT_EQ(g_phases, (std::vector<int32_t>{0, 255}));
}

TEST_F(ShiftTrendControl, ABlockWrittenFromOutsideIsValidatedBeforeThePaint) {
  // The block is written through the address handed out by the message, not through the trend. The
  // paint itself must bring each value back: NX 0 to 2, NY -3 to 2, PixelsPerPoint 0 to 1,
  // CurveCount 9 to 4 and CursorCurve 7 to 4.
  auto* s = reinterpret_cast<ShiftTrendSettings*>(static_cast<uintptr_t>(Send(STM_GETSETTINGS)));
  Fill(1, 50);
  s->NX = 0;
  s->NY = -3;
  s->PixelsPerPoint = 0;
  s->CurveCount = 9;
  s->CursorCurve = 7;
  PaintTexts();
  EXPECT_EQ(+s->NX, 2);
  EXPECT_EQ(+s->NY, 2);
  EXPECT_EQ(+s->PixelsPerPoint, 1);
  EXPECT_EQ(+s->CurveCount, 4);
  EXPECT_EQ(+s->CursorCurve, 4);
}

// 300 rows high: a hundred thousand value divisions would put a tick and a
// label on every row left of the axis.
TEST_F(ShiftTrendControl, ValueDivisionsCloserThanAPixelDrawNoTicksAndKeepTheirCount) {
  auto* s = reinterpret_cast<ShiftTrendSettings*>(static_cast<uintptr_t>(Send(STM_GETSETTINGS)));
  // The background is filled white first, so any pixel that is not white in the column two pixels
  // left of the plot, rows 20 to 199, was drawn by the paint. Fewer than 10 such rows are allowed.
  trend->SetBounds(0, 0, 400, 300);
  s->NY = 100000;
  s->NSubY = 100000;
  TBitmap b(trend->Width(), trend->Height());
  b.Canvas().Brush.Color = clWhite;
  b.Canvas().FillRect(TRect{0, 0, b.Width(), b.Height()});
  b.Canvas().Font = trend->Font;
  trend->PaintAll(b.Canvas());
  int marked = 0;
  for (int y = 20; y < 200; ++y) marked += PixelToColor(b.Pixels().At(trend->LeftMargin - 2, y)) != clWhite;
  EXPECT_LT(marked, 10);
  // Drawing fewer ticks must not rewrite the stored division counts.
  EXPECT_EQ(+s->NY, 100000);
  EXPECT_EQ(+s->NSubY, 100000);
}

TEST_F(ShiftTrendControl, ValueToYClampsToThePlot) {
  // The pairs 50 to row 100 and 60 to row 80 give 2 rows per unit on a 200-row plot, so 0 lands on
  // row 200 and 100 on row 0. The values 150 and -3 lie outside and are clamped to rows 0 and 200.
  for (auto [v, row] : {std::pair{50.0L, 100}, {150.0L, 0}, {-3.0L, 200}, {60.0L, 80}}) {
    EXPECT_EQ(trend->ValueToY(200, v), row) << static_cast<double>(v);
  }
  // Even with YMax set to 0, the call returns row 0.
  trend->Settings.YMax = 0;
  EXPECT_EQ(trend->ValueToY(200, 0), 0);
}

TEST_F(ShiftTrendControl, CurvesAreDrawnWithTheirGain) {
  // Grid and cursor are off and the fill is white, so only the curve marks the bitmap. The value
  // 30 with gain 2 is placed at the row of 60.
  trend->Settings.Gain[0] = 2;
  trend->Settings.CurveCount = 1;
  trend->Settings.Grid = 0;
  trend->Settings.CursorOn = 0;
  trend->SetFillColor(clWhite);
  trend->AddPoint(1, 0, 46000, 30);
  TBitmap b(trend->Width(), trend->Height());
  b.Canvas().Brush.Color = clWhite;
  b.Canvas().FillRect(TRect{0, 0, b.Width(), b.Height()});
  trend->PaintAll(b.Canvas());
  const int32_t h = trend->Height() - trend->BottomBand - trend->TopMargin;
  const int32_t row = trend->TopMargin + trend->ValueToY(h, 60);
  // A single point is a vertical stroke from the bottom up to its row.
  EXPECT_EQ(PixelToColor(b.Pixels().At(trend->LeftMargin, row + 1)), RGB(255, 0, 0));
  EXPECT_EQ(trend->LastDrawnColumn, 0);
  // DrawnMax keeps the raw value, 30, and not the 60 that gain 2 produces.
  EXPECT_EQ(trend->Settings.DrawnMax.Get(), 30) << "before gain";
}

TEST_F(ShiftTrendControl, XLabelsAreTimeStampsOrNumbers) {
  SetFormatSettings(ClassicFormatSettings());
  // An X of -1 gives a point no time stamp. At index 1 neither curve has a stamp; at index 2 the
  // label comes from curve 2, although TimeCurve is 1. At index 3 there is no point at all.
  trend->AddPoint(1, 0, 46000.5, 1);
  trend->AddPoint(1, 0, -1, 2);
  trend->AddPoint(1, 0, -1, 3);
  trend->AddPoint(2, 0, 46001.25, 1);
  trend->AddPoint(2, 0, -1, 1);
  trend->AddPoint(2, 0, 46002.75, 1);
  trend->Settings.TimeCurve = 1;
  EXPECT_EQ(trend->XLabel(0), "09/12/2025\r12:00:00");
  EXPECT_EQ(trend->XLabel(1), "") << "no curve has a stamp there";
  EXPECT_EQ(trend->XLabel(2), "11/12/2025\r18:00:00") << "another curve's stamp";
  EXPECT_EQ(trend->XLabel(3), "") << "missing point";
  // With XIsNumber set, X is written as a number with at most Decimals places. 46000.5 keeps its
  // one needed digit, and the trailing zero is dropped.
  trend->Settings.XIsNumber = 1;
  trend->Settings.Decimals = 2;
  EXPECT_EQ(trend->XLabel(0), "46000.5");
}

TEST_F(ShiftTrendControl, ValueBoxStaysInsideThePlot) {
  Fill(1, 400);
  // The nine combinations put BoxY above, on and below the plot, and CursorX on the points and
  // 1000 pixels in. Every resulting BoxRect must stay within the plot's margins.
  for (int32_t boxY : {-500, 0, 5000}) {
    for (int32_t cursorX : {0, 100, 1000}) {
      trend->BoxY = boxY;
      trend->CursorX = cursorX;
      PaintTexts();
      const TRect box = trend->BoxRect;
      EXPECT_GE(box.Left, trend->LeftMargin);
      EXPECT_LE(box.Right, trend->Width());
      EXPECT_GE(box.Top, trend->TopMargin);
      EXPECT_LE(box.Bottom, trend->Height() - trend->BottomBand);
      // CursorX 0 and 100 fall on the 400 points, and 1000 falls past them. CursorPoint is set
      // only in the first two cases.
      EXPECT_EQ(trend->Settings.CursorPoint != nullptr, cursorX < 400) << "index taken before the limit";
    }
  }
}

// The settings file is the raw block: whatever numbers it holds, the trend
// keeps what this run computed, takes only what it can draw, and paints.
TEST_F(ShiftTrendControl, AHostileSettingsFileIsHeldToWhatTheTrendCanDraw) {
  TempDir dir;
  Fill(1, 50);
  Fill(2, 500);
  // A paint first fills in the values computed from the curves, such as PlotWidth, MaxCount and
  // CursorIndex. The block is then copied as the good reference, both as a struct and as raw
  // bytes.
  PaintTexts();
  const ShiftTrendSettings good = trend->Settings;
  const std::string saved(reinterpret_cast<const char*>(&good), sizeof good);
  // Each case writes the bytes, restores the good block and loads the file. The computed fields
  // must stay as this run set them, and every other field must lie in its drawable range. The case
  // then paints, scrolls and paints again, which stops the program on any overflow in the
  // sanitized build.
  const auto load = [&](const std::string& bytes, const std::string& what) {
    SCOPED_TRACE(what);
    WriteWholeFile(dir / "set", bytes);
    trend->Settings = good;
    trend->LoadSettingsFile(dir / "set");
    const ShiftTrendSettings& s = trend->Settings;
    EXPECT_EQ(std::tuple(+s.PlotWidth, +s.MaxCount, +s.CursorIndex),
              std::tuple(+good.PlotWidth, +good.MaxCount, +good.CursorIndex));
    EXPECT_TRUE(s.PenWidth >= 1 && s.PenWidth <= kMaxPenWidth) << s.PenWidth;
    EXPECT_TRUE(s.PrintPenWidth >= 1 && s.PrintPenWidth <= kMaxPenWidth) << s.PrintPenWidth;
    EXPECT_LE(std::llabs(s.FontHeight), kMaxFontHeight);
    EXPECT_TRUE(s.Decimals >= 0 && s.Decimals <= kMaxDecimals) << s.Decimals;
    EXPECT_TRUE(s.CurveCount >= 1 && s.CurveCount <= 4 && s.CursorCurve >= 1 && s.CursorCurve <= 4);
    EXPECT_GE(+s.ScrollPos, 0);
    EXPECT_GE(+s.SamplePeriod, 1);
    for (const ScriptReal* r : {&s.YMax, &s.YMin, &s.Gain[0], &s.Gain[3]}) {
      EXPECT_LE(std::fabs(r->Get()), 1.7e308L);
    }
    PaintTexts();
    trend->Scroll(1);
    PaintTexts();
  };
  // Offsets of the 4-byte integer fields. PenColor + 12 is the slot twelve bytes past the first
  // pen colour.
  const size_t ints[] = {
      offsetof(ShiftTrendSettings, PenWidth),    offsetof(ShiftTrendSettings, PrintPenWidth),
      offsetof(ShiftTrendSettings, NY),          offsetof(ShiftTrendSettings, NX),
      offsetof(ShiftTrendSettings, NSubX),       offsetof(ShiftTrendSettings, NSubY),
      offsetof(ShiftTrendSettings, Decimals),    offsetof(ShiftTrendSettings, PixelsPerPoint),
      offsetof(ShiftTrendSettings, AxisColor),   offsetof(ShiftTrendSettings, TextColor),
      offsetof(ShiftTrendSettings, FontHeight),  offsetof(ShiftTrendSettings, CurveCount),
      offsetof(ShiftTrendSettings, PenColor),    offsetof(ShiftTrendSettings, PenColor) + 12,
      offsetof(ShiftTrendSettings, ScrollPos),   offsetof(ShiftTrendSettings, CursorCurve),
      offsetof(ShiftTrendSettings, TimeCurve),   offsetof(ShiftTrendSettings, SamplePeriod),
      offsetof(ShiftTrendSettings, PlotWidth),   offsetof(ShiftTrendSettings, CursorIndex),
      offsetof(ShiftTrendSettings, MaxCount)};
  // Each value is tried in each field alone, then in all the fields at once.
  for (const int32_t v : {INT32_MAX, INT32_MIN, -1, 0}) {
    std::string all = saved;
    for (size_t at : ints) {
      std::string one = saved;
      std::memcpy(one.data() + at, &v, 4);
      std::memcpy(all.data() + at, &v, 4);
      load(one, "offset " + std::to_string(at) + " = " + std::to_string(v));
    }
    load(all, "all = " + std::to_string(v));
  }
  const long double nan = std::numeric_limits<long double>::quiet_NaN();
  const long double inf = std::numeric_limits<long double>::infinity();
  // The reals take 10 bytes in the block, so exactly 10 bytes are copied. Gain + 10 is the second
  // gain.
  for (const size_t at : {offsetof(ShiftTrendSettings, YMax), offsetof(ShiftTrendSettings, YMin),
                          offsetof(ShiftTrendSettings, Gain) + 10}) {
    for (const long double v : {nan, inf, -inf, 1e4000L}) {
      std::string one = saved;
      std::memcpy(one.data() + at, &v, 10);
      load(one, "real at " + std::to_string(at) + " = " + std::to_string(static_cast<double>(v)));
      // taken starts at 0 so that any bytes of the long double beyond the 10 copied are zero.
      long double taken = 0;
      std::memcpy(&taken, reinterpret_cast<const char*>(&trend->Settings) + at, 10);
      // A NaN must leave the good block's bytes in place. An infinity or 1e4000, which is too
      // large for a double, must come back as 1.7e308 in magnitude.
      if (std::isnan(v)) {
        EXPECT_EQ(std::memcmp(&taken, saved.data() + at, 10), 0) << "no number keeps the trend's own";
      } else {
        EXPECT_EQ(std::fabs(taken), 1.7e308L) << static_cast<double>(v);
      }
    }
  }
}

}  // namespace
