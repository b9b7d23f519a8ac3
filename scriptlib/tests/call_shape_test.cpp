// The compiler's side of every built-in call must put each argument exactly
// where the gate looks for it, and pop what the callee removes.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "compiler/parser/scriptcompiler.h"
#include "scriptlib/core/call_gate.h"
#include "scriptlib/core/loader.h"
#include "scriptlib/core/registration.h"
#include "platform/tests/support/temp_dir.h"

namespace {

// The offset is compared only when the gate passes the argument on the stack (reg < 0); for a
// register argument the offset carries no meaning, so differing offsets there are ignored.
void ExpectSamePlace(const CallArgPlace& ours, const GateArgPlace& gate, const std::string& what) {
  EXPECT_EQ(ours.reg, gate.reg) << what;
  if (gate.reg < 0) {
    EXPECT_EQ(ours.offset, gate.offset) << what;
  }
}

// For each registered built-in, the compiler's plan (PlanScriptCall) and the gate's plan
// (PlanBuiltinCall) are built from the same row and compared field by field: bytes popped, string
// buffer place, and each parameter's slots, real size and places.
TEST(CallShape, EveryBuiltinRowMatchesTheGate) {
  size_t checked = 0;
  for (const BuiltinRoutine& row : BuiltinRoutines()) {
    std::vector<std::pair<bool, uint8_t>> params;
    // Each pair is (passed by value, type code), in declaration order, which is the list
    // PlanScriptCall takes.
    for (int32_t i = 0; i < row.paramCount; ++i) params.push_back({row.byValue[i] != 0, row.typeCodes[i]});
    CallShape ours = PlanScriptCall(params, row.resultType, row.kind == kKindFunction);
    GateDescriptor gate = PlanBuiltinCall(row);
    std::string name(row.name);
    EXPECT_EQ(ours.popBytes, gate.popBytes) << name;
    EXPECT_EQ(ours.hasStringResult, gate.hasStringResult) << name;
    // The buffer place is compared only when the gate expects a buffer; a mismatch in
    // hasStringResult has already failed on the line above.
    if (gate.hasStringResult) ExpectSamePlace(ours.stringResult, gate.stringResult, name + " result");
    for (int32_t i = 0; i < row.paramCount; ++i) {
      std::string what = name + " parameter " + std::to_string(i);
      EXPECT_EQ(ours.params[i].twoSlots, gate.params[i].twoSlots) << what;
      EXPECT_EQ(ours.params[i].realBytes, gate.params[i].realBytes) << what;
      ExpectSamePlace(ours.params[i].value, gate.params[i].value, what);
      // The extra slot exists only for two-slot parameters, such as an open list (address and
      // highest index) or, as the compiled cases show, a VAR String (address and 255).
      if (gate.params[i].twoSlots) ExpectSamePlace(ours.params[i].extra, gate.params[i].extra, what + " extra");
    }
    ++checked;
  }
  // A floor on the count keeps an empty or short routine table from letting the loop pass with
  // nothing checked.
  EXPECT_GT(checked, 500u);
}

TEST(CallShape, ShapesOfTheConvention) {
  // Four Integers: EAX, EDX, ECX, one push.
  CallShape s = PlanScriptCall({{true, stInteger}, {true, stInteger}, {true, stInteger}, {true, stInteger}},
                               stNone, false);
  // Registers are numbered 0, 1, 2 for EAX, EDX, ECX, so the third Integer lands in reg 2 and the
  // fourth is pushed (reg -1).
  EXPECT_EQ(s.params[2].value.reg, 2);
  EXPECT_EQ(s.params[3].value.reg, -1);
  // Only the one pushed Integer is popped: 4 bytes.
  EXPECT_EQ(s.popBytes, 4u);
  // (Integer, Real, Integer): the Real takes no register.
  s = PlanScriptCall({{true, stInteger}, {true, stReal}, {true, stInteger}}, stNone, false);
  EXPECT_EQ(s.params[0].value.reg, 0);
  // The Integer after the Real gets reg 1, not 2, which shows that the Real consumed no register.
  EXPECT_EQ(s.params[2].value.reg, 1);
  // Both Integers sit in registers, so all 12 bytes popped belong to the Real.
  EXPECT_EQ(s.popBytes, 12u);
  // A String function of two Integers gets its buffer in ECX; of three, pushed last.
  s = PlanScriptCall({{true, stInteger}, {true, stInteger}}, stString, true);
  // Two Integers fill EAX and EDX, leaving ECX (reg 2) free for the result buffer.
  EXPECT_EQ(s.stringResult.reg, 2);
  s = PlanScriptCall({{true, stInteger}, {true, stInteger}, {true, stInteger}}, stString, true);
  EXPECT_EQ(s.stringResult.reg, -1);
  // With all three registers taken, the buffer goes on the stack at offset 0, nearest the stack
  // pointer, since it is pushed last.
  EXPECT_EQ(s.stringResult.offset, 0);
  // STDCALL: everything pushed, the first argument nearest the stack pointer.
  s = PlanScriptCall({{true, stInteger}, {true, stInteger}, {true, stInteger}}, stNone, false, true);
  EXPECT_EQ(s.params[0].value.reg, -1);
  EXPECT_EQ(s.params[0].value.offset, 0);
  // Each Integer is 4 bytes, so parameter 2 sits at 2 * 4 = 8, and three pushes pop 12.
  EXPECT_EQ(s.params[2].value.offset, 8);
  EXPECT_EQ(s.popBytes, 12u);
  // An open list after three Integers: address and highest index both pushed.
  s = PlanScriptCall({{true, stInteger}, {true, stInteger}, {true, stInteger}, {true, stOpenParams}}, stNone,
                     false);
  EXPECT_TRUE(s.params[3].twoSlots);
  EXPECT_EQ(s.params[3].value.offset, 4);
  // The highest index is pushed last (offset 0) and the list address just before it (offset 4).
  EXPECT_EQ(s.params[3].extra.offset, 0);
}

// Compiled calls into probe built-ins: each probe records what its gate
// decoded, and ASM around the call reads ESP before and after.
struct ProbeSeen {
  // A copy of every gate-decoded argument slot, whether or not the probe has that many parameters.
  BuiltinArg args[kMaxBuiltinParams];
  bool hadStringResult = false;
  int calls = 0;
};
// One record is shared by all probes; Run resets it before each program, and every case calls
// exactly one probe.
ProbeSeen probeSeen;

// Every probe uses this body, so it sets both a String and an Integer result; the caller reads
// whichever one its result type needs, for example 0x1234 for POL1 and POL4.
void ProbeBody(BuiltinCall& call) {
  std::memcpy(probeSeen.args, call.args, sizeof probeSeen.args);
  probeSeen.hadStringResult = call.stringResult != nullptr;
  ++probeSeen.calls;
  call.ReturnString("probe");
  call.ReturnInt(0x1234);
}

struct ProbeParam {
  // byValue is 1 for a value parameter and 0 for a VAR parameter, as PVS and PIB use it.
  uint8_t byValue, type;
};

// Each parameter is written both into params[] and into the parallel byValue/typeCodes arrays, so
// that registration and gate planning read the same description; the kind is a procedure exactly
// when the result is stNone.
BuiltinRoutine ProbeRow(const char* name, uint8_t result, std::initializer_list<ProbeParam> params) {
  BuiltinRoutine r;
  r.name = name;
  r.kind = result == stNone ? kKindProcedure : kKindFunction;
  r.resultType = result;
  for (const ProbeParam& p : params) {
    r.params[r.paramCount].byValue = p.byValue;
    r.params[r.paramCount].typeCode = p.type;
    r.byValue[r.paramCount] = p.byValue;
    r.typeCodes[r.paramCount] = p.type;
    r.paramNames[r.paramCount] = "P";
    ++r.paramCount;
  }
  r.body = ProbeBody;
  r.built = true;
  return r;
}

const std::vector<BuiltinRoutine>& ProbeRows() {
  // The rows are built once and keep their order, because Run pairs ProbeRows()[i] with slots_[i]
  // by index.
  static const std::vector<BuiltinRoutine> rows = {
      ProbeRow("P4", stNone, {{1, stInteger}, {1, stInteger}, {1, stInteger}, {1, stInteger}}),
      ProbeRow("PIRI", stNone, {{1, stInteger}, {1, stReal}, {1, stInteger}}),
      ProbeRow("PS3", stString, {{1, stInteger}, {1, stInteger}, {1, stInteger}}),
      ProbeRow("PVS", stNone, {{0, stString}, {1, stInteger}}),
      ProbeRow("PIB", stNone, {{0, stIntBool}, {1, stBoolean}, {1, stBoolean}}),
      ProbeRow("POL4", stInteger, {{1, stInteger}, {1, stInteger}, {1, stInteger}, {1, stOpenParams}}),
      ProbeRow("POL1", stInteger, {{1, stOpenParams}}),
      ProbeRow("PSDW", stNone, {{1, stSingle}, {1, stDouble}, {1, stWord}, {1, stSingle}, {1, stString}}),
      ProbeRow("PMIX", stNone,
               {{1, stInteger}, {1, stInteger}, {1, stInteger}, {1, stInteger}, {1, stReal}, {1, stInteger}}),
  };
  return rows;
}

// The compiler sees the system routines plus the probes, registered with no body pointer; the
// probe gates are attached only at load time in Run.
void ProbeAndSystemRoutines(const RegisterRoutine& r) {
  RegisterSystemRoutines(r);
  for (const BuiltinRoutine& row : ProbeRows())
    r(row.name, row.kind, nullptr, row.resultType, row.paramCount, row.byValue, row.typeCodes, row.paramNames, 1);
}

class CompiledCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = tmp_.path();
  }

  // Compiles and runs a program with the probes bound; false on any error.
  bool Run(const std::string& body, std::string& error) {
    // E1 and E2 capture ESP before and after the body, so equal values mean the calls in the body
    // left the stack as they found it.
    std::string path = dir_ + "/P.pas";
    std::ofstream(path, std::ios::binary)
        << "VAR E1, E2, I, A : INTEGER; X : INTEGER; R : REAL; T, S : STRING; B : BOOLEAN; W : WORD;\n"
           "BEGIN\n  ASM\n    MOV E1, ESP\n  END;\n"
        << body << "\n  ASM\n    MOV E2, ESP\n  END;\nEND.\n";
    BuiltinRegistrars reg;
    reg.helpers = &RegisterCompilerHelpers;
    reg.routines = &ProbeAndSystemRoutines;
    reg.variables = &RegisterSystemVariables;
    CompileOutput out;
    if (!CompileSource(path, reg, out)) {
      error = out.errors.Text();
      return false;
    }
    // A fresh loader for each Run releases the previous program, which leaves any earlier prog_
    // pointing into freed state until it is reassigned below.
    loader_ = std::make_unique<ScriptLoader>();
    for (size_t i = 0; i < ProbeRows().size(); ++i) {
      // slots_ holds 16 entries, enough for the nine probes, and each slot must outlive the loader
      // that points at it.
      slots_[i] = MakeBuiltinGate(ProbeRows()[i]);
      loader_->AddRoutine(ProbeRows()[i].name, &slots_[i], "SYSTEM");
    }
    std::string unit = dir_ + "/P.QPU";
    loader_->LoadQpuFile(unit);
    // A load error and a missing program both end the run with LoaderLastError as the message.
    TProgRun* prog = loader_->LoaderLastError.empty() ? loader_->FindProgram(unit) : nullptr;
    if (!prog) {
      error = loader_->LoaderLastError;
      return false;
    }
    // The reset happens after loading and just before running, so only this program's probe call
    // is recorded.
    probeSeen = ProbeSeen{};
    prog_ = prog;
    return loader_->CallEntry(prog->MainEntry, &error);
  }
  uint8_t* Address(const std::string& name) {
    for (const LoadedVariable& v : prog_->Variables)
      if (v.entry.name == name) return v.address;
    // An unknown name records a test failure and returns nullptr, which Int turns into 0.
    ADD_FAILURE() << "no variable " << name;
    return nullptr;
  }
  int32_t Int(const std::string& name) {
    int32_t x = 0;
    if (uint8_t* a = Address(name)) std::memcpy(&x, a, 4);
    return x;
  }
  uint32_t AddressValue(const std::string& name) {
    // Truncated to 32 bits so it can be compared with the 32-bit values the gate decodes.
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(Address(name)));
  }

  TempDir tmp_;
  std::string dir_;
  std::unique_ptr<ScriptLoader> loader_;
  TProgRun* prog_ = nullptr;
  RoutineEntry slots_[16] = {};
};

TEST_F(CompiledCalls, EveryArgumentReachesItsProbeAndTheStackBalances) {
  struct Case {
    const char* what;
    const char* body;
    std::vector<std::pair<int, uint32_t>> values;  // parameter, value (low byte for Booleans)
    std::vector<std::pair<int, uint32_t>> extras;
    std::vector<std::pair<int, long double>> reals;
  };
  // Worked rounding case: with R = 2.5, R * 3 = 7.5 reaches the Integer slot as 8 and R + 1 = 3.5
  // as 4. A Single 1.5 is checked by its bit pattern 0x3FC00000, and POL4's four list items give a
  // highest index of 3.
  const std::vector<Case> cases = {
      {"four Integers from expressions, registers kept across later arguments",
       "  I := 10; P4(I + 1, I * 2 + 2, 33, (I + 34));", {{0, 11}, {1, 22}, {2, 33}, {3, 44}}, {}, {}},
      {"left out arguments are 0", "  P4(7);", {{0, 7}, {1, 0}, {2, 0}, {3, 0}}, {}, {}},
      {"a Real between Integers takes no slot", "  I := 3; PIRI(1, 2.75, I);", {{0, 1}, {2, 3}}, {},
       {{1, 2.75L}}},
      {"a real expression into an Integer slot is rounded", "  R := 2.5; PIRI(R * 3, R, R + 1);",
       {{0, 8}, {2, 4}}, {}, {{1, 2.5L}}},
      {"a String function of three Integers", "  S := PS3(5, 6, 7) + '!';", {{0, 5}, {1, 6}, {2, 7}}, {}, {}},
      {"a VAR String passes its address and 255", "  PVS(T, 9);", {{1, 9}}, {{0, 255}}, {}},
      {"a VAR IntBool with its bit, then Booleans in DL and CL", "  X := 0; PIB(X.5, TRUE, 1 > 2);",
       {{1, 1}, {2, 0}}, {{0, 5}}, {}},
      {"an open list after three Integers", "  R := 1.5; A := POL4(1, 2, 3, 10, 'ab', R, B);",
       {{0, 1}, {1, 2}, {2, 3}}, {{3, 3}}, {}},
      {"Single, Double and Word values, and a String", "  W := 65535; PSDW(1.5, 2.25, W, I, 'z');",
       {{0, 0x3FC00000}, {2, 65535}}, {}, {{1, 2.25L}}},
      {"pushed slots around a Real keep source order", "  PMIX(1, 2, 3, 4, 5.5, 6);",
       {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {5, 6}}, {}, {{4, 5.5L}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    ASSERT_TRUE(Run(c.body, error)) << error;
    ASSERT_EQ(probeSeen.calls, 1);
    // Unequal ESP readings mean the caller popped a different number of bytes than the callee
    // removed.
    EXPECT_EQ(Int("E1"), Int("E2")) << "stack not balanced";
    for (auto [param, value] : c.values) {
      uint32_t got = probeSeen.args[param].value;
      // Any expected value of 0 or 1 is treated as a Boolean, so for Integers such as P4(7)'s
      // zeros only the low byte is checked.
      if (value <= 1) got &= 0xFF;  // a Boolean travels in the low byte
      EXPECT_EQ(got, value) << "parameter " << param;
    }
    for (auto [param, extra] : c.extras) EXPECT_EQ(probeSeen.args[param].extra, extra) << "parameter " << param;
    // Reals are compared exactly, so a conversion through a narrower type on either side would
    // show up here.
    for (auto [param, real] : c.reals) EXPECT_EQ(probeSeen.args[param].real, real) << "parameter " << param;
  }
  // Addresses: VAR arguments reach the variables themselves.
  std::string error;
  ASSERT_TRUE(Run("  PVS(T, 9);", error)) << error;
  // A VAR String arrives as the address of T itself, not of a copy.
  EXPECT_EQ(probeSeen.args[0].value, AddressValue("T"));
  ASSERT_TRUE(Run("  PIB(X.31, FALSE);", error)) << error;
  EXPECT_EQ(probeSeen.args[0].value, AddressValue("X"));
  // X.31 selects the highest bit, which travels in the extra slot.
  EXPECT_EQ(probeSeen.args[0].extra, 31u);
  // The String result comes back through the hidden buffer.
  ASSERT_TRUE(Run("  S := PS3(1, 2, 3) + '!';", error)) << error;
  EXPECT_TRUE(probeSeen.hadStringResult);
  // The probe's "probe" is written through the hidden buffer, and the script appends '!', giving
  // "probe!".
  EXPECT_EQ(reinterpret_cast<ScriptString*>(Address("S"))->Str(), "probe!");
}

TEST_F(CompiledCalls, OpenListsCarryEveryItemAndItsKind) {
  struct Item {
    uint32_t value;
    // Each item is 8 bytes: a 4-byte value, a kind byte, and 3 bytes of padding.
    uint8_t kind, pad[3];
  };
  // 200 items: the highest index no longer fits a signed byte.
  std::string items;
  // The items are 0, 3, 6, ..., 597.
  for (int i = 0; i < 200; ++i) items += (i ? ", " : "") + std::to_string(i * 3);
  std::string error;
  ASSERT_TRUE(Run("  A := POL1(" + items + ");", error)) << error;
  EXPECT_EQ(Int("E1"), Int("E2"));
  // The highest index is 200 - 1 = 199, which is above 127, the largest signed byte.
  ASSERT_EQ(probeSeen.args[0].extra, 199u);
  const Item* list = reinterpret_cast<const Item*>(static_cast<uintptr_t>(probeSeen.args[0].value));
  for (int i = 0; i < 200; ++i) EXPECT_EQ(list[i].value, uint32_t(i * 3)) << i;
  // A receives the probe's ReturnInt value.
  EXPECT_EQ(Int("A"), 0x1234);

  // Each kind: Integer 0, Real 3, String 4, Boolean 1, Word 17.
  ASSERT_TRUE(Run("  I := -5; T := 'tt'; B := TRUE; W := 40000; R := 0.5; A := POL4(0, 0, 0, I, R, T, B, W, 'lit');",
                  error))
      << error;
  // The six items after the three fixed Integers give a highest index of 5.
  ASSERT_EQ(probeSeen.args[3].extra, 5u);
  list = reinterpret_cast<const Item*>(static_cast<uintptr_t>(probeSeen.args[3].value));
  // The string literal 'lit' has the same kind, 4, as the String variable T.
  const uint8_t kinds[] = {0, 3, 4, 1, 17, 4};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(list[i].kind, kinds[i]) << i;
  EXPECT_EQ(static_cast<int32_t>(list[0].value), -5);
  EXPECT_EQ(list[1].value, AddressValue("R"));
  // Real and String items carry the address of the variable, while Integer, Boolean and Word items
  // carry the value itself.
  EXPECT_EQ(list[2].value, AddressValue("T"));
  EXPECT_EQ(list[3].value, 1u);
  EXPECT_EQ(list[4].value, 40000u);
  EXPECT_EQ(reinterpret_cast<const ScriptString*>(static_cast<uintptr_t>(list[5].value))->Str(), "lit");
  EXPECT_EQ(Int("E1"), Int("E2"));
}

}  // namespace
