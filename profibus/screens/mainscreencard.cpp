#include "profibus/screens/mainscreencard.h"

#include <cstdio>

#include "objects/grid/gridapi.h"
#include "objects/radios/radioobjects.h"
#include "platform/system/encoding.h"
#include "platform/draw/graphics.h"
#include "platform/events/messages.h"
#include "profibus/bus/busscan.h"
#include "profibus/bus/card.h"
#include "profibus/screens/configgrid.h"
#include "profibus/config/dpconfig.h"
#include "profibus/bus/dpmaster.h"
#include "profibus/bus/dptelegram.h"
#include "profibus/screens/configsteps.h"
#include "platform/system/messagesink.h"
#include "profibus/screens/livepage.h"
#include "profibus/screens/mainscreen.h"
#include "runtime/stores/numconv.h"
#include "profibus/screens/untranslated.h"
#include "runtime/stores/dictionary.h"
#include "runtime/api/figureapi.h"
#include "runtime/stores/filehelpers.h"
#include "runtime/api/screenapiscreens.h"
#include "runtime/stores/sysvars.h"

// The card page and the live page.
namespace dpconf {

std::string CardStatusText;

namespace {

constexpr const char* kCardFault = "D\xE9" "faut Carte";
constexpr const char* kCardOk = "Carte OK";
constexpr const char* kBusy = "En Cours";
constexpr int32_t kBusyFill = clRed;
constexpr int32_t kIdleFill = clSilver;
constexpr int kFillerTelegrams = 40;
constexpr int kProbesPerStation = 5;
constexpr int kLastScannedStation = 126;

struct SpeedEntry {
  const char* text;
  int32_t speed;
};
constexpr SpeedEntry kSpeeds[] = {
    {"45450 Bauds", 45450},   {"93750 Bauds", 93750}, {"187500 Bauds", 187500},
    {"500 Kbauds", 500000},   {"1,5 Mbits", 1500000}, {"3 Mbits", 3000000},
};

std::string HexAddress(uint32_t address) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X", address);
  return text;
}

std::string MainDico(const char* text) { return WideToAnsi(TranslateWithMainDico(AnsiToWide(text))); }

// A card another program holds says who; any other failure is the card's.
std::string CardFaultText() {
  const Card& card = ProcessCard();
  return card.LastError() == CardError::InUse ? card.ErrorText() : MainDico(kCardFault);
}

// The card test and the scan hold the card only while they run, unless the
// live exchange goes on with it: another program may have it after them.
void LetGoOfCardUnlessLive() {
  if (!ScreenState().LiveMasterOpen) ReleaseCard();
}

// Shows the card's work on the button: "En Cours" on red, then its own
// caption on silver again.
class BusyButton {
 public:
  BusyButton() : button_(CurrentFigure), caption_(FigGetText()) {
    FigSetText(kBusy);
    figapi::SetFillColor(kBusyFill);
  }
  // Back on the button, whatever figure the work left current.
  void Done() {
    CurrentFigure = button_;
    figapi::SetFillColor(kIdleFill);
    FigSetText(caption_);
  }

 private:
  TControl* button_;
  std::string caption_;
};

// True when the station answered one of its probes; a station that answers
// is not probed again.
bool StationAnswers(int station) {
  for (int i = 0; i < kProbesPerStation; ++i)
    if (ProbeStation(station)) return true;
  return false;
}

// The configurator's windows stay alive while the bus works: one pending
// window message of this thread per look.
void PumpOneWindowMessage() {
  MSG m;
  if (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
}

void SetRadioByte(BYTE& target) {
  if (auto* radio = dynamic_cast<RadioB*>(FigGetObject().object)) target = radio->GetState() ? 1 : 0;
}

}  // namespace

bool MapCardFromScreen() {
  if (!FigSelect("Combo6")) return MapCard(0);
  const std::string text = TrimBlanks(FigGetText());
  if (text.empty()) return MapCard(0);
  return MapCard(uint32_t(kov::TolerantStrToInt("$" + text)));
}

void TestCard() {
  if (!figapi::Button()) return;
  TControl* const button = CurrentFigure;
  CardStatusText = MainDico(kCardFault);
  // Only a window mapped at the chosen address is written to.
  const bool mapped = MapCardFromScreen();
  CurrentFigure = button;
  if (!mapped) {
    CardStatusText = CardFaultText();
    return;
  }
  SaveCardSettings();
  BusyButton busy;
  SetCardBaudLocal(DpSpeed);
  CardStatusText = kCardOk;
  busy.Done();
  SetCardLoopback(kCardData, false);
  LetGoOfCardUnlessLive();
}

void ScanBus() {
  if (!figapi::Button()) return;
  TControl* const button = CurrentFigure;
  if (!MapCardFromScreen()) {
    CardStatusText = CardFaultText();
    // Said where the scan's result shows, beside the button.
    if (FigSelect("ListBox4")) {
      figapi::ClearList();
      Untranslated off;
      FigAddString(CardStatusText);
    }
    CurrentFigure = button;
    CursorNormal();
    return;
  }
  CurrentFigure = button;
  CursorWait();
  SaveCardSettings();
  CardStatusText = kCardOk;
  BusyButton busy;
  // The scan's waits dispatch window messages, as the live master's do.
  cardio::SetCardWaitHook(PumpOneWindowMessage);
  SetCardBaudLocal(DpSpeed);
  SetCardLoopback(kCardData, false);
  if (FigSelect("ListBox4")) {
    figapi::ClearList();
    FigAddString(TranslateText(AnsiToWide("D\xE9" "but Scan")));
  }
  for (int i = 0; i < kFillerTelegrams; ++i) SendFillerTelegram();
  for (int station = 1; station <= kLastScannedStation; ++station) {
    if (StationAnswers(station) && FigSelect("ListBox4")) {
      Untranslated off;
      FigAddString(std::to_string(station));
    }
    if (FigSelect("Value3")) FigSetValue(station);
  }
  busy.Done();
  CursorNormal();
  LetGoOfCardUnlessLive();
}

void RunLiveExchange() {
  LivePage& live = TheLivePage();
  bool pressed = live.Pressed != 0;
  ToggleSwitchValue(pressed, VK_F1);
  live.Pressed = pressed ? 1 : 0;
  if (live.Pressed && !live.Running) {
    const bool card = CardAddress != 0 && MapCard(CardAddress);
    // Without the card nothing is saved or built: the project's unit keeps
    // the card address it was built with.
    if (card) SaveAndBuildExchange(false);
    live.Running = 1;
    live.FillDiagnosisGrid();
    DpMaster& master = live.Master();
    cardio::SetCardWaitHook(PumpOneWindowMessage);
    master.WaitHook = PumpOneWindowMessage;
    master.SetStatusArray(live.Status);
    master.SetDiagFlagArray(live.DiagFlags);
    master.SetDiagRecordArray(live.DiagRecords);
    ScreenState().LiveMasterOpen =
        card && master.OpenDpMasterEx(DpSpeed, CardAddress, kConfigRecordCount, SlaveConfTable.Records);
    if (!card) {
      CardStatusText = CardAddress != 0 ? CardFaultText() : MainDico(kCardFault);
      // The live page has no status of its own: the engineer is told here.
      const std::string why = CardAddress == 0      ? std::string("no card was found")
                              : ProcessCard().LastError() == CardError::InUse ? ProcessCard().ErrorText()
                                                     : std::string("the card could not be mapped");
      kov::ShowMessage(kov::MessageIcon::Error, "Dialogues", kCardFault, why);
    }
    live.CycleCount = 0;
    WaitProcessing(80);
  }
  if (live.Pressed && ScreenState().LiveMasterOpen && CardMapped()) live.ExchangeAllSlaves(live.Master());
  if (!live.Pressed && live.Running) {
    live.Master().CloseDpMaster();
    live.Running = 0;
    ScreenState().LiveMasterOpen = false;
    ReleaseCard();
  }
}

void SpeedCombo() {
  if (SystemVars.START_SCEN) {
    Untranslated off;
    for (const SpeedEntry& s : kSpeeds) FigAddString(s.text);
  }
  if (SpeedRefreshPending || SystemVars.START_SCEN) {
    Untranslated off;
    const SpeedEntry* shown = nullptr;
    for (const SpeedEntry& s : kSpeeds)
      if (s.speed == DpSpeed) shown = &s;
    // A speed outside the six selects nothing, so no other speed is read back.
    if (shown) FigComboSetText(shown->text);
    else figapi::SetSelIndex(-1);
    ScreenState().LastSpeedText = FigGetText();
    SpeedRefreshPending = false;
  }
  const std::string text = FigGetText();
  for (const SpeedEntry& s : kSpeeds)
    if (text == s.text) DpSpeed = s.speed;
  if (AssignIfChanged(text, ScreenState().LastSpeedText)) ConfigModified = 1;
}

void CardAddressCombo() {
  if (!SystemVars.START_SCEN) return;
  Untranslated off;
  figapi::ClearList();
  // At start the card found, or none, replaces the address of the registry.
  if (FindCardAddress(CardAddress)) FigAddString(HexAddress(CardAddress));
}

void CardAddressDisplay() {
  figapi::HideControl();
  if (!figapi::NextGroup()) return;
  figapi::HideControl();
  Untranslated off;
  FigSetText("$" + HexAddress(CardAddress));
}

void KeepVisible() { figapi::ShowControl(); }

void CardStatus() { FigSetText(CardStatusText); }

void BinaryDisplay() { SetRadioByte(TheLivePage().DisplayFormat.Binary); }

void DecimalDisplay() {
  if (SystemVars.START_SCEN) {
    if (auto* radio = dynamic_cast<RadioB*>(FigGetObject().object)) radio->SetState(true);
  }
  SetRadioByte(TheLivePage().DisplayFormat.Decimal);
}

void HexDisplay() { SetRadioByte(TheLivePage().DisplayFormat.Hex); }

void LiveCycleCounter() { FigSetValue(TheLivePage().CycleCount); }

void LineResetCounter() { FigSetValue(LiveMaster().LineResetCount); }

void DiagnosisGrid() {
  if (!SystemVars.START_SCEN) return;
  LivePage& live = TheLivePage();
  live.DiagRowCount = 10;
  if (!CustomGrid(7, 10, 0, 1)) return;
  live.SetUpDiagnosisGrid();
  GridSetOptions(143);
}

}  // namespace dpconf
