#include "profibus/screens/configgrid.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "objects/grid/gridapi.h"
#include "platform/controls/dialogs.h"
#include "platform/system/encoding.h"
#include "platform/system/files.h"
#include "platform/controls/forms.h"
#include "profibus/screens/livepage.h"
#include "profibus/screens/configsteps.h"
#include "profibus/gsd/gsdreaders.h"
#include "runtime/stores/numconv.h"
#include "profibus/config/projectfolder.h"
#include "profibus/config/stationlimits.h"
#include "profibus/screens/mainscreen.h"
#include "runtime/stores/dictionary.h"
#include "runtime/stores/filehelpers.h"
#include "runtime/api/figureapi.h"
#include "runtime/api/screenapidrag.h"
#include "runtime/api/screenapiscreens.h"
#include "runtime/stores/sysvars.h"

std::string GsdFilePath;
bool ModuleDoubleClicked = false;
bool VariablesChanged = false;
bool SpeedRefreshPending = false;
GsdModuleListInfo ModuleListStation;
int32_t EditedRow = 0;
std::function<void(int)> EndProgram = [](int code) { std::exit(code); };

namespace {

constexpr int kColumns = 10;
constexpr int kRowHeight = 17;
constexpr uint16_t kDeleteKey = 46;

struct Column {
  const char* title;
  int width;
  bool headEditable;
  bool moduleEditable;
};
constexpr Column kLayout[kColumns] = {
    {"", 20, false, false},
    {"Equipement", 80, true, true},
    {"Description", 155, false, false},
    {"Type", 40, false, false},
    {"NB Bytes", 60, false, true},
    {"Mot Quorix PLC", 80, false, true},
    {"Commande", 65, false, true},
    {"C.Garde", 50, true, false},
    {"Commentaires", 100, true, true},
    {"Param\xE8" "tres", 100, true, true},
};

int g_oldStationNumber = 0;

// The text the current numeric cell held before an edit, kept by the main
// screen.
dpconf::MainScreenState::EditedCell& OldCell() { return dpconf::ScreenState().OldCell; }

// What a typed byte count may be: the bytes one direction of a DP station
// carries.
constexpr int kMaxStationBytes = 244;

std::string Cell(int col, int row) { return WideToAnsi(GridGetCellText(col, row)); }
void SetCell(int col, int row, std::string_view text) { GridSetCellText(col, row, AnsiToWide(text)); }
int CellNumber(int col, int row) { return kov::TolerantStrToInt(Cell(col, row)); }
std::u16string Wide(const char* text) { return AnsiToWide(text); }

bool IsHeadRow(int row) { return ConfTable::ValidRow(row) && SlaveConfTable[row].TeteDeBus != 0; }

// Runs an operation with a figure of the main screen current, and leaves the
// current form and figure as they were.
template <typename F>
auto OnFigure(const char* name, F op) -> decltype(op()) {
  TCustomForm* form = CurrentForm;
  TControl* figure = CurrentFigure;
  if (TCustomForm* main = FindRegisteredScreen("DPCONF")) CurrentForm = main;
  struct Restore {
    TCustomForm* form;
    TControl* figure;
    ~Restore() {
      CurrentForm = form;
      CurrentFigure = figure;
    }
  } restore{form, figure};
  if (!FigSelect(name)) return decltype(op())();
  return op();
}

class MainScreenFigures : public ConfigScreen {
 public:
  std::string ConfigChoiceText() override { return OnFigure("Combo7", [] { return FigGetText(); }); }
  std::vector<std::string> ConfigChoiceItems() override {
    return OnFigure("Combo7", [] {
      std::vector<std::string> items;
      for (int i = 0, n = figapi::GetCount(); i < n; ++i) items.push_back(FigGetString(i));
      return items;
    });
  }
  void AddConfigChoiceItem(std::string_view name) override {
    OnFigure("Combo7", [&] { FigAddString(name); });
  }
  void GridClear() override { OnFigure("Window6", [] { ::GridClear(); }); }
  void SetUpGrid() override { OnFigure("Window6", [] { SetUpConfigurationGrid(); }); }
  std::string GridGetCellText(int col, int row) override {
    return OnFigure("Window6", [&] { return Cell(col, row); });
  }
  void GridSetCellText(int col, int row, std::string_view text) override {
    OnFigure("Window6", [&] { SetCell(col, row, text); });
  }
  void GridSetCellKind(std::string_view kind, int col, int row) override {
    OnFigure("Window6", [&] { ::GridSetCellKind(kind, col, row); });
  }
  void GridResetCellColor(int col, int row) override {
    OnFigure("Window6", [&] { ::GridResetCellColor(col, row); });
  }
  bool GridCellChanged() override { return OnFigure("Window6", [] { return GridCellChange(); }); }
  void SetChainedSwitch(bool on) override { OnFigure("Switch1", [&] { figapi::SetCheck(on ? 1 : 0); }); }
  void SetGsdDriveText(std::string_view text) override {
    OnFigure("Combo1", [&] { FigComboSetText(text); });
  }
  void RequestSpeedRefresh() override { SpeedRefreshPending = true; }
};

// --- Additions from the module list ---------------------------------------

bool AddHeadStation(int row) {
  if (RowAboveIsHeadStation(row)) {
    ShowErrorBox(u"Erreur", AnsiToWide("D\xE9j\xE0 une Tete de Bus pr\xE9sente !"));
    return false;
  }
  const std::string number = NextStationNumber();
  if (number.empty()) {
    ShowErrorBox(u"Erreur", AnsiToWide("Aucun num\xE9ro de station libre (1 \xE0 126) !"));
    return false;
  }
  // The parameters are read before anything is written: a block the record
  // cannot hold refuses the station.
  ConfDp prm = SlaveConfTable[row];
  prm.PrmDataLen = static_cast<WORD>(std::clamp(ReadUserPrmDataLen(GsdFilePath), 0, 65535));
  const std::string data = ReadUserPrmData(GsdFilePath, prm.PrmDataLen);
  std::string refusal;
  if (data.size() > kListSlotChars)
    refusal = std::to_string(prm.PrmDataLen) + " octets de param\xE8tres : leur liste d\xE9passe les " +
              std::to_string(kListSlotChars) + " caract\xE8res de PrmData";
  prm.PrmData.SetText(data);
  // A declared length whose data gives nothing falls back to the constant
  // parameters as well.
  if (refusal.empty() && (prm.PrmDataLen == 0 || prm.PrmData.Empty()))
    refusal = ReadHeadPrmDataConst(GsdFilePath, prm);
  if (!refusal.empty()) {
    ShowErrorBox(u"Erreur", AnsiToWide("Ajout impossible : " + refusal));
    return false;
  }
  SetCell(1, row, number);
  ConfDp& r = SlaveConfTable[row];
  r.TeteDeBus = 1;
  r.PrmDataLen = prm.PrmDataLen;
  r.PrmData = prm.PrmData;
  SetCell(9, row, r.PrmData.Text());
  GridSetCellKind("Bitmap", 3, row);
  SetCell(3, row, "PCon");
  SetCell(7, row, "0");
  r.WatchDog = 0;
  r.MinSInterval = static_cast<WORD>(std::clamp(ReadMinSlaveInterval(GsdFilePath), 0, 65535));
  return true;
}

// The head station a module added at `row` would belong to, or 0.
int HeadRowAbove(int row) {
  for (int i = row - 1; i >= 1; --i)
    if (SlaveConfTable[i].TeteDeBus) return i;
  return 0;
}

// What the station's GSD file allows: its head station's file, or the one
// the module list shows when that cannot be read.
std::optional<GsdLimits> StationGsdLimits(int headRow) {
  if (headRow > 0)
    if (auto limits = ReadGsdLimits(SlaveConfTable[headRow].GsdName.Text())) return limits;
  return ReadGsdLimits(GsdFilePath);
}

// The load of a station's records in the table, the record at `except`
// left out.
StationLoad LoadOfStation(int station, int except = 0) {
  StationLoad load;
  for (int i = 1; i <= ConfigRowCount && i <= kConfigRecordCount; ++i)
    if (i != except && SlaveConfTable[i].NumEsclave == station) AddToLoad(load, SlaveConfTable[i]);
  return load;
}

// The first row after `row` with no description, or 0.
int FreeRowAfter(int row) {
  for (int r = row + 1; r <= ConfigRowCount; ++r)
    if (Cell(2, r).empty()) return r;
  return 0;
}

// A module as the table would take it: its record read from the GSD file
// (the row's record is left as it was) and its byte counts.
struct ModuleData {
  ConfDp record;
  int32_t inputs = 0, outputs = 0;
  std::string refusal;  // what of it the record cannot hold
};

ModuleData ReadModule(int row, std::string_view line) {
  ModuleData m;
  m.record = SlaveConfTable[row];
  m.record.Model_name.SetText(line);
  m.refusal = ReadModuleData(GsdFilePath, m.record.Model_name.Text(), m.record, m.inputs, m.outputs);
  m.record.TeteDeBus = 0;
  m.record.InputByte = static_cast<WORD>(std::max(m.inputs, 0));
  m.record.OutputByte = static_cast<WORD>(std::max(m.outputs, 0));
  return m;
}

// The checks a module passes before anything of it is written: its head
// station, a compact station's one module, room for both its rows, and the
// limits of the station's GSD file and of the master.
bool ModuleMayBeAdded(int row, std::string_view line) {
  if (!HeadStationOfSameGsd(row, GsdFilePath)) {
    ShowErrorBox(u"Erreur", u"Tete de Bus Absente !");
    return false;
  }
  if (!ModuleListStation.ModularStation && RowAboveIsModule(row)) {
    ShowErrorBox(u"Station Compacte", u"Ajout Impossible !");
    return false;
  }
  const ModuleData m = ReadModule(row, line);
  if (!m.refusal.empty()) {
    ShowErrorBox(u"Erreur", AnsiToWide("Ajout impossible : " + m.refusal));
    return false;
  }
  if (m.inputs > 0 && m.outputs > 0 && FreeRowAfter(row) == 0) {
    ShowErrorBox(u"Erreur", AnsiToWide("Grille pleine : ce module a des entr\xE9" "es et des sorties et "
                                       "demande deux lignes !"));
    return false;
  }
  const int station = row == 1 ? 1 : CellNumber(1, row - 1);
  StationLoad load = LoadOfStation(station, row);
  AddToLoad(load, m.record);
  const std::optional<GsdLimits> gsd = StationGsdLimits(HeadRowAbove(row));
  if (const std::string broken = BrokenStationLimit(load, gsd ? &*gsd : nullptr); !broken.empty()) {
    ShowErrorBox(u"Erreur", AnsiToWide("Ajout impossible, station " + std::to_string(station) + " : " + broken));
    return false;
  }
  return true;
}

void PrepareModule(int row) {
  SetCell(1, row, row == 1 ? "1" : Cell(1, row - 1));
  SlaveConfTable[row].TeteDeBus = 0;
  GridSetCellKind("", 3, row);
}

void FillModuleRows(int row) {
  ConfDp& r = SlaveConfTable[row];
  int32_t inputs = 0, outputs = 0;
  ReadModuleData(GsdFilePath, r.Model_name.Text(), r, inputs, outputs);
  if (inputs > 0) {
    SetCell(3, row, "Input");
    SetCell(4, row, std::to_string(inputs));
    r.InputByte = static_cast<WORD>(inputs);
  } else if (outputs > 0) {
    SetCell(3, row, "Output");
    SetCell(4, row, std::to_string(outputs));
    r.OutputByte = static_cast<WORD>(outputs);
  } else {
    SetCell(3, row, "None");
    SetCell(4, row, "0");
    r.InputByte = r.OutputByte = 0;
  }
  SetCell(8, row, r.Commentaire.Text());
  SetCell(9, row, r.PrmData.Text());
  if (inputs <= 0 || outputs <= 0) return;
  // The addition made sure this row is free.
  const int second = FirstFreeGridRow();
  if (!Cell(2, second).empty()) return;
  for (int c = 1; c <= 8; ++c) SetCell(c, second, Cell(c, row));
  SetCell(3, second, "Output");
  SetCell(4, second, std::to_string(outputs));
  ConfDp& o = SlaveConfTable[second];
  o.NumEsclave = r.NumEsclave;
  o.GsdName = r.GsdName;
  o.Ident = r.Ident;
  o.Model_name = r.Model_name;
  o.Commentaire = r.Commentaire;
  o.InputByte = 0;
  o.OutputByte = static_cast<WORD>(outputs);
}

// Every row holds a description: an addition would land on the last row.
bool GridFull() { return !Cell(2, FirstFreeGridRow()).empty(); }

void AddFromModuleList(const std::string& line) {
  const int row = FirstFreeGridRow();
  if (GridFull()) {
    ShowErrorBox(u"Erreur", u"Grille pleine !");
    return;
  }
  // A file read only in part would make a station of what it says before
  // the fault, as if that were all.
  if (const std::string fault = GsdReadFault(GsdFilePath); !fault.empty()) {
    ShowErrorBox(u"Erreur", AnsiToWide("Ajout impossible : " + GsdFilePath + " : " + fault));
    return;
  }
  const bool head = IsHeadStationLine(line);
  if (head) {
    if (!AddHeadStation(row)) return;
  } else {
    if (!ModuleMayBeAdded(row, line)) return;
    PrepareModule(row);
  }
  SetCell(2, row, TrimBlanks(line));
  ConfDp& r = SlaveConfTable[row];
  r.NumEsclave = static_cast<WORD>(CellNumber(1, row));
  r.Commentaire.SetText(ModuleListStation.VendorName);
  r.Ident = static_cast<WORD>(ReadIdentNumber(GsdFilePath));
  r.GsdName.SetText(GsdFilePath);
  r.Model_name.SetText(line);
  // The grid shows what the file will hold.
  SetCell(8, row, r.Commentaire.Text());
  if (!head) FillModuleRows(row);
  GridCellChange();
}

// A variable dropped from the variable bar onto its column.
void DropVariable(int col, int row, int wanted, TextSlot ConfDp::*field) {
  if (col != wanted || !ConfTable::ValidRow(row) || IsHeadRow(row) || Cell(1, row).empty()) return;
  const std::string data = GetDropName();
  SetCell(col, row, data);
  (SlaveConfTable[row].*field).SetText(data);
  // The drop is no typed edit: a command variable dropped on one row stays
  // on that row.
  GridCellChange();
}

// The grid or its cell editor (which a click on a cell opens) has the focus.
bool GridHasFocus() {
  if (figapi::GetFocus()) return true;
  const TZkGrid* g = CurrentGrid();
  return g && g->Editor() && g->Editor()->Focused();
}

bool Yes(const char* caption, const char* text) { return AskYesNo(Wide(caption), Wide(text)) == IDYES; }

// Puts the text a refused edit replaced back into its cell.
void RestoreCell(int col, int row) {
  // The cell editor may still hold the typed text: it goes first.
  if (TZkGrid* g = CurrentGrid()) g->HideEditor();
  const auto& old = OldCell();
  SetCell(col, row, old.Col == col && old.Row == row ? old.Text : std::string());
  GridCellChange();
}

// The cell shows the record's value as it will be saved and read back.
void ShowStored(int col, int row, const std::string& stored) {
  // Compared as typed: a character the file's code page cannot hold shows
  // at once as the record keeps it.
  if (GridGetCellText(col, row) == AnsiToWide(stored)) return;
  if (TZkGrid* g = CurrentGrid()) g->HideEditor();
  SetCell(col, row, stored);
  GridCellChange();
}

// A typed number within low..high, or nothing, with the cell as it was and
// the range told.
std::optional<int> TypedNumber(int col, int row, int low, int high, const char* what) {
  const std::string typed = TrimBlanks(Cell(col, row));
  const std::optional<int64_t> v = kov::WholeStrToInt(typed);
  if (v && *v >= low && *v <= high) return static_cast<int>(*v);
  const auto& old = OldCell();
  const bool wasEmpty = !(old.Col == col && old.Row == row) || old.Text.empty();
  if (typed.empty() && wasEmpty) return std::nullopt;
  RestoreCell(col, row);
  ShowErrorBox(u"Erreur", AnsiToWide(std::string(what) + " invalide (" + std::to_string(low) + " \xE0 " +
                                     std::to_string(high) + ") : " + typed));
  return std::nullopt;
}

// A typed byte count the station's GSD file and the master can carry; the
// cell keeps what it held otherwise, and the limit is told.
bool StationTakesCount(int row, bool inputs, int count) {
  const ConfDp& r = SlaveConfTable[row];
  if (r.NumEsclave == 0) return true;
  StationLoad load = LoadOfStation(r.NumEsclave, row);
  ConfDp changed = r;
  (inputs ? changed.InputByte : changed.OutputByte) = static_cast<WORD>(count);
  AddToLoad(load, changed);
  const std::optional<GsdLimits> gsd = StationGsdLimits(r.TeteDeBus ? row : HeadRowAbove(row));
  const std::string broken = BrokenStationLimit(load, gsd ? &*gsd : nullptr);
  if (broken.empty()) return true;
  RestoreCell(4, row);
  ShowErrorBox(u"Erreur", AnsiToWide("NB Bytes refus\xE9, station " + std::to_string(r.NumEsclave) + " : " + broken));
  return false;
}

// Set_Prm sends the watchdog as two factors of 10 ms: a value they cannot
// carry exactly keeps the cell as it was, and the nearest ones are told.
bool WatchdogCarried(int row, int units) {
  if (ExactWatchdogFactors(unsigned(units))) return true;
  unsigned below = 0, above = 0;
  NearestExactWatchdogs(unsigned(units), below, above);
  RestoreCell(7, row);
  std::string nearest = std::to_string(below);
  if (above != 0) nearest += ", " + std::to_string(above);
  ShowErrorBox(u"Erreur", AnsiToWide("C.Garde " + std::to_string(units) +
                                     " x100ms ne peut pas \xEAtre envoy\xE9 tel quel (10 ms x a x b, a et b de 1 "
                                     "\xE0 255) ; valeurs proches : " + nearest));
  return false;
}

void CopyEditIntoRecord() {
  const int row = GridGetRowChanged();
  const int col = GridGetColChanged();
  if (!ConfTable::ValidRow(row)) return;
  ConfDp& r = SlaveConfTable[row];
  const std::string text = Cell(col, row);
  switch (col) {
    case 1: {
      // A number the bus cannot carry would be saved as another station (or
      // none): the cell keeps what it held.
      const std::string typed = TrimBlanks(text);
      const bool digits = !typed.empty() && typed.size() <= 3 &&
                          typed.find_first_not_of("0123456789") == std::string::npos;
      const int number = digits ? std::atoi(typed.c_str()) : 0;
      if (number < kFirstStation || number > kLastStation) {
        const auto& old = OldCell();
        if (typed.empty() && (old.Col != 1 || old.Row != row || old.Text.empty())) break;
        RestoreCell(1, row);
        ShowErrorBox(u"Erreur", AnsiToWide("Num\xE9ro de station invalide (1 \xE0 126) : " + typed));
        break;
      }
      if (StationNumberInUse(g_oldStationNumber) &&
          Yes("Remplacement Num\xE9ro \xE9quipements", "Voulez vous remplacer tous les num\xE9ros ?"))
        RenumberStation(g_oldStationNumber, number);
      r.NumEsclave = static_cast<WORD>(number);
      GridCellChange();
      ShowStored(1, row, std::to_string(number));
      break;
    }
    case 4:
      if (const auto n = TypedNumber(4, row, 0, kMaxStationBytes, "NB Bytes")) {
        if (!StationTakesCount(row, Cell(3, row) == "Input", *n)) break;
        (Cell(3, row) == "Input" ? r.InputByte : r.OutputByte) = static_cast<WORD>(*n);
        ShowStored(4, row, std::to_string(*n));
      }
      break;
    case 5:
      r.PLCStockage.SetText(text);
      ShowStored(5, row, r.PLCStockage.Text());
      break;
    case 6:
      r.PLCCde.SetText(text);
      PropagateCommandVariable(row, text);
      ShowStored(6, row, r.PLCCde.Text());
      break;
    case 7:
      if (const auto n = TypedNumber(7, row, 0, kMaxExactWatchdog, "C.Garde")) {
        if (!WatchdogCarried(row, *n)) break;
        r.WatchDog = static_cast<WORD>(*n);
        ShowStored(7, row, std::to_string(*n));
      }
      break;
    case 8:
      r.Commentaire.SetText(text);
      ShowStored(8, row, r.Commentaire.Text());
      break;
    case 9:
      PrmDataFromCell(row);
      ShowStored(9, row, r.PrmData.Text());
      break;
    default: break;
  }
}

// The configuration name list of the project and the table of the current
// configuration; ends on the grid's figure.
void ShowProjectConfiguration() {
  FigSelect("Combo7");
  FillConfigurationList();
  if (ConfigName.empty()) ConfigName = "DPCONF";
  FigSetText(ConfigName);
  FigSelect("Window6");
  LoadDpConfigFile();
}

void SetUp() {
  ConfigRowCount = kConfigRecordCount;
  CustomGrid(kColumns, kConfigRecordCount, 1, 1);
  SetUpConfigurationGrid();
  GridSetOptions(143);
  SetUpConfigurationGrid();
  SetGridRowHeights(kRowHeight, 255);
  for (int i = 1; i <= kConfigRecordCount; ++i) ClearConfigurationRecord(i);
  // Nothing is edited yet, also when the file is refused and the grid stays
  // empty: the way out has nothing to offer to save over it.
  ConfigModified = 0;
  ShowProjectConfiguration();
}

void ShowHint(int col, int row) {
  std::string hint;
  if (col == 7)
    hint = WideToAnsi(TranslateText(u"x100ms"));
  else if (col == 9 && ConfTable::ValidRow(row))
    hint = std::to_string(SlaveConfTable[row].PrmDataLen) + " Params";
  const ScriptBool saved = SystemVars.DOTRANSLATE;
  SystemVars.DOTRANSLATE = 0;
  FigSetHint(hint);
  SystemVars.DOTRANSLATE = saved;
}

// A drop or a double click on the module list; false when the pass ends.
bool TakeDrop() {
  int col = -1, row = -1;
  GridFlyingCell(col, row);
  ModuleDoubleClicked = false;
  ConfigModified = 1;
  const std::string from = AnsiUpperCase(SystemVars.DRAGFROM.View());
  if (from == "LISTBOX3") {
    AddFromModuleList(GetDropName());
    return false;
  }
  if (from == "COMBO2" || from == "COMBO4") {
    if (col != 5 || IsHeadRow(row)) return false;
    DropVariable(col, row, 5, &ConfDp::PLCStockage);
  } else if (from == "COMBO3") {
    if (col != 6 || IsHeadRow(row)) return false;
    DropVariable(col, row, 6, &ConfDp::PLCCde);
  }
  return true;
}

}  // namespace

ConfigScreen& MainConfigScreen() {
  static MainScreenFigures figures;
  return figures;
}

void ListFileBaseNames(std::vector<std::string>& list, std::string_view mask) {
  TSearchRec f;
  for (int rc = FindFirst(mask, 0, f); rc == 0; rc = FindNext(f)) list.push_back(AnsiUpperCase(ExtractFileBaseName(f.Name)));
  FindClose(f);
}

void FillConfigurationList() {
  figapi::ClearList();
  std::vector<std::string> names;
  // Without a project there are none: the program's start folder is no project's.
  if (!ProjectFolder.empty()) ListFileBaseNames(names, ProjectFolder + "\\*.DP");
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) FigAddString(n);
}

void SetUpConfigurationGrid() {
  for (int c = 0; c < kColumns; ++c) {
    GridSetColWidth(c, kLayout[c].width);
    if (c > 0) GridSetCellText(c, 0, TranslateText(Wide(kLayout[c].title)));
  }
  for (int r = 1; r <= ConfigRowCount; ++r) SetCell(0, r, std::to_string(r));
}

void SetGridRowHeights(int height, int count) {
  for (int r = 0; r < count; ++r) GridSetRowHeight(r, height);
}

int FirstFreeGridRow() {
  for (int r = 1; r <= ConfigRowCount; ++r)
    if (Cell(2, r).empty()) return r;
  return ConfigRowCount;
}

bool ConfigurationGridEmpty() {
  for (int r = 1; r <= ConfigRowCount; ++r)
    if (!Cell(1, r).empty()) return false;
  return true;
}

bool IsHeadStationLine(std::string_view line) {
  return OnFigure("ListBox3", [&] {
    for (int i = 0, n = figapi::GetCount(); i < n; ++i)
      if (FigGetString(i) == line) return FigGetItemBitmap(i) == "Pcon";
    return false;
  });
}

std::string NextStationNumber() {
  // The number after the largest, or, past the last one the bus carries,
  // the next free one counting on from 1.
  std::vector<bool> used(kLastStation + 1, false);
  int largest = 1;
  for (int r = 1; r <= ConfigRowCount; ++r) {
    if (Cell(1, r).empty()) continue;
    const int n = CellNumber(1, r);
    largest = std::max(largest, n);
    if (n >= kFirstStation && n <= kLastStation) used[n] = true;
  }
  for (int k = 1; k <= kLastStation; ++k) {
    const int candidate = static_cast<int>((int64_t(std::min(largest, kLastStation)) + k - 1) % kLastStation) + 1;
    if (!used[candidate]) return std::to_string(candidate);
  }
  return {};
}

bool StationNumberInUse(int number) {
  for (int r = 1; r <= ConfigRowCount; ++r)
    if (CellNumber(1, r) == number && !Cell(1, r).empty()) return true;
  return false;
}

void RenumberStation(int oldNumber, int newNumber) {
  if (oldNumber == 0 || newNumber == 0) return;
  for (int r = 1; r <= ConfigRowCount; ++r) {
    if (Cell(1, r).empty() || CellNumber(1, r) != oldNumber) continue;
    SetCell(1, r, std::to_string(newNumber));
    if (ConfTable::ValidRow(r)) SlaveConfTable[r].NumEsclave = static_cast<WORD>(newNumber);
  }
}

bool OfferToSaveConfiguration() {
  if (!ConfigModified || !Yes("Sauvegarde grille de Param\xE9trage", "Voulez vous sauvegarder cette configuration ?"))
    return true;
  SaveAndBuildExchange(true);
  return !ConfigModified;
}

void ConfigurationGridHandler() {
  if (SystemVars.START_SCEN) {
    SetUp();
    return;
  }
  if (ProjectFolder.empty()) {
    DisplayScreenModal("EPROJET");
    // Without a project there was nothing to go on in: the project chosen
    // now is the one this run works in, not only the next start's.
    ReadProjectFolder();
    if (ProjectFolder.empty()) {
      EndProgram(0);
      return;
    }
    VariablesChanged = true;
    ShowProjectConfiguration();
    return;
  }
  if (SystemVars.END_SCEN) OfferToSaveConfiguration();

  int col = 0, row = 0, mouseCol = -1, mouseRow = -1;
  GridGetCurrentCell(col, row);
  GridFlyingCell(mouseCol, mouseRow);
  ShowHint(mouseCol, mouseRow);

  if (figapi::Drop() || ModuleDoubleClicked) {
    if (!TakeDrop()) return;
  }

  const Column& layout = kLayout[std::clamp(col, 0, kColumns - 1)];
  if (IsHeadRow(row) ? layout.headEditable : layout.moduleEditable)
    GridValidEdit();
  else
    GridDevalidEdit();

  if (GridDoubleClicked() && col == 9 && ConfTable::ValidRow(row)) {
    EditedRow = row;
    DisplayScreenModal(IsHeadRow(row) ? "ParamTete" : "ParamModule");
    SetCell(9, row, SlaveConfTable[row].PrmData.Text());
  }

  if (GetVirtualKey() == kDeleteKey && GridHasFocus() && !Cell(1, row).empty() &&
      Yes("Effacement param\xE9trage", "Confirmez l'effacement de la ligne enti\xE8re ?")) {
    // The cell editor's text goes with the line, not as an edit of it.
    if (TZkGrid* g = CurrentGrid()) g->HideEditor();
    DeleteConfigurationLine(row);
    GridCellChange();
  }

  if (GridCellChange()) {
    ConfigModified = 1;
    CopyEditIntoRecord();
  }

  if (col == 1) g_oldStationNumber = CellNumber(1, row);
  if (col == 1 || col == 4 || col == 7) OldCell() = {col, row, Cell(col, row)};
}
