/*
 * Binds each of the configurator's six screens to its handlers. For each screen, a table pairs a
 * figure name with the handler the screen's cycle runs for it and an ek mode. kScreens then joins
 * each table to the screen's name and to its own start step, where there is one.
 * ConfiguratorScreens hands out the whole list as a span over static arrays.
 */
#include "profibus/screens/screenunits.h"

#include "profibus/config/dpconfig.h"
#include "profibus/screens/mainscreen.h"
#include "profibus/screens/paramscreens.h"
#include "profibus/screens/projectscreen.h"
#include "profibus/screens/stationscreen.h"
#include "profibus/screens/varscreen.h"
#include "runtime/screens/component.h"

namespace {

using B = ScreenUnit::Binding;

// One handler may serve several figures: Text15 and Text19 both run dpconf::EmptyText. Button4
// alone is bound with ek500ms.
constexpr B kDpconf[] = {
    {"Button1", dpconf::OpenVariablesEditor, ekAlways},
    {"Button2", dpconf::ChangeProject, ekAlways},
    {"Button3", dpconf::TestCard, ekAlways},
    {"Button4", dpconf::ScanBus, ek500ms},
    {"Button5", dpconf::NewConfiguration, ekAlways},
    {"Button6", dpconf::SaveConfiguration, ekAlways},
    {"Button7", dpconf::PrintButton, ekAlways},
    {"Button8", dpconf::AboutButton, ekAlways},
    {"Button9", dpconf::RunLiveExchange, ekAlways},
    {"Combo1", dpconf::DriveCombo, ekAlways},
    {"Combo2", dpconf::WordVariables, ekAlways},
    {"Combo3", dpconf::BooleanVariables, ekAlways},
    {"Combo4", dpconf::IntegerVariables, ekAlways},
    {"Combo5", dpconf::SpeedCombo, ekAlways},
    {"Combo6", dpconf::CardAddressCombo, ekAlways},
    {"Combo7", dpconf::ConfigurationName, ekAlways},
    {"Edit1", dpconf::CyclePeriod, ekAlways},
    {"ListBox1", dpconf::FolderList, ekAlways},
    {"ListBox2", dpconf::GsdFileList, ekAlways},
    {"ListBox3", dpconf::ModuleList, ekAlways},
    {"Shade6", dpconf::CardAddressDisplay, ekAlways},
    {"Switch1", dpconf::ChainedCommunications, ekAlways},
    {"Switch3", dpconf::BinaryDisplay, ekAlways},
    {"Switch4", dpconf::DecimalDisplay, ekAlways},
    {"Switch5", dpconf::HexDisplay, ekAlways},
    {"Text15", dpconf::EmptyText, ekAlways},
    {"Text16", dpconf::KeepVisible, ekAlways},
    {"Text18", dpconf::CardStatus, ekAlways},
    {"Text19", dpconf::EmptyText, ekAlways},
    {"Value1", dpconf::LiveCycleCounter, ekAlways},
    {"Value2", dpconf::LineResetCounter, ekAlways},
    {"Window6", dpconf::ConfigurationGrid, ekAlways},
    {"Window8", dpconf::DiagnosisGrid, ekAlways},
};

// Window4 comes before Window3. When Escape closes the form from DeclarationsMemo,
// InitialisationMemo still runs in that pass and records its change before the close check saves.
constexpr B kEvarglob[] = {
    {"Window4", evarglob::DeclarationsMemo, ekAlways},
    {"Window3", evarglob::InitialisationMemo, ekAlways},
    {"Rectang1", evarglob::Splitter, ekOnInput},
    {"Text2", evarglob::ErrorText, ekOnStart},
    {"Button1", evarglob::PrintButton, ekOnInput},
};

constexpr B kEprojet[] = {
    {"Button1", eprojet::ChooseFolder, ekAlways},
    {"Button2", eprojet::OkButton, ekAlways},
    {"Button3", eprojet::CreateProject, ekAlways},
    {"Edit2", eprojet::CurrentProjectName, ekAlways},
    {"Edit3", eprojet::NewProjectFolder, ekAlways},
    {"Edit4", eprojet::CurrentFolder, ekAlways},
    {"ListBox1", eprojet::ProjectList, ekAlways},
    // No action of its own: the binding makes the cycle run the rich edit's.
    {"Window1", eprojet::Description, ekAlways},
};

// Only Switch1 of the speed switches is bound. Speeds steps through its group with NextGroup, sets
// up to nine switches from the edited record's GSD file, then puts Switch1 back as current.
constexpr B kInfotete[] = {
    {"Button1", infotete::OkButton, ekAlways},   {"Edit1", infotete::SlaveInterval, ekAlways},
    {"Switch1", infotete::Speeds, ekAlways},     {"Text5", infotete::VendorName, ekAlways},
    {"Text6", infotete::ModelName, ekAlways},    {"Text7", infotete::IdentNumber, ekAlways},
    {"Text8", infotete::GsdRevision, ekAlways},
};

constexpr B kParamtete[] = {
    {"Button1", userparams::HeadOkButton, ekAlways},
    {"Button2", userparams::HeadInfoButton, ekAlways},
    {"ListBox1", userparams::HeadChoiceList, ekAlways},
    {"Window1", userparams::HeadParameterGrid, ekAlways},
};

constexpr B kParammodule[] = {
    {"Button1", userparams::ModuleOkButton, ekAlways},
    {"ListBox1", userparams::ModuleChoiceList, ekAlways},
    {"Window1", userparams::ModuleParameterGrid, ekAlways},
};

// DPCONF is listed first because units start in this order. Only DPCONF and EPROJET have a start
// step of their own; the four null entries have none.
constexpr ConfiguratorScreen kScreens[] = {
    {"DPCONF", kDpconf, dpconf::StartUnit},   {"EVARGLOB", kEvarglob, nullptr},
    {"EPROJET", kEprojet, eprojet::StartUnit}, {"INFOTETE", kInfotete, nullptr},
    {"PARAMTETE", kParamtete, nullptr},      {"PARAMMODULE", kParammodule, nullptr},
};

}  // namespace

// The span points at the static kScreens array, so it stays valid after the call returns.
std::span<const ConfiguratorScreen> ConfiguratorScreens() { return kScreens; }
