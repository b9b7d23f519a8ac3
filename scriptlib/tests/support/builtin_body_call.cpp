/*
 * Runs a leaf built-in, which has no body, by generating x86 that places each argument where the
 * call gate's plan puts it. The code pushes the stack arguments, loads the register ones, calls
 * the routine's entry through a cell and stores EAX as the call's ordinal.
 */
#include "scriptlib/tests/support/builtin_body_call.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "scriptlib/core/call_gate.h"
#include "scriptlib/tests/support/machine_code.h"

void BuiltinBodyCall::RunLeaf() {
  using namespace mc;
  AttachRuntimeEntries();
  const GateDescriptor plan = PlanBuiltinCall(*call.row);
  std::vector<std::pair<uint16_t, uint32_t>> pushed;  // offset from the lowest pushed byte, value
  Code c;
  auto place = [&](const GateArgPlace& p, uint32_t value) {
    // Register places 0, 1 and 2 mean EAX, EDX and ECX in that order.
    if (p.reg >= 0) c.MovImm(p.reg == 0 ? EAX : p.reg == 1 ? EDX : ECX, value);
    else pushed.push_back({p.offset, value});
  };
  for (int i = 0; i < call.row->paramCount; ++i) {
    place(plan.params[i].value, call.args[i].value);
    if (plan.params[i].twoSlots) place(plan.params[i].extra, call.args[i].extra);
  }
  if (plan.hasStringResult) place(plan.stringResult, Addr(call.stringResult));
  // Pushed in source order: the highest offset first.
  std::sort(pushed.begin(), pushed.end(), [](auto& a, auto& b) { return a.first > b.first; });
  Code whole;
  for (const auto& [offset, value] : pushed) whole.PushImm(value);
  whole.bytes.insert(whole.bytes.end(), c.bytes.begin(), c.bytes.end());
  // The generated code reaches these by absolute address, so they need fixed storage.
  static RoutineEntry slot;
  static uint32_t out;
  slot = call.row->entry;
  whole.CallCell(&slot).Store(&out, EAX).Ret();
  Executable exe(whole.bytes);
  std::string error;
  EXPECT_TRUE(CallCompiled(exe.entry(), &error)) << call.row->name << ": " << error;
  call.ordinal = out;
}
