#include "runtime/stores/dictionary.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/system/encoding.h"
#include "platform/system/files.h"
#include "runtime/stores/archive.h"
#include "runtime/stores/filehelpers.h"
#include "runtime/stores/sysvars.h"
#include "platform/system/hostreport.h"

TDictionary MainDictionary;
TDictionary SecondDictionary;
uint8_t UseSecondDictionary = 0;
uint8_t MainDicoUnicode = 0;

namespace {

int32_t* g_numLang = &SystemVars.NUMLANG;
uint8_t* g_doTranslate = &SystemVars.DOTRANSLATE;
size_t g_learned = 0;

std::u16string Utf16(const std::string& bytes, bool bigEndian) {
  std::u16string out;
  out.reserve(bytes.size() / 2);
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    out.push_back(static_cast<char16_t>(bigEndian ? (a << 8 | b) : (b << 8 | a)));
  }
  return out;
}

// Field before the first tab; the line keeps what follows it.
std::u16string SplitTabField(std::u16string_view& line) {
  const size_t tab = line.find(u'\t');
  std::u16string field(line.substr(0, tab));
  line = tab == std::u16string_view::npos ? std::u16string_view() : line.substr(tab + 1);
  return field;
}

// A key of plain ASCII has no accent to strip and reads the same in the
// code page: only others go through it.
std::u16string StripAccentsWide(const std::u16string& w) {
  if (std::all_of(w.begin(), w.end(), [](char16_t ch) { return ch < 0x80; })) return w;
  return AnsiToWide(StripAccents(WideToAnsi(w)));
}

void AddLine(std::u16string_view line, TDictionary& dico) {
  TMotsDico e;
  for (int c = 0; c < 6; ++c) e.Col[c] = SplitTabField(line);
  e.Col[0] = StripAccentsWide(e.Col[0]);
  bool any = false;
  for (int c = 0; c < 6; ++c) any = any || (c != 4 && !e.Col[c].empty());
  if (any) dico.Add(std::move(e));
}

// Lines end at CR LF, CR or LF. Each code page byte is one character, so
// 8-bit text is split before it is widened, a line at a time, and a long
// file is never held twice over in wide characters.
template <class Char, class Line>
void AppendLines(std::basic_string_view<Char> text, TDictionary& dico, Line&& add) {
  const Char ends[] = {Char('\r'), Char('\n'), Char(0)};
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of(ends, start);
    if (end == text.npos) end = text.size();
    add(text.substr(start, end - start), dico);
    if (end == text.size()) break;
    start = end + 1;
    if (text[end] == Char('\r') && start < text.size() && text[start] == Char('\n')) ++start;
  }
}

// Reads the dictionary bytes into dico (appending); sets unicode for UTF-16.
void ParseDictionary(const std::string& bytes, std::string_view name, TDictionary& dico, bool& unicode) {
  const bool le = bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
                  static_cast<unsigned char>(bytes[1]) == 0xFE;
  const bool be = bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
                  static_cast<unsigned char>(bytes[1]) == 0xFF;
  unicode = le || be;
  if (unicode && bytes.size() % 2 != 0) {
    ReportToHost("Dictionary " + std::string(name) + ": odd byte count in UTF-16 text, last byte ignored");
  }
  if (unicode) {
    const std::u16string text = Utf16(bytes, be);
    AppendLines(std::u16string_view(text), dico, AddLine);
  } else {
    AppendLines(std::string_view(bytes), dico,
                [](std::string_view line, TDictionary& d) { AddLine(AnsiToWide(line), d); });
  }
}

}  // namespace

void TDictionary::Clear() {
  entries_.clear();
  for (auto& m : index_) m.clear();
}

void TDictionary::Add(TMotsDico e) {
  const size_t at = entries_.size();
  // The entries stay where they are put, so the index keys are their texts.
  const TMotsDico& kept = entries_.emplace_back(std::move(e));
  for (int c = 0; c < 6; ++c) index_[c].try_emplace(std::u16string_view(kept.Col[c]), at);  // keeps the first
}

int64_t TDictionary::Find(int col, const std::u16string& key) const {
  const auto it = index_[col].find(key);
  return it == index_[col].end() ? -1 : static_cast<int64_t>(it->second);
}

void BindDictionaryVariables(int32_t* numLang, uint8_t* doTranslate) {
  g_numLang = numLang ? numLang : &SystemVars.NUMLANG;
  g_doTranslate = doTranslate ? doTranslate : &SystemVars.DOTRANSLATE;
}

int32_t LanguageNumber() { return *g_numLang; }
void SetLanguageNumber(int32_t n) { *g_numLang = n; }

std::string StripAccents(std::string_view ansi) {
  std::string out(ansi);
  for (char& ch : out) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0xE0 && c <= 0xE5) ch = 'a';
    else if (c >= 0xE8 && c <= 0xEB) ch = 'e';
  }
  return out;
}

int32_t SelectLanguage() {
  const char* loc = nullptr;
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) {
      loc = v;
      break;
    }
  }
  // The C locale speaks English.
  std::string lang = loc ? loc : "C";
  lang = lang.substr(0, lang.find_first_of("_.@"));
  int32_t n = 6;
  if (lang == "fr") n = 1;
  else if (lang == "en" || lang == "C" || lang == "POSIX") n = 2;
  else if (lang == "it") n = 3;
  else if (lang == "de") n = 4;
  else if (lang == "es") n = 5;

  std::string forced;
  if (LoadFileBytes("ForceLang.txt", forced)) {
    std::string first = forced.substr(0, forced.find_first_of("\r\n"));
    first = TrimBlanks(first);
    char* end = nullptr;
    long v = 0;
    if (!first.empty() && first[0] == '$') {
      v = std::strtol(first.c_str() + 1, &end, 16);
    } else {
      v = std::strtol(first.c_str(), &end, 10);
    }
    if (!first.empty() && end && *end == '\0' && v >= 1 && v <= 5) n = static_cast<int32_t>(v);
  }
  SetLanguageNumber(n);
  return n;
}

bool LoadDictionary(std::string_view fileName, TDictionary& dico) {
  dico.Clear();
  auto s = OpenMergedFile(fileName);
  if (!s) return false;
  std::string bytes;
  try {
    s->SetPosition(0);
    bytes = s->ReadRest();
  } catch (const std::exception&) {
    return false;
  }
  bool unicode = false;
  ParseDictionary(bytes, fileName, dico, unicode);
  if (&dico == &MainDictionary) MainDicoUnicode = unicode ? 1 : 0;
  return true;
}

void StartDictionary() {
  MainDictionary.Clear();
  SecondDictionary.Clear();
  g_learned = 0;
  SelectLanguage();
  LoadDictionary(ProgramFolder() + "Dico.lng", MainDictionary);
}

std::u16string TranslateInDictionary(TDictionary& dico, const std::u16string& text) {
  const int32_t lang = LanguageNumber();
  if (lang == 1) return text;
  const std::string ansi = WideToAnsi(text);
  double ignored;
  if (TryStrToFloatDot(TrimBlanks(ansi), ignored)) return text;
  if (AnsiToWide(ansi) != text) return text;  // not representable in the code page
  const std::u16string key = AnsiToWide(StripAccents(ansi));
  const int col = lang >= 1 && lang <= 6 ? lang - 1 : 5;
  for (int pass = 0; pass < 6; ++pass) {
    const int64_t at = dico.Find(pass, key);
    if (at < 0) continue;
    const TMotsDico& e = dico.Entry(static_cast<size_t>(at));
    std::u16string r = e.Col[col];
    if (r.empty()) r = e.Col[1];
    // The key itself (a remembered text) is no translation: the text as written.
    if (r.empty() || r == key) return text;
    if (!text.empty() && text.back() == u' ') r += u' ';
    return r;
  }
  // An unknown text shows as written: its accents are only the key's concern.
  // The key is remembered, so a repeated lookup finds it and the dictionary
  // does not grow with every call.
  if (g_learned < kMaxLearnedEntries) {
    TMotsDico e;
    e.Col[col] = key;
    dico.Add(std::move(e));
    ++g_learned;
  }
  return text;
}

std::u16string TranslateText(const std::u16string& text) {
  if (!*g_doTranslate || text.empty()) return text;
  try {
    return TranslateInDictionary(UseSecondDictionary ? SecondDictionary : MainDictionary, text);
  } catch (...) {
    return text;
  }
}

std::u16string TranslateWide(const std::u16string& text) {
  if (text.empty()) return text;
  return TranslateInDictionary(UseSecondDictionary ? SecondDictionary : MainDictionary, text);
}

std::u16string TranslateWithMainDico(const std::u16string& text) {
  if (text.empty()) return text;
  return TranslateInDictionary(MainDictionary, text);
}

std::string TranslateBuiltin(std::string_view text) {
  std::string r = WideToAnsi(TranslateWide(AnsiToWide(text)));
  if (r.size() > 255) r.resize(255);
  return r;
}

bool AddToDictionary(std::string_view fileName) {
  std::string bytes;
  if (!FileExists(fileName) || !LoadFileBytes(fileName, bytes)) return false;
  bool unicode = false;
  ParseDictionary(bytes, fileName, MainDictionary, unicode);
  return true;
}
