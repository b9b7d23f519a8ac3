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
void TestCard() {}
void ScanBus() {}
void NewConfiguration() {}
void SaveConfiguration() {}
void PrintButton() {}
void AboutButton() {}
void RunLiveExchange() {}
void DriveCombo() {}
void WordVariables() {}
void BooleanVariables() {}
void IntegerVariables() {}
void SpeedCombo() {}
void CardAddressCombo() {}
void ConfigurationName() {}
void CyclePeriod() {}
void FolderList() {}
void GsdFileList() {}
void ModuleList() {}
void CardAddressDisplay() {}
void ChainedCommunications() {}
void BinaryDisplay() {}
void DecimalDisplay() {}
void HexDisplay() {}
void EmptyText() {}
void KeepVisible() {}
void CardStatus() {}
void LiveCycleCounter() {}
void LineResetCounter() {}
void ConfigurationGrid() { ConfigurationGridHandler(); }
void DiagnosisGrid() {}

}  // namespace dpconf
