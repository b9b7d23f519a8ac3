#include <string>
#include <vector>

#include "profibus/sim/bus.h"
#include "profibus/sim/slave.h"
#include "tools/fuzz/fuzzdriver.h"

// A simulated-bus file: the slave descriptions, then each slave made and
// asked for its diagnosis and the lengths of its configuration.
void FuzzOne(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  dpsim::SimBus bus;
  std::string error;
  bus.LoadSlaves(text, error);
  std::vector<dpsim::SlaveConfig> configs;
  if (!dpsim::ParseSlaveConfigs(text, configs, error)) return;
  for (const dpsim::SlaveConfig& c : configs) {
    dpsim::SimSlave slave(c);
    slave.DiagBytes();
    slave.StateAt(0);
    int in = 0, out = 0;
    dpsim::CfgLengths(c.cfg, in, out);
  }
}
