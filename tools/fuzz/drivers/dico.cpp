/*
 * Loads the input as a dictionary file, then translates one fixed word through it.
 */
#include "runtime/stores/dictionary.h"
#include "tools/fuzz/fuzzdriver.h"

void FuzzOne(const uint8_t* data, size_t size) {
  TDictionary dico;
  LoadDictionary(FuzzInputFile(data, size, "Dico.lng"), dico);
  TranslateInDictionary(dico, u"Fichier");
}
