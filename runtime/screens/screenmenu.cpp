/*
 * Turns a menu template's bytes into menu-script lines and parses such lines into a tree of
 * ScreenMenuItem. MenuTemplateToText reads little-endian words and writes POPUP/BEGIN/MENUITEM/END
 * lines, indented two spaces per level, after two placeholder lines. ParseMenuScript rebuilds the
 * tree from those lines: level counts the open pop-ups and current is the pop-up that receives the
 * next items.
 */
#include "runtime/screens/screenmenu.h"

#include <charconv>

namespace {

// Flag bits of an item's first word: kPopup marks a pop-up, which has no id word; kEnd marks the
// last item of its pop-up.
constexpr uint16_t kPopup = 0x10;
constexpr uint16_t kEnd = 0x80;

std::string Indent(int level) { return std::string(level > 0 ? 2 * level : 0, ' '); }

std::string Trim(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && uint8_t(s[a]) <= ' ') ++a;
  while (b > a && uint8_t(s[b - 1]) <= ' ') --b;
  return std::string(s.substr(a, b - a));
}

// The text from offset up to the next quote (or the end of the line).
std::string Quoted(const std::string& line, size_t from, size_t* close) {
  if (from > line.size()) from = line.size();
  size_t q = line.find('"', from);
  *close = q;
  // With no closing quote the text runs to the end of the line and close is npos, so the caller
  // reads no item number.
  return line.substr(from, (q == std::string::npos ? line.size() : q) - from);
}

// The item number of a text: 0 when it is no number; a number out of
// range gives false.
bool ItemNumberOf(const std::string& s, int32_t& number) {
  std::string t = Trim(s);
  number = 0;
  int64_t v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // Text that is not wholly a number ("abc", "", "12x") gives 0 and true. A whole number that is
  // negative, above the maximum or too big for int64 gives false, e.g. "-5" or "70000".
  if (p != t.data() + t.size() || t.empty()) return true;
  if (ec != std::errc() || v < 0 || v > kMaxMenuItemNumber) return false;
  number = static_cast<int32_t>(v);
  return true;
}

}  // namespace

std::vector<std::string> MenuTemplateToText(std::span<const uint8_t> t) {
  std::vector<std::string> lines = {"BIDON", "BIDON"};
  size_t at = 4;  // the header's two words
  int level = 1;
  bool pendingEnd = false;
  // Reads one little-endian word, e.g. bytes 0x64 0x00 give 100. It is false when fewer than two
  // bytes are left, which ends the conversion.
  auto word = [&](uint16_t& w) {
    if (at + 2 > t.size()) return false;
    w = uint16_t(t[at] | t[at + 1] << 8);
    at += 2;
    return true;
  };
  for (;;) {
    uint16_t flags, id = 0, ch;
    if (!word(flags)) break;
    bool popup = (flags & kPopup) != 0;
    if (!popup && !word(id)) break;
    std::string text;
    bool whole = false;
    while (word(ch)) {
      if (ch == 0) {
        whole = true;
        break;
      }
      // Only the low byte of each 16-bit character is kept.
      text += char(ch & 0xFF);
    }
    if (!whole) break;
    if (popup) {
      if (pendingEnd) {
        --level;
        lines.push_back(Indent(level) + "END");
        pendingEnd = false;
      }
      lines.push_back(Indent(level) + "POPUP \"" + text + "\"");
      lines.push_back(Indent(level) + "BEGIN");
      ++level;
      // A pop-up whose flags are exactly kPopup|kEnd leaves the END one level out pending. That
      // END is written just before the next pop-up, since the kEnd of its own last child closes
      // only the pop-up itself.
      if (flags == (kPopup | kEnd)) pendingEnd = true;
    } else {
      // An item at level 1 would lie outside every pop-up, so the conversion stops there.
      if (level == 1) break;
      if (text.empty())
        lines.push_back(Indent(level) + "MENUITEM SEPARATOR");
      else
        lines.push_back(Indent(level) + "MENUITEM \"" + text + "\",  " + std::to_string(id));
      if (flags & kEnd) {
        --level;
        lines.push_back(Indent(level) + "END");
      }
    }
  }
  lines.push_back("END");
  return lines;
}

std::vector<std::unique_ptr<ScreenMenuItem>> ParseMenuScript(const std::vector<std::string>& lines,
                                                             const MenuTranslator& translate,
                                                             std::vector<std::string>* faults) {
  auto tr = [&](const std::string& s) { return translate ? translate(s) : s; };
  auto fault = [&](size_t i, const std::string& what) {
    if (faults) faults->push_back("line " + std::to_string(i + 1) + ": " + what);
  };
  std::vector<std::unique_ptr<ScreenMenuItem>> menu;
  std::unique_ptr<ScreenMenuItem> top;
  ScreenMenuItem* current = nullptr;
  int level = 0;
  // The lines of the pop-ups open, and of the END that closed the menu.
  std::vector<size_t> open;
  size_t closedAt = 0;
  bool closed = false;
  auto afterClose = [&](size_t i) {
    if (closed) fault(i, "after the END that closes the menu (line " + std::to_string(closedAt + 1) + ")");
  };
  auto add = [&](std::unique_ptr<ScreenMenuItem> item) -> ScreenMenuItem* {
    // An item outside any pop-up has nowhere to go.
    if (!current) return nullptr;
    item->Parent = current;
    current->Items.push_back(std::move(item));
    return current->Items.back().get();
  };
  for (size_t i = 2; i < lines.size(); ++i) {
    std::string line = Trim(lines[i]);
    size_t close;
    if (line == "END") {
      // An END with no pop-up open closes the whole menu; only the first one counts, and any later
      // one is a fault.
      if (level == 0) {
        if (closed) fault(i, "END without a POPUP");
        else closedAt = i, closed = true;
        continue;
      }
      afterClose(i);
      --level;
      open.pop_back();
      // Closing a nested pop-up sends the next items back to its parent. Closing a top-level
      // pop-up hands its finished tree to menu, so a top pop-up that never gets its END is never
      // returned.
      if (level > 0) {
        if (current && current->Parent) current = current->Parent;
      } else {
        if (top) menu.push_back(std::move(top));
        current = nullptr;
      }
    } else if (line.starts_with("POPUP")) {
      afterClose(i);
      auto item = std::make_unique<ScreenMenuItem>();
      // Offset 7 is just past POPUP and the opening quote, as in POPUP "File".
      item->Source = Quoted(line, 7, &close);
      item->Caption = tr(item->Source);
      item->ItemNumber = 1;
      ++level;
      open.push_back(i);
      if (level == 1) {
        top = std::move(item);
        current = top.get();
      } else if (ScreenMenuItem* added = add(std::move(item))) {
        current = added;
      }
    } else if (line.starts_with("MENUITEM")) {
      afterClose(i);
      // The item is still built, but add returns null for it, so it is dropped.
      if (!current) fault(i, "MENUITEM outside every POPUP");
      auto item = std::make_unique<ScreenMenuItem>();
      if (line.find("SEPARATOR") != std::string::npos) {
        item->Source = item->Caption = "-";
        item->ItemNumber = 2;
      } else {
        // Offset 10 is just past MENUITEM and the opening quote.
        item->Source = Quoted(line, 10, &close);
        item->Caption = tr(item->Source);
        for (std::string* text : {&item->Source, &item->Caption})
          for (char& c : *text)
            if (c == '\\') c = '\t';
        if (close != std::string::npos) {
          std::string rest = line.substr(close + 1);
          size_t comma = rest.find(',');
          // The number is what follows the first comma after the closing quote, or the whole rest
          // when there is no comma. For MENUITEM "Open",  100 the rest is ",  100" and the number
          // is 100.
          const std::string number = comma == std::string::npos ? rest : rest.substr(comma + 1);
          if (!ItemNumberOf(number, item->ItemNumber)) {
            fault(i, "item number " + Trim(number) + " is not between 0 and " + std::to_string(kMaxMenuItemNumber));
            continue;
          }
        }
      }
      add(std::move(item));
    }
  }
  for (const size_t at : open) {
    size_t close;
    fault(at, "POPUP \"" + Quoted(Trim(lines[at]), 7, &close) + "\" has no END");
  }
  // The missing closing END is reported against the last line. This happens only when no pop-up is
  // left open and the script has lines past the two placeholders.
  if (!closed && open.empty() && lines.size() > 2) fault(lines.size() - 1, "no END closes the menu");
  return menu;
}
