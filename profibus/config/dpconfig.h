// The configuration table of the configurator: 128 ConfDp records backing
// the main screen's grid, its .DP file, the card settings in the registry,
// and the small table operations the grid handlers call.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/wintypes.h"
#include "profibus/config/cardaddress.h"
#include "profibus/config/confdp.h"
#include "profibus/config/notice.h"
#include "profibus/config/projectfolder.h"

// --- The table and its globals -------------------------------------------

extern ConfTable SlaveConfTable;  // record i is grid row i (1..128)
extern int32_t ConfigRowCount;    // grid rows in use; 0 until the grid is set up
extern BYTE ConfigModified;       // set by grid edits, cleared by save and load
extern BYTE ChainedFlag;          // 1 = the exchange script serves every station each cycle
extern int32_t DpSpeed;           // bus speed in baud
extern std::string ConfigName;    // current configuration name (8-bit text)

// Sizes of the .DP file: the records, then the chained flag, speed and card
// address.
constexpr size_t kDpRecordsBytes = sizeof(ConfTable);
constexpr size_t kDpFileBytes = kDpRecordsBytes + 1 + 4 + 4;
static_assert(kDpRecordsBytes == 231296 && kDpFileBytes == 231305);

// --- What the table needs of the main screen -----------------------------

// The main screen implements this over its figures: the configuration
// choice, the grid, the chained-communication switch and the GSD drive
// choice. Each call leaves the screen's current figure as it found it. Rows
// and columns are the grid's; texts are 8-bit.
class ConfigScreen {
 public:
  virtual ~ConfigScreen() = default;
  // The configuration name as typed, and its drop-down list.
  virtual std::string ConfigChoiceText() = 0;
  virtual std::vector<std::string> ConfigChoiceItems() = 0;
  virtual void AddConfigChoiceItem(std::string_view name) = 0;
  // The grid.
  virtual void GridClear() = 0;
  virtual void SetUpGrid() = 0;  // column titles and row numbers
  virtual std::string GridGetCellText(int col, int row) = 0;
  virtual void GridSetCellText(int col, int row, std::string_view text) = 0;
  virtual void GridSetCellKind(std::string_view kind, int col, int row) = 0;
  virtual void GridResetCellColor(int col, int row) = 0;
  virtual bool GridCellChanged() = 0;  // reads and clears the edit indication
  // The chained-communication switch, the GSD drive and the speed choice.
  virtual void SetChainedSwitch(bool on) = 0;
  virtual void SetGsdDriveText(std::string_view text) = 0;
  virtual void RequestSpeedRefresh() = 0;
};

// Attaches the main screen (nullptr detaches it). Without a screen the table
// works alone: the configuration name is ConfigName and no grid is filled.
void SetConfigScreen(ConfigScreen* screen);
ConfigScreen* CurrentConfigScreen();

// --- The .DP file ---------------------------------------------------------

// The file name of a configuration: the name without leading and trailing
// blanks and tabs, with ".DP"; "DPConf.DP" for an empty name. Nothing when
// the name could reach outside the project folder (a separator, "..", a
// drive, a control character).
std::optional<std::string> DpConfigFileName(std::string_view configName);

// The file name of the configuration the screen names now (ConfigName
// without a screen); nothing when the name is refused.
std::optional<std::string> CurrentDpConfigFileName();
// The name of that configuration: its trimmed text, "DPCONF" for the empty
// one, whose file "DPConf.DP" is the one that name opens.
std::string CurrentConfigurationName();
// Whether the project holds that configuration's file (whatever its case).
bool CurrentDpConfigFileExists();

// Asked before a save replaces a file this program did not make, or did not
// read as it is now: the caption and the question (8-bit, the file's name
// in it); true lets the save go on. An empty question says no.
using ReplaceQuestion = std::function<bool(const std::string& caption, const std::string& question)>;

// Writes the table, ChainedFlag, DpSpeed and CardAddress into the .DP file of
// the current configuration in ProjectFolder, replacing an existing file of
// that name (whatever its case) only once the new one is complete. Not ok,
// with why in a notice, when no project is current (nothing is written in
// the folder the program started in), the name is refused or the file
// can't be written; not ok and nothing told when the question said no.
StepResult WriteDpConfigFile(const ReplaceQuestion& mayReplace);

// Reads the current configuration's .DP file of the project, when there is
// one (without a project there is none), and refills the grid from the
// table. A file longer than the table and its settings is read for its
// leading bytes; a short or damaged one tells "Défaut fichier" and changes
// nothing of the table. The stored card address is not used. Not ok when
// the file existed but was not read.
// A record with inputs and outputs is shown as the grid adds such a module:
// its outputs move to a record of their own on the first free row below it
// (with its variables), unless a record of its station comes first; the
// rows where none could be made are told.
StepResult ReadDpConfigFile();

// --- Table operations -----------------------------------------------------

// Records among the first ConfigRowCount with a station number.
int CountConfiguredSlaves();
// Clears a record for reuse (MinSInterval, GsdName and WatchDog stay).
void ClearConfigurationRecord(int row);
// Gives every module row of the row's station the command variable.
void PropagateCommandVariable(int row, std::string_view text);
// Takes the row's parameter cell (column 9) as its PrmData.
void PrmDataFromCell(int row);
// Whether the nearest head station at or above `row` was made from the GSD
// file of the same base name.
bool HeadStationOfSameGsd(int row, std::string_view gsdFileName);
bool RowAboveIsHeadStation(int row);
bool RowAboveIsModule(int row);
// Removes a line, or a head station with its module lines, from grid and table.
void DeleteConfigurationLine(int row);

// --- Card settings ----------------------------------------------------------

// "\SOFTWARE\Kovant\DPM510": "Adresse" (CardAddress, unsigned decimal),
// "Speed" (DpSpeed), "File" (ConfigName), all strings.
void SaveCardSettings();
void LoadCardSettings();
