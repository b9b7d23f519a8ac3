// The trend built-ins: which trend they reach, their guards on bad input,
// and a compiled unit's paint routine reading PAINTSTRUCT.
#include <gtest/gtest.h>

#include <cstring>

#include "objects/common/reportlinks.h"
#include "objects/tests/support/trend_fixture.h"
#include "scriptlib/core/loader.h"
#include "support/builtin_body_call.h"
#include "support/compiled_script.h"

namespace {

using Call = BuiltinBodyCall;

// Adds nothing to TrendFixture, so each test below starts from that fixture's state.
class TrendBuiltins : public TrendFixture {};

TEST_F(TrendBuiltins, CustomTrendBuildsOnlyInTheFirstCycleAndGivesAPrintableHandle) {
  // With START_SCEN at 0 the call builds nothing and answers 0. Set to 1 below, the same call
  // builds one trend and answers a handle.
  SystemVars.START_SCEN = 0;
  CurrentFigure = new TWinControl(form);
  // Arguments 0 and 1 (4 and 5) come back later through TGETDIVX and TGETDIVY, and argument 5
  // (100) through TGETYMAX.
  EXPECT_EQ(Call("CUSTOMTREND").Int(0, 4).Int(1, 5).Int(2, 1).Int(3, 2).Real(4, 0).Real(5, 100).Run().call.ordinal, 0u);
  EXPECT_TRUE(TrendList.empty());
  SystemVars.START_SCEN = 1;
  const auto handle =
      static_cast<int32_t>(Call("CUSTOMTREND").Int(0, 4).Int(1, 5).Int(2, 1).Int(3, 2).Real(4, 0).Real(5, 100).Run().call.ordinal);
  ASSERT_EQ(TrendList.size(), 1u);
  // The built trend is made the current figure, and the getters below then answer with its values.
  EXPECT_EQ(CurrentFigure, TrendList[0]);
  const PrintableTrend* p = FindPrintableTrend(handle);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Trend, TrendList[0]);
  EXPECT_EQ(Call("TGETDIVX").Run().call.ordinal, 4u);
  EXPECT_EQ(Call("TGETDIVY").Run().call.ordinal, 5u);
  EXPECT_EQ(Call("TGETYMAX").Run().call.real, 100);
}

TEST_F(TrendBuiltins, WithoutATrendFunctionsGiveTheirNeutralValues) {
  EXPECT_EQ(Call("TGETNPTX").Run().call.ordinal, 0u);
  EXPECT_EQ(Call("TGETYMAX").Run().call.real, 0);
  Call g("TGETGRADUX");
  // The result is filled first so the check proves the call empties it rather than leaving the old
  // text.
  g.result.Set("stale");
  g.Int(0, 1).Run();
  EXPECT_EQ(g.result.View(), "");
  // There is no trend at all, so passing only requires the call to return without acting.
  Call("TSETPOINT").Int(0, 1).Int(1, 1).Real(2, 5).Run();  // nothing to act on
}

TEST_F(TrendBuiltins, TheOnlyTrendIsReachedFromAnyScreen) {
  TCustomTrend* t = MakeTrend("TREND1", 300, 200);
  NewForm("OTHER");
  // The current form is OTHER, which has no trend, yet the only trend in the program still takes
  // the border.
  CurrentFigure = new TWinControl(CurrentForm);
  Call("TSETBORDERRIGHT").Int(0, 20).Run();
  EXPECT_EQ(t->RightBorder, 20);
}

TEST_F(TrendBuiltins, TheFigureNamesTheTrendElseTheFormsLastOne) {
  TCustomTrend* first = MakeTrend("FIRST", 300, 200);
  TCustomTrend* second = MakeTrend("SECOND", 320, 200);
  TCustomTrend* longName = MakeTrend("AVERYLONGTRENDNAME", 340, 200);  // 18 characters
  TCustomTrend* last = MakeTrend("LAST", 360, 200);
  TForm* other = NewForm("OTHER");
  TCustomTrend* elsewhere = MakeTrend("ELSEWHERE", 200, 200);
  auto* plain = new TWinControl(form);
  plain->SetName("PLAIN");
  const struct {
    TCustomForm* form;
    TControl* figure;
    TCustomTrend* expected;
  } cases[] = {
      {form, first, first},    {form, second, second}, {form, plain, last},
      {form, longName, last},  {form, nullptr, last},  {other, elsewhere, elsewhere},
      {nullptr, first, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.figure ? c.figure->Name() : "no figure");
    CurrentForm = c.form;
    CurrentFigure = c.figure;
    EXPECT_EQ(FindCurrentTrend(), c.expected);
  }
  // The stored name keeps only the first 15 of the 18 characters, and the long-named figure above
  // resolved to LAST instead of itself.
  EXPECT_EQ(longName->FigureName, "AVERYLONGTRENDN");
  // The last trend of a form is found whatever its name.
  CurrentForm = other;
  // A second long-named trend goes on the other form and must not be picked. Once last is deleted,
  // longName is this form's last trend, so its own figure now finds it.
  delete elsewhere;
  MakeTrend("AVERYLONGTRENDNAME", 200, 200);
  CurrentForm = form;
  delete last;
  CurrentFigure = longName;
  EXPECT_EQ(FindCurrentTrend(), longName);
}

TEST_F(TrendBuiltins, LabelsBordersAndDivisionsRefuseWhatIsOutOfRange) {
  TCustomTrend* t = MakeTrend("TREND1", 300, 200);
  Window(t);
  // Indexes 1 to 6 are stored and 7 is not, as the reads below show.
  Call("TSETTEXTX").Int(0, 1).Str(1, "first").Run();
  Call("TSETTEXTX").Int(0, 6).Str(1, "last").Run();
  Call("TSETTEXTX").Int(0, 7).Str(1, "beyond").Run();
  auto gradu = [](int p) {
    Call g("TGETGRADUX");
    g.Int(0, p).Run();
    return g.result.Str();
  };
  EXPECT_EQ(gradu(1), "first");
  EXPECT_EQ(gradu(6), "last");
  EXPECT_EQ(gradu(7), "") << "DivX + 2";
  EXPECT_EQ(gradu(0), "");

  const int32_t columns = t->NPtX;
  // Each of 1, 101, 0 and -5 is refused, so the border stays 10 and the column count is unchanged.
  // Then 100 is accepted and removes 100 - 10 = 90 columns.
  for (int bad : {1, 101, 0, -5}) Call("TSETBORDERRIGHT").Int(0, bad).Run();
  EXPECT_EQ(t->RightBorder, 10);
  EXPECT_EQ(t->NPtX, columns);
  Call("TSETBORDERRIGHT").Int(0, 100).Run();
  EXPECT_EQ(t->NPtX, columns - 90);

  Call("TSETDIVX").Int(0, 0).Run();
  Call("TSETDIVY").Int(0, 0).Run();
  // The stored division count reads back as 0 until a paint replaces it.
  EXPECT_EQ(Call("TGETDIVX").Run().call.ordinal, 0u);
  Call("TGETHANDLEBMP").Run();  // paints: a division count of 0 draws as 1
  EXPECT_EQ(t->DivX, 1);
  EXPECT_EQ(t->DivY, 1);
  // With DivX now 1, TGETINTERX answers the whole NPtX.
  EXPECT_FLOAT_EQ(static_cast<float>(Call("TGETINTERX").Run().call.real), static_cast<float>(t->NPtX));

  // Pen 11 and pen 0 lie outside the pens. Afterwards every pen still has no points and a
  // coefficient of 1.
  Call("TSETPENCILCOLOR").Int(0, 11).Int(1, 255).Run();
  Call("TSETCOEF").Int(0, 0).Real(1, 2).Run();
  for (const TrendPen& p : t->Pens) {
    EXPECT_FALSE(p.HasPoints());
    EXPECT_EQ(p.Coef, 1);
  }
}

TEST_F(TrendBuiltins, DisplayOffStopsEveryTrend) {
  TCustomTrend* here = MakeTrend("HERE", 300, 200);
  TBitmap& w1 = Window(here);
  NewForm("OTHER");
  TCustomTrend* there = MakeTrend("THERE", 300, 200);
  TBitmap& w2 = Window(there);
  for (TCustomTrend* t : {here, there}) t->SetPenColor(1, RGB(255, 0, 0));
  NewForm("THIRD");  // a screen without a trend
  Call("TENABLEDISPLAY").Int(0, 0).Run();
  EXPECT_EQ(TrendDrawingEnabled, 0);
  // Pixel (100,100) is sampled before the points are set and painted. It must not change on either
  // form, and neither trend caches a bitmap while drawing is off.
  const uint32_t before1 = w1.Pixels().At(100, 100), before2 = w2.Pixels().At(100, 100);
  for (TCustomTrend* t : {here, there}) {
    t->SetPoint(1, 60, 50);
    t->SetPoint(1, 100, 50);
    t->FullPaint();
  }
  EXPECT_EQ(w1.Pixels().At(100, 100), before1);
  EXPECT_EQ(w2.Pixels().At(100, 100), before2);
  EXPECT_EQ(here->CachedBitmap(), nullptr) << "nothing painted";
  EXPECT_EQ(there->CachedBitmap(), nullptr);
  Call("TENABLEDISPLAY").Int(0, 1).Run();
  EXPECT_EQ(TrendDrawingEnabled, 1);
}

TEST_F(TrendBuiltins, AnAddressThatIsNoRoutineSlotIsRefused) {
  TCustomTrend* t = MakeTrend("TREND1", 300, 200);
  ScriptLoader loader;
  int32_t variable = 0;
  // Neither an arbitrary number nor the address of a host variable is accepted as a routine, so
  // the callback stays 0.
  for (int64_t address : {int64_t{0x1234}, static_cast<int64_t>(reinterpret_cast<uintptr_t>(&variable))}) {
    Call("TREGISTERPROC").Int(0, address).Run();
    EXPECT_EQ(t->PaintCallback, 0);
  }
}

// A unit's routine registered as the paint routine reads each point from
// PAINTSTRUCT; a fault in it (pen 3) aborts that call alone.
constexpr const char* kPaintUnit =
    "PROGRAM P;\n"
    "VAR N, Z : INTEGER; R : ARRAY[0..15] OF INTEGER;\n"
    "  XS, YS, PS, FL, OX : ARRAY[1..40] OF INTEGER;\n"
    "PROCEDURE POINT;\n"
    "BEGIN\n"
    "  MOVE(PAINTSTRUCT, R, 62);\n"
    "  IF R[8] = 3 THEN N := N MOD Z;\n"
    "  N := N + 1;\n"
    "  XS[N] := R[1]; YS[N] := R[2]; PS[N] := R[8]; FL[N] := R[15] AND 65535; OX[N] := R[4];\n"
    "END;\n"
    "BEGIN\n"
    "  TREGISTERPROC(ADDR(POINT));\n"
    "END.\n";

TEST_F(TrendBuiltins, ACompiledPaintRoutineSeesEveryPoint) {
  TCustomTrend* t = MakeTrend("TREND1", 300, 200);
  Window(t);
  t->SetPenColor(1, RGB(255, 0, 0));
  t->SetPenColor(2, RGB(0, 0, 255));
  t->SetPenColor(3, RGB(0, 0, 255));
  // With display off, these points are only stored, and pen 3's point is there to reach the
  // faulting branch of POINT.
  EnableTrendDisplay(false);  // stored only, drawn by the full paint
  t->SetPoint(1, 3, 20);
  t->SetPoint(1, 7, 60);
  t->SetPoint(2, 5, 100);
  t->SetPoint(3, 5, 100);
  EnableTrendDisplay(true);

  CompiledScript script;
  std::string error;
  ASSERT_TRUE(script.Compile(kPaintUnit, error)) << error;
  ScriptLoader loader;
  ASSERT_TRUE(script.Run(loader, error)) << error;
  ASSERT_NE(t->PaintCallback, 0);
  // Then points drawn one by one: the first and the last column.
  t->SetPoint(1, 1, 0);
  t->SetPoint(1, t->NPtX, 0);

  const int lm = t->LeftMargin;
  struct Seen {
    int32_t x, y, pen, flags;
  };
  // Column c lands at x = LeftMargin + c - 1, so column 3 is at lm + 2 and column NPtX is at lm +
  // NPtX - 1. Flag 1 marks a curve's first point and 0x100 its last.
  const Seen expected[] = {
      {lm + 2, t->ValueToY(20), 1, 1}, {lm + 6, t->ValueToY(60), 1, 0},   {lm + 6, t->ValueToY(60), 1, 0x100},
      {lm + 4, t->ValueToY(100), 2, 1}, {lm + 4, t->ValueToY(100), 2, 0x101},  // a lone point is first and last
      {lm, t->ValueToY(0), 1, 1},       {lm + t->NPtX - 1, t->ValueToY(0), 1, 0x100},
  };
  const auto* base = script.Address("XS");
  ASSERT_NE(base, nullptr);
  const int32_t n = script.Int("N");
  // Pen 3 adds no row: its call faults in N MOD Z before N grows. The rows from pens 1 and 2 and
  // the two single points give 7.
  ASSERT_EQ(n, static_cast<int32_t>(std::size(expected)));
  // Element i is the (i+1)th 4-byte slot, so i = 0 reads XS[1], the first row POINT wrote.
  auto element = [&](const char* array, int i) {
    int32_t v = 0;
    std::memcpy(&v, script.Address(array) + 4 * i, 4);
    return v;
  };
  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(element("XS", i), expected[i].x);
    EXPECT_EQ(element("YS", i), expected[i].y);
    EXPECT_EQ(element("PS", i), expected[i].pen);
    EXPECT_EQ(element("FL", i), expected[i].flags);
    // OX comes from R[4] and equals LeftMargin for every point.
    EXPECT_EQ(element("OX", i), lm);
  }
  EXPECT_EQ(SystemVars.PAINTSTRUCT.LastPoint, 1) << "the record as the last call left it";
  EXPECT_EQ(SystemVars.PAINTSTRUCT.Value.Get(), 0);

  // Removing the routine: points are drawn again, nothing is called.
  Call("TREGISTERPROC").Int(0, 0).Run();
  EXPECT_EQ(t->PaintCallback, 0);
  t->SetPoint(1, 2, 0);
  // N staying at 7 shows POINT was not called for the point drawn after removal.
  EXPECT_EQ(script.Int("N"), n);
}

}  // namespace
