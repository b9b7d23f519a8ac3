// Hostile numbers from scripts at every object and built-in that takes a
// position, value or point: NaN leaves the object as it was, infinities and
// values beyond its range are held to the range's ends (a value figure,
// which only writes its value, writes what it is given), and two paints
// after each compute only with what they can represent. In the sanitized
// build this program stops at UBSan's first report, so a paint that
// overflows fails the test there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "objects/grid/gridapi.h"
#include "objects/shifttrend/shifttrend.h"
#include "objects/shifttrend/shifttrendcore.h"
#include "objects/sliders/tknob.h"
#include "objects/sliders/tslider.h"
#include "objects/tracks/strackbar.h"
#include "objects/tracks/tcupdown.h"
#include "objects/trends/axis.h"
#include "objects/trends/customtrend.h"
#include "platform/controls/stdctrls.h"
#include "platform/draw/bitmap.h"
#include "platform/tests/support/temp_dir.h"
#include "runtime/figures/figures.h"
#include "runtime/stores/sysvars.h"
#include "support/builtin_body_call.h"
#include "support/object_script_fixture.h"

extern "C" const char* __ubsan_default_options();
extern "C" const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }

namespace {

using Call = BuiltinBodyCall;

constexpr long double kNaN = std::numeric_limits<long double>::quiet_NaN();
constexpr long double kInf = std::numeric_limits<long double>::infinity();
constexpr long double kMaxHeld = 1.7e308L;
const long double kHostileReals[] = {kNaN, kInf, -kInf, 1e308L, -1e308L, 2147483647.0L, -2147483647.0L};
const int32_t kHostileInts[] = {INT32_MAX, -INT32_MAX, INT32_MIN};

// Draws the control twice on a picture of its size, as its window would.
void PaintTwice(TControl* c) {
  ASSERT_NE(c, nullptr);
  TBitmap picture(std::max(c->Width(), 1), std::max(c->Height(), 1));
  TCanvas* old = c->Canvas();
  c->SetCanvas(&picture.Canvas());
  for (int i = 0; i < 2; ++i) {
    if (auto* w = dynamic_cast<TWinControl*>(c)) w->PaintWindow();
    else if (auto* g = dynamic_cast<TGraphicControl*>(c)) g->Paint();
  }
  c->SetCanvas(old);
}

using State = std::vector<long double>;

// One object, or one value of it, as a script reaches it.
struct Case {
  std::string name;
  std::function<TControl*()> make;  // the control painted; current figure set
  std::function<void(long double)> set;
  // What the setter changes: a value set must be among it, held to low..high.
  std::function<State()> get;
  long double low, high;
  bool integer = false;  // takes Integers: fed the hostile Integers only
};

// Equal, or as near as a Double's rounding of a Real leaves it.
bool Near(long double a, long double b) { return a == b || std::fabs(a - b) <= 1e-15L * std::fabs(b); }

bool Holds(const State& s, long double v) {
  return std::any_of(s.begin(), s.end(), [v](long double x) { return Near(x, v); });
}

class HostileValues : public ObjectScriptTest {
 protected:
  void SetUp() override {
    ObjectScriptTest::SetUp();
    SetDrawnFigureHooks(DrawnFigureClassHooks());
    GridList().clear();
    GridDisplayEnabled = true;
    ShiftTrendCurveFolder = curves.path() + "/";
    TrendDrawingEnabled = 1;
  }
  void TearDown() override {
    for (TCustomTrend* t : std::vector<TCustomTrend*>(TrendList)) t->SetCanvas(nullptr);
    CurrentFigure = nullptr;
    ObjectScriptTest::TearDown();
    GridList().clear();
    TrendList.clear();
    SetDrawnFigureHooks(DrawnFigureHooks{});
    ShiftTrendCurveFolder.clear();
  }

  // A figure of the kind on the form, made current.
  template <class F>
  F* Figure(uint8_t kind) {
    auto* f = new F(form_);
    f->SetParent(form_);
    f->SetName("Drawn" + std::to_string(++figures_));
    f->SetBounds(10, 10, 120, 40);
    f->SetObjKind(kind);
    CurrentFigure = f;
    return f;
  }

  // The object's control, built by its first reading, current as its figure.
  template <class T>
  TControl* Object(const ComponentClass& cls) {
    T* object = Place<T>(cls);
    EXPECT_NE(object, nullptr) << cls.Name;
    for (const char* reader : {"GETSLIDER", "GETTRACKBAR", "GETUPDOWN"}) Call(reader).Run();
    return CurrentFigure;
  }

  std::vector<Case> Cases();

  TempDir curves;
  TCustomTrend* trend = nullptr;
  TShiftTrend* shift = nullptr;
  TAxis* axis = nullptr;
};

long double RealResult(const char* name) { return Call(name).Run().call.real; }
long double IntResult(const char* name) { return static_cast<int32_t>(Call(name).Run().call.ordinal); }
State Nothing() { return {}; }

std::vector<Case> HostileValues::Cases() {
  auto setReal = [](const char* name) { return [name](long double v) { Call(name).Real(0, v).Run(); }; };
  auto setInt = [](const char* name) {
    return [name](long double v) { Call(name).Int(0, static_cast<int32_t>(v)).Run(); };
  };
  auto realOf = [](const char* name) { return [name] { return State{RealResult(name)}; }; };
  auto intOf = [](const char* name) { return [name] { return State{IntResult(name)}; }; };
  auto trendOf = [this] {
    auto* placeholder = PlaceFigure(fkWindow);
    SystemVars.START_SCEN = 1;
    Call("CUSTOMTREND").Int(0, 5).Int(1, 5).Int(2, 2).Int(3, 2).Real(4, 0).Real(5, 100).Run();
    SystemVars.START_SCEN = 0;
    trend = dynamic_cast<TCustomTrend*>(CurrentFigure);
    EXPECT_NE(trend, placeholder);
    Call("TSETPENCILCOLOR").Int(0, 1).Int(1, 255).Run();
    for (int column = 1; column <= 5; ++column) Call("TSETPOINT").Int(0, 1).Int(1, column).Real(2, 10.0 * column).Run();
    return static_cast<TControl*>(trend);
  };
  auto shiftOf = [this] {
    PlaceFigure(fkWindow);
    shift = new TShiftTrend(form_);
    shift->Settings.CurveCount = 1;
    for (int k = 0; k < 5; ++k) shift->AddPoint(1, 0, 46000.0 + k / 86400.0, 10.0 * k);
    CurrentFigure = shift;
    return static_cast<TControl*>(shift);
  };
  auto shiftPoint = [this](bool xAxis) {
    return [this, xAxis](long double v) {
      TShiftTrend::AddPointRoutine(shift, 1, false, xAxis ? v : 46001.0L, xAxis ? 5.0L : v, 0);
    };
  };
  auto lastShiftPoint = [this](bool xAxis) {
    return [this, xAxis] {
      long double x = 0, y = 0;
      int32_t flags = 0;
      TShiftTrend::GetPointRoutine(shift, 1, shift->Curve(1).Count() - 1, x, y, flags);
      return State{xAxis ? x : y, static_cast<long double>(shift->Curve(1).Count())};
    };
  };
  auto axisOf = [this] {
    PlaceFigure(fkWindow);
    axis = new TAxis(form_);
    return static_cast<TControl*>(axis);
  };
  auto gridOf = [this] {
    PlaceFigure(fkWindow);
    SystemVars.START_SCEN = 1;
    Call("CUSTOMGRID").Int(0, 6).Int(1, 40).Int(2, 1).Int(3, 1).Run();
    SystemVars.START_SCEN = 0;
    return CurrentFigure;
  };
  auto gridSetter = [](const char* name) {
    return [name](long double v) { Call(name).Int(0, static_cast<int32_t>(v)).Run(); };
  };
  return {
      {"SETSLIDER on a knob", [this] { return Object<TKnob>(kTKnobClass); }, setReal("SETSLIDER"),
       realOf("GETSLIDER"), 0, 100},
      {"SETSLIDER on a slider", [this] { return Object<TSlider>(kTSliderClass); }, setReal("SETSLIDER"),
       realOf("GETSLIDER"), 0, 100},
      {"SETTRACKBAR on a slider", [this] { return Object<TSlider>(kTSliderClass); }, setInt("SETTRACKBAR"),
       intOf("GETTRACKBAR"), 0, 100, true},
      {"SETTRACKBAR on a track bar", [this] { return Object<STrackBar>(kSTrackBarClass); }, setInt("SETTRACKBAR"),
       intOf("GETTRACKBAR"), 0, 100, true},
      {"SETTRACKSTART on a track bar", [this] { return Object<STrackBar>(kSTrackBarClass); },
       setInt("SETTRACKSTART"), Nothing, 0, 0, true},
      {"SETTRACKEND on a track bar", [this] { return Object<STrackBar>(kSTrackBarClass); }, setInt("SETTRACKEND"),
       Nothing, 0, 0, true},
      {"SETUPDOWN", [this] { return Object<TCUpDown>(kTCUpDownClass); }, setInt("SETUPDOWN"), intOf("GETUPDOWN"), 0,
       100, true},
      {"SETVALUE on a vertical bar", [this] { return Figure<FTracePoint>(fkBarV); }, setReal("SETVALUE"),
       realOf("GETVALUE"), -kMaxHeld, kMaxHeld},
      {"SETVALUE on a horizontal bar", [this] { return Figure<FTracePoint>(fkBarH); }, setReal("SETVALUE"),
       realOf("GETVALUE"), -kMaxHeld, kMaxHeld},
      {"SETVALUE on an edit", [this] { return Figure<TEdit>(fkEdit); }, setReal("SETVALUE"), realOf("GETVALUE"),
       -kMaxHeld, kMaxHeld},
      {"TSETPOINT", trendOf, [](long double v) { Call("TSETPOINT").Int(0, 1).Int(1, 3).Real(2, v).Run(); },
       [this] { return State{trend->Pens[0].Points[2].Value}; }, -kMaxHeld, kMaxHeld},
      // The range ends swap when the new one passes the other.
      {"TSETLRANGEY", trendOf, setReal("TSETLRANGEY"), [] { return State{RealResult("TGETYMIN"), RealResult("TGETYMAX")}; },
       -kMaxHeld, kMaxHeld},
      {"TSETHRANGEY", trendOf, setReal("TSETHRANGEY"), [] { return State{RealResult("TGETYMIN"), RealResult("TGETYMAX")}; },
       -kMaxHeld, kMaxHeld},
      {"TSETLLEVEL", trendOf, setReal("TSETLLEVEL"), [this] { return State{trend->LowLevel}; }, -kMaxHeld, kMaxHeld},
      {"TSETHLEVEL", trendOf, setReal("TSETHLEVEL"), [this] { return State{trend->HighLevel}; }, -kMaxHeld, kMaxHeld},
      {"TSETCOEF", trendOf, [](long double v) { Call("TSETCOEF").Int(0, 1).Real(1, v).Run(); },
       [this] { return State{trend->Pens[0].Coef}; }, -kMaxHeld, kMaxHeld},
      {"TSETBLEFT", trendOf, setInt("TSETBLEFT"), Nothing, 0, 0, true},
      {"TSETDIVX", trendOf, setInt("TSETDIVX"), Nothing, 0, 0, true},
      {"shift trend point value", shiftOf, shiftPoint(false), lastShiftPoint(false), -kMaxHeld, kMaxHeld},
      {"shift trend point time", shiftOf, shiftPoint(true), lastShiftPoint(true), -kMaxHeld, kMaxHeld},
      {"axis low end", axisOf, [this](long double v) { axis->Settings.Low = v; },
       [this] { return State{axis->Settings.Low.Get()}; }, -kMaxHeld, kMaxHeld},
      {"axis high end", axisOf, [this](long double v) { axis->Settings.High = v; },
       [this] { return State{axis->Settings.High.Get()}; }, -kMaxHeld, kMaxHeld},
      {"axis tick length", axisOf,
       [this](long double v) { axis->Settings.MajorLength = axis->Settings.MinorLength = static_cast<int32_t>(v); },
       Nothing, 0, 0, true},
      // Any first row or column is taken, as the caller keeps it in the grid.
      {"GSETLEFTCOL", gridOf, gridSetter("GSETLEFTCOL"), Nothing, 0, 0, true},
      {"GSETTOPROW", gridOf, gridSetter("GSETTOPROW"), Nothing, 0, 0, true},
      {"GSETCOL", gridOf, gridSetter("GSETCOL"), Nothing, 0, 0, true},
      {"GSETROW", gridOf, gridSetter("GSETROW"), Nothing, 0, 0, true},
  };
}

TEST_F(HostileValues, NaNIsIgnoredAndEveryOtherValueHeldToTheRangeThenPaintsTwice) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    TControl* control = c.make();
    ASSERT_NE(control, nullptr);
    TControl* figure = CurrentFigure;
    if (!c.integer) c.set(50);
    PaintTwice(control);
    std::vector<long double> given;
    if (c.integer) {
      for (int32_t v : kHostileInts) given.push_back(v);
    } else {
      given.assign(std::begin(kHostileReals), std::end(kHostileReals));
    }
    State before = c.get();
    for (long double v : given) {
      SCOPED_TRACE(static_cast<double>(v));
      CurrentFigure = figure;
      c.set(v);
      PaintTwice(control);
      const State now = c.get();
      if (std::isnan(v)) {
        EXPECT_EQ(now, before) << "NaN leaves the object as it was";
      } else if (c.low < c.high) {
        EXPECT_TRUE(Holds(now, std::clamp(v, c.low, c.high)));
      }
      before = now;
    }
  }
}

// A value figure places nothing by its value, it writes it: what it is
// given, an infinity or no number included, is written as FORMATFLOAT
// writes it (beyond the digits a Real holds, in the general form), read
// back as given, and painted. An edit shows the largest value held.
TEST_F(HostileValues, ValueFiguresWriteWhatTheyAreGivenAndEditsTheLargestValueHeld) {
  auto* value = Figure<FExtension>(fkValue);
  const std::pair<long double, const char*> given[] = {
      {kInf, "INF"}, {-kInf, "-INF"}, {kNaN, "NAN"}, {1e309L, "1E309"}, {-1e4000L, "-1E4000"}, {1e308L, "1E308"}};
  for (const auto& [v, text] : given) {
    SCOPED_TRACE(text);
    for (int decimals : {0, 255}) {
      value->SetDecimals(static_cast<uint8_t>(decimals));
      Call("SETVALUE").Real(0, v).Run();
      EXPECT_EQ(value->ValueText(), text);
    }
    const long double back = RealResult("GETVALUE");
    EXPECT_TRUE(back == v || (std::isnan(back) && std::isnan(v)));
    PaintTwice(value);
  }
  auto* edit = Figure<TEdit>(fkEdit);
  Call("SETVALUE").Real(0, -1e308L).Run();
  EXPECT_EQ(edit->Text().size(), 309u) << "the sign and the 308 digits of the Real nearest -1e308";
  EXPECT_EQ(RealResult("GETVALUE"), -1e308L) << "read back whole";
}

TEST_F(HostileValues, SliderDragRangesThatAreNoNumberLeaveTheVariable) {
  PlaceFigure(fkWindow);
  ScriptReal variable(7.0L);
  SystemVars.START_SCEN = 1;
  for (const char* name : {"SLIDERVERTICAL", "SLIDERHORIZONTAL"}) {
    Call(name).Ref(0, &variable).Int(1, 100).Real(2, kNaN).Real(3, 10).Run();
    Call(name).Ref(0, &variable).Int(1, 100).Real(2, 0).Real(3, kNaN).Run();
    EXPECT_EQ(variable.Get(), 7.0L) << name;
    Call(name).Ref(0, &variable).Int(1, 100).Real(2, -kInf).Real(3, 10).Run();
    EXPECT_EQ(variable.Get(), -kMaxHeld) << name << ": the first cycle takes the low end, held";
    variable = 7.0L;
  }
}

}  // namespace
