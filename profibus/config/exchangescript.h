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
#include "profibus/config/notice.h"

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
// "Abc[1]"). Each record's GSD file must read to its end, each station must
// fit its GSD file's limits and the master's (CheckStationLimits), each
// record's parameter list must hold the bytes it counts, and each watchdog
// the bus's round at DpSpeed (CheckWatchdogRound). Empty when the table can
// be generated, else the refusal naming the first faulty row.
std::string CheckExchangeTable();

// The source text of the table's exchange script, lines ended by CR LF.
// Texts are written as Pascal literals (quotes doubled, control characters
// as #nn), so whatever a record holds compiles and reads back unchanged.
std::string ExchangeScriptText(const ExchangeVariant& variant);
// The TableConf assignments of the configured records.
void WriteTableConfEntries(std::string& out);

// A build of the exchange unit: whether the unit was made, else why (a
// refused table, a source not written, the compiler's first error) and the
// files it took away so that the engine runs nothing made from another table.
struct ExchangeBuild {
  ExchangeVariant variant;
  bool built = false;
  std::string reason;
  std::vector<std::string> removed;
};
// Writes the variant's source into ProjectFolder and compiles it. The unit
// keeps the period of the one it replaces. A refused table writes nothing.
ExchangeBuild BuildExchangeUnit(const ExchangeVariant& variant);
// What the box of a build that made no unit says: why, the configuration
// file the table was saved in (when `saved` names one), what was taken away.
std::string BuildFailureText(const ExchangeBuild& failure, const std::string& saved);
// "Serveur.cfg": the single line "PCKOVDP", whichever variant was generated;
// an "Erreur" notice when it cannot be written.
StepResult WriteServeurCfgFile();
// Takes "Serveur.cfg" away; true when there was one and it is gone.
bool RemoveServeurCfg();

// The cycle period the engine gets for a value typed in ms: the nearest
// integer (halves to even); below 2 it is 2, up to 10 an even number, above
// 10 a multiple of 10, rounding down.
int32_t RoundExchangePeriod(long double value);

// The lines of a text file (CR LF, or LF alone); a last line end adds no
// empty line.
std::vector<std::string> SplitLines(const std::string& text);

// The global-variables source a project starts with, in the layout of the
// global-variables editor: the two arrays the exchange script hands to the
// library (ApSlaves, ApDiag), nothing else.
std::string NewGlobalVariablesSource();
// Makes a project folder ready to build: writes that source when the folder
// has no "MVarGlob.pas", and compiles the source when its unit is missing.
// Not ok, with an "Erreur Compilation Vars globales" notice, when it could not.
StepResult MakeGlobalVariablesReady(const std::string& folder);

// Declares NAME : ARRAY[0..count] OF typeName in the project's
// "MVarGlob.pas" and makes its unit. A declaration of the name is found as
// the compiler reads it (DeclareInGlobalSource): one of that type already
// leaves the source as it is, one of another type is replaced, and without
// one the declaration goes before the unit's "BEGIN". A changed source is
// compiled before it is written: one that would not compile is left as it
// was, and why is told ("Erreur Compilation Vars globales"), as is a source
// that cannot be read or a unit's name that is no file (a pipe, a folder),
// which is neither replaced nor removed. "Erreur" when the changed source
// cannot be written. A project without the source gets the one a new
// project starts with.
StepResult DeclareGlobalVariable(const std::string& name, int32_t count, const std::string& typeName);
