#include "profibus/config/dpconfig.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/system/encoding.h"
#include "platform/system/files.h"
#include "platform/system/winerror.h"
#include "profibus/config/dpfileio.h"
#include "runtime/stores/numconv.h"
#include "runtime/stores/filehelpers.h"

ConfTable SlaveConfTable{};
int32_t ConfigRowCount = 0;
BYTE ConfigModified = 0;
BYTE ChainedFlag = 0;
int32_t DpSpeed = 1500000;
std::string ConfigName = "DPCONF";

namespace {

ConfigScreen* g_screen = nullptr;

constexpr const char* kFileCaption = "Fichier configuration";
constexpr const char* kFileFault = "D\xE9" "faut fichier";  // "Défaut fichier"

std::string CurrentConfigText() {
  return TrimBlanks(g_screen ? g_screen->ConfigChoiceText() : ConfigName);
}

// What this program last saw of each configuration file, by its host path:
// the bytes it read or wrote, no file, or a file it could not read. A save
// that would replace anything else asks first.
struct SeenFile {
  enum Kind { Absent, Read, Unreadable } kind;
  std::string bytes;
};
std::map<std::string, SeenFile> g_seen;

void Remember(const std::string& host, SeenFile::Kind kind, std::string bytes = {}) {
  if (!host.empty()) g_seen[host] = SeenFile{kind, std::move(bytes)};
}

// The question before a save replaces a file this program did not make or
// read as it is now; true when the save may go on.
bool MayReplace(const std::string& host, const std::string& fileName, const ReplaceQuestion& ask) {
  struct stat st;
  if (host.empty() || ::lstat(host.c_str(), &st) != 0) return true;
  const auto seen = g_seen.find(host);
  std::string now, cause;
  const bool readable = kov::dpfile::ReadFileBounded(host, kDpFileBytes, now, cause);
  std::string text;
  if (seen != g_seen.end() && seen->second.kind == SeenFile::Unreadable)
    text = "Le fichier " + fileName + " n'a pas pu \xEAtre lu. Le remplacer par la grille ?";
  else if (seen == g_seen.end() || seen->second.kind != SeenFile::Read || !readable || now != seen->second.bytes)
    text = "Le fichier " + fileName +
           " a \xE9t\xE9 modifi\xE9 sur le disque depuis sa lecture. Le remplacer par la grille ?";
  else
    return true;
  return ask && ask(kFileCaption, text);
}

void PutLE32(char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>(v >> (8 * i));
}

uint32_t GetLE32(const char* p) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}

StepResult RefuseName(std::string_view name) {
  StepResult r{false, {}};
  r.Tell(true, kFileCaption, "Nom de configuration invalide",
         std::string(name) + ": a configuration name may not hold a separator, "
                             "\"..\", \":\" or a control character");
  return r;
}

// The configuration file in the project folder, in the system's form.
// Without a project there is none: the folder the program started in is
// no project's.
std::string ConfigFileSystemPath(const std::string& fileName) {
  std::string path;
  if (!ProjectFolder.empty()) JoinPlainName(ProjectFolder, fileName, path);
  return path;
}

// Everything a loaded file must satisfy before it replaces the table; the
// first fault found, or empty when the bytes can be taken.
// A longer file is read for its leading table, as the exchange library
// reads it.
std::string CheckDpFileBytes(const std::string& bytes) {
  if (bytes.size() < kDpFileBytes)
    return std::to_string(bytes.size()) + " bytes where a configuration file holds " + std::to_string(kDpFileBytes);
  for (int i = 0; i < kConfigRecordCount; ++i) {
    const unsigned char kind = static_cast<unsigned char>(bytes[i * sizeof(ConfDp)]);
    if (kind > 1)
      return "record " + std::to_string(i + 1) + " is neither a station nor a module (" +
             std::to_string(kind) + ")";
  }
  const unsigned char chained = static_cast<unsigned char>(bytes[kDpRecordsBytes]);
  if (chained > 1) return "chained-communication flag " + std::to_string(chained);
  return {};
}

// A record with inputs and outputs becomes two, as the grid adds such a
// module: it keeps its inputs, and a record on a free row below it takes the
// outputs with the record's variables, so each row the grid shows is a
// record that is saved, and the script moves the same bytes. The free row is
// the first after it, provided no record of its station lies between (their
// outputs would change places). False when there is none.
bool SplitInputsAndOutputs(int i) {
  ConfDp& r = SlaveConfTable[i];
  const int last = std::min(ConfigRowCount, kConfigRecordCount);
  for (int j = i + 1; j <= last; ++j) {
    ConfDp& o = SlaveConfTable[j];
    if (o.NumEsclave == r.NumEsclave) return false;
    if (o.NumEsclave != 0) continue;
    // MinSInterval and WatchDog stay as a cleared record keeps them.
    o.TeteDeBus = 0;
    o.NumEsclave = r.NumEsclave;
    o.PrmDataLen = 0;
    o.PrmData.Clear();
    o.PrmInit.Clear();
    o.Ident = r.Ident;
    o.GsdName = r.GsdName;
    o.Model_name = r.Model_name;
    o.InputByte = 0;
    o.OutputByte = r.OutputByte;
    o.PLCCde = r.PLCCde;
    o.PLCStockage = r.PLCStockage;
    o.Commentaire = r.Commentaire;
    r.OutputByte = 0;
    return true;
  }
  return false;
}

void FillGrid(ConfigScreen& g, StepResult& result) {
  std::string firstGsd;
  bool haveGsd = false;
  std::string unsplit;
  for (int i = 1; i <= kConfigRecordCount; ++i) {
    const ConfDp& r = SlaveConfTable[i];
    if (!haveGsd && !r.GsdName.Empty()) {
      firstGsd = r.GsdName.Text();
      haveGsd = true;
    }
    if (r.NumEsclave == 0 || i > ConfigRowCount) continue;
    if (r.InputByte != 0 && r.OutputByte != 0 && !SplitInputsAndOutputs(i))
      unsplit += (unsplit.empty() ? "" : ", ") + std::to_string(i);
    if (r.TeteDeBus) {
      g.GridSetCellKind("Bitmap", 3, i);
      g.GridSetCellText(3, i, "PCon");
      g.GridSetCellText(7, i, std::to_string(r.WatchDog));
    }
    g.GridSetCellText(1, i, std::to_string(r.NumEsclave));
    g.GridSetCellText(2, i, r.Model_name.Text());
    g.GridSetCellText(5, i, r.PLCStockage.Text());
    g.GridSetCellText(6, i, r.PLCCde.Text());
    g.GridSetCellText(8, i, r.Commentaire.Text());
    g.GridSetCellText(9, i, r.PrmData.Text());
    // A head record of data of its own (as another tool may store a compact
    // station) keeps its picture, which marks the station's row on the grid
    // and in the print-out: only its count is shown.
    if (r.TeteDeBus && (r.InputByte != 0 || r.OutputByte != 0)) {
      g.GridSetCellText(4, i, std::to_string(r.InputByte != 0 ? r.InputByte : r.OutputByte));
    } else if (r.InputByte != 0) {
      g.GridSetCellText(3, i, "Input");
      g.GridSetCellText(4, i, std::to_string(r.InputByte));
    } else if (r.OutputByte != 0) {
      g.GridSetCellText(3, i, "Output");
      g.GridSetCellText(4, i, std::to_string(r.OutputByte));
    } else if (!r.TeteDeBus) {
      // As the module was shown when it was added.
      g.GridSetCellText(3, i, "None");
      g.GridSetCellText(4, i, "0");
    }
  }
  // The fill is no edit.
  g.GridCellChanged();
  g.SetChainedSwitch(ChainedFlag != 0);
  if (haveGsd) g.SetGsdDriveText(firstGsd.substr(0, 1) + ":");
  if (!unsplit.empty())
    result.Tell(false, kFileCaption,
                "Entr\xE9" "es et sorties sur une seule ligne, sans ligne libre sous elle pour les sorties "
                "(gard\xE9" "es, non affich\xE9" "es) : lignes " + unsplit);
}

}  // namespace

void SetConfigScreen(ConfigScreen* screen) { g_screen = screen; }
ConfigScreen* CurrentConfigScreen() { return g_screen; }

std::optional<std::string> DpConfigFileName(std::string_view configName) {
  const std::string name = TrimBlanks(configName);
  if (name.empty()) return std::string("DPConf.DP");
  if (name.find("..") != std::string::npos) return std::nullopt;
  for (char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '\\' || c == '/' || c == ':' || u < 0x20 || u == 0x7F) return std::nullopt;
  }
  return name + ".DP";
}

std::optional<std::string> CurrentDpConfigFileName() { return DpConfigFileName(CurrentConfigText()); }

std::string CurrentConfigurationName() {
  const std::string text = CurrentConfigText();
  return text.empty() ? std::string("DPCONF") : text;
}

bool CurrentDpConfigFileExists() {
  const auto fileName = CurrentDpConfigFileName();
  if (!fileName) return false;
  const std::string path = ConfigFileSystemPath(*fileName);
  std::string host;
  struct stat st;
  return !path.empty() && ResolvePath(path, host) && ::lstat(host.c_str(), &st) == 0;
}

StepResult WriteDpConfigFile(const ReplaceQuestion& mayReplace) {
  const std::string text = CurrentConfigText();
  const auto fileName = DpConfigFileName(text);
  if (!fileName) return RefuseName(text);
  StepResult result;
  if (g_screen) {
    const auto items = g_screen->ConfigChoiceItems();
    if (std::none_of(items.begin(), items.end(),
                     [&](const std::string& it) { return AnsiSameText(it, text); }))
      g_screen->AddConfigChoiceItem(text);
  }

  std::string bytes(kDpFileBytes, '\0');
  std::memcpy(bytes.data(), &SlaveConfTable, kDpRecordsBytes);
  bytes[kDpRecordsBytes] = static_cast<char>(ChainedFlag);
  PutLE32(&bytes[kDpRecordsBytes + 1], static_cast<uint32_t>(DpSpeed));
  PutLE32(&bytes[kDpRecordsBytes + 5], CardAddress);

  const std::string path = ConfigFileSystemPath(*fileName);
  if (path.empty()) {
    result.ok = false;
    result.Tell(true, kFileCaption,
                "Aucun projet en cours : la configuration " + *fileName + " n'est pas enregistr\xE9" "e",
                "no project folder is registered as the current project");
    return result;
  }
  std::string host;
  struct stat st;
  const bool hadFile = ResolvePath(path, host) && ::lstat(host.c_str(), &st) == 0;
  if (!MayReplace(hadFile ? host : std::string(), *fileName, mayReplace)) {
    result.ok = false;
    return result;
  }
  if (SaveFileAtomic(path, bytes)) {
    ConfigModified = 0;
    ResolvePath(path, host);
    Remember(host, SeenFile::Read, std::move(bytes));
    return result;
  }
  const DWORD err = GetLastError();
  const bool cannotOpen =
      err == ERROR_PATH_NOT_FOUND || err == ERROR_FILE_NOT_FOUND || err == ERROR_ACCESS_DENIED;
  result.ok = false;
  result.Tell(true, kFileCaption, (cannotOpen ? "Error OpenFile " : "Error WriteFile ") + *fileName,
              path + ": error " + std::to_string(err) +
                  (hadFile ? "; the previous file is kept" : "; no file was written"));
  return result;
}

StepResult ReadDpConfigFile() {
  const std::string text = CurrentConfigText();
  const auto fileName = DpConfigFileName(text);
  if (!fileName) return RefuseName(text);
  StepResult result;
  // Found without regard to case, like every name of the system.
  const std::string path = ConfigFileSystemPath(*fileName);
  std::string host;
  struct stat st;
  const bool exists = !path.empty() && ResolvePath(path, host) && ::lstat(host.c_str(), &st) == 0;

  bool ok = true;
  if (exists) {
    std::string bytes, fault;
    if (!kov::dpfile::ReadFileBounded(host, kDpFileBytes, bytes, fault))
      ok = false;
    else
      fault = CheckDpFileBytes(bytes);
    if (!fault.empty()) ok = false;
    Remember(host, ok ? SeenFile::Read : SeenFile::Unreadable, ok ? bytes : std::string());
    if (ok) {
      // The stored card address belongs to the machine that wrote the file;
      // this machine keeps the card it found.
      std::memcpy(&SlaveConfTable, bytes.data(), kDpRecordsBytes);
      ChainedFlag = static_cast<BYTE>(bytes[kDpRecordsBytes]);
      DpSpeed = static_cast<int32_t>(GetLE32(&bytes[kDpRecordsBytes + 1]));
      if (g_screen) g_screen->RequestSpeedRefresh();
    } else {
      result.Tell(false, kFileCaption, kFileFault, path + ": " + fault + "; the configuration in memory is kept");
    }
    if (g_screen) {
      g_screen->GridClear();
      g_screen->SetUpGrid();
    }
  } else if (!host.empty()) {
    Remember(host, SeenFile::Absent);
  }
  if (g_screen) FillGrid(*g_screen, result);
  // A failed read leaves unsaved edits unsaved.
  if (ok) ConfigModified = 0;
  result.ok = ok;
  return result;
}

int CountConfiguredSlaves() {
  const int last = std::min(ConfigRowCount, kConfigRecordCount);
  int n = 0;
  for (int i = 1; i <= last; ++i)
    if (SlaveConfTable[i].NumEsclave != 0) ++n;
  return n;
}

void ClearConfigurationRecord(int row) {
  if (!ConfTable::ValidRow(row)) return;
  ConfDp& r = SlaveConfTable[row];
  r.TeteDeBus = 0;
  r.NumEsclave = 0;
  r.PrmDataLen = 0;
  r.PrmData.Clear();
  r.PrmInit.Clear();
  r.Ident = 0;
  r.Model_name.Clear();
  r.InputByte = 0;
  r.OutputByte = 0;
  r.PLCCde.Clear();
  r.PLCStockage.Clear();
  r.Commentaire.Clear();
  ConfigModified = 1;
}

void PropagateCommandVariable(int row, std::string_view text) {
  if (!g_screen) return;
  const int32_t station = kov::TolerantStrToInt(g_screen->GridGetCellText(1, row));
  if (station <= 0) return;
  const int last = std::min(ConfigRowCount, kConfigRecordCount);
  for (int i = 1; i <= last; ++i) {
    if (kov::TolerantStrToInt(g_screen->GridGetCellText(1, i)) != station) continue;
    ConfDp& r = SlaveConfTable[i];
    if (r.TeteDeBus != 0) continue;
    r.PLCCde.SetText(text);
    g_screen->GridSetCellText(6, i, r.PLCCde.Text());
  }
}

void PrmDataFromCell(int row) {
  if (!ConfTable::ValidRow(row) || !g_screen) return;
  const std::string cell = TrimBlanks(g_screen->GridGetCellText(9, row));
  ConfDp& r = SlaveConfTable[row];
  r.PrmDataLen = 0;
  r.PrmData.Clear();
  if (cell.empty()) return;
  r.PrmData.SetText(cell);
  const std::string stored = r.PrmData.Text();
  r.PrmDataLen = static_cast<WORD>(std::count(stored.begin(), stored.end(), ',') + 1);
}

bool HeadStationOfSameGsd(int row, std::string_view gsdFileName) {
  if (row <= 1 || row > kConfigRecordCount) return false;
  // The file's name without folder and without everything from its first ".".
  const std::string wanted = AnsiUpperCase(ExtractFileBaseName(gsdFileName));
  for (int i = row; i >= 1; --i) {
    const ConfDp& r = SlaveConfTable[i];
    if (r.TeteDeBus) return AnsiUpperCase(ExtractFileBaseName(r.GsdName.Text())) == wanted;
  }
  return false;
}

bool RowAboveIsHeadStation(int row) {
  if (!ConfTable::ValidRow(row - 1)) return false;
  return SlaveConfTable[row - 1].TeteDeBus != 0;
}

bool RowAboveIsModule(int row) {
  if (!ConfTable::ValidRow(row - 1)) return false;
  return SlaveConfTable[row - 1].TeteDeBus == 0;
}

void DeleteConfigurationLine(int row) {
  if (!ConfTable::ValidRow(row)) return;
  const auto emptyRow = [](int r, bool colours) {
    if (!g_screen) return;
    for (int c = 1; c <= 9; ++c) {
      g_screen->GridSetCellText(c, r, "");
      if (colours) g_screen->GridResetCellColor(c, r);
    }
  };
  const ConfDp& first = SlaveConfTable[row];
  const WORD station = first.NumEsclave;
  // A head station without a number heads nothing: only its own line goes.
  if (!first.TeteDeBus || station == 0) {
    emptyRow(row, false);
    ClearConfigurationRecord(row);
    return;
  }
  for (int r = row; ConfTable::ValidRow(r) && SlaveConfTable[r].NumEsclave == station; ++r) {
    emptyRow(r, true);
    ClearConfigurationRecord(r);
  }
}
