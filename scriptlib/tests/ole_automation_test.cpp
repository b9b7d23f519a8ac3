// Automation built-ins from compiled scripts: the answers without a control
// host, as on this machine, and the Variant handles with a fake host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/controls/dialogs.h"
#include "scriptlib/builtins/services/ole_automation.h"
#include "scriptlib/tests/support/builtin_body_call.h"
#include "scriptlib/tests/support/case_table.h"

namespace {

// Two integer variables that hold Variant handles: the setup statements store GETPROPID results in
// them and the expressions convert them.
const char* kDecls = "VAR H, H2 : INTEGER;";

// Property n reads as the Variant given for it; writes to property 7 fail.
class FakeHost : public OcxHost {
 public:
  // Entry n is the Variant that a read of property id n returns; SetUp fills ids 0 to 4, so a read
  // of id 5 or more leaves the result untouched.
  std::vector<OleVariant> props;
  // Each Invoke appends its id and kind, so a test checks the most recent call with calls.back().
  std::vector<std::pair<int32_t, OleInvoke>> calls;
  std::vector<OleVariant> lastArgs;
  // Records the call, then answers. A property write returns 0, except for id 7, which gets the
  // failure code whose text the write-error test expects. Any other call copies props[id] into
  // *result when a result is asked for and the id is in range, and returns 0.
  int32_t Invoke(int32_t id, OleInvoke how, std::span<const OleVariant> args, OleVariant* result) override {
    calls.emplace_back(id, how);
    lastArgs.assign(args.begin(), args.end());
    if (how == OleInvoke::PropertyWrite) return id == 7 ? static_cast<int32_t>(0x80020003) : 0;
    if (result && id >= 0 && id < static_cast<int32_t>(props.size())) *result = props[id];
    return 0;
  }
};

// The finder set in Attach is a lambda without captures, so it reaches the current fixture's host
// through this pointer.
FakeHost* g_host = nullptr;

class OleAutomation : public ::testing::Test {
 protected:
  void SetUp() override {
    // Ids 0 to 4 hold the string abc, the integer 300, the real 2.5, the string ' 42 ' with spaces
    // round it, and a Boolean with integer 1; the conversion cases below read them by these ids.
    host_.props = {Value(OleVariant::String, 0, "abc"), Value(OleVariant::Int32, 300),
                   Value(OleVariant::Double, 0, "", 2.5), Value(OleVariant::String, 0, " 42 "),
                   Value(OleVariant::Boolean, 1)};
  }
  // Takes type, integer, text and real in that order, and builds the Variant in its own field
  // order: integer, real, text.
  static OleVariant Value(OleVariant::Type t, int64_t i, const char* text = "", double real = 0) {
    return OleVariant{t, i, real, text};
  }
  // Clearing the finder leaves every test that never calls Attach without a host.
  void TearDown() override { SetOcxHostFinder(nullptr); }
  void Attach() {
    g_host = &host_;
    SetOcxHostFinder([]() -> OcxHost* { return g_host; });
  }
  FakeHost host_;
};

// The boolean argument is true for integer-valued expressions and false for text ones, as the
// conversion-error test chooses it from the expression. Without a host, handle 0 reads as 0 or as
// empty text rather than aborting the run.
TEST_F(OleAutomation, WithoutHostReadsGiveNoValue) {
  ExpectCaseTable({{"", "GETPROPID(1)", "0"},
                   {"", "VT2INTEGER(0)", "0"},
                   {"", "VT2WORD(0) + VT2BYTE(0)", "0"},
},
                  true, kDecls);
  ExpectCaseTable({{"", "VT2STR(0)", ""}, {"", "OCXGETCLASSNAME", ""}}, false, kDecls);
}

// The second row shows the rule in the name: H2 := GETPROPID(3) overwrites the value behind H, so
// VT2INTEGER(H) reads ' 42 ' and converts it to 42. A Boolean true converts to -1. The last row
// adds 300 as a byte, 300 - 256 = 44, to 300 as a word, giving 344.
TEST_F(OleAutomation, VariantsConvertAndEachReadOverwritesItsRoutinesValue) {
  Attach();
  ExpectCaseTable({{"H := GETPROPID(1)", "VT2INTEGER(H)", "300"},
                   {"H := GETPROPID(1); H2 := GETPROPID(3)", "VT2INTEGER(H)", "42"},
                   {"H := GETPROPID(2)", "VT2INTEGER(H)", "2"},  // 2.5 rounds to even
                   {"H := GETPROPID(4)", "VT2INTEGER(H)", "-1"},
                   {"H := GETPROPID(1)", "VT2BYTE(H) + VT2WORD(H)", "344"}},
                  true, kDecls);
  // As text, the real 2.5 becomes '2.5' and the Boolean becomes 'True'.
  ExpectCaseTable({{"H := GETPROPID(0)", "VT2STR(H)", "abc"},
                   {"H := GETPROPID(2)", "VT2STR(H)", "2.5"},
                   {"H := GETPROPID(4)", "VT2STR(H)", "True"}},
                  false, kDecls);
}

TEST_F(OleAutomation, UnconvertibleValuesAndForeignHandlesAbortTheCall) {
  Attach();
  struct Case {
    const char* setup;
    const char* expr;
    const char* error;
  };
  // Each case gives only part of the expected message. 12345 and -1 are handles that no read gave
  // out, so they abort the run just as an unconvertible string does.
  for (const Case& c : {Case{"H := GETPROPID(0)", "VT2INTEGER(H)", "Could not convert variant of type (String) into type (Integer)"},
                        Case{"H := GETPROPID(0)", "TRUNC(VT2REAL(H))", "Could not convert variant"},
                        Case{"", "VT2INTEGER(12345)", "Invalid variant handle"},
                        Case{"", "VT2STR(-1)", "Invalid variant handle"}}) {
    std::vector<std::string> out;
    std::string error;
    // VT2STR yields text, so it runs with the integer flag off.
    const bool isText = std::string(c.expr).starts_with("VT2STR");
    // RunCaseTable returns false when the run aborts and leaves the message in error, which must
    // contain the case's text.
    EXPECT_FALSE(RunCaseTable({{c.setup, c.expr, ""}}, !isText, kDecls, out, error)) << c.expr;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

// Without a host the writes and calls still run, and every read among them, INVOKEAPPLETR and
// DISPFUNC included, gives 0.
TEST_F(OleAutomation, WithoutHostWritesAndCallsDoNothing) {
  ExpectCaseTable({{"SETPROPID(1, 5); SETPROPID(2); INVOKEAPPLETW(3, 'x')", "INVOKEAPPLETR(4, 1) + DISPFUNC(0, 0, 4, 7)", "0"}},
                  true, kDecls);
}

TEST_F(OleAutomation, OpenListItemsReachTheHostAsVariants) {
  Attach();
  const char* decls = "VAR H, H2 : INTEGER; B : BOOLEAN; W : WORD; S : SINGLE; R : REAL; T : STRING;";
  // With items after the identifier, SETPROPID sends a property write; here it sends seven items
  // of six script types, in order.
  ExpectCaseTable({{"B := TRUE; W := 65535; S := 1.5; R := 2.25; T := 'abc'; SETPROPID(9, -7, B, W, S, R, T, 'lit')",
                    "0", "0"}},
                  true, decls);
  ASSERT_EQ(host_.calls.back(), std::make_pair(9, OleInvoke::PropertyWrite));
  const std::vector<OleVariant>& a = host_.lastArgs;
  // One Variant per item: an integer literal becomes Int32, a BOOLEAN a Boolean holding 1, a WORD
  // keeps 65535, SINGLE and REAL become Single and Double, and both a STRING variable and a
  // literal travel as text.
  ASSERT_EQ(a.size(), 7u);
  EXPECT_EQ(a[0].type, OleVariant::Int32);
  EXPECT_EQ(a[0].integer, -7);
  EXPECT_EQ(a[1].type, OleVariant::Boolean);
  EXPECT_EQ(a[1].integer, 1);
  EXPECT_EQ(a[2].integer, 65535);
  EXPECT_EQ(a[3].type, OleVariant::Single);
  EXPECT_EQ(a[3].real, 1.5);
  EXPECT_EQ(a[4].type, OleVariant::Double);
  EXPECT_EQ(a[4].real, 2.25);
  EXPECT_EQ(a[5].text, "abc");
  EXPECT_EQ(a[6].text, "lit");

  // Without items the identifier is invoked as a method or a read.
  ExpectCaseTable({{"SETPROPID(4)", "0", "0"}}, true, kDecls);
  EXPECT_EQ(host_.calls.back(), std::make_pair(4, OleInvoke::MethodOrRead));
  EXPECT_TRUE(host_.lastArgs.empty());
}

// The second argument is the highest index, so 69 over these 70 items offers all 70. Only the last
// 64 are passed, so the first one passed carries 69 - 63 = 6. The all-ones value gives an empty
// list.
TEST(OpenList, OnlyTheLast64ItemsArePassed) {
  struct Item {
    uint32_t value;
    uint32_t kind;
  };
  std::vector<Item> items;
  // Each item is a value followed by a kind word, and every kind is 0 here.
  for (uint32_t i = 0; i < 70; ++i) items.push_back({i, 0});
  // The routine takes the list's address as a 32-bit number.
  const auto address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(items.data()));
  const std::vector<OleVariant> v = OpenListVariants(address, 69);
  ASSERT_EQ(v.size(), 64u);
  EXPECT_EQ(v.front().integer, 6);
  EXPECT_EQ(v.back().integer, 69);
  EXPECT_TRUE(OpenListVariants(address, 0xFFFFFFFFu).empty());
}

// Id 7 fails and id 8 succeeds, so exactly one box appears. The first TakeDialogLog drains any
// boxes left over from earlier tests. A code of 1 has no text.
TEST_F(OleAutomation, FailedPropertyWritesShowTheirText) {
  Attach();
  TakeDialogLog();
  ExpectCaseTable({{"SETPROPID(7, 1); SETPROPID(8, 1)", "0", "0"}}, true, kDecls);
  EXPECT_EQ(TakeDialogLog(),
            std::vector<std::string>{"Error: The requested member does not exist, or the call to Invoke tried to set "
                                     "the value of a read-only property"});
  EXPECT_EQ(PropertyWriteErrorText(static_cast<int32_t>(0x80020003)),
            "The requested member does not exist, or the call to Invoke tried to set the value of a read-only property");
  EXPECT_EQ(PropertyWriteErrorText(1), "");
}

// Each script type code selects the Variant type of its result slot: 0x84 lands on Int32 like 4,
// and 9 gives Empty.
TEST(VariantTypes, ScriptTypeCodesMapToResultSlots) {
  const std::pair<uint8_t, OleVariant::Type> kMap[] = {
      {3, OleVariant::Boolean}, {4, OleVariant::Int32},  {7, OleVariant::Int8},     {8, OleVariant::String},
      {15, OleVariant::Currency}, {19, OleVariant::Pointer}, {20, OleVariant::Int16}, {23, OleVariant::UInt32},
      {24, OleVariant::Single}, {25, OleVariant::Double}, {0x84, OleVariant::Int32}, {9, OleVariant::Empty},
  };
  for (const auto& [code, type] : kMap) EXPECT_EQ(VariantTypeOfCode(code), type) << int(code);
}

}  // namespace
