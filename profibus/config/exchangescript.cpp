/*
 * Checks the configuration table, turns it into the text of an exchange script, and compiles that
 * script into the exchange unit of the project. It also keeps the project's global-variables unit
 * MVarGlob in step. BuildExchangeUnit runs the build in this order: clear out old temporaries,
 * CheckExchangeTable, save the ExchangeScriptText output, then CompileSource. Every refusal or
 * failure removes the unit files of the previous table and lists them in the ExchangeBuild. The
 * generator reads the shared globals SlaveConfTable, ConfigRowCount, DpSpeed, CardAddress and
 * ChainedFlag, and the build switches SystemVars.DOTRANSLATE around the write. Messages are 8-bit
 * French text with CRLF line ends.
 */
#include "profibus/config/exchangescript.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <tuple>
#include <vector>

#include "compiler/parser/scriptcompiler.h"
#include "platform/system/encoding.h"
#include "platform/system/files.h"
#include "platform/system/winerror.h"
#include "profibus/config/dpconfig.h"
#include "profibus/config/dpfileio.h"
#include "profibus/config/globalsource.h"
#include "profibus/config/projectfolder.h"
#include "profibus/config/stationlimits.h"
#include "runtime/stores/qpuformat.h"
#include "runtime/stores/sysvars.h"
#include "scriptlib/core/registration.h"

namespace {

constexpr const char* kEol = "\r\n";
// Highest station number accepted. It also sizes the per-station byte sums, which are indexed
// 0..126, so CheckExchangeTable refuses larger numbers before it uses one as an index.
constexpr int kLastStation = 126;

// Why a file could not be written, as the boxes say it.
std::string WriteFailure(const std::string& path) {
  // The code is read before any string work, so the message reports the failed write. Three codes
  // get words and any other code is shown as its number.
  const DWORD err = GetLastError();
  std::string why;
  switch (err) {
    case ERROR_DISK_FULL: why = "disque plein"; break;
    case ERROR_ACCESS_DENIED: why = "acc\xE8s refus\xE9"; break;
    case ERROR_PATH_NOT_FOUND: why = "dossier introuvable"; break;
    default: why = "erreur " + std::to_string(err); break;
  }
  return "Error WriteFile " + path + " (" + why + ")";
}

// Saves through SaveFileAtomic. On failure it marks the result not ok and tells why under the
// caption, and it returns false so the caller can stop.
bool SaveOrTell(const std::string& path, std::string_view data, const char* caption, StepResult& result) {
  if (SaveFileAtomic(path, data)) return true;
  result.ok = false;
  result.Tell(true, caption, WriteFailure(path));
  return false;
}

// A text as a Pascal literal that reads back as the same bytes.
std::string PascalLiteral(std::string_view text) {
  // Printable bytes go inside quotes with a quote doubled, and each byte below 32 leaves the
  // quotes as #code. For example a'b, tab, c gives 'a''b'#9'c', and an empty text gives ''. Bytes
  // of 128 and up are copied as they are.
  std::string out = "'";
  bool quoted = true;
  for (char ch : text) {
    const auto code = static_cast<unsigned char>(ch);
    if (code < 32) {
      if (quoted) out += '\'';
      quoted = false;
      out += '#' + std::to_string(code);
      continue;
    }
    if (!quoted) out += '\'';
    quoted = true;
    out += ch == '\'' ? "''" : std::string(1, ch);
  }
  if (quoted) out += '\'';
  return out;
}

bool IsIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsDigitChar(char c) { return c >= '0' && c <= '9'; }

// An identifier, optionally with one integer index: the forms the variable
// bar writes into a record.
bool IsVariableDesignator(std::string_view v) {
  if (v.empty() || !IsIdentStart(v[0])) return false;
  size_t i = 1;
  while (i < v.size() && (IsIdentStart(v[i]) || IsDigitChar(v[i]))) ++i;
  if (i == v.size()) return true;
  if (v[i] != '[' || v.back() != ']') return false;
  std::string_view index = v.substr(i + 1, v.size() - i - 2);
  return !index.empty() && std::all_of(index.begin(), index.end(), IsDigitChar);
}

// Keeps every loop over SlaveConfTable[1..LastRow()] inside the table even when ConfigRowCount is
// negative or too large.
int LastRow() { return std::clamp(ConfigRowCount, 0, kConfigRecordCount); }

}  // namespace

// The comparison is case-sensitive, so only the exact name "DPCONF" gets the first unit and
// library, and every other name gets the second.
ExchangeVariant ExchangeVariantFor(std::string_view configName) {
  if (configName == "DPCONF") return {"PCKOVDP", "Kovdp10.dll"};
  return {"PCKOVDP2", "Kovdp11.dll"};
}

// Built once, on the first call, and shared by every compile in this file.
const BuiltinRegistrars& ScriptRegistrars() {
  static const BuiltinRegistrars registrars = [] {
    BuiltinRegistrars r;
    r.helpers = &RegisterCompilerHelpers;
    r.routines = &RegisterSystemRoutines;
    r.variables = &RegisterSystemVariables;
    return r;
  }();
  return registrars;
}

namespace {

// TabloS and TabloE of the script, [0..300].
constexpr unsigned kExchangeBufferBytes = 301;

// The exported variables of the project's compiled global-variables unit,
// which the script uses; known is false when the unit cannot be read (the
// compile then fails on its "Uses").
struct GlobalVariables {
  bool known = false;
  QpuUnit unit;

  // Reads the compiled unit only as far as its variables. known stays false when the project has
  // no such file or it fails to read, and the storage-room checks are then skipped.
  GlobalVariables() {
    const std::string file = ProjectFileHostPath("MVarglob.Qpu");
    known = !file.empty() && ReadQpuFile(file, unit, QpuReadStage::Variables).ok();
  }
  // Returns the first exported variable whose name matches without regard to case. Unexported
  // variables are never returned.
  const QpuVariable* Find(std::string_view name) const {
    for (const QpuVariable& v : unit.variables)
      if (v.exported && AnsiSameText(v.name, name)) return &v;
    return nullptr;
  }
};

// Bytes a Move may reach from a storage designator: the whole variable, or
// from the indexed element to the end of its array. Nothing when the name is
// not a variable of the unit or the index is not one of the array's (the
// compiler refuses such an index).
std::optional<uint32_t> StorageBytes(const GlobalVariables& globals, std::string_view designator) {
  // A name without a bracket takes the whole variable. For an array with lowBound 1, elementSize 2
  // and size 20, T[4] skips (4-1)*2 = 6 bytes and leaves 14, while T[11] is out of bounds and
  // gives nothing. Limiting the index to 9 digits keeps stoll within range.
  const size_t bracket = designator.find('[');
  const QpuVariable* v = globals.Find(designator.substr(0, bracket));
  if (!v) return std::nullopt;
  if (bracket == std::string_view::npos) return v->size;
  const std::string_view digits = designator.substr(bracket + 1, designator.size() - bracket - 2);
  if (v->typeCode != stArray || digits.size() > 9) return std::nullopt;
  const int64_t index = std::stoll(std::string(digits));
  if (index < v->lowBound || index > v->highBound) return std::nullopt;
  const uint64_t skipped = uint64_t(index - v->lowBound) * v->elementSize;
  // An index whose offset reaches the end of the variable leaves no room at all.
  return skipped >= v->size ? 0u : uint32_t(v->size - skipped);
}

std::string TooManyBytes(int row, const char* direction, unsigned count, const std::string& what, unsigned room) {
  return "Trop d'octets, ligne " + std::to_string(row) + " : " + std::to_string(count) + " en " + direction +
         " pour " + what + " (" + std::to_string(room) + " octets)";
}

}  // namespace

// Returns the first refusal it finds, or an empty text when the table can be built. Each row is
// checked first: station range, variable forms, byte counts against the 301-byte buffers, then
// storage room. The table-wide checks come after. For example, station 5 with 200 and then 150
// output bytes stops at the second row, with a sum of 350 for "la station 5".
std::string CheckExchangeTable() {
  const GlobalVariables globals;
  // The bytes each station's records add up to, as the script moves them
  // and the library fills TabloE.
  std::array<unsigned, kLastStation + 1> stationOut{}, stationIn{};
  for (int i = 1; i <= LastRow(); ++i) {
    const ConfDp& r = SlaveConfTable[i];
    if (r.NumEsclave == 0) continue;
    const std::string row = std::to_string(i);
    if (r.NumEsclave > kLastStation)
      return "Num\xE9ro de station invalide, ligne " + row + " : " + std::to_string(r.NumEsclave);
    // The command and storage texts are pasted into the script, so both must be plain designators.
    for (const TextSlot* slot : {&r.PLCCde, &r.PLCStockage})
      if (!slot->Empty() && !IsVariableDesignator(slot->Text()))
        return "Nom de variable invalide, ligne " + row + " : " + slot->Text();
    const std::string station = "la station " + std::to_string(r.NumEsclave);
    // The sums grow before they are checked, so the message reports the total reached at this row.
    // The script packs all of a station's records into one TabloS and one TabloE.
    stationOut[r.NumEsclave] += r.OutputByte;
    stationIn[r.NumEsclave] += r.InputByte;
    // Checks the record alone against the buffer, then the station's running sum.
    for (const auto& [count, sum, direction] :
         {std::tuple{unsigned(r.OutputByte), stationOut[r.NumEsclave], "sortie"},
          std::tuple{unsigned(r.InputByte), stationIn[r.NumEsclave], "entr\xE9" "e"}}) {
      if (count > kExchangeBufferBytes)
        return TooManyBytes(i, direction, count, "le tampon", kExchangeBufferBytes);
      if (sum > kExchangeBufferBytes) return TooManyBytes(i, direction, sum, station, kExchangeBufferBytes);
    }
    if (r.PLCStockage.Empty() || !globals.known) continue;
    const std::string name = r.PLCStockage.Text();
    const std::optional<uint32_t> room = StorageBytes(globals, name);
    if (!room) return "Variable inconnue, ligne " + row + " : " + name;
    for (const auto& [count, direction] :
         {std::pair{unsigned(r.OutputByte), "sortie"}, std::pair{unsigned(r.InputByte), "entr\xE9" "e"}})
      if (count > *room) return TooManyBytes(i, direction, count, name, *room);
  }
  // These run only once every row has passed. Each one is given the rows from record 1, the first
  // grid row, up to LastRow(). The watchdog check's answer is returned as it is.
  if (std::string refusal = CheckStationTable(&SlaveConfTable[1], LastRow()); !refusal.empty()) return refusal;
  if (std::string refusal = CheckStationGsdFiles(&SlaveConfTable[1], LastRow()); !refusal.empty()) return refusal;
  if (std::string refusal = CheckStationLimits(&SlaveConfTable[1], LastRow()); !refusal.empty()) return refusal;
  if (std::string refusal = CheckParameterCounts(&SlaveConfTable[1], LastRow()); !refusal.empty()) return refusal;
  return CheckWatchdogRound(&SlaveConfTable[1], LastRow(), DpSpeed);
}

// Numbers the TableConf entries from 1 over the rows that have a station number, in row order. For
// a ConfigRowCount within the table, the last index equals the n that ExchangeScriptText declares
// the array with. Texts go through PascalLiteral so they read back as the same bytes.
void WriteTableConfEntries(std::string& out) {
  int k = 0;
  for (int i = 1; i <= LastRow(); ++i) {
    const ConfDp& r = SlaveConfTable[i];
    if (r.NumEsclave == 0) continue;
    const std::string p = "    TableConf[" + std::to_string(++k) + "].";
    auto number = [&](const char* field, unsigned value) { out += p + field + std::to_string(value) + ";" + kEol; };
    auto text = [&](const char* field, const TextSlot& value) {
      out += p + field + PascalLiteral(value.Text()) + ";" + kEol;
    };
    out += "    //==================================";
    out += kEol;
    out += p;
    out += r.TeteDeBus ? "TeteDeBus   :=True;" : "TeteDeBus   :=False;";
    out += kEol;
    number("MinSInterval:=", r.MinSInterval);
    number("NumEsclave  :=", r.NumEsclave);
    number("PrmDataLen  :=", r.PrmDataLen);
    text("PrmData     :=", r.PrmData);
    text("PrmInit     :=", r.PrmInit);
    number("Ident       :=", r.Ident);
    text("GsdName     :=", r.GsdName);
    text("Model_name  :=", r.Model_name);
    number("InputByte   :=", r.InputByte);
    number("OutputByte  :=", r.OutputByte);
    text("PLCCde      :=", r.PLCCde);
    text("PLCStockage :=", r.PLCStockage);
    number("WatchDog    :=", r.WatchDog);
    text("Commentaire :=", r.Commentaire);
  }
}

// Writes the unit in a fixed order. The library routines are declared with the variant's library,
// and the ConfDp type and TableConf array appear only when some station is configured. The start
// branch opens communication, and a round of station blocks is selected by Cpt.
std::string ExchangeScriptText(const ExchangeVariant& variant) {
  std::string out;
  auto line = [&out](const std::string& text) { out += text + kEol; };
  const std::string lib = " STDCALL '" + variant.Library + "';";
  // n chooses the opening call: OpenComDp without a table when it is 0, otherwise OpenComDpEX with
  // TableConf.
  const int n = CountConfiguredSlaves();

  for (const char* fixed :
       {"Uses MVarglob;", "Interface", "Type", "ProBDiag   = Record", "               Length : Byte;",
        "               Value  : Array [1..100] Of Byte;", "             End;", "Var",
        "  DPMOK      : Boolean=False;", "  APExtDiag  : Array [0..128] of ProBdiag;", "Procedure  ProfiDial;",
        "Implementation"})
    line(fixed);
  line("  Function   SendValue( SlaveNB : Integer; Var DataS,DataR ) : Boolean;" + lib);
  line("  Procedure  AfStatuts ( Var Tablo );" + lib);
  line("  Procedure  AfDiag    ( Var Tablo );" + lib);
  line("  Procedure  AfByteDiag( Var Tablo );" + lib);
  line("  Function   OpenComDP  (Vitesse,Adresse : Integer) : Boolean;" + lib);
  line("  Function   OpenComDPEX(Vitesse : Integer; Adresse : String; NBSlaves : Integer; Var Table) : Boolean;" +
       lib);
  line("  Procedure  CloseComDP;         " + lib);
  for (const char* fixed : {"Var", "  TabloE : Array [0..300] Of Byte;", "  TabloS : Array [0..300] Of Byte;",
                            "  Ok     : Boolean;", "  Cpt    : Integer=1;", "  EnRun  : boolean=False;", " "})
    line(fixed);
  if (n > 0) {
    line("Type");
    line("ConfDp = Record");
    for (const char* field :
         {"TeteDeBus   : boolean;", "MinSInterval: Word;", "NumEsclave  : Word;", "PrmDataLen  : Word;",
          "PrmData     : String;", "PrmInit     : String;", "Ident       : word;", "GsdName     : string;",
          "Model_name  : String;", "InputByte   : Word;", "OutputByte  : Word;", "PLCCde      : String;",
          "PLCStockage : String;", "WatchDog    : Word;", "Commentaire : String;"})
      line(std::string(11, ' ') + field);
    line("         End;");
    line("Var");
    line("  TableConf : Array [1.." + std::to_string(n) + "] Of ConfDp;");
  }
  line("Const");
  line(" PSpeed =" + std::to_string(DpSpeed) + ";");
  line("Var");
  line(" PAdr   : String ='" + std::to_string(CardAddress) + "';");
  for (const char* fixed : {"Procedure  ProfiDial;", "Begin", "  If Start_Prog Then", "  Begin",
                            "    AfStatuts(ApSlaves);", "    AfDiag    (ApDiag);", "    AfByteDiag(ApExtDiag);"})
    line(fixed);
  if (n == 0) {
    // The text PAdr would not fit OpenComDp's Integer parameter: the
    // address goes in as the number with its 32 bits.
    line("    DPMOK:=OpenComDp(PSpeed," + std::to_string(static_cast<int32_t>(CardAddress)) + ");");
  } else {
    WriteTableConfEntries(out);
    line("    DPMOK:=OpenComDpEX(PSpeed,Padr," + std::to_string(n) + ",TableConf);");
  }
  for (const char* fixed : {"  End;", "  If EnRun=False Then", "  Begin", "    EnRun:=True;"}) line(fixed);

  // One block per station that has a storage variable; its records after
  // the first one are marked so that they open no block of their own.
  std::array<bool, kConfigRecordCount + 1> served{};
  // The Cpt value that the next block written will answer to.
  int k = 1;
  // Each station gets its block at its first row that has a storage variable. The inner loop
  // gathers that station's unserved records from there down. Later rows of the same station find
  // them all served and write nothing.
  for (int i = 1; i <= LastRow(); ++i) {
    const unsigned station = SlaveConfTable[i].NumEsclave;
    if (station == 0) continue;
    std::string command;
    unsigned outputOffset = 0, inputOffset = 0;
    std::vector<std::string> inputLines;
    bool header = false;
    // Outputs are packed into TabloS in row order, and inputs into TabloE the same way. For
    // example, output counts of 4 and then 2 give Move(A,TabloS[0],4) and Move(B,TabloS[4],2).
    for (int j = i; j <= LastRow(); ++j) {
      const ConfDp& r = SlaveConfTable[j];
      if (r.NumEsclave != station || served[j] || r.PLCStockage.Empty()) continue;
      const std::string v = r.PLCStockage.Text();
      if (!header) {
        line("    If Cpt=" + std::to_string(k) + " Then");
        line("    Begin");
        header = true;
      }
      served[j] = true;
      // Only the first command variable found opens the guarding If, and later records' commands
      // are not used. Its Begin is closed after the input moves.
      if (command.empty() && !r.PLCCde.Empty()) {
        command = r.PLCCde.Text();
        line("      Ok:=True;");
        line("      If " + command + " Then");
        line("      Begin");
      }
      if (r.OutputByte != 0) {
        line("      Move(" + v + ",TabloS[" + std::to_string(outputOffset) + "]," + std::to_string(r.OutputByte) +
             ");");
        outputOffset += r.OutputByte;
      }
      // Input moves are held back until after SendValue, which fills TabloE, and each one runs
      // only if the exchange set Ok.
      if (r.InputByte != 0) {
        inputLines.push_back("      If Ok Then Move(TabloE[" + std::to_string(inputOffset) + "]," + v + "," +
                             std::to_string(r.InputByte) + ");");
        inputOffset += r.InputByte;
      }
    }
    if (!header) continue;
    line("      OK:=SendValue(" + std::to_string(station) + ",TabloS,TabloE);");
    for (const std::string& l : inputLines) line(l);
    if (!command.empty()) {
      // After the exchange, the command variable gets the negation of ApSlaves for the station.
      line("      " + command + ":=Not(ApSlaves[" + std::to_string(station) + "]);");
      line("      End;");
    }
    // The next station has its turn whether this one answered or not.
    line("      Cpt:=Cpt+1;");
    // With "End;" the blocks stand apart, so after block k sets Cpt to k+1 the next If also
    // matches and every station is served in one pass. With "End Else" only the block that matches
    // Cpt runs in a cycle.
    line(ChainedFlag ? "    End;" : "    End Else");
    ++k;
  }
  // Closes the Else that follows the last block. When blocks are chained this is an empty
  // statement.
  line("    Begin");
  line("    End;");
  // After the last block Cpt equals k, one past the last block number, so it wraps to 1. With no
  // blocks k is 1.
  line("    If Cpt=" + std::to_string(k) + " Then CPT:=1;");
  for (const char* fixed : {"    EnRun:=False;", "  End;", "  If End_Prog   Then CloseComDp;", "End;", "Begin",
                            "  Profidial;", "End."})
    line(fixed);
  return out;
}

namespace {

// Removes the files of the unit that another table made, those named.
void RemoveUnitFiles(const ExchangeVariant& variant, std::initializer_list<const char*> extensions,
                     std::vector<std::string>& removed) {
  // Only the names actually deleted are recorded, so the failure text lists just what was removed.
  for (const char* ext : extensions) {
    const std::string name = variant.UnitName + ext;
    const std::string path = ProjectFileSystemPath(name);
    if (FileExists(path) && DeleteFile(path)) removed.push_back(name);
  }
}

// Writes the table's script and compiles it into the unit; false with why.
bool BuildUnit(const ExchangeVariant& variant, ExchangeBuild& failure) {
  const std::string unitPath = ProjectFileSystemPath(variant.UnitName + ".QPU");
  const std::string sourcePath = ProjectFileSystemPath(variant.UnitName + ".Pas");
  // What a build killed while it wrote the unit left behind.
  if (const std::string host = HostPath(unitPath); !host.empty()) RemoveAbandonedTemporaries(host);
  // The previous build's unit, cross-reference and source are removed, so the runtime engine runs
  // nothing of another table.
  if (std::string refusal = CheckExchangeTable(); !refusal.empty()) {
    failure.reason = std::move(refusal);
    RemoveUnitFiles(variant, {".QPU", ".REF", ".Pas"}, failure.removed);
    return false;
  }
  // The old unit's period is read before the unit is replaced. -1 means there was none, and any
  // other value is written into the new unit after it compiles.
  const int32_t oldPeriod = ReadUnitPeriod(HostPath(unitPath));

  // Translation is on while the script text is saved and off straight after, before the compile.
  SystemVars.DOTRANSLATE = 1;
  const bool written = SaveFileAtomic(sourcePath, ExchangeScriptText(variant));
  SystemVars.DOTRANSLATE = 0;
  if (!written) {
    failure.reason = WriteFailure(sourcePath);
    RemoveUnitFiles(variant, {".QPU", ".REF", ".Pas"}, failure.removed);
    return false;
  }
  const std::string source = HostPath(sourcePath);
  // A unit of the same name in another letter case would be found in
  // place of the one compiled now.
  const std::string unit = UnitFileName(source, ".QPU");
  if (const std::string old = HostPath(unitPath); !old.empty() && old != unit) DeleteFile(old);
  // The compile takes the unit and its cross-reference away when it fails.
  std::vector<std::string> before;
  // Notes the unit files present before the compile, so that files a failed compile takes away are
  // also reported as removed.
  for (const char* ext : {".QPU", ".REF"})
    if (FileExists(UnitFileName(source, ext))) before.push_back(variant.UnitName + ext);
  CompileOutput out;
  if (!CompileSource(source, ScriptRegistrars(), out)) {
    failure.reason = out.errors.Text();
    RemoveUnitFiles(variant, {".QPU", ".REF"}, failure.removed);
    // Adds those files that are gone now and are not already listed.
    for (const std::string& name : before)
      if (!FileExists(ProjectFileSystemPath(name)) &&
          std::find(failure.removed.begin(), failure.removed.end(), name) == failure.removed.end())
        failure.removed.push_back(name);
    return false;
  }
  if (oldPeriod != -1) WriteUnitPeriod(unit, oldPeriod, 0);
  return true;
}

}  // namespace

// The result carries the variant and whether it was built. On failure it also holds the reason and
// the names of the removed files.
ExchangeBuild BuildExchangeUnit(const ExchangeVariant& variant) {
  ExchangeBuild build;
  build.variant = variant;
  build.built = BuildUnit(variant, build);
  // The script's text is written translated; whatever the build reached,
  // translation is on again after it.
  SystemVars.DOTRANSLATE = 1;
  return build;
}

// Adds where the configuration was saved, when a name is given, and then either that no unit
// exists or which files were removed, listed with commas.
std::string BuildFailureText(const ExchangeBuild& failure, const std::string& saved) {
  std::string text = failure.reason;
  if (!saved.empty()) text += "\r\nLa configuration est enregistr\xE9" "e dans " + saved + ".";
  if (failure.removed.empty()) {
    text += "\r\nAucune unit\xE9 d'\xE9" "change n'est construite.";
  } else {
    text += "\r\nFichiers retir\xE9s, pour que le moteur temps r\xE9" "el n'ex\xE9" "cute rien d'une autre table : ";
    for (size_t i = 0; i < failure.removed.size(); ++i) text += (i ? ", " : "") + failure.removed[i];
    text += ".";
  }
  return text;
}

StepResult WriteServeurCfgFile() {
  StepResult result;
  // A single line, PCKOVDP followed by CRLF. A failed write is told under the caption "Erreur".
  SaveOrTell(ProjectFileSystemPath("Serveur.cfg"), std::string("PCKOVDP") + kEol, "Erreur", result);
  return result;
}

bool RemoveServeurCfg() {
  const std::string list = ProjectFileSystemPath("Serveur.cfg");
  // True only when the file existed and was deleted.
  return FileExists(list) && DeleteFile(list);
}

// Values below 2, and NaN, give 2. Larger values are capped at 2e9 so the cast fits in 32 bits and
// are rounded to the nearest integer. Up to 10 the result is rounded down to even, above 10 down
// to a multiple of 10. For example 7.4 gives 6 and 57.6 rounds to 58 and gives 50.
int32_t RoundExchangePeriod(long double value) {
  if (!(value >= 2)) return 2;  // NaN too
  const long double nearest = std::nearbyint(std::min(value, 2.0e9L));
  const auto period = static_cast<int32_t>(nearest);
  if (period < 2) return 2;
  return period <= 10 ? period - period % 2 : period - period % 10;
}

// Splits on LF and drops a CR before it. Empty text gives no lines, and a final newline adds no
// empty line, but "a\n\nb" gives "a", "", "b".
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string l = text.substr(start, end - start);
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(std::move(l));
    start = end + 1;
  }
  return lines;
}

namespace {

// The name is upper-cased and the bound includes count, so a count of 5 declares six elements as
// ARRAY[0..5].
std::string GlobalArrayDeclaration(const std::string& name, int32_t count, const std::string& typeName) {
  return AnsiUpperCase(name) + " : ARRAY[0.." + std::to_string(count) + "] OF " + typeName + ";";
}

constexpr const char* kGlobalsCaption = "Erreur Compilation Vars globales";

// Writes the source a new project starts with; false, with why, when it
// cannot be written.
bool WriteNewGlobalVariablesSource(const std::string& sourcePath, StepResult& result) {
  return SaveOrTell(sourcePath, NewGlobalVariablesSource(), kGlobalsCaption, result);
}

// Compiles by host path, falling back to the given path when there is none. On failure the
// compiler's errors are told under the globals caption.
void CompileGlobalVariables(const std::string& sourcePath, StepResult& result) {
  CompileOutput out;
  std::string host = HostPath(sourcePath);
  if (host.empty()) host = sourcePath;
  if (CompileSource(host, ScriptRegistrars(), out)) return;
  result.ok = false;
  result.Tell(false, kGlobalsCaption, out.errors.Text());
}

}  // namespace

// The minimal unit declares ApSlaves and ApDiag over 0..kConfigRecordCount, the arrays the
// exchange script passes to AfStatuts and AfDiag.
std::string NewGlobalVariablesSource() {
  return std::string("UNIT") + kEol + "Interface" + kEol + "VAR" + kEol +
         GlobalArrayDeclaration("ApSlaves", kConfigRecordCount, "Boolean") + kEol +
         GlobalArrayDeclaration("ApDiag", kConfigRecordCount, "Boolean") + kEol + "BEGIN" + kEol + "END." + kEol;
}

// A missing source is written fresh and then compiled. A source with a compiled unit beside it is
// left alone, and a source without one is compiled.
StepResult MakeGlobalVariablesReady(const std::string& folder) {
  StepResult result;
  std::string sourcePath = "MVarGlob.pas";
  JoinPlainName(folder, "MVarGlob.pas", sourcePath);
  if (!FileExists(sourcePath)) {
    if (!WriteNewGlobalVariablesSource(sourcePath, result)) return result;
  } else {
    std::string unit = "MVarGlob.QPU";
    JoinPlainName(folder, "MVarGlob.QPU", unit);
    if (FileExists(unit)) return result;
  }
  CompileGlobalVariables(sourcePath, result);
  return result;
}

// Adds the array declaration to MVarGlob.pas and rebuilds the unit. Nothing is changed when the
// unit's files are not plain files, the source can't be read, the edit is refused, or the edited
// text would not compile.
StepResult DeclareGlobalVariable(const std::string& name, int32_t count, const std::string& typeName) {
  StepResult result;
  const std::string declaration = GlobalArrayDeclaration(name, count, typeName);
  const std::string sourcePath = ProjectFileSystemPath("MVarGlob.pas");
  // A name of the unit that is no file of ours (a pipe, a folder, a device)
  // is neither replaced nor removed: nothing is done, and that is told.
  for (const std::string& made : {ProjectFileSystemPath("MVarGlob.QPU"), ProjectFileSystemPath("MVarGlob.REF")}) {
    // -1 means the file is absent, which is fine. A directory or system attribute stops the whole
    // call.
    const int attr = FileGetAttr(made);
    if (attr != -1 && (attr & (faDirectory | faSysFile))) {
      result.ok = false;
      result.Tell(false, kGlobalsCaption,
                  made + " n'est pas un fichier : MVarGlob.pas et son unit\xE9 sont laiss\xE9s tels quels.");
      return result;
    }
  }

  // A project without the source gets the one a new project starts with.
  if (FileGetAttr(sourcePath) == -1) {
    if (!WriteNewGlobalVariablesSource(sourcePath, result)) return result;
    CompileGlobalVariables(sourcePath, result);
    return result;
  }
  std::string text;
  // The load is bounded by kMaxSourceBytes, and the error names the file and why it could not be
  // read whole.
  if (!LoadFileBytes(sourcePath, text, kMaxSourceBytes)) {
    result.ok = false;
    result.Tell(false, kGlobalsCaption, sourcePath + " " + WholeFileError(GetLastError(), kMaxSourceBytes));
    return result;
  }
  const GlobalDeclarationEdit edit = DeclareInGlobalSource(text, name, declaration);
  switch (edit.outcome) {
    case GlobalDeclarationEdit::kRefused:
      result.ok = false;
      result.Tell(false, kGlobalsCaption, edit.why + "\r\nMVarGlob.pas est laiss\xE9 tel quel.");
      return result;
    case GlobalDeclarationEdit::kNothingToDo:
    case GlobalDeclarationEdit::kAlreadyDeclared:
      // The unit is made from the source as it is.
      CompileGlobalVariables(sourcePath, result);
      return result;
    case GlobalDeclarationEdit::kChanged:
      break;
  }
  // The changed source is compiled before it is written: one that would
  // not compile is left as it was, with the compiler's reason.
  CompileOutput out;
  const std::string host = HostPath(sourcePath).empty() ? sourcePath : HostPath(sourcePath);
  out.sharedGlobals = IsGlobalVariablesSource(host);
  const size_t slash = host.find_last_of("/\\");
  // The compiler is given the source's folder, or "." when the host path has no separator.
  // sharedGlobals, set just above, marks this as the global-variables source.
  CompileScriptText(edit.text, ScriptRegistrars(), out, slash == std::string::npos ? "." : host.substr(0, slash));
  if (!out.ok()) {
    result.ok = false;
    result.Tell(false, kGlobalsCaption,
                out.errors.Text() + "\r\n" + declaration +
                    " : MVarGlob.pas ne compilerait plus, il est laiss\xE9 tel quel.");
    return result;
  }
  // Written beside the source and renamed over it: no working copy is left
  // among the project's files, and a failed write keeps the old one.
  if (!SaveOrTell(sourcePath, edit.text, "Erreur", result)) return result;
  // The source has already been replaced here. If the unit write then fails, the compiler's errors
  // are told and the result is not ok.
  if (!WriteCompiledUnit(host, out)) {
    result.ok = false;
    result.Tell(false, kGlobalsCaption, out.errors.Text());
  }
  return result;
}
