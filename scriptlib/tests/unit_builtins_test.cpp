// Variables of other units by name, unit loading and listing, the current
// figure's identity, and speech.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "platform/controls/forms.h"
#include "platform/system/process.h"
#include "platform/tests/support/temp_dir.h"
#include "runtime/stores/sysvars.h"
#include "runtime/screens/figurestate.h"
#include "scriptlib/core/loader.h"
#include "scriptlib/tests/support/builtin_body_call.h"
#include "scriptlib/tests/support/compiled_script.h"

namespace {

// Fixture: every test starts with a fresh loader that holds unit OTHER, whose main block has
// already set N to -300 and W to 65535. THIRD is compiled into the same folder but left unloaded,
// so a script can load it itself.
class UnitVariables : public ::testing::Test {
 protected:
  void SetUp() override {
    loader_ = std::make_unique<ScriptLoader>();
    std::string error;
    // OTHER's interface gives the by-name tests one variable of each kind they read and write:
    // INTEGER, WORD, BOOLEAN and STRING.
    ASSERT_TRUE(script_.Compile("UNIT Other; INTERFACE VAR N : INTEGER; W : WORD; B : BOOLEAN; S : STRING;\n"
                                "IMPLEMENTATION BEGIN N := -300; W := 65535; END.",
                                error, "OTHER"))
        << error;
    ASSERT_TRUE(script_.Compile("UNIT Third; INTERFACE VAR T : INTEGER; IMPLEMENTATION END.", error, "THIRD"))
        << error;
    // Only OTHER is loaded here. The outcome is judged by LoaderLastError being empty, not by the
    // call's return value.
    loader_->LoadQpuFile(script_.folder + "/OTHER.QPU");
    ASSERT_EQ(loader_->LoaderLastError, "");
  }
  // Runs a program (named P) in the loader that already holds OTHER.
  void Run(const std::string& source) {
    std::string error;
    ASSERT_TRUE(script_.Compile(source, error)) << error;
    // Running P in the same loader lets its GETQPUVALUE and SETQPUVALUE calls reach OTHER's
    // variables by name.
    ASSERT_TRUE(script_.Run(*loader_, error)) << error;
  }

  CompiledScript script_;
  std::unique_ptr<ScriptLoader> loader_;
};

// A name is "variable unit" and is matched regardless of case, so 'n other' reads N.
TEST_F(UnitVariables, ReadAndWriteByNameAndTypeCode) {
  Run("VAR N, W, B1, B2, S, N2, N3, NONE : STRING; TY, TN : INTEGER;\n"
      "BEGIN\n"
      "  N := GETQPUVALUE('n other');\n"
      "  W := GETQPUVALUE('W OTHER');\n"
      "  SETQPUVALUE('B OTHER', 'true'); B1 := GETQPUVALUE('B OTHER');\n"
      "  SETQPUVALUE('B OTHER', 'True'); B2 := GETQPUVALUE('B OTHER');\n"
      "  SETQPUVALUE('S OTHER', '12abc'); S := GETQPUVALUE('S OTHER');\n"
      "  SETQPUVALUE('N OTHER', '12abc'); N2 := GETQPUVALUE('N OTHER');\n"
      "  SETQPUVALUE('N OTHER', N); N3 := GETQPUVALUE('N OTHER');\n"
      "  SETQPUVALUE('NOPE OTHER', '1'); NONE := GETQPUVALUE('NOPE OTHER');\n"
      "  TY := GETQPUTYPE('MOTOR.3'); TN := GETQPUTYPE('NOPE');\n"
      "END.\n");
  EXPECT_EQ(script_.Str("N"), "-300");
  EXPECT_EQ(script_.Str("W"), "65535");
  // Writing 'true' leaves B at False and only the exact text 'True' sets it, so boolean text is
  // matched with its case.
  EXPECT_EQ(script_.Str("B1"), "False");
  EXPECT_EQ(script_.Str("B2"), "True");
  EXPECT_EQ(script_.Str("S"), "12abc");
  // '12abc' into an INTEGER keeps its leading digits, 12. A STRING takes the text unchanged.
  EXPECT_EQ(script_.Str("N2"), "12");
  EXPECT_EQ(script_.Str("N3"), "-300");
  // A write to an unknown variable has no effect that can be seen, and reading it gives an empty
  // string.
  EXPECT_EQ(script_.Str("NONE"), "");
  EXPECT_EQ(script_.Int("TY"), 3);
  EXPECT_EQ(script_.Int("TN"), 18);
}

// GETPROGNAME indexes the loader's units in load order. Index 0 is OTHER, which the fixture
// loaded, shown with the ***SYSTEM*** mark. Index 2 is THIRD, loaded by the script, shown without
// the mark. Index 3 is past the end and gives an empty string.
TEST_F(UnitVariables, ScriptLoadedUnitsAreListedWithoutTheSystemMark) {
  const std::string third = script_.folder + "/THIRD.QPU";
  Run("VAR OK, MISSING : BOOLEAN; P0, P2, OUTSIDE : STRING; SELF, UNLOADED : INTEGER;\n"
      "BEGIN\n"
      "  OK := QPLOAD('" + third + "');\n"
      "  MISSING := QPLOAD('" + script_.folder + "/NONE.QPU');\n"
      "  P0 := GETPROGNAME(0); P2 := GETPROGNAME(2); OUTSIDE := GETPROGNAME(3);\n"
      "  SELF := QPUNLOAD('P');\n"
      "  UNLOADED := QPUNLOAD('THIRD');\n"
      "END.\n");
  // The BOOLEAN is read back through a wider integer, so only its low byte is compared.
  EXPECT_EQ(script_.Int("OK") & 0xFF, 1);
  EXPECT_EQ(script_.Int("MISSING") & 0xFF, 0);
  EXPECT_EQ(script_.Str("P0"), "***SYSTEM***OTHER");
  EXPECT_EQ(script_.Str("P2"), "THIRD");
  EXPECT_EQ(script_.Str("OUTSIDE"), "");
  // A unit cannot pull its own code from under itself.
  EXPECT_EQ(script_.Int("SELF"), -1);
  // The refused unload leaves P loaded.
  EXPECT_NE(loader_->FindProgram("P"), nullptr);
  // The successful unload of THIRD returns 2 and removes it from the loader.
  EXPECT_EQ(script_.Int("UNLOADED"), 2);
  EXPECT_EQ(loader_->FindProgram("THIRD"), nullptr);
}

// OTHER.QPU is recompiled with N := 7 after the fixture loaded it. The first QPLOAD therefore sees
// a new file and reloads it, running its main block. The second QPLOAD of the unchanged file does
// nothing, which is why the 9 written in between survives.
TEST_F(UnitVariables, AUnitCompiledAgainIsLoadedAgainAndTheSameFileIsNot) {
  std::string error;
  ASSERT_TRUE(script_.Compile("UNIT Other; INTERFACE VAR N : INTEGER; IMPLEMENTATION BEGIN N := 7; END.", error,
                              "OTHER"))
      << error;
  const std::string other = script_.folder + "/OTHER.QPU";
  Run("VAR FRESH, KEPT : STRING;\n"
      "BEGIN\n"
      "  QPLOAD('" + other + "'); FRESH := GETQPUVALUE('N OTHER');\n"
      "  SETQPUVALUE('N OTHER', '9'); QPLOAD('" + other + "'); KEPT := GETQPUVALUE('N OTHER');\n"
      "END.\n");
  EXPECT_EQ(script_.Str("FRESH"), "7");
  EXPECT_EQ(script_.Str("KEPT"), "9");
}

// A number past 32 bits is refused whole, not read up to where it overflows.
TEST_F(UnitVariables, IntegersThatOverflowAreRefused) {
  // Each case names a variable, the text written to it, and the value read back afterwards.
  struct Case {
    const char* variable;
    const char* text;
    const char* after;  // what GETQPUVALUE gives afterwards
  };
  // Traces: 2147483648 is one past the 32-bit maximum, so N keeps -300, while 2147483647 is taken
  // whole. In " 77xyz" the leading blank is skipped and the digits 77 are read. For W, 65537 keeps
  // its low 16 bits, which is 65537 - 65536 = 1.
  const Case cases[] = {
      {"N OTHER", "99999999999", "-300"},      {"N OTHER", "2147483648", "-300"},
      {"N OTHER", "-2147483649", "-300"},      {"N OTHER", "$1FFFFFFFF", "-300"},
      {"W OTHER", "9999999999999", "65535"},   {"N OTHER", "2147483647", "2147483647"},
      {"N OTHER", "-2147483648", "-2147483648"}, {"N OTHER", " 77xyz", "77"},
      {"W OTHER", "65537", "1"},  // its low 16 bits, as before
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.variable) + " := " + c.text);
    // Both variables are reset on every pass, so a write refused in one case cannot change the
    // value the next case expects.
    BuiltinBodyCall("SETQPUVALUE").Str(0, "N OTHER").Str(1, "-300").Run();
    BuiltinBodyCall("SETQPUVALUE").Str(0, "W OTHER").Str(1, "65535").Run();
    // BuiltinBodyCall runs the built-in's body directly, with no compiled script around it.
    BuiltinBodyCall("SETQPUVALUE").Str(0, c.variable).Str(1, c.text).Run();
    BuiltinBodyCall get("GETQPUVALUE");
    get.Str(0, c.variable).Run();
    EXPECT_EQ(get.result.Str(), c.after);
  }
}

// A newer file of a unit whose code runs, or that a running unit uses, is
// refused with the reason; once nothing runs it, it replaces the old one.
TEST_F(UnitVariables, AUnitInUseIsReplacedOnlyOnceNothingRunsIt) {
  std::string error;
  const std::string newer = script_.folder + "/new";
  std::filesystem::create_directory(newer);
  CompiledScript fresh;
  fresh.folder = newer;
  ASSERT_TRUE(fresh.Compile("UNIT Other; INTERFACE VAR N : INTEGER; W : WORD; B : BOOLEAN; S : STRING;\n"
                            "IMPLEMENTATION BEGIN N := 7; END.",
                            error, "OTHER"))
      << error;
  // P USES OTHER, so while P runs OTHER counts as in use. The QPLOAD of the newer file fails with
  // its reason, and QPUNLOAD returns -1. SEEN = -300 shows the old code still served P.
  Run("USES OTHER; VAR OK : BOOLEAN; GONE, SEEN : INTEGER;\n"
      "BEGIN\n"
      "  OK := QPLOAD('" + newer + "/OTHER.QPU');\n"
      "  GONE := QPUNLOAD('OTHER');\n"
      "  SEEN := N;\n"
      "END.\n");
  EXPECT_EQ(script_.Int("OK") & 0xFF, 0);
  EXPECT_EQ(loader_->LoaderLastError, newer + "/OTHER.QPU: OTHER is in use; its newer file is not loaded");
  EXPECT_EQ(script_.Int("GONE"), -1);
  EXPECT_EQ(script_.Int("SEEN"), -300);

  // Nothing runs now: the newer file replaces it, and P, which uses it, goes.
  loader_->LoadQpuFile(newer + "/OTHER.QPU");
  // After Run has returned nothing is running, so the direct load succeeds. P depended on the old
  // OTHER and is dropped with it.
  EXPECT_EQ(loader_->LoaderLastError, "");
  EXPECT_EQ(loader_->FindProgram("P"), nullptr);
  BuiltinBodyCall get("GETQPUVALUE");
  get.Str(0, "N OTHER").Run();
  EXPECT_EQ(get.result.Str(), "7");
}

// 'QPU02' followed by 40 bytes of 0xFF passes the opening check but cannot be linked.
TEST_F(UnitVariables, AUnitThatFailsToLinkIsNoSuccess) {
  // A file that opens and carries the magic but cannot be linked.
  WriteWholeFile(script_.folder + "/BAD.QPU", "QPU02" + std::string(40, '\xFF'));
  BuiltinBodyCall load("QPLOAD");
  load.Str(0, (script_.folder + "/BAD.QPU").c_str()).Run();
  // An ordinal of 0 is QPLOAD's false, and the failure leaves a message in LoaderLastError.
  EXPECT_EQ(load.call.ordinal, 0u);
  EXPECT_NE(loader_->LoaderLastError, "");
}

// LABEL1 sits on HOLDER, and HOLDER sits on the form PANELS. Both controls are created with the
// form as owner.
TEST(CurrentFigureIdentity, NamesKindAndObjectOfTheCurrentFigure) {
  TForm form(nullptr);
  form.SetName("PANELS");
  form.SetBounds(100, 50, 300, 200);
  auto* panel = new TWinControl(&form);
  panel->SetName("HOLDER");
  panel->SetParent(&form);
  panel->SetBounds(10, 20, 100, 100);
  auto* text = new TGraphicControl(&form);
  text->SetName("LABEL1");
  text->SetParent(panel);
  text->ObjKind = 106;
  // CurrentForm and CurrentFigure are globals that these built-ins read. They are saved here and
  // restored at the end so that other tests see them unchanged.
  TCustomForm* savedForm = CurrentForm;
  TControl* savedFigure = CurrentFigure;
  CurrentForm = &form;
  CurrentFigure = text;

  // GETPARENTNAME joins the form's name and the parent's name with a backslash.
  EXPECT_EQ(BuiltinBodyCall("GETPARENTNAME").Run().result.Str(), "PANELS\\HOLDER");
  EXPECT_EQ(BuiltinBodyCall("GETOBJECTNAME").Run().result.Str(), "TGraphicControl");
  // FINDOBJECTNAME matches a class name regardless of case, so 'twincontrol' finds HOLDER. A class
  // with no object gives an empty string.
  EXPECT_EQ(BuiltinBodyCall("FINDOBJECTNAME").Str(0, "twincontrol").Run().result.Str(), "HOLDER");
  EXPECT_EQ(BuiltinBodyCall("FINDOBJECTNAME").Str(0, "TQEdit").Run().result.Str(), "");
  // TYPEFIG returns the ObjKind set on the figure above.
  EXPECT_EQ(BuiltinBodyCall("TYPEFIG").Run().call.ordinal, 106u);
  // A plain text figure has no screen object.
  EXPECT_EQ(BuiltinBodyCall("GETHDLECOMPONENT").Run().call.ordinal, 0u);
  // Trace: the form's left edge 100 plus the panel's 10 gives 110, and its top 50 plus the panel's
  // 20 gives 70. The call also returns x as its ordinal.
  int32_t x = 0, y = 0;
  CurrentFigure = panel;
  BuiltinBodyCall origin("GETCLIENTORIGIN");
  origin.Ref(0, &x).Ref(1, &y).Run();
  EXPECT_EQ(x, 110);
  EXPECT_EQ(y, 70);
  EXPECT_EQ(origin.call.ordinal, 110u);

  // With no current figure, the built-ins give an empty string and 0.
  CurrentFigure = nullptr;
  EXPECT_EQ(BuiltinBodyCall("GETPARENTNAME").Run().result.Str(), "");
  EXPECT_EQ(BuiltinBodyCall("TYPEFIG").Run().call.ordinal, 0u);
  CurrentForm = savedForm;
  CurrentFigure = savedFigure;
}

// Each of these calls falls back to 0 or an empty value instead of failing.
TEST(RunTimeServices, UnknownNamesAndTheSwitchedOffProfilerGiveNeutralValues) {
  int32_t address = 7;
  BuiltinBodyCall dve("GETDVE");
  // For an unknown entry, GETDVE returns 0 and also writes 0 over the 7 in the address it was
  // handed.
  dve.Str(0, "NO_SUCH_ENTRY").Ref(1, &address).Run();
  EXPECT_EQ(dve.call.ordinal, 0u);
  EXPECT_EQ(address, 0);
  EXPECT_EQ(BuiltinBodyCall("GETCHRONO").Run().call.real, 0);
  EXPECT_EQ(BuiltinBodyCall("PROFILERADD").Str(0, "P").Int(1, 5).Run().call.ordinal, 0u);
  int32_t w = 1, h = 1, palette = 1;
  BuiltinBodyCall bmp("OPENBMP");
  bmp.Str(0, "no_such.bmp").Ref(1, &w).Ref(2, &h).Ref(3, &palette).Run();
  EXPECT_EQ(bmp.call.ordinal, 0u);
  // GETPROGNAME(0) gives an empty string in this test, which loads no unit.
  EXPECT_EQ(BuiltinBodyCall("GETPROGNAME").Int(0, 0).Run().result.Str(), "");
}

// The test is skipped when espeak-ng cannot be found. The text begins with a dash and holds shell
// characters, yet speech must still come out.
TEST(Speech, TheSettingSendsTheSpeechToAWaveFile) {
  std::string voice;
  if (!FindProgram("espeak-ng", voice)) GTEST_SKIP() << "espeak-ng is not installed";
  TempDir dir;
  const std::string wav = dir / "speech.wav";
  // KOV_SPEECH_WAV names the wave file PARLE writes instead of speaking aloud.
  ASSERT_EQ(setenv("KOV_SPEECH_WAV", wav.c_str(), 1), 0);
  BuiltinBodyCall("PARLE").Str(0, "-1 dollar; rm -rf x").Run();
  // The setting is removed right after the call, so it cannot reach later tests.
  unsetenv("KOV_SPEECH_WAV");
  const std::string bytes = ReadWholeFile(wav);
  // A standard WAV header is 44 bytes, so anything longer means sound data was written after the
  // "RIFF" header.
  ASSERT_GT(bytes.size(), 44u);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
}

}  // namespace
