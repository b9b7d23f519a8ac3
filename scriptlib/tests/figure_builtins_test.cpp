/*
 * Runs builtin routine bodies through the Call helper against the edit form that EditFormTest
 * provides, with a fake clock installed for each test. The first test chains argument setters into
 * Run and reads results from call.ordinal, call.real, result or referenced variables, so each
 * check depends on the routines run before it on the same figure. The second checks the neutral
 * values left when no figure is current.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/system/clock.h"
#include "platform/controls/forms.h"
#include "platform/events/messages.h"
#include "platform/controls/stdctrls.h"
#include "runtime/screens/component.h"
#include "runtime/api/figureapi.h"
#include "scriptlib/core/registration.h"
#include "support/builtin_body_call.h"
#include "support/edit_form_fixture.h"

namespace {

using Call = BuiltinBodyCall;

class FigureBuiltins : public EditFormTest {
 protected:
  // Declared before useClock_ so it is built first and destroyed last, outliving the scoped
  // installation that points at it.
  FakeClock clock_;
  ScopedClock useClock_{clock_};
};

TEST_F(FigureBuiltins, ArgumentsAndResultsReachTheOperations) {
  // The lower-case name still selects the figure that GETFIGNAME later reports as Edit1.
  EXPECT_EQ(Call("COMMUT_FIG").Str(0, "edit1").Run().call.ordinal, 1u);
  EXPECT_EQ(CurrentFigure, edit);
  EXPECT_EQ(Call("GO2").Str(0, "Nowhere").Run().call.ordinal, 0u);
  EXPECT_EQ(Call("GETFIGNAME").Run().result.View(), "Edit1");

  Call("SETVALUE").Real(0, 2.5L).Run();
  EXPECT_EQ(Call("GETTEXT").Run().result.View(), "2.5");
  EXPECT_EQ(Call("GETVALUE").Run().call.real, 2.5L);

  Call("SETTEXT").Str(0, "one\r\ntwo").Run();
  ScriptString line;
  EXPECT_EQ(Call("GETLINE").Ref(0, &line).Int(1, 1).Run().call.ordinal, 1u);
  EXPECT_EQ(line.View(), "two");
  EXPECT_EQ(Call("SETSELECTION").Int(0, 1).Int(1, 3).Run().call.ordinal, 1u);
  int32_t start = 0, end = 0;
  Call("GETSELECTION").Ref(0, &start).Ref(1, &end).Run();
  EXPECT_EQ(start, 1);
  EXPECT_EQ(end, 3);
  EXPECT_EQ(static_cast<int32_t>(Call("ADDSTRING").Str(0, "three").Run().call.ordinal), -1);
  // A count of 3 shows that "three" joined the two lines even though ADDSTRING answered -1.
  EXPECT_EQ(Call("GETCOUNT").Run().call.ordinal, 3u);

  Call("SETXORG").Int(0, 7).Run();
  EXPECT_EQ(Call("GETXORG").Run().call.ordinal, 7u);
}

TEST_F(FigureBuiltins, NoCurrentFigureGivesNeutralValues) {
  struct Case {
    const char* name;
    uint32_t ordinal;
  };
  const Case cases[] = {{"GETSELINDEX", uint32_t(-1)}, {"ADDSTRING", uint32_t(-1)}, {"GETCOUNT", 0},
                        {"BUTTON", 0},                 {"GETLINEFROMPOS", uint32_t(-1)},
                        {"DELETESTRING", uint32_t(-1)}, {"ISFILLED", 0}};
  for (const Case& c : cases) {
    Call k(c.name);
    // Preset so the check proves each routine writes its neutral value instead of leaving the
    // field as it was.
    k.call.ordinal = 12345;
    k.Str(0, "x").Run();
    EXPECT_EQ(k.call.ordinal, c.ordinal) << c.name;
  }
  Call text("GETTEXT");
  text.result = "stale";
  EXPECT_EQ(text.Run().result.View(), "");
  ScriptString s;
  s = "kept";
  EXPECT_EQ(Call("GETLINE").Ref(0, &s).Int(1, 0).Run().call.ordinal, 0u);
  EXPECT_EQ(s.View(), "kept");
}

}  // namespace
