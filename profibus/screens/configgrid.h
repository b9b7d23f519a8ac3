// The configuration grid Window6 of the main screen: the editor of the
// configuration table. Stations and modules are dropped from the module list,
// variables from the variable bar, other cells are edited in place, and every
// edit goes into the record of its row at once.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "profibus/config/dpconfig.h"
#include "profibus/gsd/gsdreaders.h"

// Set by the module list and the GSD file list of the main screen.
extern std::string GsdFilePath;     // the GSD file the module list shows
extern bool ModuleDoubleClicked;    // a module-list line was double-clicked
extern bool VariablesChanged;       // the variable bar must be read again
extern bool SpeedRefreshPending;    // the speed choice must show DpSpeed again
// What the module list's file says of its station (its maker, and whether
// it takes several modules).
extern GsdModuleListInfo ModuleListStation;
// The row whose parameters or identity the modal screens show and edit, set
// by the grid's double click.
extern int32_t EditedRow;

// Ends the program with the exit code (the process's exit by default; tests
// replace it).
extern std::function<void(int)> EndProgram;

// The main screen's figures behind the configuration table.
ConfigScreen& MainConfigScreen();

// Adds, for each file matching the mask, its name without folder and
// without everything from its first ".", upper-cased.
void ListFileBaseNames(std::vector<std::string>& list, std::string_view mask);

// On the current figure (a combo): the sorted names of the project's
// configurations.
void FillConfigurationList();

// On the current grid.
void SetUpConfigurationGrid();
void SetGridRowHeights(int height, int count);
int FirstFreeGridRow();
bool ConfigurationGridEmpty();
// Whether the first line of ListBox3 with that text is a head-station line.
bool IsHeadStationLine(std::string_view line);
std::string NextStationNumber();
bool StationNumberInUse(int number);
void RenumberStation(int oldNumber, int newNumber);

// When the table has unsaved edits, asks whether to save them and, on yes,
// saves and builds as the save button does. False when Yes was answered and
// the table could not be saved: the edits are still unsaved.
bool OfferToSaveConfiguration();

// Window6's handler, in every pass of the main screen's cycle.
void ConfigurationGridHandler();
