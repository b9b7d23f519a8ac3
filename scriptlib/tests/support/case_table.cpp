/*
 * Builds one program from the rows: an RI or RS array, then each row's setup statements and an
 * assignment of its expression to element i. It compiles and runs that program, then reads the
 * array straight from the variable's memory.
 */
#include "scriptlib/tests/support/case_table.h"

#include <gtest/gtest.h>

#include <cstring>

#include "scriptlib/tests/support/compiled_script.h"

bool RunCaseTable(const std::vector<CaseRow>& rows, bool integers, const std::string& declarations,
                  std::vector<std::string>& results, std::string& error) {
  const std::string array = integers ? "RI" : "RS";
  // Bounds 0..n give n+1 elements, one more than the rows use; for example, 3 rows give
  // ARRAY[0..3].
  std::string source = "VAR " + array + " : ARRAY[0.." + std::to_string(rows.size()) + "] OF " +
                       (integers ? "INTEGER" : "STRING") + ";\n" + declarations + "\nBEGIN\n";
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i].setup.empty()) source += "  " + rows[i].setup + ";\n";
    source += "  " + array + "[" + std::to_string(i) + "] := " + rows[i].expr + ";\n";
  }
  source += "END.";
  CompiledScript script;
  ScriptLoader loader;
  // On failure error holds the compiler's or the run's text, and results is left untouched.
  if (!script.Compile(source, error) || !script.Run(loader, error)) return false;
  const uint8_t* base = script.Address(array);
  results.clear();
  for (size_t i = 0; i < rows.size(); ++i) {
    if (integers) {
      int32_t v;
      // Integer elements are 4 bytes apart.
      std::memcpy(&v, base + 4 * i, 4);
      results.push_back(std::to_string(v));
    } else {
      // Each String element takes 256 bytes: a length byte, then the text.
      const uint8_t* s = base + 256 * i;
      results.emplace_back(reinterpret_cast<const char*>(s + 1), s[0]);
    }
  }
  return true;
}

void ExpectCaseTable(const std::vector<CaseRow>& rows, bool integers, const std::string& declarations) {
  std::vector<std::string> out;
  std::string error;
  // ASSERT returns at once, so out is never indexed after a failed run.
  ASSERT_TRUE(RunCaseTable(rows, integers, declarations, out, error)) << error;
  for (size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(out[i], rows[i].expected) << rows[i].setup << " / " << rows[i].expr;
}
