// A head-station record for a station of the simulated default bus (ident
// 0x0A55, three user parameter bytes), as the tests and the probe engine
// hand it to the library.
#pragma once
#include <string>

#include "profibus/config/confdp.h"

inline ConfDp StationRecord(int station, int inputs, int outputs, const std::string& cfg) {
  ConfDp r{};
  r.TeteDeBus = 1;
  r.NumEsclave = WORD(station);
  r.InputByte = WORD(inputs);
  r.OutputByte = WORD(outputs);
  r.PrmData.SetText("0,0,0");
  r.PrmDataLen = 3;
  r.PrmInit.SetText(cfg);
  r.Ident = 0x0A55;
  return r;
}
