/*
 * Entry points of the main configuration screen. StartUnit loads the card settings and then makes
 * the main screen's figures the active configuration screen. ConfigurationGrid passes each cycle
 * to ConfigurationGridHandler, and every other handler here does nothing.
 */
#include "profibus/mainscreen.h"

#include "profibus/configgrid.h"
#include "profibus/dpconfig.h"

namespace dpconf {

void StartUnit() {
  LoadCardSettings();
  SetConfigScreen(&MainConfigScreen());
}

void OpenVariablesEditor() {}
void ChangeProject() {}
void NewConfiguration() {}
void SaveConfiguration() {}
void PrintButton() {}
void AboutButton() {}
void DriveCombo() {}
void WordVariables() {}
void BooleanVariables() {}
void IntegerVariables() {}
void ConfigurationName() {}
void CyclePeriod() {}
void FolderList() {}
void GsdFileList() {}
void ModuleList() {}
void ChainedCommunications() {}
void EmptyText() {}
void ConfigurationGrid() { ConfigurationGridHandler(); }

}  // namespace dpconf
