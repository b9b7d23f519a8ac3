// The trend control's routines and drawing hook as compiled code meets them:
// a compiled unit calls the handed-out routines with the control as first
// argument and is called back before and after the curves.
#include "scriptlib/core/shifttrend_calls.h"

#include <gtest/gtest.h>

#include <cstring>

#include "objects/shifttrend/shifttrend.h"
#include "platform/draw/bitmap.h"
#include "platform/controls/forms.h"
#include "runtime/tests/support/cycle_fixture.h"
#include "scriptlib/core/loader.h"
#include "scriptlib/core/user_prog.h"
#include "support/compiled_script.h"
#include "support/trend_messages.h"

namespace {

// CALLADD and CALLGET pass their arguments as compiled calls do: control,
// curve and the third argument in EAX, EDX, ECX, then the pushed rest in
// source order (a Real as 12 bytes). HOOK keeps the phase of each call
// (offset 24 of the record, 18 in the assembler's hexadecimal).
constexpr const char* kUnit =
    "PROGRAM P;\n"
    "VAR CTL, AR, GR, KRV, PRE, FLG, RES, IDX, GF, N, HK, NH, PADD, PGET : INTEGER;\n"
    "  VX, VY, GX, GY : REAL; PH : ARRAY[1..4] OF INTEGER; PHASE : INTEGER;\n"
    "PROCEDURE CALLADD;\n"
    "BEGIN\n"
    "  ASM\n"
    "    SUB ESP, 0C\n"
    "    FLD TBYTE PTR VX\n"
    "    FSTP TBYTE PTR [ESP]\n"
    "    SUB ESP, 0C\n"
    "    FLD TBYTE PTR VY\n"
    "    FSTP TBYTE PTR [ESP]\n"
    "    PUSH FLG\n"
    "    MOV EAX, CTL\n"
    "    MOV EDX, KRV\n"
    "    MOV ECX, PRE\n"
    "    CALL AR\n"
    "    MOV RES, EAX\n"
    "  END;\n"
    "END;\n"
    "PROCEDURE CALLGET;\n"
    "BEGIN\n"
    "  ASM\n"
    "    LEA EAX, GX\n"
    "    PUSH EAX\n"
    "    LEA EAX, GY\n"
    "    PUSH EAX\n"
    "    LEA EAX, GF\n"
    "    PUSH EAX\n"
    "    MOV EAX, CTL\n"
    "    MOV EDX, KRV\n"
    "    MOV ECX, IDX\n"
    "    CALL GR\n"
    "  END;\n"
    "END;\n"
    "PROCEDURE HOOK(A : INTEGER);\n"
    "BEGIN\n"
    "  ASM\n"
    "    MOV EAX, A\n"
    "    MOV EAX, [EAX+18]\n"
    "    MOV PHASE, EAX\n"
    "  END;\n"
    "  N := N + 1;\n"
    "  PH[N] := PHASE;\n"
    "END;\n"
    "PROCEDURE NOTAHOOK;\n"
    "BEGIN\n"
    "  N := 99;\n"
    "END;\n"
    "BEGIN\n"
    "  HK := ADDR(HOOK); PADD := ADDR(CALLADD); PGET := ADDR(CALLGET); NH := ADDR(NOTAHOOK);\n"
    "END.\n";

// The trend is built while a 400 by 300 placeholder is the current figure; the figure is cleared
// and the placeholder deleted right after. The unit is then run once so that its ADDR assignments
// fill HK, PADD, PGET and NH, and the control and both routine addresses are stored into its
// variables.
class ShiftTrendCalls : public CycleFixture {
 protected:
  void SetUp() override {
    CycleFixture::SetUp();
    InstallShiftTrendCalls();
    form = new TForm(Application);
    form->SetBounds(0, 0, 800, 600);
    auto* placeholder = new TWinControl(form);
    placeholder->SetParent(form);
    placeholder->SetBounds(0, 0, 400, 300);
    CurrentFigure = placeholder;
    trend = new TShiftTrend(form);
    CurrentFigure = nullptr;
    delete placeholder;
    std::string error;
    ASSERT_TRUE(script.Compile(kUnit, error)) << error;
    ASSERT_TRUE(script.Run(loader, error)) << error;
    // The unit's INTEGER variables and the registers the routines read hold 32 bits, so each
    // message result is stored as an int32_t.
    Set("CTL", static_cast<int32_t>(Send(STM_GETCONTROL)));
    Set("AR", static_cast<int32_t>(Send(STM_GETADDROUTINE)));
    Set("GR", static_cast<int32_t>(Send(STM_GETPOINTROUTINE)));
  }
  void TearDown() override {
    // The routines are uninstalled before the form and trend are deleted, and the cycle fixture is
    // torn down last.
    UninstallShiftTrendCalls();
    delete form;
    CycleFixture::TearDown();
  }
  LRESULT Send(UINT msg, LPARAM l = 0) { return trend->Perform(msg, 0, l); }
  // Writes straight into the unit's variable storage, 4 bytes for an INTEGER.
  void Set(const char* name, int32_t v) { std::memcpy(script.Address(name), &v, 4); }
  // A unit REAL is read and written with TBYTE PTR, so 10 bytes are copied; this relies on long
  // double having the x87 80-bit layout.
  void SetReal(const char* name, long double v) { std::memcpy(script.Address(name), &v, 10); }
  long double Real(const char* name) {
    long double v = 0;
    std::memcpy(&v, script.Address(name), 10);
    return v;
  }
  // Calls the unit procedure whose address the named variable holds.
  void Run(const char* routine) {
    std::string error;
    ASSERT_TRUE(CallUserProg(loader, script.Int(routine), &error)) << error;
  }
  // The add routine called from the unit; its result.
  int32_t Add(int32_t curve, bool prepend, long double x, long double y, int32_t flags) {
    Set("KRV", curve);
    Set("PRE", prepend ? 1 : 0);
    SetReal("VX", x);
    SetReal("VY", y);
    Set("FLG", flags);
    // RES is preset to -7 before every call, so a result left over from an earlier call cannot
    // pass for this one.
    Set("RES", -7);
    Run("PADD");
    return script.Int("RES");
  }

  TForm* form = nullptr;
  TShiftTrend* trend = nullptr;
  CompiledScript script;
  ScriptLoader loader;
};

TEST_F(ShiftTrendCalls, CompiledCodeAddsAndReadsPointsThroughTheHandedOutRoutines) {
  ASSERT_NE(script.Int("AR"), 0);
  ASSERT_NE(script.Int("GR"), 0);
  // Curves 5 and 0 are refused with 0 and get no point.
  EXPECT_EQ(Add(5, false, 1, 2, 0), 0);
  EXPECT_EQ(Add(0, false, 1, 2, 0), 0);
  EXPECT_EQ(Add(1, false, 46000.25L, 12.5L, 7), 1);
  // A prepend puts the point at index 0, ahead of the point added before it.
  EXPECT_EQ(Add(1, true, 45999.5L, -3, 2), 1);
  ASSERT_EQ(trend->Curve(1).Count(), 2);
  EXPECT_EQ(trend->Curve(1).PointAt(1)->Y, 12.5);
  EXPECT_EQ(trend->Curve(1).PointAt(0)->X, 45999.5) << "prepended";

  struct Case {
    int32_t curve, index;
    long double x, y;
    int32_t flags;
  };
  // Index 2 on curve 1 is past its two points, curve 2 is empty and curve 5 is refused; each of
  // these gives x and y 0 and flags -1.
  for (const Case& c : {Case{1, 1, 46000.25L, 12.5L, 7}, Case{1, 0, 45999.5L, -3, 2}, Case{1, 2, 0, 0, -1},
                        Case{2, 0, 0, 0, -1}, Case{5, 0, 0, 0, -1}}) {
    Set("KRV", c.curve);
    Set("IDX", c.index);
    // The 9s are preset so that a value the routine failed to write would show in the checks.
    SetReal("GX", 9);
    SetReal("GY", 9);
    Set("GF", 9);
    Run("PGET");
    EXPECT_EQ(Real("GX"), c.x) << c.curve << "/" << c.index;
    EXPECT_EQ(Real("GY"), c.y) << c.curve << "/" << c.index;
    EXPECT_EQ(script.Int("GF"), c.flags) << c.curve << "/" << c.index;
  }

  // A control address that is no live trend reaches nothing.
  Set("CTL", script.Int("AR"));
  EXPECT_EQ(Add(1, false, 1, 2, 0), 0);
  EXPECT_EQ(trend->Curve(1).Count(), 2);
}

TEST_F(ShiftTrendCalls, TheDrawingHookIsAUnitProcedureCalledBeforeAndAfterTheCurves) {
  // NOTAHOOK takes no record argument and is refused, leaving DrawHook 0.
  Send(STM_SETDRAWHOOK, script.Int("NH"));
  EXPECT_EQ(trend->DrawHook, 0) << "a procedure without the record argument";
  Send(STM_SETDRAWHOOK, script.Int("CTL"));
  EXPECT_EQ(trend->DrawHook, 0) << "no routine slot";
  Send(STM_SETDRAWHOOK, script.Int("HK"));
  ASSERT_EQ(trend->DrawHook, script.Int("HK"));
  // CustomDraw must be on and a curve must hold a point for PaintAll to call the hook.
  trend->Settings.CustomDraw = 1;
  ASSERT_EQ(Add(1, false, 46000, 5, 0), 1);
  TBitmap b(trend->Width(), trend->Height());
  trend->PaintAll(b.Canvas());
  ASSERT_EQ(script.Int("N"), 2);
  // PH is declared 1..4, so phases[0] is PH[1], the phase of the first call.
  const int32_t* phases = reinterpret_cast<const int32_t*>(script.Address("PH"));
  EXPECT_EQ(phases[0], 0);
  EXPECT_EQ(phases[1], 255);
}

}  // namespace

namespace {

// A trend named TREND1 on a form, as the shift-trend object builds it on its screen.
class TrendWindowMessages : public CycleFixture {
 protected:
  // The placeholder sits at (10, 10); the trend is named TREND1, and the form is shown, as in the
  // second fixture's setup.
  void SetUp() override {
    CycleFixture::SetUp();
    InstallShiftTrendCalls();
    form = new TForm(Application);
    form->SetBounds(0, 0, 600, 400);
    auto* placeholder = new TWinControl(form);
    placeholder->SetParent(form);
    placeholder->SetBounds(10, 10, 400, 300);
    CurrentFigure = placeholder;
    trend = new TShiftTrend(form);
    CurrentFigure = nullptr;
    delete placeholder;
    trend->SetName("TREND1");
    form->Show();
  }
  void TearDown() override {
    UninstallShiftTrendCalls();
    delete form;
    CycleFixture::TearDown();
  }

  TForm* form = nullptr;
  TShiftTrend* trend = nullptr;
  CompiledScript script;
  ScriptLoader loader;
};

TEST_F(TrendWindowMessages, AUnitDrivesTheTrendByItsWindowHandleThroughAllTwelveMessages) {
  DriveTrendByItsMessages(script, loader, form, trend, script.folder, false);
  // The clear-all message is posted, so the queue has to be served before the curves are empty.
  Application->ProcessMessages();
  EXPECT_EQ(trend->Curve(1).Count(), 0) << "the posted clear-all, once the queue is served";
  EXPECT_EQ(trend->Curve(2).Count(), 0);
}

TEST_F(TrendWindowMessages, User32GivesOnlyItsTwoMessageRoutines) {
  std::string error;
  ASSERT_TRUE(script.Compile("PROGRAM W;\n"
                             "VAR T : INTEGER;\n"
                             "FUNCTION GetWindowTextA(H, B, N : INTEGER) : INTEGER; STDCALL 'user32.dll';\n"
                             "BEGIN\n"
                             "  T := GetWindowTextA(0, 0, 0);\n"
                             "END.\n",
                             error, "W"))
      << error;
  // Only the two message routines of user32.dll are provided, so the import of GetWindowTextA
  // fails the run with the loader's not-found error, and the program "W" is not registered.
  EXPECT_FALSE(script.Run(loader, error, "W"));
  EXPECT_EQ(loader.LoaderLastError, "user32.dll Not Found [The specified module could not be found.]");
  EXPECT_EQ(loader.FindProgram("W"), nullptr);
}

}  // namespace
