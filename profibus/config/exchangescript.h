// The exchange script: a program in the script language, generated from the
// configuration table, that hands the table to the exchange library and
// moves each station's data between the project's global variables and the
// library. It is compiled into a unit in the project folder, which the
// real-time engine runs cyclically at the period stored in the unit.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/front/symbols.h"

struct ExchangeVariant {
  std::string UnitName;  // PCKOVDP or PCKOVDP2
  std::string Library;   // the exchange library named in the source
};
// "DPCONF" (case counts) is the configuration the engine runs; any other one
// gets the second unit and library.
ExchangeVariant ExchangeVariantFor(std::string_view configName);

// The registrars of the built-ins the compiled script may use.
const BuiltinRegistrars& ScriptRegistrars();

// What the exchange script is made of: a variable name must be an identifier,
// with at most one integer index ("Abc[1]"), and a station number must be
// one the master serves. The script moves each record's bytes between its
// storage variable and a 301-byte buffer: a record's counts, and a station's
// sums, must fit the buffer, and the storage variable must be one of the
// compiled global-variables unit that holds them (from its index on, for
// "Abc[1]"). Each station must fit its GSD file's limits and the master's
// (CheckStationLimits), and each watchdog the bus's round at DpSpeed
// (CheckWatchdogRound). Empty when the table can be generated, else the
// refusal naming the first faulty row.
std::string CheckExchangeTable();

// The source text of the table's exchange script, lines ended by CR LF.
// Texts are written as Pascal literals (quotes doubled, control characters
// as #nn), so whatever a record holds compiles and reads back unchanged.
std::string ExchangeScriptText(const ExchangeVariant& variant);
// The TableConf assignments of the configured records.
void WriteTableConfEntries(std::string& out);

// Writes the source into ProjectFolder and compiles it. The unit keeps the
// period of the one it replaces. Shows "Compilation Driver Profibus OK" when
// showMessage is set, and the compiler's first error under "Erreur" always.
// A refused table shows why and writes nothing. False when no unit was made.
bool GenerateExchangeScript(bool showMessage);
// "Serveur.cfg": the single line "PCKOVDP", whichever variant was generated.
bool WriteServeurCfg();

// The cycle period the engine gets for a value typed in ms: the nearest
// integer (halves to even); below 2 it is 2, up to 10 an even number, above
// 10 a multiple of 10, rounding down.
int32_t RoundExchangePeriod(long double value);

// The main screen's save button: the .DP file, the exchange script and
// unit, the unit list, the card settings, and the rounded period of Edit1
// shown there and written into "PcKovdp.QPU". A table the script cannot be
// made of is saved all the same; only the script and its unit are refused. Runs on the main screen's form
// (CurrentForm) and leaves its current figure as it found it.
void SaveAndBuildExchange(bool showMessage);

// The lines of a text file (CR LF, or LF alone); a last line end adds no
// empty line.
std::vector<std::string> SplitLines(const std::string& text);

// The global-variables source a project starts with, in the layout of the
// global-variables editor: the two arrays the exchange script hands to the
// library (ApSlaves, ApDiag), nothing else.
std::string NewGlobalVariablesSource();
// Makes a project folder ready to build: writes that source when the folder
// has no "MVarGlob.pas", and compiles the source when its unit is missing.
// False, with "Erreur Compilation Vars globales" shown, when it could not.
bool PrepareGlobalVariables(const std::string& folder);

// Declares NAME : ARRAY[0..count] OF typeName in the project's
// "MVarGlob.pas" (in place of a declaration of that name, or before its
// "BEGIN") and compiles it; "Erreur Compilation Vars globales" on failure.
// A declaration already equal, upper-cased, to the new one is left alone.
// A project without the source gets the one a new project starts with.
void AddGlobalVariable(const std::string& name, int32_t count, const std::string& typeName);
