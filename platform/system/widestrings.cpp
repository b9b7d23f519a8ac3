/*
 * Splits UTF-16 text into lines and keeps a list of them that reports each change through
 * OnChange. BeginUpdate and EndUpdate nest to fold many changes into one report. SetText clears
 * and refills the list inside such a pair, so it raises at most one OnChange. LoadFromStream picks
 * the encoding from the byte-order mark and passes the decoded text to SetText. SaveToStream
 * writes the lines back in one of two encodings.
 */
#include "platform/system/widestrings.h"

#include "platform/system/encoding.h"
#include "platform/system/streams.h"

namespace kov {

std::vector<std::u16string> SplitWideLines(std::u16string_view text) {
  std::vector<std::u16string> out;
  size_t start = 0;
  size_t i = 0;
  while (i < text.size()) {
    const char16_t c = text[i];
    const bool isBreak = c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f' || c == 0 || c == 0x2028 ||
                         c == 0x2029;
    if (!isBreak) {
      ++i;
      continue;
    }
    out.emplace_back(text.substr(start, i - start));
    // CR LF counts as a single break. For example, "a\r\nb" gives "a" and "b", while "a\r\rb"
    // gives "a", "", "b".
    i += (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ? 2 : 1;
    start = i;
  }
  // Only text after the last break adds a line, so "a\n" yields just "a".
  if (start < text.size()) out.emplace_back(text.substr(start));
  return out;
}

}  // namespace kov

void TWideStringList::CheckIndex(int i, int limit) const {
  if (i < 0 || i >= limit) throw EStringListError("List index out of bounds (" + std::to_string(i) + ")");
}

void TWideStringList::Changed() {
  // While any BeginUpdate is unmatched, the change goes unreported; the matching EndUpdate reports
  // it once.
  if (updateCount_ == 0 && OnChange) OnChange(this);
}

void TWideStringList::EndUpdate() {
  // An extra EndUpdate is ignored, so the count never goes below zero.
  if (updateCount_ == 0) return;
  if (--updateCount_ == 0) Changed();
}

const std::u16string& TWideStringList::Get(int i) const {
  CheckIndex(i, Count());
  return lines_[static_cast<size_t>(i)];
}

void TWideStringList::Put(int i, const std::u16string& s) {
  CheckIndex(i, Count());
  lines_[static_cast<size_t>(i)] = s;
  Changed();
}

int TWideStringList::Add(const std::u16string& s) {
  lines_.push_back(s);
  Changed();
  return Count() - 1;
}

void TWideStringList::Insert(int i, const std::u16string& s) {
  // The limit Count()+1 lets i equal Count, which appends the line at the end.
  CheckIndex(i, Count() + 1);
  lines_.insert(lines_.begin() + i, s);
  Changed();
}

void TWideStringList::Delete(int i) {
  CheckIndex(i, Count());
  lines_.erase(lines_.begin() + i);
  Changed();
}

void TWideStringList::Clear() {
  // Clearing an empty list raises no change.
  if (lines_.empty()) return;
  lines_.clear();
  Changed();
}

std::u16string TWideStringList::Text() const {
  std::u16string t;
  for (const auto& l : lines_) {
    t += l;
    if (!RunTogether) t += u"\r\n";
  }
  return t;
}

void TWideStringList::SetText(std::u16string_view text) {
  BeginUpdate();
  Clear();
  for (const auto& l : kov::SplitWideLines(text)) Add(l);
  EndUpdate();
}

void TWideStringList::LoadFromStream(TStream& s) {
  const std::string bytes = s.ReadRest();
  auto utf16 = [&](size_t from, bool bigEndian) {
    std::u16string w;
    // Each pair of bytes becomes one code unit, and a trailing odd byte is dropped. For example,
    // after the mark, 41 00 read little-endian gives u"A".
    for (size_t i = from; i + 1 < bytes.size(); i += 2) {
      const auto b0 = static_cast<unsigned char>(bytes[i]), b1 = static_cast<unsigned char>(bytes[i + 1]);
      w.push_back(static_cast<char16_t>(bigEndian ? (b0 << 8 | b1) : (b1 << 8 | b0)));
    }
    return w;
  };
  auto starts = [&](std::string_view bom) { return std::string_view(bytes).substr(0, bom.size()) == bom; };
  if (starts("\xFF\xFE")) {
    SetText(utf16(2, false));
  } else if (starts("\xFE\xFF")) {
    SetText(utf16(2, true));
  } else if (starts("\xEF\xBB\xBF")) {
    SetText(Utf8ToWide(std::string_view(bytes).substr(3)));
  } else {
    // Without any mark, an empty stream included, the bytes are read as Windows-1252.
    SetText(AnsiToWide(bytes));
  }
}

bool TWideStringList::SaveToStream(TStream& s) {
  std::u16string text;
  // Unlike Text, saving ends every line with CR LF whatever RunTogether says, so the file always
  // breaks its lines.
  for (const auto& l : lines_) text += l + u"\r\n";
  std::string bytes;
  if (Unicode) {
    bytes = "\xFF\xFE";
    for (char16_t c : text) {
      // The low byte is written first, matching the FF FE mark put at the start.
      bytes.push_back(static_cast<char>(c & 0xFF));
      bytes.push_back(static_cast<char>(c >> 8));
    }
  } else {
    bytes = WideToAnsi(text);
  }
  s.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
  return true;
}
