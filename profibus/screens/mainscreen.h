// The main screen's handlers (screen DPCONF), one per bound figure; each
// runs in the screen's cycle with its figure current.
#pragma once
#include <string>

namespace dpconf {

// What the main screen keeps between passes of its cycle, apart from the
// configurator's shared globals. A start of the unit begins a fresh one.
struct MainScreenState {
  // The configuration page's lists: each is refilled only when the one
  // before it changed.
  std::string DriveText;
  std::string LastDrive;
  std::string CurrentFolderText;
  std::string LastFolder;
  std::string LastGsdFile;
  std::string ShownConfigName;   // Combo7's text in the last pass
  bool MissingUnitTold = false;  // since the project was chosen
  // The card page: Combo5's text when last read.
  std::string LastSpeedText;
  // The live start opened the master: only then does a pass exchange.
  bool LiveMasterOpen = false;
  // The configuration grid: the text the current numeric cell held before
  // an edit; a refused number puts it back.
  struct EditedCell {
    int Col = -1, Row = -1;
    std::string Text;
  } OldCell;
};

// The main screen's state, shared by its handlers (here, on the card page
// and in the configuration grid).
MainScreenState& ScreenState();

// The unit's start: the card settings, and the table attached to the screen.
void StartUnit();

// Tool bar.
void OpenVariablesEditor();  // Button1
void ChangeProject();        // Button2: the project screen; the project made current is worked in
void NewConfiguration();     // Button5
void SaveConfiguration();    // Button6
void PrintButton();          // Button7
void AboutButton();          // Button8
void CyclePeriod();          // Edit1
void ChainedCommunications();  // Switch1
void ConfigurationName();    // Combo7
// Variable bar.
void WordVariables();        // Combo2
void BooleanVariables();     // Combo3
void IntegerVariables();     // Combo4
void EmptyText();            // Text15, Text19
// Configuration page.
void DriveCombo();           // Combo1
void FolderList();           // ListBox1
void GsdFileList();          // ListBox2
void ModuleList();           // ListBox3
void ConfigurationGrid();    // Window6
// Card page.
void TestCard();             // Button3
void ScanBus();              // Button4
void SpeedCombo();           // Combo5
void CardAddressCombo();     // Combo6
void CardAddressDisplay();   // Shade6
void KeepVisible();          // Text16
void CardStatus();           // Text18
// Live page.
void RunLiveExchange();      // Button9
void BinaryDisplay();        // Switch3
void DecimalDisplay();       // Switch4
void HexDisplay();           // Switch5
void LiveCycleCounter();     // Value1
void LineResetCounter();     // Value2
void DiagnosisGrid();        // Window8

}  // namespace dpconf
