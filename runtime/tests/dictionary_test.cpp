/*
 * Checks loading of tab-separated translation dictionaries and lookups against them. Each line
 * holds one text per language column, French first. The fixture writes the same table as
 * Windows-1252 and as UTF-16 in both byte orders with a byte-order mark, and all three must load
 * the same entries. MainDictionary, the bound variables and UseSecondDictionary are global, so
 * SetUp resets them. Lookups pick the language with SetLanguageNumber, where 1, French, returns
 * the text unchanged.
 */
#include "runtime/stores/dictionary.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/system/encoding.h"
#include "platform/tests/support/temp_dir.h"
#include "runtime/stores/archive.h"

namespace {

// Converts UTF-8 literals to the UTF-16 strings the dictionary stores and compares.
std::u16string W(const char* utf8) { return Utf8ToWide(utf8); }

// French, English, Italian, German, Spanish, other.
const char* kDico =
    "Fichier\tFile\tArchivio\tDatei\tArchivo\tPlik\n"
    "Ouvrir\tOpen\t\tOeffnen\t\t\n"
    "Vide\t\t\t\t\t\n"
    "Rien\t\t\t\t\t\n"
    "Cet \u00e9t\u00e9\tThis summer\tQuesta estate\n"
    "Entr\u00e9e\tInput\tIngresso\tEingang\tEntrada\tWejscie\textra\tignored\n"
    "\t\t\t\tonly spanish\t\n"
    "ragged\n"
    "Fermer \tClose\tChiudi\n";

class Dictionary : public ::testing::Test {
 protected:
  void SetUp() override {
    // Written in binary mode so line ends stay LF in every fixture derived from it.
    std::ofstream(dir_ + "/dico.utf8", std::ios::binary) << kDico;
    // Fixtures in each encoding, made by iconv.
    Sh("iconv -f UTF-8 -t WINDOWS-1252 " + dir_ + "/dico.utf8 > " + dir_ + "/dico1252.lng");
    // \377\376 is the UTF-16LE byte-order mark FF FE, written ahead of the converted text.
    // \376\377, FE FF, marks big-endian.
    Sh("(printf '\\377\\376'; iconv -f UTF-8 -t UTF-16LE " + dir_ + "/dico.utf8) > " + dir_ + "/dicole.lng");
    Sh("(printf '\\376\\377'; iconv -f UTF-8 -t UTF-16BE " + dir_ + "/dico.utf8) > " + dir_ + "/dicobe.lng");
    InitMergedArchive("/nonexistent");
    // With no variables bound, lookups use the language from SetLanguageNumber and do translate.
    BindDictionaryVariables(nullptr, nullptr);
    UseSecondDictionary = 0;
  }
  // An ASSERT in a helper returns only from the helper, not from the test.
  static void Sh(const std::string& cmd) { ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd; }
  TempDir tmp_;
  // Members initialise in declaration order, so tmp_ exists before its path is taken.
  std::string dir_ = tmp_.path();
};

TEST_F(Dictionary, EachEncodingReadsTheSameEntries) {
  for (const char* f : {"dico1252.lng", "dicole.lng", "dicobe.lng"}) {
    ASSERT_TRUE(LoadDictionary(dir_ + "/" + f, MainDictionary)) << f;
    EXPECT_EQ(MainDictionary.Count(), 8u) << f;  // the line with only a Spanish text is skipped
    // MainDicoUnicode is set only for the two UTF-16 files.
    EXPECT_EQ(MainDicoUnicode, std::string(f) != "dico1252.lng") << f;
    EXPECT_EQ(MainDictionary.Entry(4).Col[0], W("Cet ete")) << f;  // key stripped of accents
    // Columns past the sixth, 'extra' and 'ignored', are dropped, which leaves Col[5] as the last
    // column.
    EXPECT_EQ(MainDictionary.Entry(5).Col[5], W("Wejscie")) << f;
    EXPECT_EQ(MainDictionary.Entry(6).Col[0], W("ragged")) << f;
  }
  // A failed load still leaves the dictionary empty.
  EXPECT_FALSE(LoadDictionary(dir_ + "/none.lng", MainDictionary));
  EXPECT_EQ(MainDictionary.Count(), 0u);
}

TEST_F(Dictionary, LookupTable) {
  ASSERT_TRUE(LoadDictionary(dir_ + "/dicole.lng", MainDictionary));
  struct Case {
    int lang;
    const char* in;
    const char* out;
  } cases[] = {
      {1, "Fichier", "Fichier"},           // French: unchanged
      {1, "Inconnu \u00e9", "Inconnu \u00e9"},
      {2, "Fichier", "File"},
      {4, "Fichier", "Datei"},
      {6, "Fichier", "Plik"},
      {3, "Ouvrir", "Open"},               // empty Italian: the English text
      {2, "Vide", "Vide"},                 // every translation empty: the text
      {2, "Fermer ", "Close "},            // a trailing blank is kept
      {2, "  12 ", "  12 "},               // numbers stay
      {5, "3.5", "3.5"},
      {3, "1E3", "1E3"},
      {2, "Cet \u00e9t\u00e9", "This summer"},
      {2, "Cet ete", "This summer"},
      {2, "Cet \u00e9t\u00e9 ", "Cet \u00e9t\u00e9 "},  // the blank is part of the key: unknown
      {3, "Entr\u00e9e", "Ingresso"},
      {4, "Input", "Eingang"},             // a key from the English column
      {2, "\u00e0 la ligne", "\u00e0 la ligne"},  // unknown: the text as written
  };
  // Keys match without accents, so 'Cet ete' finds the 'Cet été' row. The English column also
  // serves as a key, which is why 'Input' in German gives 'Eingang'.
  for (const auto& c : cases) {
    SetLanguageNumber(c.lang);
    EXPECT_EQ(WideToUtf8(TranslateText(W(c.in))), c.out) << c.lang << " " << c.in;
  }
}

TEST_F(Dictionary, UnknownTextsAreLearnedOnce) {
  SetLanguageNumber(2);
  const size_t before = MainDictionary.Count();
  // The first miss adds the text as a new entry and the four repeats find it, so the count rises
  // by exactly one.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(TranslateText(W("D\u00e9j\u00e0 vu")), W("D\u00e9j\u00e0 vu")) << i;
  EXPECT_EQ(MainDictionary.Count(), before + 1);
  SetLanguageNumber(1);
  // With French selected the text comes back without a lookup, so nothing is added.
  TranslateText(W("Tout nouveau"));
  EXPECT_EQ(MainDictionary.Count(), before + 1);
}

TEST_F(Dictionary, FlagsAndBuiltins) {
  ASSERT_TRUE(LoadDictionary(dir_ + "/dico1252.lng", MainDictionary));
  int32_t lang = 2;
  uint8_t doTranslate = 0;
  // TranslateText now reads these locals, and later lines change them in place.
  BindDictionaryVariables(&lang, &doTranslate);
  EXPECT_EQ(TranslateText(W("Fichier")), W("Fichier"));  // translation off
  EXPECT_EQ(TranslateWide(W("Fichier")), W("File"));     // whatever the flag says
  // The literal is split so the hex escape takes only E9 and does not swallow the following e.
  EXPECT_EQ(TranslateBuiltin("Entr\xE9" "e"), "Input");
  doTranslate = 1;
  UseSecondDictionary = 1;
  EXPECT_EQ(TranslateText(W("Fichier")), W("Fichier"));  // second dictionary is empty
  // TranslateWithMainDico uses the main dictionary whatever UseSecondDictionary says.
  EXPECT_EQ(TranslateWithMainDico(W("Fichier")), W("File"));
  UseSecondDictionary = 0;
  std::ofstream(dir_ + "/more.lng", std::ios::binary) << "Nouveau\tNew\n";
  // AddToDictionary adds the file's rows to the main dictionary and fails on a missing file.
  EXPECT_TRUE(AddToDictionary(dir_ + "/more.lng"));
  EXPECT_FALSE(AddToDictionary(dir_ + "/missing.lng"));
  EXPECT_EQ(TranslateText(W("Nouveau")), W("New"));
  EXPECT_EQ(TranslateText(W("Fichier")), W("File"));  // nothing cleared
  BindDictionaryVariables(nullptr, nullptr);
}

TEST_F(Dictionary, OddUtf16AndEmptyInput) {
  // One extra byte makes the UTF-16 length odd. The stray byte is ignored and all eight entries
  // still load.
  Sh("(cat " + dir_ + "/dicole.lng; printf 'x') > " + dir_ + "/odd.lng");
  ASSERT_TRUE(LoadDictionary(dir_ + "/odd.lng", MainDictionary));
  EXPECT_EQ(MainDictionary.Count(), 8u);
  Sh("printf '' > " + dir_ + "/empty.lng");
  // An empty file loads successfully and gives no entries.
  EXPECT_TRUE(LoadDictionary(dir_ + "/empty.lng", MainDictionary));
  EXPECT_EQ(MainDictionary.Count(), 0u);
}

TEST_F(Dictionary, LanguageChoice) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // SelectLanguage looks for the force file in the current folder, so the test works inside the
  // temporary folder and returns to the old one at the end.
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  struct Case {
    const char* lang;
    const char* force;  // nullptr: no file
    int expect;
  } cases[] = {
      {"fr_FR.UTF-8", nullptr, 1}, {"en_US", nullptr, 2}, {"it_IT", nullptr, 3}, {"de_DE", nullptr, 4},
      {"es_ES", nullptr, 5},       {"pl_PL", nullptr, 6}, {"C", nullptr, 2},     {"fr_FR", "2\r\n", 2},
      {"fr_FR", "$4", 4},          {"fr_FR", "6", 1},     {"fr_FR", "0", 1},     {"fr_FR", "", 1},
      {"de_DE", "abc", 4},
  };
  // Cleared so that only LANG varies between cases.
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  for (const auto& c : cases) {
    setenv("LANG", c.lang, 1);
    unlink("ForceLang.txt");
    if (c.force) std::ofstream("FORCELANG.TXT", std::ios::binary) << c.force;  // any letter case
    EXPECT_EQ(SelectLanguage(), c.expect) << c.lang << " " << (c.force ? c.force : "-");
    unlink("FORCELANG.TXT");
  }
  ASSERT_EQ(chdir(cwd), 0);
}

}  // namespace
