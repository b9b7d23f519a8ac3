// The compiler in-process, against a registration table of its own.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "compiler/parser/scriptcompiler.h"
#include "compiler/tests/support/error_table.h"
#include "runtime/stores/archive.h"
#include "runtime/stores/globalvars.h"
#include "platform/tests/support/temp_dir.h"

namespace {

// Registers PROBE with three by-value Integers followed by an open list. The arrays are static so
// the pointers handed to r stay valid after this function returns.
void ProbeRoutines(const RegisterRoutine& r) {
  static const uint8_t byValue[] = {1, 1, 1, 1};
  static const uint8_t types[] = {stInteger, stInteger, stInteger, stOpenParams};
  static const std::string_view names[] = {"A", "B", "C", "L"};
  r("PROBE", kKindProcedure, nullptr, stNone, 4, byValue, types, names, 1);
}

// True when bytes occurs as one contiguous run anywhere in code; an empty run always matches.
bool Contains(const std::vector<uint8_t>& code, const std::vector<uint8_t>& bytes) {
  return std::search(code.begin(), code.end(), bytes.begin(), bytes.end()) != code.end();
}

TEST(ScriptCompiler, OpenListOfManyItemsPassesItsFullCount) {
  // After three Integers the list goes on the stack: its address, then its
  // highest index, which must not be cut to a signed byte.
  std::string items;
  // 201 items, 0 to 200, so the highest index is 200. That is above 127, so it must travel as the
  // four-byte value the next check looks for.
  for (int i = 0; i < 201; ++i) items += (i ? ", " : "") + std::to_string(i);
  BuiltinRegistrars reg;
  reg.routines = &ProbeRoutines;
  CompileOutput out;
  CompileScriptText("PROGRAM P; BEGIN PROBE(1, 2, 3, " + items + "); END.", reg, out);
  ASSERT_TRUE(out.ok()) << out.errors.Text();
  EXPECT_TRUE(Contains(out.unit.code, {0x68, 200, 0, 0, 0}));  // PUSH 200

  // Three list items give highest index 2, which fits the two-byte push of a byte value.
  CompileScriptText("PROGRAM P; BEGIN PROBE(1, 2, 3, 5, 6, 7); END.", reg, out);
  ASSERT_TRUE(out.ok()) << out.errors.Text();
  EXPECT_TRUE(Contains(out.unit.code, {0x6A, 2}));  // PUSH 2
}

TEST(ScriptCompiler, UnitWithoutMainBlockHasNoEntries) {
  CompileOutput out;
  // A unit with only INTERFACE and IMPLEMENTATION parts gets none of the init, main or exit
  // entries, and its one interface variable is marked exported.
  CompileScriptText("UNIT U; INTERFACE VAR X : INTEGER; IMPLEMENTATION END.", {}, out);
  ASSERT_TRUE(out.ok()) << out.errors.Text();
  EXPECT_EQ(out.unit.unitFlag, 1);
  EXPECT_FALSE(QpuHasEntry(out.unit.initEntry));
  EXPECT_FALSE(QpuHasEntry(out.unit.mainEntry));
  EXPECT_FALSE(QpuHasEntry(out.unit.exitEntry));
  ASSERT_EQ(out.unit.variables.size(), 1u);
  EXPECT_EQ(out.unit.variables[0].exported, 1);
}

// A project folder and a modules folder, each unit compiled where it lives.
class UnitImport : public ::testing::Test {
 protected:
  // Every test starts from a fresh TempDir, so units written by one test never reach another.
  void SetUp() override {
    root_ = tmp_.path();
    std::filesystem::create_directories(root_ + "/project");
    std::filesystem::create_directories(root_ + "/Modules");
  }

  // Compiles folder/name.pas; returns the output for its tables and error.
  CompileOutput Build(const std::string& folder, const std::string& name, const std::string& source) {
    // The compiled unit is written beside its source (the tests read NAME.QPU from the same
    // folder), while modulesFolder points every compile at the shared Modules folder for USES
    // lookups.
    std::string path = root_ + "/" + folder + "/" + name + ".pas";
    std::ofstream(path, std::ios::binary) << source;
    CompileOutput out;
    out.modulesFolder = root_ + "/Modules";
    CompileSource(path, BuiltinRegistrars{}, out);
    return out;
  }
  TempDir tmp_;
  std::string root_;
};

TEST_F(UnitImport, DependenciesComeInBeforeTheirUserInClauseOrder) {
  ASSERT_TRUE(Build("Modules", "C", "UNIT C; INTERFACE VAR CV : INTEGER; IMPLEMENTATION END.").ok());
  ASSERT_TRUE(Build("project", "A", "UNIT A; USES C; INTERFACE VAR AV : INTEGER; IMPLEMENTATION END.").ok());
  ASSERT_TRUE(Build("project", "B", "UNIT B; INTERFACE VAR BV : INTEGER; IMPLEMENTATION END.").ok());

  CompileOutput p = Build("project", "P", "PROGRAM P; USES A, B; BEGIN AV := 1; BV := 2; CV := 3; END.");
  ASSERT_TRUE(p.ok()) << p.errors.Text();
  // The clause's own units come first in the order written, then C, which is reached only through
  // A; P can still assign C's CV.
  EXPECT_EQ(p.unit.usedUnits, (std::vector<std::string>{"A", "B", "C"}));

  // A unit named twice, or reached again through another, comes in once.
  p = Build("project", "P", "PROGRAM P; USES C, A, A; BEGIN CV := 3; END.");
  ASSERT_TRUE(p.ok()) << p.errors.Text();
  // C comes first because the clause names it first. A's own use of C and the repeated A add
  // nothing.
  EXPECT_EQ(p.unit.usedUnits, (std::vector<std::string>{"C", "A"}));

  // A dependency that has gone is the compile's error, under its own name.
  std::filesystem::remove(root_ + "/Modules/C.QPU");
  p = Build("project", "P", "PROGRAM P; USES A; BEGIN END.");
  EXPECT_FALSE(p.ok());
  EXPECT_EQ(p.errors.Text(), "C.Qpu non trouv\xE9");
}

TEST_F(UnitImport, GlobalVariablesUnitOnlyWhenAClauseNamesIt) {
  ASSERT_TRUE(Build("Modules", "MVarglob", "UNIT MVarglob; INTERFACE VAR G1 : INTEGER; IMPLEMENTATION END.").ok());
  ASSERT_TRUE(Build("project", "A", "UNIT A; USES MVARGLOB; INTERFACE VAR AV : INTEGER; IMPLEMENTATION END.").ok());

  CompileOutput p = Build("project", "P", "PROGRAM P; USES A; BEGIN AV := 1; END.");
  ASSERT_TRUE(p.ok()) << p.errors.Text();
  // Reached only through A, MVARGLOB is left out of usedUnits.
  EXPECT_EQ(p.unit.usedUnits, (std::vector<std::string>{"A"}));
  p = Build("project", "P", "PROGRAM P; USES A; BEGIN G1 := 1; END.");
  // G1 is not visible to P unless P's own clause names the unit.
  EXPECT_FALSE(p.ok());

  p = Build("project", "P", "PROGRAM P; USES MVarglob, A; BEGIN G1 := 1; AV := 2; END.");
  ASSERT_TRUE(p.ok()) << p.errors.Text();
  // Named in the clause, the unit is listed upper-cased, ahead of A.
  EXPECT_EQ(p.unit.usedUnits, (std::vector<std::string>{"MVARGLOB", "A"}));
}

TEST_F(UnitImport, GlobalVariablesUnitReadByTheStoreAtTheLoadersOffsets) {
  CompileOutput g = Build("project", "MVarglob",
                          "UNIT MVarglob; INTERFACE CONST K = 5;"
                          " VAR B : BYTE; S : STRING; W : ARRAY[2..4] OF WORD; R : REAL; I : INTEGER = 7;"
                          " IMPLEMENTATION VAR HIDDEN : INTEGER; END.");
  ASSERT_TRUE(g.ok()) << g.errors.Text();
  // Reads the written unit back; after layout, offsets[i] is the loader's offset for variables[i].
  QpuUnit unit;
  ASSERT_TRUE(ReadQpuFile(root_ + "/project/MVarglob.QPU", unit).ok());
  std::vector<uint32_t> offsets;
  LayoutUnitVariables(unit, offsets);

  // The store is started with the working directory set to the project folder, where MVarglob.QPU
  // was written. The directory is restored right after the store stops, so the following tests run
  // in the original one.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir((root_ + "/project").c_str()), 0);
  InitMergedArchive("/nonexistent");
  StartGlobalStore();
  std::vector<std::pair<std::string, uint32_t>> stored;
  // Name and offset of each store entry are copied out before the store stops.
  for (auto& e : GlobalVarTable()) stored.push_back({e.name, e.offset});
  StopGlobalStore();
  ASSERT_EQ(chdir(cwd), 0);

  std::vector<std::pair<std::string, uint32_t>> expected;
  // Builds the expected store. Each exported variable sits at its laid-out offset, and each array
  // gets one entry per element at two-byte steps: W[2..4] adds W[2], W[3] and W[4] at +0, +2 and
  // +4. The constant K and the hidden variable are skipped.
  for (size_t i = 0; i < unit.variables.size(); ++i) {
    const QpuVariable& v = unit.variables[i];
    if (v.typeCode == 1 || !v.exported) continue;  // 1: an integer constant
    EXPECT_EQ(v.address, offsets[i]) << v.name;  // the compiler's own addresses agree too
    expected.push_back({v.name, offsets[i]});
    if (v.typeCode == stArray)
      for (int32_t k = v.lowBound; k <= v.highBound; ++k)
        expected.push_back({v.name + "[" + std::to_string(k) + "]", offsets[i] + (k - v.lowBound) * 2});
  }
  // B, S, W, R and I, plus W's three elements, make 8.
  ASSERT_EQ(expected.size(), 8u);
  // The store ends with an unnamed entry holding the total size LayoutUnitVariables returns.
  expected.push_back({"", static_cast<uint32_t>(LayoutUnitVariables(unit, offsets))});
  EXPECT_EQ(stored, expected);
}

TEST_F(UnitImport, LaterImportsHideEarlierNamesInThePartsOrder) {
  // USES A, B with A using C: B comes in first, then C, then A, so A's V and
  // C's W are the ones a name reaches.
  ASSERT_TRUE(Build("Modules", "C", "UNIT C; INTERFACE VAR W : STRING; IMPLEMENTATION END.").ok());
  ASSERT_TRUE(Build("project", "A", "UNIT A; USES C; INTERFACE VAR V : INTEGER; IMPLEMENTATION END.").ok());
  ASSERT_TRUE(Build("project", "B", "UNIT B; INTERFACE VAR V : STRING; W : INTEGER; IMPLEMENTATION END.").ok());
  // V := 1 compiles only if V is A's Integer, and W := 'x' only if W is C's String, so the units
  // brought in later win.
  CompileOutput p = Build("project", "P", "PROGRAM P; USES A, B; BEGIN V := 1; W := 'x'; END.");
  ASSERT_TRUE(p.ok()) << p.errors.Text();
  // usedUnits keeps the clause-then-dependency listing even though the import order differs.
  EXPECT_EQ(p.unit.usedUnits, (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(UnitImport, AUnitIsStampedWithTheLocalTimeOfWriting) {
  auto localDays = [] {
    std::time_t t = std::time(nullptr);
    std::tm lt{};
    localtime_r(&t, &lt);
    // A worked value: at t = 0 in a zone at UTC this gives 25569.0, and one second adds 1/86400 of
    // a day.
    return 25569 + (double(t) + double(lt.tm_gmtoff)) / 86400;  // days from 30 December 1899
  };
  std::vector<double> stamps;
  for (int i = 0; i < 2; ++i) {
    double before = localDays();
    ASSERT_TRUE(Build("project", "S", "UNIT S; INTERFACE VAR V : INTEGER; IMPLEMENTATION END.").ok());
    QpuUnit unit;
    ASSERT_TRUE(ReadQpuFile(root_ + "/project/S.QPU", unit).ok());
    // One second of slack on each side absorbs rounding between the clock reads and the stored
    // stamp.
    EXPECT_GE(unit.stamp, before - 1.0 / 86400);
    EXPECT_LE(unit.stamp, localDays() + 1.0 / 86400);
    stamps.push_back(unit.stamp);
  }
  // Written again at once, the unit still differs from the first copy.
  EXPECT_GT(stamps[1], stamps[0]);
}

TEST_F(UnitImport, InterfaceTypesAndConstantsReachTheUser) {
  CompileOutput u = Build("project", "T",
                          "UNIT T; INTERFACE CONST LIMIT = 3; SCALE = 2.5; TAG = 'ok';"
                          " TYPE TP = RECORD X, Y : INTEGER; END;"
                          " TR = RECORD B : BYTE; PTS : ARRAY[1..3] OF TP; V : ARRAY[0..1] OF WORD; END;"
                          " VAR G : TR; IMPLEMENTATION TYPE HIDDEN = RECORD Z : BYTE; END; END.");
  ASSERT_TRUE(u.ok()) << u.errors.Text();
  ASSERT_EQ(u.unit.types.size(), 2u);  // HIDDEN stays inside
  CompileOutput p = Build("project", "P",
                          "PROGRAM P; USES T; VAR R : TR; I : INTEGER; X : REAL; S : STRING;"
                          " BEGIN R.PTS[LIMIT].Y := 5; G.V[1] := 7; I := R.PTS[3].Y + G.V[1] + SIZEOF(TR);"
                          " X := SCALE; S := TAG; END.");
  // Success is the main check: the record types, arrays of records, the three constant kinds and
  // SIZEOF(TR) from T are all usable in P.
  ASSERT_TRUE(p.ok()) << p.errors.Text();
  QpuUnit used;
  ASSERT_TRUE(ReadQpuFile(root_ + "/project/T.QPU", used).ok());
  // PTS is ARRAY[1..3] OF TP, yet its size field holds one TP: two 4-byte Integers, 8.
  EXPECT_EQ(used.types[1].fields[1].size, 8u);          // one element
  EXPECT_EQ(used.types[1].fields[1].elementType, 10u);  // elements that are records
}

// A unit keeps, of each unit it uses, the entries its code names, each
// with its digest as imported; nothing else of it.
TEST_F(UnitImport, TheUsedUnitsEntriesTheCodeNamesAreKept) {
  CompileOutput u = Build("project", "T",
                          "UNIT T; INTERFACE CONST LIMIT = 3; TYPE TP = RECORD X, Y : INTEGER; END; TQ = TP;"
                          " TA = ARRAY[1..2] OF INTEGER; VAR G : TP; N, UNUSED : INTEGER;"
                          " FUNCTION GETN : INTEGER; PROCEDURE SETN(V : INTEGER); PROCEDURE IDLE;"
                          " EQUIVALENT SPEED = READEQU GETN;"
                          " IMPLEMENTATION FUNCTION GETN : INTEGER; BEGIN RESULT := N; END;"
                          " PROCEDURE SETN(V : INTEGER); BEGIN N := V; END; PROCEDURE IDLE; BEGIN END; END.");
  ASSERT_TRUE(u.ok()) << u.errors.Text();
  const struct {
    const char* source;
    const char* entries;  // kind and name of each, in the file's order
  } cases[] = {
      {"BEGIN END.", ""},
      {"VAR I : INTEGER; BEGIN I := N + LIMIT; END.", "V LIMIT, V N"},
      {"VAR I : INTEGER; BEGIN I := T.N; T.SETN(1); END.", "R SETN, V N"},
      {"VAR I : INTEGER; BEGIN I := SPEED; END.", "E SPEED, R GETN"},
      {"VAR R : TQ; A : TA; BEGIN R.X := 1; A[1] := 2; END.", "T TA, T TP, T TQ"},
      {"VAR I : INTEGER; BEGIN I := G.Y; END.", "T TP, V G"},
      {"BEGIN\nASM\n  MOV EAX, LIMIT\nEND;\nEND.", "V LIMIT"},
  };
  QpuUnit used;
  ASSERT_TRUE(ReadQpuFile(root_ + "/project/T.QPU", used).ok());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    // Each case compiles P against T and lists the kind letter and name of every T entry P's code
    // reaches. Constants show as V entries like variables. Reading SPEED also brings in GETN,
    // which it reads. The alias TQ brings TP, and the record variable G brings its type. A name
    // used only inside ASM counts as well.
    CompileOutput p = Build("project", "P", std::string("PROGRAM P; USES T; ") + c.source);
    ASSERT_TRUE(p.ok()) << p.errors.Text();
    std::string entries;
    for (const QpuUsedInterface& i : p.unit.usedInterfaces) {
      EXPECT_EQ(i.unit, "T");
      for (const QpuUsedEntry& e : i.entries) {
        entries += (entries.empty() ? "" : ", ") + std::string(1, char(e.kind)) + " " + e.name;
        // Each variable entry's stored digest must equal the digest computed from T's own tables.
        for (const QpuVariable& v : used.variables)
          if (e.kind == kQpuVariableEntry && e.name == v.name) {
            EXPECT_EQ(e.digest, QpuVariableDigest(v, used.types)) << v.name;
          }
      }
    }
    EXPECT_EQ(entries, c.entries);
  }
}

// One line per table entry, fields in file order.
std::string DumpTables(const QpuUnit& u) {
  // Prints every table field in file order, so any layout change shows in the golden comparison;
  // code and both fixup lists are counted, not listed.
  std::ostringstream o;
  o << "header data=" << u.dataSize << " unit=" << int(u.unitFlag) << " entries=" << u.initEntry << ","
    << u.mainEntry << "," << u.exitEntry << "\n";
  for (auto& t : u.types) {
    o << "type " << t.name << " size=" << t.size << "\n";
    for (auto& f : t.fields)
      o << "  field " << f.name << " code=" << int(f.typeCode) << " typename=" << f.typeName
        << " size=" << f.size << " element=" << int(f.elementType) << " bounds=" << f.lowBound << ".."
        << f.highBound << "\n";
  }
  for (auto& v : u.variables)
    o << "var " << v.name << " at=" << v.address << " size=" << v.size << " code=" << int(v.typeCode)
      << " element=" << int(v.elementType) << "/" << v.elementSize << " bounds=" << v.lowBound << ".."
      << v.highBound << " exported=" << int(v.exported) << " object=" << v.objectType << " value=" << v.value
      << " typename=" << v.typeName << "\n";
  for (auto& r : u.routines) {
    o << "routine " << r.name << " object=" << int(r.objectFlag) << "/" << r.objectDataSize
      << " kind=" << int(r.kind) << " result=" << int(r.resultType) << " exported=" << int(r.exported)
      << " stdcall=" << int(r.stdcallFlag) << " external=" << int(r.externalFlag) << " library=" << r.libraryName
      << " entry=" << r.entryName << "\n";
    for (auto& p : r.params)
      o << "  param " << p.name << " byvalue=" << int(p.byValue) << " code=" << int(p.typeCode) << "\n";
  }
  for (auto& e : u.equivalences)
    o << "equivalence " << e.name << " read=" << e.readRoutine << " write=" << e.writeRoutine
      << " exported=" << int(e.exported) << "\n";
  for (auto& n : u.usedUnits) o << "uses " << n << "\n";
  o << "code=" << u.code.size() << " varfixups=" << u.varFixups.size()
    << " routinefixups=" << u.routineFixups.size() << "\n";
  return o.str();
}

TEST(ScriptCompiler, DeclarationTablesMatchTheGoldenDump) {
  // Covers folded constants (10 DIV 3, 1.0 / 3, a sum beyond 32 bits, joined strings, $F0 OR 15),
  // type aliases, arrays of records inside records, initialized variables, a negative array bound,
  // and STDCALL externals with and without NAME. The IMPLEMENTATION part adds an unexported type
  // and variables.
  const std::string source =
      "UNIT DECLS;\n"
      "INTERFACE\n"
      "CONST LIMIT = 10 DIV 3; THIRD = 1.0 / 3; BIG = 25000000000.0 + 0.25; GREETING = 'hel' + 'lo'; MASK = $F0 OR 15;\n"
      "TYPE TPOINT = RECORD X, Y : INTEGER; END; TCOUNT = WORD; TBYTES = ARRAY[1..6] OF BYTE; TPT = TPOINT;\n"
      "  TPTS = ARRAY[0..1] OF TPOINT;\n"
      "  TSTATION = RECORD ADR : BYTE; NAM : STRING; PTS : ARRAY[0..2] OF TPOINT; W : ARRAY[1..4] OF WORD;"
      " P : TPOINT; R : REAL; END;\n"
      "VAR COUNT : INTEGER = 7; READY : BOOLEAN = FALSE; LEVEL : REAL = -1.5; TITLE : STRING = 'x';\n"
      "  B : BYTE; C : CHAR; W : WORD; COL : TCOLOR; SG : SINGLE; DB : DOUBLE;\n"
      "  TABLE : ARRAY[-2..5] OF INTEGER; STATIONS : ARRAY[1..3] OF TSTATION; ONE : TSTATION;\n"
      "FUNCTION OPENCOM(SPEED : INTEGER; VAR ADR : STRING; B : BOOLEAN) : INTEGER; STDCALL 'Kovdp10.dll';\n"
      "PROCEDURE CLOSECOM; STDCALL 'Kovdp10.dll' NAME 'CloseComDp';\n"
      "IMPLEMENTATION\n"
      "TYPE THIDDEN = RECORD Z : BYTE; END;\n"
      "VAR INSIDE : THIDDEN; K : INTEGER; N : TCOUNT; BS : TBYTES; PT : TPT; PS : TPTS;\n"
      "END.\n";
  CompileOutput out;
  CompileScriptText(source, BuiltinRegistrars{}, out);
  ASSERT_TRUE(out.ok()) << out.errors.Text();
  std::string dump = DumpTables(out.unit);
  std::string path = std::string(KOV_TEST_DATA) + "/declarations_qpu.golden";
  // With the update variable set, the dump is written over the golden file first, so the
  // comparison below passes by construction; leave it unset to check.
  if (std::getenv("KOV_UPDATE_GOLDEN")) std::ofstream(path, std::ios::binary) << dump;
  std::ifstream in(path, std::ios::binary);
  // A missing golden file fails here instead of being compared as empty text.
  ASSERT_TRUE(in) << path;
  std::stringstream golden;
  golden << in.rdbuf();
  EXPECT_EQ(dump, golden.str());
}

TEST(ScriptCompiler, FirstErrorWithTextLineAndColumn) {
  // Declarations on line 2; each case starts on line 3.
  const std::string head = "PROGRAM P;\nVAR I, J : INTEGER; S : STRING; R : REAL; B : BYTE;\n";
  // Each case is appended to head, and its first error's text, line and column must match. Columns
  // point just past the offending token: "VAR X : FOO;" reports column 12, one past FOO at 9..11.
  // The first size case is 1073741825 Integers of 4 bytes, 4 bytes beyond 2^32.
  const FirstErrorCase cases[] = {
      // declarations
      {"VAR K : INTEGER\nBEGIN END.", "; Manquant", 4, 6},
      {"VAR A : ARRAY 1..2] OF INTEGER;\nBEGIN END.", "[ Manquant", 3, 16},
      {"VAR A : ARRAY[1..2 OF INTEGER;\nBEGIN END.", "] Manquant", 3, 22},
      {"VAR A : ARRAY[1..2] INTEGER;\nBEGIN END.", "Of manquant", 3, 28},
      {"VAR A : ARRAY[5..2] OF INTEGER;\nBEGIN END.", "Dimension incoh\xE9rente", 3, 20},
      // sizes that would wrap 32-bit offsets and lay one variable over another
      {"VAR A : ARRAY[0..1073741824] OF INTEGER;\nBEGIN END.", "Dimension incoh\xE9rente", 3, 40},
      {"TYPE T = RECORD A, B : ARRAY[1..300000000] OF WORD; END;\nBEGIN END.", "B Dimension incoh\xE9rente", 3, 52},
      {"PROCEDURE W; VAR A, B : ARRAY[1..200000000] OF INTEGER;\nBEGIN END;\nBEGIN END.",
       "B Dimension incoh\xE9rente", 3, 56},
      {"VAR X : FOO;\nBEGIN END.", "FOO Type Inconnu", 3, 12},
      {"VAR I : BYTE;\nBEGIN END.", "I D\xE9j\xE0 d\xE9" "fini", 3, 14},
      {"TYPE T = RECORD A : INTEGER; END;\nT = RECORD C : BYTE; END;\nBEGIN END.", "T Type d\xE9j\xE0 d\xE9" "fini", 4, 2},
      {"FUNCTION F : FOO;\nBEGIN END;\nBEGIN END.", "Type de Retour de Fonction Inconnu", 3, 17},
      {"TYPE T = RECORD A : INTEGER; END;\nFUNCTION F : T;\nBEGIN END;\nBEGIN END.",
       "Type de retour de fonction invalide", 4, 15},
      {"PROCEDURE Q;\nBEGIN END;\nPROCEDURE Q;\nBEGIN END;\nBEGIN END.",
       "Nom de Procedure ou de fonction dupliqu\xE9 ou correspond \xE0 une variable", 6, 6},
      {"PROCEDURE I;\nBEGIN END;\nBEGIN END.", "I Existe en Var", 3, 12},
      {"PROCEDURE Q; STDCALL 'X.dll' NAME 5;\nBEGIN END.", "Nom procedure ind\xE9" "fini", 3, 36},
      {"USES NOSUCH;\nBEGIN END.", "NOSUCH.Qpu non trouv\xE9", 3, 12},
      {"{ never closed\nBEGIN END.", "Erreur Commentaire } Manquante", 4, 11},
      // constants, variables, types, equivalences
      {"CONST K 5;\nBEGIN END.", "Egal Non trouv\xE9", 3, 10},
      {"CONST K = 5; K = 6;\nBEGIN END.", "K D\xE9j\xE0 d\xE9" "fini", 3, 15},
      {"CONST K = 'a' - 'b';\nBEGIN END.", "- Non Autoris\xE9", 3, 21},
      {"CONST K = 5 * 2;\nBEGIN END.", "* Non Autoris\xE9", 3, 14},
      {"VAR A : INTEGER; A : BYTE;\nBEGIN END.", "A D\xE9j\xE0 d\xE9" "fini", 3, 27},
      {"VAR 5 : INTEGER;\nBEGIN END.", "5 Non Autoris\xE9", 3, 6},
      {"VAR A, : INTEGER;\nBEGIN END.", "Identificateur Manquant", 3, 9},
      {"VAR A INTEGER;\nBEGIN END.", ": Non trouv\xE9", 3, 14},
      {"VAR L : OPENPARAMS;\nBEGIN END.", "OPENPARAMS Type Inconnu", 3, 19},
      {"VAR X : ARRAY[1..2] OF INTBOOL;\nBEGIN END.", "INTBOOL Type Inconnu", 3, 32},
      {"TYPE T = RECORD A : INTEGER; A : BYTE; END;\nBEGIN END.", "A D\xE9j\xE0 d\xE9" "fini", 3, 39},
      {"TYPE T RECORD A : INTEGER; END;\nBEGIN END.", "Egal Non trouv\xE9", 3, 14},
      {"TYPE I = RECORD A : INTEGER; END;\nBEGIN END.", "I D\xE9j\xE0 d\xE9" "fini en variable", 3, 7},
      {"TYPE T = RECORD A INTEGER; END;\nBEGIN END.", ": Non trouv\xE9", 3, 26},
      {"TYPE T = RECORD A : INTEGER;\nBEGIN END.", "End Manquant", 4, 6},
      {"EQUIVALENT E READEQU F;\nBEGIN END.", "= Manquant", 3, 21},
      {"EQUIVALENT E = F;\nBEGIN END.", "Read/Write Manquant", 3, 17},
      {"EQUIVALENT E = READEQU NOPE;\nBEGIN END.", "Equivalence NOPE Inexistante", 3, 28},
      {"EQUIVALENT I = READEQU F;\nBEGIN END.", "I D\xE9j\xE0 d\xE9" "fini en Var", 3, 13},
      // routine headers
      {"PROCEDURE Q(A, A : INTEGER);\nBEGIN END;\nBEGIN END.", "A D\xE9j\xE0 Existante", 3, 17},
      {"PROCEDURE Q(A, 5 : INTEGER);\nBEGIN END;\nBEGIN END.", "5Est un Mot R\xE9serv\xE9", 3, 17},
      {"PROCEDURE Q(A : FOO);\nBEGIN END;\nBEGIN END.", "FOO Type Inconnu", 3, 20},
      {"PROCEDURE Q(A : INTEGER;\nBEGIN END;\nBEGIN END.", "BEGIN Non Autoris\xE9", 4, 6},
      // calls
      {"PROCEDURE Q(A : INTEGER);\nBEGIN END;\nBEGIN\n  Q;\nEND.", "( Manquante", 6, 5},
      {"PROCEDURE Q(VAR A : INTEGER);\nBEGIN END;\nBEGIN\n  Q();\nEND.", "Param\xE8tre Manquant", 6, 6},
      {"PROCEDURE Q(A : INTEGER);\nBEGIN END;\nBEGIN\n  Q(1, 2);\nEND.", ") Manquante", 6, 7},
      {"PROCEDURE Q(A : INTEGER);\nBEGIN END;\nBEGIN\n  Q(S);\nEND.", "Erreur type de param\xE8tres", 6, 7},
      {"PROCEDURE Q(VAR A : INTEGER);\nBEGIN END;\nBEGIN\n  Q(S);\nEND.", "Type de Variable Invalide", 6, 7},
      {"PROCEDURE Q(VAR A : INTEGER);\nBEGIN END;\nBEGIN\n  Q(5);\nEND.", "5 N'est pas une Variable", 6, 6},
      {"PROCEDURE Q(VAR A : INTBOOL);\nBEGIN END;\nBEGIN\n  Q(I.X);\nEND.", "Constante Enti\xE8re Manquante", 6, 8},
      {"SOBJECT C(N : INTEGER);\nBEGIN END;\nBEGIN\n  C(1);\nEND.", "Fonction C Non d\xE9" "finie", 6, 4},
      {"SOBJECT C(N : INTEGER);\nBEGIN END;\nVAR CS : ARRAY[1..2] OF C;\nBEGIN\n  CS(1);\nEND.", "[ Manquant", 7, 6},
      {"SOBJECT C;\nBEGIN END;\nPROCEDURE Q; VAR CS : ARRAY[1..2] OF C;\nBEGIN END;\nBEGIN END.", "C Type Inconnu",
       5, 39},
      {"SOBJECT C; VAR A, B : STRING;\nBEGIN END;\nVAR CS : ARRAY[1..5000000] OF C;\nBEGIN END.",
       "CS Dimension incoh\xE9rente", 6, 6},
      {"BEGIN\n  I := INTEGER(K);\nEND.", "K Variable inconnue", 4, 17},
      // statements
      {"BEGIN\n  IF I > 1 I := 2;\nEND.", "Then Manquant", 4, 13},
      {"BEGIN\n  WHILE I < 3 I := 1;\nEND.", "Do Manquant", 4, 16},
      {"BEGIN\n  IF I THEN I := 1;\nEND.", "Expression non Bool\xE9" "enne", 4, 12},
      {"BEGIN\n  FOR I := 1 UPTO 3 DO J := 1;\nEND.", "To ou DownTo Manquant", 4, 18},
      {"BEGIN\n  FOR R := 1 TO 3 DO J := 1;\nEND.", "Expression Non Enti\xE8re", 4, 8},
      {"BEGIN\n  I 1;\nEND.", ":= Manquant", 4, 7},
      {"BEGIN\n  I := S;\nEND.", "Types Diff\xE9rents", 4, 7},
      {"BEGIN\n  X := 1;\nEND.", "X Variable inconnue", 4, 4},
      {"BEGIN\n  B.8 := TRUE;\nEND.", "(B) Bit doit \xEAtre entre 0 et 7", 4, 9},
      {"BEGIN\n  EXIT;\nEND.", "Exit Non Autoris\xE9", 4, 7},
      {"BEGIN\n  I := 1;\nEND", ". Manquant", 5, 4},
  };
  ExpectFirstErrors(head, cases);
}

// A header holds 100 parameters, in one group or many; the 101st is refused
// with the limit named, where it is written.
TEST(ScriptCompiler, ARoutineTakesAtMostOneHundredParameters) {
  for (const bool grouped : {false, true}) {
    for (const int count : {100, 101}) {
      std::string header = "PROGRAM P;\nPROCEDURE Q(";
      // Builds Q with count parameters, either as one group "A1, A2, ... : INTEGER" or as separate
      // "A1 : INTEGER; A2 : INTEGER" declarations.
      for (int i = 1; i <= count; ++i)
        header += (i > 1 ? (grouped ? ", " : "; ") : "") + ("A" + std::to_string(i)) + (grouped ? "" : " : INTEGER");
      header += grouped ? " : INTEGER);\n" : ");\n";
      CompileOutput out;
      CompileScriptText(header + "BEGIN END;\nBEGIN END.", BuiltinRegistrars{}, out);
      if (count == 100) {
        EXPECT_TRUE(out.ok()) << out.errors.Text();
        continue;
      }
      EXPECT_EQ(out.errors.Text(), "Trop de param\xE8tres (100 au plus)") << grouped;
      EXPECT_EQ(out.errors.Line(), 2);
    }
  }
}

}  // namespace

namespace {

// Four by-value Integers, so the last one cannot go in a register: the call shapes below expect
// EAX, EDX, ECX and then a push.
void Probe4(const RegisterRoutine& r) {
  static const uint8_t byValue[] = {1, 1, 1, 1};
  static const uint8_t types[] = {stInteger, stInteger, stInteger, stInteger};
  static const std::string_view names[] = {"A", "B", "C", "D"};
  r("PROBE4", kKindProcedure, nullptr, stNone, 4, byValue, types, names, 1);
}

// Reads pairs of hex digits and skips spaces, so "8B35 00" gives 0x8B, 0x35, 0x00. A lone final
// digit is left out, because the loop needs i + 1 in range.
std::vector<uint8_t> Hex(const std::string& text) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < text.size();) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return bytes;
}

// Spaced upper-case pairs, so a failed shape prints the whole emitted code in the same form as the
// expected runs.
std::string HexOf(const std::vector<uint8_t>& bytes) {
  std::string s;
  char b[4];
  for (uint8_t v : bytes) {
    std::snprintf(b, sizeof b, "%02X ", v);
    s += b;
  }
  return s;
}

TEST(ScriptCompiler, CodeShapesOfCallsFramesAndElements) {
  struct Shape {
    const char* what;
    const char* source;
    const char* bytes;  // a run the code must hold
  };
  // Each source must compile, and its code must hold the given run somewhere. Index math as a
  // worked case: on bounds 1..10, A[I + 3] subtracts 1 - 3 = -2. Then one unsigned compare with 10
  // - 1 = 9, followed by JBE, rejects indexes below the low bound as well as above the high one.
  const Shape shapes[] = {
      {"global Integer array indexed by a global",
       "VAR I : INTEGER; A : ARRAY[1..10] OF INTEGER; BEGIN I := A[I]; END.",
       // MOV ESI,[I]; SUB ESI,1; CMP ESI,9; JBE +2; UD2; MOV EAX,[ESI*4+A]
       "8B35 00000000 83EE01 83FE09 7602 0F0B 8B04B5 04000000"},
      {"an index give or take a constant is folded into one subtraction",
       "VAR I : INTEGER; A : ARRAY[1..10] OF INTEGER; BEGIN A[I + 3] := 7; A[I-1] := A[2]; END.",
       // MOV EAX,7; MOV ESI,[I]; SUB ESI,-2; CMP ESI,9; JBE +2; UD2; MOV [ESI*4+A],EAX
       "B807000000 8B35 00000000 83EEFE 83FE09 7602 0F0B 8904B5 04000000"
       // MOV ESI,2; SUB ESI,1; ...; MOV EAX,[ESI*4+A]; MOV ESI,[I]; SUB ESI,2; ...; MOV [ESI*4+A],EAX
       " BE02000000 83EE01 83FE09 7602 0F0B 8B04B5 04000000 8B35 00000000 83EE02 83FE09 7602 0F0B"
       " 8904B5 04000000"},
      {"an index that is an expression keeps the value on the stack",
       "VAR I : INTEGER; A : ARRAY[0..9] OF INTEGER; BEGIN A[I * 2] := I; END.",
       // MOV EAX,[I]; PUSH EAX; MOV EAX,[I]; IMUL EAX,EAX,2; MOV ESI,EAX; CMP; JBE; UD2; POP EAX; MOV [ESI*4+A],EAX
       "8B05 00000000 50 8B05 00000000 69C0 02000000 89C6 83FE09 7602 0F0B 58 8904B5 04000000"},
      {"a field of a record element: its offset joins the element's displacement",
       "TYPE T = RECORD X, Y : INTEGER; END; VAR I : INTEGER; A : ARRAY[0..9] OF T;"
       " BEGIN A[I].Y := A[I].X + A[I].Y; END.",
       // MOV ESI,[I]; CMP; JBE; UD2; IMUL ESI,ESI,8; MOV EAX,[ESI+A]; ...; ADD EAX,[ESI+A+4]; ...; MOV [ESI+A+4],EAX
       "8B35 00000000 83FE09 7602 0F0B 69F6 08000000 8B04 35 04000000"
       " 8B35 00000000 83FE09 7602 0F0B 69F6 08000000 0304 35 08000000"
       " 8B35 00000000 83FE09 7602 0F0B 69F6 08000000 8904 35 08000000"},
      {"local Real array: scaled by 10",
       "PROCEDURE Q; VAR I : INTEGER; A : ARRAY[0..2] OF REAL; R : REAL; BEGIN R := A[I]; END; BEGIN END.",
       // MOV ESI,[EBP-4]; CMP ESI,2; JBE +2; UD2; LEA ESI,[ESI+ESI*4]; LEA ESI,[EBP+ESI*2-34]
       "8BB5 FCFFFFFF 83FE02 7602 0F0B 8D34B6 8DB475 DEFFFFFF"},
      {"Double elements scaled by 8", "VAR I : INTEGER; D : ARRAY[0..2] OF DOUBLE; X : DOUBLE; BEGIN X := D[I]; END.",
       // CMP ESI,2; JBE +2; UD2; FLD qword [ESI*8+D] (how it is stored is the stores' own matter)
       "83FE02 7602 0F0B DD04F5 04000000"},
      {"String elements scaled by 256",
       "VAR I : INTEGER; S : ARRAY[0..1] OF STRING; T : STRING; BEGIN T := S[I]; END.",
       // SHL ESI,5; LEA ESI,[ESI*8+S]
       "8B35 00000000 83FE01 7602 0F0B C1E605 8D34F5 04000000"},
      {"a wide array's bound is a 32-bit compare",
       "VAR I : INTEGER; A : ARRAY[-100..100] OF BYTE; BEGIN I := A[I]; END.",
       // SUB ESI,-100; CMP ESI,200; JBE +2; UD2
       "83EE9C 81FE C8000000 7602 0F0B"},
      {"a record field's index", "TYPE T = RECORD F : ARRAY[1..3] OF INTEGER; END; VAR I : INTEGER; R : T;"
       " BEGIN I := R.F[I]; END.",
       "2D 01000000 83F802 7602 0F0B 69C0 04000000"},
      {"four Integers: EAX, EDX, ECX, then a push; constants go straight to their slots",
       "BEGIN PROBE4(1, 2, 3, 4); END.",
       "B801000000 BA02000000 B903000000 6A04 FF15"},
      {"plain variables go straight to their slots, an expression through ESI with the slots kept",
       "VAR I : INTEGER; B : BYTE; BEGIN PROBE4(I, B, I + 1, I); END.",
       // MOV EAX,[I]; MOVZX EDX,byte [B]
       "8B05 00000000 0FB615 04000000"
       // PUSH EAX; PUSH EDX; MOV EAX,[I]; ADD EAX,1; MOV ESI,EAX; POP EDX; POP EAX; MOV ECX,ESI
       " 50 52 8B05 00000000 05 01000000 89C6 5A 58 89F1"
       // PUSH dword [I]; CALL
       " FF35 00000000 FF15"},
      {"callee: a Byte, an Integer and a String from their registers, last first",
       "PROCEDURE Q(A : BYTE; B : INTEGER; S : STRING); BEGIN END; BEGIN END.",
       // PUSH EBP; MOV EBP,ESP; ADD ESP,frame
       "55 89E5 81C4 F8FEFFFF"
       // S (ECX) copied into [EBP-261]
       " 51 89CE 8DBD FBFEFFFF 31C9 8A0E 41 F3A4 59"
       // B: MOV [EBP-5],EDX; A: MOV [EBP-1],AL
       " 8995 FBFFFFFF 8885 FFFFFFFF"
       // LEAVE; RET
       " C9 C3"},
      {"callee: a fourth Integer lies at [EBP+8] and is removed on return",
       "VAR R : INTEGER; PROCEDURE Q(A, B, C, D : INTEGER); BEGIN R := D; END; BEGIN END.",
       "8B85 08000000 8905 00000000 C9 C2 0400"},
      {"a character of a String compared with one: a byte; a String: its length byte, then its character byte",
       "VAR S : STRING; I : INTEGER; B : BOOLEAN; BEGIN B := S[I] = 'o'; B := S <> 'o'; END.",
       // MOVZX ESI,byte [I]; MOVZX EAX,byte [ESI+S]; CMP AL,'o'; SETE AL; MOV [B],AL
       "0FB635 00010000 0FB60435 00000000 3C6F 0F94C0 8805 04010000"
       // MOV ESI,S; MOV EDX,ESI; CMP byte [EDX],1; JNE +4; CMP byte [EDX+1],'o'; SETNE AL
       " BE00000000 89F2 803A01 7504 807A016F 0F95C0"},
      {"a String function of three Integers finds its buffer at [EBP+8]",
       "FUNCTION F(A, B, C : INTEGER) : STRING; BEGIN RESULT := 'x'; END; BEGIN END.",
       "8BB5 08000000"},
  };
  // PROBE4 is registered for every shape, though only the two call shapes name it.
  BuiltinRegistrars reg;
  reg.routines = &Probe4;
  for (const Shape& s : shapes) {
    CompileOutput out;
    CompileScriptText(s.source, reg, out);
    ASSERT_TRUE(out.ok()) << s.what << ": " << out.errors.Text();
    EXPECT_TRUE(Contains(out.unit.code, Hex(s.bytes))) << s.what << "\n" << HexOf(out.unit.code);
  }
}

// Registered below as the built-in DEBUTESP. The compile writes the main block's frame adjustment
// into it, which is why it moves away from 0.
int32_t debutEsp = 0;
void DebutEspVariable(const RegisterVariable& r) { r("DEBUTESP", stInteger, &debutEsp); }

TEST(ScriptCompiler, MainBlockFrameSizeReachesDebutEsp) {
  // Two String temporaries in the main block: the frame is 512 bytes.
  BuiltinRegistrars reg;
  reg.variables = &DebutEspVariable;
  CompileOutput out;
  CompileScriptText("VAR S : STRING; BEGIN S := S + 'a' + 'b'; END.", reg, out);
  ASSERT_TRUE(out.ok()) << out.errors.Text();
  EXPECT_LT(debutEsp, 0);
  EXPECT_EQ(debutEsp % 4, 0);
  int32_t patched;
  // The main entry opens with PUSH EBP (one byte), MOV EBP,ESP (two) and the two-byte ADD ESP
  // opcode, as in the callee shape above, so the 32-bit frame value starts five bytes in.
  std::memcpy(&patched, out.unit.code.data() + out.unit.mainEntry + 5, 4);  // ADD ESP,frame
  EXPECT_EQ(debutEsp, patched);
}

// ADDR takes one untyped parameter by reference and returns an Integer; the next test uses it to
// take a routine's address.
void AddrRoutine(const RegisterRoutine& r) {
  static const uint8_t byValue[] = {0};
  static const uint8_t types[] = {stUntyped};
  static const std::string_view names[] = {"V"};
  r("ADDR", kKindFunction, nullptr, stInteger, 1, byValue, types, names, 1);
}

// A call to a routine of the unit goes straight to its code (NOP; CALL
// rel32: the six bytes of CALL [slot]) when nothing can change what its
// slot holds; when its slot's address is taken anywhere in the unit (even
// after the call), other units reach it, or it lies in an outside library,
// every call goes through the slot.
TEST(ScriptCompiler, CallsToTheUnitsOwnRoutinesGoStraightWhereTheirSlotsStayPut) {
  struct Case {
    const char* what;
    const char* source;
    const char* routine;
    int calls;    // of the routine in the code
    bool direct;  // all of them straight to it, else all through its slot
  };
  const Case cases[] = {
      {"from the main block, another routine and itself",
       "VAR N : INTEGER; FUNCTION F(K : INTEGER) : INTEGER; BEGIN IF K > 0 THEN RESULT := F(K - 1) + 1; END;"
       " PROCEDURE G; BEGIN N := F(2); END; BEGIN G; N := F(3); END.",
       "F", 3, true},
      {"called before its body (a heading declared first)",
       "VAR N : INTEGER; PROCEDURE H; FORWARD; PROCEDURE G; BEGIN H; END; PROCEDURE H; BEGIN N := 1; END;"
       " BEGIN G; H; END.",
       "H", 2, true},
      {"its address taken after the calls",
       "VAR N : INTEGER; FUNCTION F : INTEGER; BEGIN RESULT := 1; END; PROCEDURE G; BEGIN N := F; END;"
       " BEGIN G; N := F; N := ADDR(F); END.",
       "F", 2, false},
      {"another routine's address taken: this one's stays put",
       "VAR N : INTEGER; FUNCTION F : INTEGER; BEGIN RESULT := 1; END; PROCEDURE G; BEGIN N := F; END;"
       " BEGIN G; N := F; N := ADDR(G); END.",
       "F", 2, true},
      {"named by an ASM block", "VAR N : INTEGER; PROCEDURE F; BEGIN N := 1; END; BEGIN F;\nASM\n  CALL F\nEND;\nEND.",
       "F", 2, false},
      {"an object routine through its instance",
       "VAR N : INTEGER; SOBJECT ACC(STEP : INTEGER) : INTEGER; VAR T : INTEGER; BEGIN T := T + STEP; RESULT := T; END;"
       " VAR A : ACC; BEGIN N := A(2); N := A(3); END.",
       "ACC", 2, true},
      {"a STDCALL routine with a body", "VAR N : INTEGER; FUNCTION F(A : INTEGER) : INTEGER; STDCALL; BEGIN RESULT := A; END;"
       " BEGIN N := F(4); END.",
       "F", 1, true},
      {"an outside library's", "VAR N : INTEGER; FUNCTION F(A : INTEGER) : INTEGER; STDCALL 'lib.so';"
       " BEGIN N := F(4); END.",
       "F", 1, false},
      {"a unit's routine other units reach",
       "UNIT U; INTERFACE PROCEDURE F; IMPLEMENTATION VAR N : INTEGER; PROCEDURE F; BEGIN N := N + 1; END;"
       " PROCEDURE G; BEGIN F; END; END.",
       "F", 1, false},
      {"a unit's routine of its own", "UNIT U; INTERFACE PROCEDURE G; IMPLEMENTATION VAR N : INTEGER;"
       " PROCEDURE F; BEGIN N := N + 1; END; PROCEDURE G; BEGIN F; F; END; END.",
       "F", 2, true},
  };
  BuiltinRegistrars reg;
  reg.routines = &AddrRoutine;
  for (const Case& c : cases) {
    CompileOutput out;
    CompileScriptText(c.source, reg, out);
    ASSERT_TRUE(out.ok()) << c.what << ": " << out.errors.Text();
    const QpuUnit& u = out.unit;
    // The routine is found by name to learn where its code starts.
    const auto r = std::find_if(u.routines.begin(), u.routines.end(), [&](const QpuRoutine& q) { return q.name == c.routine; });
    ASSERT_NE(r, u.routines.end()) << c.what;
    int direct = 0, throughSlot = 0;
    // Counts NOP; CALL rel32 pairs whose target is the routine's code offset. The target is the
    // address after the six bytes plus rel, so a pair at 100 with rel 40 lands at 146. Reading at
    // i + 2 stays inside code because i + 6 <= size.
    for (size_t i = 0; i + 6 <= u.code.size(); ++i) {
      int32_t rel;
      std::memcpy(&rel, u.code.data() + i + 2, 4);
      direct += u.code[i] == 0x90 && u.code[i + 1] == 0xE8 && i + 6 + rel == r->codeOffset;
    }
    // A slot call is a fixup for this name whose two preceding bytes are the CALL [slot] opcode;
    // other fixups of the name, such as ADDR's, are not counted.
    for (const QpuRoutineFixup& f : u.routineFixups)
      throughSlot += f.name == c.routine && f.codeOffset >= 2 && u.code[f.codeOffset - 2] == 0xFF &&
                     u.code[f.codeOffset - 1] == 0x15;
    // Each case is all or nothing: either every call is direct and none goes through the slot, or
    // the reverse.
    EXPECT_EQ(direct, c.direct ? c.calls : 0) << c.what << "\n" << HexOf(u.code);
    EXPECT_EQ(throughSlot, c.direct ? 0 : c.calls) << c.what << "\n" << HexOf(u.code);
  }
}

}  // namespace
