/*
 * Compiles each malformed source after the shared head and checks that it fails with the expected
 * first error at its line and column.
 */
#include "compiler/tests/support/error_table.h"

#include <gtest/gtest.h>

#include "compiler/parser/scriptcompiler.h"

void ExpectFirstErrors(const std::string& head, std::span<const FirstErrorCase> cases) {
  for (const FirstErrorCase& c : cases) {
    CompileOutput out;
    CompileScriptText(head + c.source, BuiltinRegistrars{}, out);
    EXPECT_FALSE(out.ok()) << c.source;
    // An empty expected text skips the text check.
    if (*c.text) {
      EXPECT_EQ(out.errors.Text(), c.text) << c.source;
    }
    EXPECT_EQ(out.errors.Line(), c.line) << c.source;
    EXPECT_EQ(out.errors.Column(), c.column) << c.source;
  }
}
