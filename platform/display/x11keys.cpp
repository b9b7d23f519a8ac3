/*
 * Translates X key symbols into Windows virtual keys and into the characters WM_CHAR carries, and
 * turns UTF-8 text from an input method into UTF-16. VirtualKeyOfKeysym tries letter, digit,
 * keypad and function-key ranges before it searches kKeys one entry at a time. UnicodeOfKeysym
 * tries, in order, the Latin-1 range, the Unicode keysym form, kLegacyChars, a switch of control
 * and keypad keys, and the keypad digits. CharOfKeysym passes that result through CharOfUnicode,
 * which applies Ctrl and the code-page round trip. CharsOfText and UnicodeOfText share one UTF-8
 * walker. The tables are constexpr and no state is shared.
 */
#include "platform/display/x11keys.h"

#include "platform/system/encoding.h"
#include "platform/events/messages.h"

namespace kov {

namespace {

// Searched linearly by VirtualKeyOfKeysym; the first entry with a matching keysym wins, and
// several keysyms may map to the same virtual key.
struct KeyPair {
  unsigned long keysym;
  WORD vk;
};

// Keys that carry no character, and the punctuation of the US layout.
constexpr KeyPair kKeys[] = {
    {0xff08, VK_BACK},       {0xff09, VK_TAB},        {0xfe20, VK_TAB},  // ISO_Left_Tab: Shift+Tab
    {0xff0b, 0x0C},          {0xff0d, VK_RETURN},     {0xff13, VK_PAUSE},    {0xff14, VK_SCROLL},
    {0xff15, 0x2C},          {0xff1b, VK_ESCAPE},     {0xff50, VK_HOME},     {0xff51, VK_LEFT},
    {0xff52, VK_UP},         {0xff53, VK_RIGHT},      {0xff54, VK_DOWN},     {0xff55, VK_PRIOR},
    {0xff56, VK_NEXT},       {0xff57, VK_END},        {0xff60, 0x29},        {0xff61, 0x2C},
    {0xff63, VK_INSERT},     {0xff67, 0x5D},          {0xff6a, 0x2F},        {0xff6b, VK_CANCEL},
    {0xff7f, VK_NUMLOCK},    {0xffff, VK_DELETE},     {0xffe1, VK_SHIFT},    {0xffe2, VK_SHIFT},
    {0xffe3, VK_CONTROL},    {0xffe4, VK_CONTROL},    {0xffe5, VK_CAPITAL},  {0xffe7, VK_MENU},
    {0xffe8, VK_MENU},       {0xffe9, VK_MENU},       {0xffea, VK_MENU},     {0xfe03, VK_MENU},  // AltGr
    {0xffeb, 0x5B},          {0xffec, 0x5C},
    // Keypad.
    {0xff80, VK_SPACE},      {0xff89, VK_TAB},        {0xff8d, VK_RETURN},   {0xff95, VK_HOME},
    {0xff96, VK_LEFT},       {0xff97, VK_UP},         {0xff98, VK_RIGHT},    {0xff99, VK_DOWN},
    {0xff9a, VK_PRIOR},      {0xff9b, VK_NEXT},       {0xff9c, VK_END},      {0xff9d, 0x0C},
    {0xff9e, VK_INSERT},     {0xff9f, VK_DELETE},     {0xffaa, VK_MULTIPLY}, {0xffab, VK_ADD},
    {0xffac, VK_SEPARATOR},  {0xffad, VK_SUBTRACT},   {0xffae, VK_DECIMAL},  {0xffaf, VK_DIVIDE},
    // Punctuation keys (US layout).
    {' ', VK_SPACE},         {';', VK_OEM_1},         {'=', VK_OEM_PLUS},    {',', VK_OEM_COMMA},
    {'-', VK_OEM_MINUS},     {'.', VK_OEM_PERIOD},    {'/', VK_OEM_2},       {'`', VK_OEM_3},
    {'[', VK_OEM_4},         {'\\', VK_OEM_5},        {']', VK_OEM_6},       {'\'', VK_OEM_7},
};

// Key symbols of the older sets for the characters Windows-1252 has beyond Latin-1.
struct CharPair {
  // Searched linearly by UnicodeOfKeysym, after the direct ranges and before the control-key
  // switch.
  unsigned long keysym;
  uint32_t unicode;
};
constexpr CharPair kLegacyChars[] = {
    {0x01a9, 0x0160}, {0x01ae, 0x017D}, {0x01b9, 0x0161}, {0x01be, 0x017E}, {0x13bc, 0x0152},
    {0x13bd, 0x0153}, {0x13be, 0x0178}, {0x0aa9, 0x2014}, {0x0aaa, 0x2013}, {0x0aae, 0x2026},
    {0x0ac9, 0x2122}, {0x0ad0, 0x2018}, {0x0ad1, 0x2019}, {0x0ad2, 0x201C}, {0x0ad3, 0x201D},
    {0x0ad5, 0x2030}, {0x0ae6, 0x2022}, {0x0af1, 0x2020}, {0x0af2, 0x2021}, {0x0afd, 0x201A},
    {0x0afe, 0x201E}, {0x20ac, 0x20AC},
};

}  // namespace

WORD VirtualKeyOfKeysym(unsigned long ks) {
  // A lower-case letter folds to its capital, because a letter's virtual key is its upper-case
  // code: 'q' (0x71) gives 0x51.
  if (ks >= 'a' && ks <= 'z') return static_cast<WORD>(ks - 'a' + 'A');
  if ((ks >= 'A' && ks <= 'Z') || (ks >= '0' && ks <= '9')) return static_cast<WORD>(ks);
  // Keypad digits count up from VK_NUMPAD0: 0xffb3 is offset 3, which gives VK_NUMPAD0 + 3.
  if (ks >= 0xffb0 && ks <= 0xffb9) return static_cast<WORD>(VK_NUMPAD0 + (ks - 0xffb0));
  // 0xffc2 is offset 4 from 0xffbe, which gives VK_F1 + 4, that is VK_F5.
  if (ks >= 0xffbe && ks <= 0xffd5) return static_cast<WORD>(VK_F1 + (ks - 0xffbe));  // F1..F24
  for (const KeyPair& k : kKeys)
    if (k.keysym == ks) return k.vk;
  return 0;
}

uint32_t UnicodeOfKeysym(unsigned long ks) {
  // In these two ranges the keysym is its own code point.
  if ((ks >= 0x20 && ks <= 0x7e) || (ks >= 0xa0 && ks <= 0xff)) return static_cast<uint32_t>(ks);
  // A keysym whose top byte is 0x01 carries its code point in the low 24 bits: 0x01000416 gives
  // 0x416.
  if ((ks & 0xff000000ul) == 0x01000000ul) return static_cast<uint32_t>(ks & 0x00ffffffu);
  for (const CharPair& c : kLegacyChars)
    if (c.keysym == ks) return c.unicode;
  // Editing keys become their control codes and keypad operators become ASCII, so they type the
  // same thing as the main keyboard.
  switch (ks) {
    case 0xff08: return 0x08;
    case 0xff09: case 0xfe20: case 0xff89: return 0x09;
    case 0xff0d: case 0xff8d: return 0x0D;
    case 0xff1b: return 0x1B;
    case 0xff80: return ' ';
    case 0xffaa: return '*';
    case 0xffab: return '+';
    case 0xffac: return ',';
    case 0xffad: return '-';
    case 0xffae: return '.';
    case 0xffaf: return '/';
    case 0xffbd: return '=';
    default: break;
  }
  // A keypad digit types its digit: 0xffb7 is offset 7, which gives '7'.
  if (ks >= 0xffb0 && ks <= 0xffb9) return static_cast<uint32_t>('0' + (ks - 0xffb0));
  // A character of another older set (Cyrillic, Greek...) without an entry above.
  if (ks >= 0x100 && ks < 0xfe00) return 0xFFFD;
  // Anything left, such as modifiers, cursor keys and function keys, types nothing.
  return 0;
}

namespace {
char16_t CharOfUnicode(uint32_t u, bool ctrl) {
  if (u == 0) return 0;
  // With Ctrl held, a letter of either case becomes 1..26 ('c' gives 3), control codes pass
  // through unchanged, and any other character gives 0, so Ctrl+digit types nothing.
  if (ctrl) {
    if (u >= 'a' && u <= 'z') return static_cast<char16_t>(u - 'a' + 1);
    if (u >= 'A' && u <= 'Z') return static_cast<char16_t>(u - 'A' + 1);
    return u < 0x20 ? static_cast<char16_t>(u) : 0;
  }
  if (u < 0x20) return static_cast<char16_t>(u);
  // DEL and characters outside the 16-bit range cannot go through the code page, so they become
  // '?'.
  if (u == 0x7f || u > 0xffff) return u'?';
  const char16_t w = static_cast<char16_t>(u);
  const char a = WideCharToAnsi(w);
  // '?' back from the code page means it has no such character.
  if (a == '?' && w != u'?') return u'?';
  return AnsiCharToWide(static_cast<unsigned char>(a));
}

}  // namespace

char16_t CharOfKeysym(unsigned long ks, bool ctrl) { return CharOfUnicode(UnicodeOfKeysym(ks), ctrl); }

namespace {
// Calls take(code point) for each well-formed character of the text, control
// codes left out; stray and malformed bytes are skipped.
template <typename Take>
void ForEachTextChar(std::string_view utf8, Take take) {
  size_t i = 0;
  while (i < utf8.size()) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    // The lead byte gives the count of continuation bytes: 0xE2 matches 0xE0 under mask 0xF0, so
    // extra is 2. A continuation byte met at this point counts as stray.
    const int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    // A sequence whose last byte would fall past the end is dropped one byte at a time.
    if (extra < 0 || (extra > 0 && i + static_cast<size_t>(extra) >= utf8.size())) {
      ++i;  // a stray byte
      continue;
    }
    // The lead byte keeps 0x3F >> extra payload bits: 0x1F for two-byte sequences, 0x0F for three,
    // 0x07 for four.
    uint32_t u = extra == 0 ? b : b & (0x3F >> extra);
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      const auto c = static_cast<unsigned char>(utf8[i + static_cast<size_t>(k)]);
      // A bad continuation byte does not stop the loop; the whole sequence is rejected afterwards.
      if ((c & 0xC0) != 0x80) ok = false;
      u = (u << 6) | (c & 0x3F);
    }
    if (!ok) {
      // Only the lead byte is skipped, so the byte that broke the sequence is read again as a
      // possible new start.
      ++i;
      continue;
    }
    i += static_cast<size_t>(extra) + 1;
    // Control codes are dropped only after decoding, so they still use up their bytes.
    if (u < 0x20 || u == 0x7F) continue;
    take(u);
  }
}
}  // namespace

std::u16string CharsOfText(std::string_view utf8) {
  std::u16string out;
  // Each code point goes through the same non-Ctrl path as a typed key, so characters above 0xFFFF
  // become '?'.
  ForEachTextChar(utf8, [&](uint32_t u) { out += CharOfUnicode(u, false); });
  return out;
}

std::u16string UnicodeOfText(std::string_view utf8) {
  std::u16string out;
  ForEachTextChar(utf8, [&](uint32_t u) {
    // A code point above 0xFFFF becomes a surrogate pair: U+1F600 minus 0x10000 is 0xF600, which
    // gives 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
    if (u > 0xFFFF) {
      u -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (u >> 10));
      out += static_cast<char16_t>(0xDC00 + (u & 0x3FF));
    } else {
      out += static_cast<char16_t>(u);
    }
  });
  return out;
}

}  // namespace kov
