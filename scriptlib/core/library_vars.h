// System variables whose storage belongs to the script library: the basic
// library's own, the print spool's page size, the alarm history's callbacks
// and the cell behind FORMMSGS.
#pragma once
#include <cstdint>

#include "runtime/stores/sysvars.h"

struct TLibraryVariables {
  int32_t NTVENDORID = 0;
  int32_t NTBUSTYPE = 1;
  int32_t DEBUTESP = 0;
  ScriptString QPUSOURCE;
  int32_t POTENTIEL = -1;  // the bit accumulator, all bits set at start
  int32_t BT_100 = 0;
  int32_t BT_10 = 0;
  ScriptBool START_PROG = 0;
  ScriptBool END_PROG = 0;
  ScriptBool BNONE = 0;
  ScriptReal RNONE;
  int32_t INONE = 0;
  ScriptString SNONE;
  // Print spool.
  int32_t XPRINTPAGE = 0;
  int32_t YPRINTPAGE = 0;
  // Alarm history.
  int32_t CALLBACKPRINTALARM = 0;
  int32_t CALLBACKALARMEX = 0;
  // Registered without storage of its own; compiled code still needs a valid cell.
  int32_t FORMMSGS = 0;
};

extern TLibraryVariables LibraryVars;

void ResetLibraryVariables();
