// The translation dictionary: user-visible texts are written in French (some
// in English) and translated when shown. The text as written, with its
// accented a and e letters made plain, is the key.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// One dictionary line: French (the key, accents stripped), English, Italian,
// German, Spanish, other.
struct TMotsDico {
  std::u16string Col[6];
};

class TDictionary {
 public:
  TDictionary() = default;
  // The index points into the entries: a copy would point into another's.
  TDictionary(const TDictionary&) = delete;
  TDictionary& operator=(const TDictionary&) = delete;
  size_t Count() const { return entries_.size(); }
  const TMotsDico& Entry(size_t i) const { return entries_[i]; }
  void Clear();
  void Add(TMotsDico e);
  // The first entry whose text in column col equals key exactly, or -1.
  int64_t Find(int col, const std::u16string& key) const;

 private:
  std::deque<TMotsDico> entries_;
  std::unordered_map<std::u16string_view, size_t> index_[6];
};

extern TDictionary MainDictionary;
extern TDictionary SecondDictionary;
extern uint8_t UseSecondDictionary;
extern uint8_t MainDicoUnicode;

// Where the language number and the translate flag live: the system
// variables NUMLANG and DOTRANSLATE unless a test binds its own.
void BindDictionaryVariables(int32_t* numLang, uint8_t* doTranslate);
int32_t LanguageNumber();
void SetLanguageNumber(int32_t n);

// Start-up: picks the language, then loads Dico.lng from beside the program.
void StartDictionary();
// The language of the system setting (LC_ALL, LC_MESSAGES, LANG), then
// ForceLang.txt of the current folder when it holds 1 to 5.
int32_t SelectLanguage();

// Empties the dictionary and fills it from the archive entry or the file;
// false when neither exists. Ragged lines are read as far as they go; a
// UTF-16 file with an odd byte count loses only its last byte, with a message.
bool LoadDictionary(std::string_view fileName, TDictionary& dico);

std::u16string TranslateText(const std::u16string& text);
std::u16string TranslateWide(const std::u16string& text);
std::u16string TranslateWithMainDico(const std::u16string& text);
std::u16string TranslateInDictionary(TDictionary& dico, const std::u16string& text);

// The built-ins: TRANSLATE (Windows-1252 in and out, cut to 255) and ADDTODICO.
std::string TranslateBuiltin(std::string_view text);
bool AddToDictionary(std::string_view fileName);

// Windows-1252 bytes E0-E5 become "a", E8-EB become "e".
std::string StripAccents(std::string_view ansi);

// Entries that lookups may append before they stop appending.
inline constexpr size_t kMaxLearnedEntries = 65536;
