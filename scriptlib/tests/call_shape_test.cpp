// The compiler's side of every built-in call must put each argument exactly
// where the gate looks for it, and pop what the callee removes.
#include <gtest/gtest.h>

#include "compiler/script_compiler.h"
#include "scriptlib/call_gate.h"
#include "scriptlib/registration.h"

namespace {

void ExpectSamePlace(const CallArgPlace& ours, const GateArgPlace& gate, const std::string& what) {
  EXPECT_EQ(ours.reg, gate.reg) << what;
  if (gate.reg < 0) {
    EXPECT_EQ(ours.offset, gate.offset) << what;
  }
}

TEST(CallShape, EveryBuiltinRowMatchesTheGate) {
  size_t checked = 0;
  for (const BuiltinRoutine& row : BuiltinRoutines()) {
    std::vector<std::pair<bool, uint8_t>> params;
    for (int32_t i = 0; i < row.paramCount; ++i) params.push_back({row.byValue[i] != 0, row.typeCodes[i]});
    CallShape ours = PlanScriptCall(params, row.resultType, row.kind == kKindFunction);
    GateDescriptor gate = PlanBuiltinCall(row);
    std::string name(row.name);
    EXPECT_EQ(ours.popBytes, gate.popBytes) << name;
    EXPECT_EQ(ours.hasStringResult, gate.hasStringResult) << name;
    if (gate.hasStringResult) ExpectSamePlace(ours.stringResult, gate.stringResult, name + " result");
    for (int32_t i = 0; i < row.paramCount; ++i) {
      std::string what = name + " parameter " + std::to_string(i);
      EXPECT_EQ(ours.params[i].twoSlots, gate.params[i].twoSlots) << what;
      EXPECT_EQ(ours.params[i].realBytes, gate.params[i].realBytes) << what;
      ExpectSamePlace(ours.params[i].value, gate.params[i].value, what);
      if (gate.params[i].twoSlots) ExpectSamePlace(ours.params[i].extra, gate.params[i].extra, what + " extra");
    }
    ++checked;
  }
  EXPECT_GT(checked, 500u);
}

TEST(CallShape, ShapesOfTheConvention) {
  // Four Integers: EAX, EDX, ECX, one push.
  CallShape s = PlanScriptCall({{true, stInteger}, {true, stInteger}, {true, stInteger}, {true, stInteger}},
                               stNone, false);
  EXPECT_EQ(s.params[2].value.reg, 2);
  EXPECT_EQ(s.params[3].value.reg, -1);
  EXPECT_EQ(s.popBytes, 4u);
  // (Integer, Real, Integer): the Real takes no register.
  s = PlanScriptCall({{true, stInteger}, {true, stReal}, {true, stInteger}}, stNone, false);
  EXPECT_EQ(s.params[0].value.reg, 0);
  EXPECT_EQ(s.params[2].value.reg, 1);
  EXPECT_EQ(s.popBytes, 12u);
  // A String function of two Integers gets its buffer in ECX; of three, pushed last.
  s = PlanScriptCall({{true, stInteger}, {true, stInteger}}, stString, true);
  EXPECT_EQ(s.stringResult.reg, 2);
  s = PlanScriptCall({{true, stInteger}, {true, stInteger}, {true, stInteger}}, stString, true);
  EXPECT_EQ(s.stringResult.reg, -1);
  EXPECT_EQ(s.stringResult.offset, 0);
  // STDCALL: everything pushed, the first argument nearest the stack pointer.
  s = PlanScriptCall({{true, stInteger}, {true, stInteger}, {true, stInteger}}, stNone, false, true);
  EXPECT_EQ(s.params[0].value.reg, -1);
  EXPECT_EQ(s.params[0].value.offset, 0);
  EXPECT_EQ(s.params[2].value.offset, 8);
  EXPECT_EQ(s.popBytes, 12u);
  // An open list after three Integers: address and highest index both pushed.
  s = PlanScriptCall({{true, stInteger}, {true, stInteger}, {true, stInteger}, {true, stOpenParams}}, stNone,
                     false);
  EXPECT_TRUE(s.params[3].twoSlots);
  EXPECT_EQ(s.params[3].value.offset, 4);
  EXPECT_EQ(s.params[3].extra.offset, 0);
}

}  // namespace
