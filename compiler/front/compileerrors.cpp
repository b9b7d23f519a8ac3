/*
 * Holds the compiler's fixed error texts, a table of their current versions built on first use,
 * and the record of a compile's first error. CompilerErrorText reads that table by number.
 * TranslateCompilerErrorTexts overwrites the table from the texts as written. Report keeps only
 * the first text it is given, fitted to the maximum length by FitCompileErrorText.
 */
#include "compiler/front/compileerrors.h"

#include <array>

// The entry order must match the numbers in CompilerErrorNumber and the count kCompilerErrorCount.
// Some literals are split after a \x escape because a hex escape would otherwise absorb a
// following hex letter, such as the f that follows.
const char* const kCompilerErrorTextsAsWritten[kCompilerErrorCount] = {
    "[ Manquant",  // 0
    "Identificateur Inconnu",  // 1
    "Point Manquant",  // 2
    ": Non trouv\xE9",  // 3
    "; Manquant",  // 4
    ") Manquante",  // 5
    "Identificateur Manquant",  // 6
    "= Manquant",  // 7
    " Non Autoris\xE9",  // 8
    " D\xE9j\xE0 d\xE9" "fini",  // 9
    "Egal Non trouv\xE9",  // 10
    " D\xE9j\xE0 d\xE9" "fini en variable",  // 11
    " Type d\xE9j\xE0 d\xE9" "fini",  // 12
    " Type Inconnu",  // 13
    "Valeur num\xE9rique Manquante",  // 14
    ". Manquant",  // 15
    "] Manquant",  // 16
    "Dimension incoh\xE9rente",  // 17
    "Of manquant",  // 18
    "Caract\xE8re Erron\xE9",  // 19
    " D\xE9j\xE0 d\xE9" "fini en Equivalence",  // 20
    "Exit Non Autoris\xE9",  // 21
    " Existe en Var",  // 22
    "Expression Num\xE9rique Manquante",  // 23
    "( Manquante",  // 24
    ":= Manquant",  // 25
    "Param\xE8tre Manquant",  // 26
    "Then Manquant",  // 27
    "Do Manquant",  // 28
    "Until Manquant",  // 29
    "Expression non Bool\xE9" "enne",  // 30
    "End Manquant",  // 31
    "Constante Enti\xE8re Manquante",  // 32
    "Begin Manquant",  // 33
    "Erreur Compilation",  // 34
    "Bit doit \xEAtre entre 0 et 31",  // 35
    "Type IntBool Non valide ici",  // 36
    "Record Inconnu",  // 37
    " Variable inconnue",  // 38
    "Bit doit \xEAtre entre 0 et 15",  // 39
    "Affectation record Non trait\xE9",  // 40
    " D\xE9j\xE0 Existante",  // 41
    "Est un Mot R\xE9serv\xE9",  // 42
    "Type de Retour de Fonction Inconnu",  // 43
    "Nom de DLL Manquant",  // 44
    "Nom procedure ind\xE9" "fini",  // 45
    "Fonction ",  // 46
    " Non d\xE9" "finie",  // 47
    ".Qpu non trouv\xE9",  // 48
    " D\xE9j\xE0 d\xE9" "fini en Var",  // 49
    "Read/Write Manquant",  // 50
    "Equivalence ",  // 51
    " Inexistante",  // 52
    " N'est pas une Variable",  // 53
    "Expression Manquante Avant ",  // 54
    "Erreur type de param\xE8tres",  // 55
    "Type de Variable Invalide",  // 56
    "Types Diff\xE9rents",  // 57
    "Expression Non Enti\xE8re",  // 58
    "To ou DownTo Manquant",  // 59
    "Erreur de Syntaxe",  // 60
    " Fichier Programme Inexistant",  // 61
    "Nom de Procedure ou de fonction dupliqu\xE9 ou correspond \xE0 une variable",  // 62
    "Erreur Commentaire } Manquante",  // 63
    "El\xE9ment de Structure Inconnu",  // 64
    "Calcul Impossible en mode reel",  // 65
    "Type de retour de fonction invalide",  // 66
    "Bit doit \xEAtre entre 0 et 7",  // 67
    "Record trop important",  // 68
};

namespace {

// A function-local static built once on first use, so the table exists even if it is read during
// other static initialisation.
std::array<std::string, kCompilerErrorCount>& Texts() {
  static std::array<std::string, kCompilerErrorCount> texts = [] {
    std::array<std::string, kCompilerErrorCount> t;
    for (int i = 0; i < kCompilerErrorCount; ++i) t[i] = kCompilerErrorTextsAsWritten[i];
    return t;
  }();
  return texts;
}

}  // namespace

// An out-of-range number returns an empty static string instead of indexing past the array. The
// returned reference stays valid, but its contents change if the texts are translated later.
const std::string& CompilerErrorText(int number) {
  static const std::string empty;
  if (number < 0 || number >= kCompilerErrorCount) return empty;
  return Texts()[number];
}

void TranslateCompilerErrorTexts(const std::function<std::string(const std::string&)>& translate) {
  // Each translation starts from the text as written, not the current one, so a second call does
  // not translate a translation.
  for (int i = 0; i < kCompilerErrorCount; ++i)
    Texts()[i] = translate(kCompilerErrorTextsAsWritten[i]);
}

std::string FitCompileErrorText(std::string_view text) {
  if (text.size() <= kCompileErrorMaxLength) return std::string(text);
  // Its longest word (a name, a path) loses its middle.
  size_t best = 0, bestLength = 0;
  // Words are split on single spaces. The strict > keeps the first of several equally long words.
  for (size_t i = 0; i < text.size();) {
    size_t j = text.find(' ', i);
    if (j == std::string_view::npos) j = text.size();
    if (j - i > bestLength) best = i, bestLength = j - i;
    i = j + 1;
  }
  static constexpr std::string_view kGap = "...";
  static constexpr size_t kKept = 8;  // of the word, at least
  const size_t over = text.size() - kCompileErrorMaxLength;
  // If the longest word cannot lose the excess plus the gap and still keep 8 characters, the text
  // is simply cut at the maximum length. Otherwise, for a 265-byte text whose longest word is 40
  // long: over = 10, keep = 27, head = 14, tail = 13. The word becomes 14 + 3 + 13 = 30 characters
  // and the text exactly 255.
  if (bestLength < over + kGap.size() + kKept) return std::string(text.substr(0, kCompileErrorMaxLength));
  const size_t keep = bestLength - over - kGap.size();
  const size_t head = (keep + 1) / 2;
  std::string out(text.substr(0, best + head));
  out += kGap;
  out += text.substr(best + bestLength - (keep - head));
  return out;
}

// Once text_ is set, later calls change nothing, not even the stop flag or the position.
// Substituting the syntax text for an empty one keeps HasError, which tests text_, true.
bool CompileErrorState::Report(std::string_view text, int32_t line, int32_t column) {
  if (!text_.empty()) return false;
  stop_ = true;
  // An empty text would leave the compile looking successful.
  if (text.empty()) text = CompilerErrorText(kErrSyntax);
  text_ = FitCompileErrorText(text);
  line_ = line;
  column_ = column;
  return true;
}
