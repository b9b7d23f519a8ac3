#include "profibus/mainscreen.h"

// The card page and the live page.
namespace dpconf {

void TestCard() {}
void ScanBus() {}
void RunLiveExchange() {}
void SpeedCombo() {}
void CardAddressCombo() {}
void CardAddressDisplay() {}
void KeepVisible() {}
void CardStatus() {}
void BinaryDisplay() {}
void DecimalDisplay() {}
void HexDisplay() {}
void LiveCycleCounter() {}
void LineResetCounter() {}
void DiagnosisGrid() {}

}  // namespace dpconf
