// Starts the global-variables store on a unit of the given exported
// variables, written to a test's temporary folder.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "platform/tests/support/temp_dir.h"
#include "runtime/stores/archive.h"
#include "runtime/stores/globalvars.h"
#include "runtime/stores/qpuformat.h"

// One exported variable-table entry of a unit written by a test.
inline QpuVariable ExportedVariable(const char* name, uint8_t type, uint32_t size) {
  QpuVariable v;
  v.name = name;
  v.typeCode = type;
  v.size = size;
  v.exported = 1;
  return v;
}

using TestVariable = std::tuple<const char*, uint8_t, uint32_t>;  // name, type code, size

// The same on variables described in full (arrays among them).
inline void StartTestGlobalStoreOf(const TempDir& store, std::vector<QpuVariable> variables) {
  QpuUnit u;
  u.variables = std::move(variables);
  std::vector<uint32_t> offsets;
  u.dataSize = static_cast<uint32_t>(LayoutUnitVariables(u, offsets));
  for (size_t i = 0; i < u.variables.size(); ++i) u.variables[i].address = offsets[i];
  std::string error;
  ASSERT_TRUE(WriteQpuUnitFile(store / "MVarGlob.qpu", u, error)) << error;
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(store.path().c_str()), 0);
  InitMergedArchive("/nonexistent");
  StopGlobalStore();
  StartGlobalStore();
  ASSERT_EQ(chdir(cwd), 0);
  ASSERT_NE(GlobalVarsBase(), nullptr);
}

inline void StartTestGlobalStore(const TempDir& store, const std::vector<TestVariable>& variables) {
  std::vector<QpuVariable> unit;
  for (auto [name, type, size] : variables) unit.push_back(ExportedVariable(name, type, size));
  StartTestGlobalStoreOf(store, std::move(unit));
}
