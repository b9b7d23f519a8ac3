// A table of cases run as one compiled program: each row's statements run,
// then its expression is stored in RS[i] (String) or RI[i] (Integer); the
// results come back as text, Integers in decimal.
#pragma once
#include <string>
#include <vector>

struct CaseRow {
  std::string setup;  // statements run before, may be empty
  std::string expr;
  std::string expected;
};

// declarations: further VAR lines the rows use. False with the compiler's or
// the run's error text.
bool RunCaseTable(const std::vector<CaseRow>& rows, bool integers, const std::string& declarations,
                  std::vector<std::string>& results, std::string& error);
// Runs the table and expects every row's result.
void ExpectCaseTable(const std::vector<CaseRow>& rows, bool integers, const std::string& declarations);
