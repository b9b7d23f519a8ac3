// The configuration model's steps as the configurator's screens run them:
// each step's notices shown as boxes, its questions asked of the engineer.
// The save-and-build step of the main screen lives here too: it is the one
// place that needs both the model and the screen's figures.
#pragma once
#include <cstdint>
#include <string>

#include "profibus/config/notice.h"

// The notices of a configuration-file step, each through the configurator's
// message sink.
void ShowConfigNotices(const StepResult& result);
// The notices of an exchange-script step: a translated caption over a name
// or a compiler's text, which must not go through the dictionary.
void ShowScriptNotices(const StepResult& result);

// WriteDpConfigFile, asking before a file this program did not make or read
// as it is now is replaced; what went wrong is shown.
bool SaveDpConfigFile();
// ReadDpConfigFile, with what it tells shown.
bool LoadDpConfigFile();

// Builds the exchange unit of ConfigName. Shows "Compilation Driver Profibus
// OK" when showMessage is set, and why no unit was made under "Erreur"
// always. False when no unit was made.
bool GenerateExchangeScript(bool showMessage);
bool WriteServeurCfg();
bool PrepareGlobalVariables(const std::string& folder);
void AddGlobalVariable(const std::string& name, int32_t count, const std::string& typeName);

// The main screen's save button: the .DP file, the exchange script and
// unit, the unit list, the card settings, and the rounded period of the
// cycle-period figure shown there and written into "PcKovdp.QPU". A table
// the script cannot be made of is saved all the same; only the script and
// its unit are refused. Runs on the main screen's form (CurrentForm) and
// leaves its current figure as it found it.
void SaveAndBuildExchange(bool showMessage);
