/*
 * Defines the single SystemVars object and builds, on first use, a table of its fields by name,
 * type code, address and size for the registration of built-ins. Every address in the table points
 * into SystemVars. That is why ResetSystemVariables assigns a fresh value to the same object
 * instead of replacing it, which keeps the table valid. FindRuntimeSystemVariable scans that
 * table.
 */
#include "runtime/stores/sysvars.h"

#include <string>

TSystemVariables SystemVars;

void ResetSystemVariables() { SystemVars = TSystemVariables{}; }

namespace {

std::vector<SystemVariableInfo> BuildTable() {
  std::vector<SystemVariableInfo> t;
  auto add = [&](std::string name, uint8_t type, void* addr, uint32_t size) {
    t.push_back({std::move(name), type, addr, size});
  };
  TSystemVariables& v = SystemVars;
// The name is the field's own spelling, and the size comes from sizeof, so BT100 is registered as
// Byte with a 4-byte slot.
#define KOV_VAR(field, type) add(#field, type, &v.field, sizeof v.field)
  KOV_VAR(START_SCEN, stBoolean);
  KOV_VAR(END_SCEN, stBoolean);
  KOV_VAR(EVENTAPP, stBoolean);
  KOV_VAR(BT100, stByte);
  KOV_VAR(BT_500, stByte);
  KOV_VAR(SCANFORMS, stInteger);
  KOV_VAR(RUNUSERPROG, stInteger);
  KOV_VAR(MENUID, stWord);
  KOV_VAR(WINMENU, stString);
  KOV_VAR(XMOUSE, stInteger);
  KOV_VAR(YMOUSE, stInteger);
  KOV_VAR(XMOUSEGRID, stInteger);
  KOV_VAR(YMOUSEGRID, stInteger);
  KOV_VAR(LBUTTONDOWN, stBoolean);
  KOV_VAR(LBUTTONUP, stBoolean);
  KOV_VAR(RBUTTONDOWN, stBoolean);
  KOV_VAR(RBUTTONUP, stBoolean);
  KOV_VAR(DBCLICK, stBoolean);
  KOV_VAR(SHIFTACTIVED, stBoolean);
  KOV_VAR(CTRLACTIVED, stBoolean);
  KOV_VAR(ALTACTIVED, stBoolean);
  KOV_VAR(DRAGFROM, stString);
  KOV_VAR(CDATE, stReal);
  KOV_VAR(CTIME, stReal);
  KOV_VAR(SCDATE, stString);
  KOV_VAR(SCTIME, stString);
  KOV_VAR(CYEAR, stWord);
  KOV_VAR(CMONTH, stByte);
  KOV_VAR(CDAY, stByte);
  KOV_VAR(CHOUR, stByte);
  KOV_VAR(CMIN, stByte);
  KOV_VAR(CSEC, stByte);
  KOV_VAR(CHSEC, stByte);
  KOV_VAR(WINAPPARITION, stBoolean);
  KOV_VAR(WINDISPARITION, stBoolean);
  // Only 4 bytes at the record's start, its DC, are registered, not the 62-byte record.
  add("PAINTSTRUCT", stInteger, &v.PAINTSTRUCT, 4);
  KOV_VAR(DOTRANSLATE, stBoolean);
  KOV_VAR(NUMLANG, stInteger);
  KOV_VAR(GLOBVARSIZE, stInteger);
  KOV_VAR(BASEGLOBVARS, stInteger);
  KOV_VAR(USBCHANGE, stInteger);
  KOV_VAR(DRIVECHANGE, stString);
#undef KOV_VAR
  // Names count from 1: INT_SYS[0] is "INT_SYS1" and INT_SYS[9] is "INT_SYS10". The sizes 4, 10, 1
  // and 256 are the storage widths of Integer, ScriptReal, ScriptBool and ScriptString.
  for (int i = 0; i < 10; ++i) add("INT_SYS" + std::to_string(i + 1), stInteger, &v.INT_SYS[i], 4);
  for (int i = 0; i < 10; ++i) add("REAL_SYS" + std::to_string(i + 1), stReal, &v.REAL_SYS[i], 10);
  for (int i = 0; i < 10; ++i) add("BOOL_SYS" + std::to_string(i + 1), stBoolean, &v.BOOL_SYS[i], 1);
  for (int i = 0; i < 10; ++i) add("STR_SYS" + std::to_string(i + 1), stString, &v.STR_SYS[i], 256);
  return t;
}

}  // namespace

const std::vector<SystemVariableInfo>& RuntimeSystemVariables() {
  // Built once on the first call, after which the entries and their addresses stay for the
  // program's lifetime.
  static const std::vector<SystemVariableInfo> table = BuildTable();
  return table;
}

// A linear scan with exact comparison, so the name must be upper case as registered.
const SystemVariableInfo* FindRuntimeSystemVariable(std::string_view name) {
  for (const SystemVariableInfo& e : RuntimeSystemVariables())
    if (e.name == name) return &e;
  return nullptr;
}
