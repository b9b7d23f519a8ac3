#include <memory>

#include "platform/system/files.h"
#include "profibus/config/dpconfig.h"
#include "profibus/bus/dpmaster.h"
#include "profibus/config/projectfolder.h"
#include "tools/fuzz/fuzzdriver.h"

// Both readers of a .DP file: the configurator's and the DP master's.
void FuzzOne(const uint8_t* data, size_t size) {
  const std::string path = FuzzInputFile(data, size, "FUZZ.DP");
  const std::string folder = path.substr(0, path.rfind('/'));
  ProjectFolder = folder;
  ConfigName = "FUZZ";
  ReadDpConfigFile();
  // The master reads the configurator's file under its fixed name.
  FuzzInputFile(data, size, "DPCONF.DP");
  const auto master = std::make_unique<DpMaster>();
  master->LoadMasterTableFile(ReadMasterTableFile(SystemPath(folder), "DPCONF"));
}
