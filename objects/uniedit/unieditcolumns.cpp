// Display columns: a tab runs to the next tab stop, every other character
// takes one column. Only one line's pixel advances are kept.
#include <algorithm>
#include <cstdint>

#include "objects/uniedit/uniedit.h"

// Turns characters into display columns by way of pixel advances. MeasureLine fills CharDistances
// for a single line, and every conversion calls it first, walks the advances and divides by
// charWidth_. Only the last measured line is kept; SetCharWidth and SetMaxColumns set MeasuredLine
// to -1, so the next call measures again. The line index is clamped to -1..count-1, and -1 empties
// the cache.
void TUniEdit::MeasureLine(int32_t i) {
  i = std::clamp(i, -1, lines_->Count() - 1);
  if (i == -1) {
    CharDistances.clear();
    MeasuredLine = -1;
    return;
  }
  if (i == MeasuredLine) return;
  const std::u16string& line = lines_->Get(i);
  const int32_t stop = TabWidth * charWidth_;
  CharDistances.resize(line.size());
  int32_t sum = 0;
  for (size_t k = 0; k < line.size(); ++k) {
    // A tab runs to the next multiple of stop: with TabWidth 8 and charWidth_ 8 (stop 64), a tab
    // after three characters (sum 24) gets 64 - 24 = 40, which is five columns. When stop is 0, a
    // tab takes one column.
    const int32_t advance = line[k] == u'\t' && stop > 0 ? stop * (sum / stop + 1) - sum : charWidth_;
    CharDistances[k] = advance;
    sum += advance;
  }
  MeasuredLine = i;
}

int32_t TUniEdit::LineDisplayColumns(int32_t i) {
  MeasureLine(i);
  int32_t sum = 0;
  for (int32_t d : CharDistances) sum += d;
  return sum / charWidth_;
}

int32_t TUniEdit::ColumnToCharIndex(int32_t x, int32_t i) {
  MeasureLine(i);
  // Computed in 64 bits so that large columns times the width cannot overflow.
  const int64_t target = int64_t{x} * charWidth_;
  int64_t sum = 0;
  for (size_t k = 0; k < CharDistances.size(); ++k) {
    sum += CharDistances[k];
    // Returns the character whose span covers column x. For "a\tb" with the widths above (advances
    // 8, 56, 8), x = 3 gives target 24, and the sum first passes it at the tab, index 1.
    if (sum > target) return static_cast<int32_t>(k);
  }
  // Columns beyond the end count as characters.
  const int64_t index = static_cast<int64_t>(CharDistances.size()) + (target - sum) / charWidth_;
  // For the same line, x = 10 gives 3 + (80 - 72) / 8 = 4.
  return static_cast<int32_t>(std::max<int64_t>(0, index));
}

int32_t TUniEdit::CharIndexToColumn(int32_t k, int32_t i) {
  MeasureLine(i);
  const auto n = static_cast<int32_t>(CharDistances.size());
  int64_t sum = 0;
  for (int32_t j = 0; j < std::min(k, n); ++j) sum += CharDistances[static_cast<size_t>(j)];
  // Indices past the end count one column each, which mirrors ColumnToCharIndex.
  if (k > n) sum += int64_t{k - n} * charWidth_;
  return static_cast<int32_t>(sum / charWidth_);
}

int32_t TUniEdit::NextColumn(int32_t x, int32_t i, bool exact) {
  if ((HasOption(eoCaretThroughTabs) && !exact) || x >= LineDisplayColumns(i)) return x + 1;
  // This moves to the start of the next character: in "a\tb", x = 3 lies in the tab, so the result
  // is column 8.
  return CharIndexToColumn(ColumnToCharIndex(x, i) + 1, i);
}

int32_t TUniEdit::PrevColumn(int32_t x, int32_t i) {
  if (x <= 0) return 0;
  if (HasOption(eoCaretThroughTabs) || x > LineDisplayColumns(i)) return x - 1;
  // The character that ends at or before x is the one before the character at x.
  return CharIndexToColumn(std::max(0, ColumnToCharIndex(x, i) - 1), i);
}

int32_t TUniEdit::PrevCharColumn(int32_t x, int32_t i) {
  if (x <= 0) return 0;
  if (x > LineDisplayColumns(i)) return x - 1;
  const int32_t k = ColumnToCharIndex(x, i);
  const int32_t start = CharIndexToColumn(k, i);
  // A column inside a character goes back to that character's start: x = 3 in "a\tb" gives 1. A
  // column at a start goes to the previous character's start: x = 8 gives 1.
  return start < x ? start : CharIndexToColumn(std::max(0, k - 1), i);
}

void TUniEdit::SetCharWidth(int32_t w) {
  charWidth_ = std::max(1, w);
  // MaxLineWidth is capped at INT32_MAX.
  MaxLineWidth = static_cast<int32_t>(std::min<int64_t>(int64_t{maxColumns_} * charWidth_, INT32_MAX));
  MeasuredLine = -1;
}

void TUniEdit::SetMaxColumns(int32_t n) {
  maxColumns_ = std::clamp(n, 1, INT32_MAX - 1);
  SetCharWidth(charWidth_);
}
