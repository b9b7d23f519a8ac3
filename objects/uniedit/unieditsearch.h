// The editor's line search: every match of a text in one line, with its
// start and end offsets, under the so* engine flags (case, whole words,
// compressed white space, ignored combining marks), or of a regular
// expression with soRegEx. A pattern that does not compile finds nothing.
#pragma once
#include <cstdint>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace kov {
struct LineMatch {
  int32_t start, end;  // end is one past the last character
};

class LineSearch {
 public:
  LineSearch(const std::u16string& pattern, uint32_t flags);
  std::vector<LineMatch> FindAll(const std::u16string& line) const;

 private:
  uint32_t flags_;
  std::u16string pattern_;
  std::shared_ptr<std::wregex> regex_;
};
}  // namespace kov
