// The global variables: the variables of the compiled unit MVARGLOB, kept in
// a named shared-memory area that the configurator, the exchange library and
// the real-time engine all map. Byte 0 of the area is a reload request; the
// variables start at byte 1, at offsets every process agrees on.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/stores/qpuformat.h"

inline constexpr char kPlcVarAreaName[] = "ZAZIVURUV32";
inline constexpr uint32_t kPlcVarAreaSize = 400000;

// The offsets (from byte 1 of the area) of a unit's variables, in table order:
// every variable advances the cursor by its recorded size except integer
// constants (type code 1), exported or not. The loader of compiled units and
// the store both lay MVARGLOB out with this one function. Returns the bytes
// the variables take.
uint64_t LayoutUnitVariables(const QpuUnit& unit, std::vector<uint32_t>& offsets);

// One entry of the variable table: a variable, an array or one array element.
struct GlobalVarEntry {
  std::string name;   // as the unit spells it; elements "name[i]"
  uint32_t offset;    // from byte 1 of the area
  uint32_t size;      // bytes an access may touch
  uint8_t type;       // ScriptTypeCode; arrays and elements carry the element's
};

// Start-up: project folder from the registry, modules folder, the area, the table.
void StartGlobalStore();
// Releases the area and the tables (program end).
void StopGlobalStore();

bool MapPlcVarArea();
// Reads MVARGLOB.QPU of the current folder (else the merged archive) and
// rebuilds the table; clears the reload request and the name cache.
void LoadVarTable();

// The variables base (byte 1 of this process's view), nullptr when unmapped.
uint8_t* GlobalVarsBase();
// Bytes from the base to the end of the mapped area.
uint32_t GlobalVarsCapacity();
// Whether another process has the area open or mapped now (a program of
// ours or an outside one): its values are in use, and a program that joins
// keeps them. False without an area.
bool GlobalVarsAreaUsedElsewhere();
int32_t GlobalVarSize();  // GLOBVARSIZE: what the unit declares
const std::vector<GlobalVarEntry>& GlobalVarTable();  // ends with the sentinel ("", type 18)

// Where the store publishes GLOBVARSIZE and BASEGLOBVARS: the system
// variables unless a test binds its own.
void BindGlobalStoreVariables(int32_t* globVarSize, int32_t* baseGlobVars);

std::string& StoreProjectFolder();
const std::string& ModulesFolder();
std::string GetProjectFolder();
std::string ClearBlanks(std::string_view text);

// Typed access by name (Windows-1252 names, letter case ignored).
int32_t GetVarLong(std::string_view name);
void SetVarLong(std::string_view name, int32_t v);
uint16_t GetVarWord(std::string_view name);
void SetVarWord(std::string_view name, uint16_t v);
uint8_t GetVarByte(std::string_view name);
void SetVarByte(std::string_view name, uint8_t v);
std::string GetVarString(std::string_view name);
void SetVarString(std::string_view name, std::string_view v);
long double GetVarReal(std::string_view name);
void SetVarReal(std::string_view name, long double v);
double GetVarSingle(std::string_view name);
void SetVarSingle(std::string_view name, double v);
double GetVarDouble(std::string_view name);
void SetVarDouble(std::string_view name, double v);
bool GetVarBit(std::string_view name);
void SetVarBit(std::string_view name, bool v);

uint8_t GetVarByteElement(std::string_view name, int32_t i);
void* GetVarAddress(std::string_view name);
uint8_t GetVarType(std::string_view name);
bool GetVarBitAddress(std::string_view name, void*& address, int32_t& bit);
std::string GetVarAsText(std::string_view name);
// As GetVarAsText, but a Boolean or a bit reads "1" or "0": what a number
// is read from (a trend's pen).
std::string GetVarAsNumberText(std::string_view name);
void SetVarFromText(std::string_view name, std::string_view text);
// The built-in GETVARLEN: the variable holding an address.
int32_t GetVarLen(int32_t& addrRequested, int32_t& retAddrStartVar, int32_t& retVarType);

