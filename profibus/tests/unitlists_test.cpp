/*
 * Checks that listing a compiled unit's exported variables, or its arrays, by type code fills a
 * TListItems with their names, and that a form's close procedure runs with that form current. The
 * fixture compiles one small unit from script text and writes it as a QPU file in a temporary
 * folder. Each test lists from that file.
 */
#include "profibus/screens/unitlists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/parser/scriptcompiler.h"
#include "platform/system/encoding.h"
#include "platform/tests/support/temp_dir.h"
#include "runtime/stores/qpuformat.h"

namespace {

// Type code that, as these tests show, selects the BOOLEAN variables and the arrays with BOOLEAN
// elements.
constexpr uint8_t kBoolean = 3;

// Converts each item to ANSI in list order so it compares with a std::string vector.
std::vector<std::string> Names(const TListItems& list) {
  std::vector<std::string> names;
  for (int i = 0; i < list.Count(); ++i) names.push_back(WideToAnsi(list.Strings(i)));
  return names;
}

class UnitListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CompileOutput out;
    CompileScriptText(
        "UNIT MVarglob; INTERFACE VAR zeta, Alpha : BOOLEAN; Count : INTEGER; "
        "beta : BOOLEAN; Flags : ARRAY[1..8] OF BOOLEAN; Words : ARRAY[0..3] OF INTEGER; "
        "IMPLEMENTATION VAR Hidden : BOOLEAN; HiddenFlags : ARRAY[1..2] OF BOOLEAN; END.",
        {}, out);
    ASSERT_TRUE(out.ok()) << out.errors.Text();
    std::string error;
    ASSERT_TRUE(WriteQpuUnitFile(unit_, out.unit, error)) << error;
  }
  TempDir dir_;
  // Built from dir_, so dir_ must stay declared before it.
  std::string unit_ = dir_ / "MVarglob.QPU";
  TListItems list_;
};

TEST_F(UnitListsTest, ExportedVariablesOfOneTypeSortedIgnoringCase) {
  // The compiler keeps names upper-cased; the order is the sorted one.
  ListUnitVariables(unit_, list_, kBoolean);
  EXPECT_EQ(Names(list_), (std::vector<std::string>{"ALPHA", "BETA", "ZETA"}));
  // The list is left unsorted: a later addition goes to the end.
  list_.Add(u"AAA");
  EXPECT_EQ(WideToAnsi(list_.Strings(3)), "AAA");

  // Refilling replaces the whole list, AAA included, and the implementation's variables never
  // show.
  ListUnitVariables(unit_, list_, kAnyTypeCode);
  EXPECT_EQ(Names(list_), (std::vector<std::string>{"ALPHA", "BETA", "COUNT", "FLAGS", "WORDS", "ZETA"}));
}

TEST_F(UnitListsTest, ArraysByElementTypeAndNoScalars) {
  ListUnitArrays(unit_, list_, kBoolean);
  EXPECT_EQ(Names(list_), (std::vector<std::string>{"FLAGS"}));
}

TEST_F(UnitListsTest, AMissingForeignOrCutUnitGivesAnEmptyList) {
  std::string bytes = ReadWholeFile(unit_);
  WriteWholeFile(dir_ / "cut.QPU", bytes.substr(0, 40));
  std::string foreign = bytes;
  foreign[0] = 'X';  // not the magic
  WriteWholeFile(dir_ / "foreign.QPU", foreign);
  std::string lying = bytes;
  lying.replace(23, 4, "\xFF\xFF\xFF\x7F");  // type count past the file
  WriteWholeFile(dir_ / "lying.QPU", lying);
  // An old item goes in before each call, so a count of 0 shows the list was cleared even when the
  // file could not be read.
  for (const char* name : {"missing.QPU", "cut.QPU", "foreign.QPU", "lying.QPU"}) {
    list_.Add(u"old");
    ListUnitVariables(dir_ / name, list_, kAnyTypeCode);
    EXPECT_EQ(list_.Count(), 0) << name;
    ListUnitArrays(dir_ / name, list_, kBoolean);
    EXPECT_EQ(list_.Count(), 0) << name;
  }
}

TCustomForm* formSeen = nullptr;
void RecordForm(TCloseAction& action) {
  formSeen = CurrentForm;
  action = caFree;
}

// The procedure sees the form that was current when it was attached, and the current form is back
// as before once the close is done.
TEST(FormCloseHook, RunsTheProcedureWithTheAttachedFormCurrent) {
  TCustomForm hooked(nullptr), other(nullptr);
  CurrentForm = &hooked;
  SetFormCloseProc(RecordForm);
  CurrentForm = &other;
  TCloseAction action = caHide;
  hooked.OnClose(&hooked, action);
  EXPECT_EQ(formSeen, &hooked);
  EXPECT_EQ(action, caFree);
  EXPECT_EQ(CurrentForm, &other);
  // Reset so no later test holds a pointer to this test's stack form.
  CurrentForm = nullptr;
}

}  // namespace
