// Built-ins that hand over to run-time services, called from compiled scripts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <tuple>
#include <vector>

#include "platform/system/files.h"
#include "platform/tests/support/temp_dir.h"
#include "runtime/stores/archive.h"
#include "runtime/stores/dictionary.h"
#include "runtime/stores/globalvars.h"
#include "runtime/stores/qpuformat.h"
#include "runtime/tests/support/test_global_store.h"
#include "scriptlib/tests/support/compiled_script.h"

namespace {

// Compiles and runs one program; false (with a failure) when either fails.
bool CompileAndRun(CompiledScript& script, ScriptLoader& loader, const std::string& source) {
  // ADD_FAILURE records the error but lets the caller decide whether to stop; every caller here
  // wraps the call in ASSERT_TRUE.
  std::string error;
  if (!script.Compile(source, error) || !script.Run(loader, error)) {
    ADD_FAILURE() << error;
    return false;
  }
  return true;
}

TEST(ServiceBuiltins, AddToDicoExtendsWhatTranslateFinds) {
  CompiledScript script;
  // Each line of a .lng file is a source word, a tab, and its translation.
  WriteWholeFile(script.folder + "/more.lng", "Nouveau\tNew\nFichier\tFile\n");
  // The dictionary is global, so it is emptied before and after the test so that no entries leak
  // between tests.
  MainDictionary.Clear();
  int32_t lang = 2;  // English
  uint8_t doTranslate = 0;
  // The built-ins reach the language and the translate flag through these bound pointers; the flag
  // stays 0, and TRANSLATE still translates once the word is known.
  BindDictionaryVariables(&lang, &doTranslate);
  ScriptLoader loader;
  ASSERT_TRUE(CompileAndRun(script, loader,
                            "VAR OK, NONE : BOOLEAN; BEFORE, AFTER : STRING;\n"
                            "BEGIN\n"
                            "  BEFORE := TRANSLATE('Fichier');\n"
                            "  NONE := ADDTODICO('" + script.folder + "/missing.lng');\n"
                            "  OK := ADDTODICO('" + script.folder + "/more.lng');\n"
                            "  AFTER := TRANSLATE('Fichier');\n"
                            "END."));
  EXPECT_EQ(script.Str("BEFORE"), "Fichier") << "not in the dictionary yet";
  EXPECT_EQ(*script.Address("NONE"), 0);
  EXPECT_EQ(*script.Address("OK"), 1);
  EXPECT_EQ(script.Str("AFTER"), "File") << "translated whatever DOTRANSLATE says";
  // The pointers refer to locals of this test, so they are unbound before those locals go out of
  // scope.
  BindDictionaryVariables(nullptr, nullptr);
  MainDictionary.Clear();
}

TEST(ServiceBuiltins, GetVarLenFindsTheGlobalVariableHoldingAnAddress) {
  TempDir store;
  ASSERT_NO_FATAL_FAILURE(StartTestGlobalStore(store, {{"I", stInteger, 4u}, {"S", stString, 256u}, {"W", stWord, 2u}}));
  // The base is cut to a signed 32-bit value because the script's INTEGER variables hold 32 bits.
  const int64_t base = static_cast<int32_t>(reinterpret_cast<uintptr_t>(GlobalVarsBase()));

  CompiledScript script;
  ScriptLoader loader;
  // Inside S (offset 4), then inside W (offset 260), then below the first.
  ASSERT_TRUE(CompileAndRun(script, loader,
                            "VAR A, START, T, N, A2, START2, T2, N2, A3, START3, T3, N3 : INTEGER;\n"
                            "BEGIN\n"
                            "  A := " + std::to_string(base + 104) + "; START := -1; T := $1200;\n"
                            "  N := GETVARLEN(A, START, T);\n"
                            "  A2 := " + std::to_string(base + 261) + "; N2 := GETVARLEN(A2, START2, T2);\n"
                            "  A3 := " + std::to_string(base - 1) + "; START3 := -7; N3 := GETVARLEN(A3, START3, T3);\n"
                            "END."));
  // base + 104 lies inside S (offsets 4 to 259), so the length is 256, A is moved to S's start and
  // START becomes 4.
  EXPECT_EQ(script.Int("N"), 256);
  EXPECT_EQ(script.Int("A"), base + 4) << "the variable's start";
  EXPECT_EQ(script.Int("START"), 4);
  // T enters as $1200 and leaves as $1209: the high bytes stay and the low byte takes S's type
  // code, 9.
  EXPECT_EQ(script.Int("T"), 0x1209) << "only the low byte takes the type";
  // base + 261 is the second byte of W, so the length is 2, the start 260 and the type code 20.
  EXPECT_EQ(script.Int("N2"), 2);
  EXPECT_EQ(script.Int("START2"), 260);
  EXPECT_EQ(script.Int("T2"), 20);
  // An address below the store finds nothing: the result is 0 and START3 keeps its -7.
  EXPECT_EQ(script.Int("N3"), 0);
  EXPECT_EQ(script.Int("START3"), -7) << "nothing written for an address below the store";
  // The global store is stopped so that later tests do not see it.
  StopGlobalStore();
}

TEST(ServiceBuiltins, ExtractResCopiesTheSourceOrAnswersFalse) {
  CompiledScript script;
  InitMergedArchive("/nonexistent");  // nothing appended: the disk file is the source
  WriteWholeFile(script.folder + "/src.txt", "contents");
  // old.txt is longer than the new contents, so the REPLACED check shows that the target is
  // truncated, not overwritten in place.
  WriteWholeFile(script.folder + "/old.txt", "a longer old text");
  const std::string f = script.folder;
  ScriptLoader loader;
  ASSERT_TRUE(CompileAndRun(script, loader,
                            "VAR COPIED, REPLACED, NOWHERE : BOOLEAN;\n"
                            "BEGIN\n"
                            "  COPIED := EXTRACTRES('" + f + "/src.txt', '" + f + "/dst.txt');\n"
                            "  REPLACED := EXTRACTRES('" + f + "/src.txt', '" + f + "/old.txt');\n"
                            "  NOWHERE := EXTRACTRES('" + f + "/none.txt', '" + f + "/out.txt');\n"
                            "END."));
  EXPECT_EQ(*script.Address("COPIED"), 1);
  EXPECT_EQ(ReadWholeFile(f + "/dst.txt"), "contents");
  EXPECT_EQ(*script.Address("REPLACED"), 1);
  EXPECT_EQ(ReadWholeFile(f + "/old.txt"), "contents");
  EXPECT_EQ(*script.Address("NOWHERE"), 0);
  // A missing source answers false and creates no target file.
  EXPECT_FALSE(FileExists(f + "/out.txt"));
}

}  // namespace
