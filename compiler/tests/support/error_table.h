// Tables of malformed sources: each case is compiled after a common head and
// names the compiler's first error with its place.
#pragma once
#include <span>
#include <string>

struct FirstErrorCase {
  const char* source;
  const char* text;  // empty: any text (an assembler's own message)
  int line, column;  // the column is the one after the token at which the error showed
};

void ExpectFirstErrors(const std::string& head, std::span<const FirstErrorCase> cases);
