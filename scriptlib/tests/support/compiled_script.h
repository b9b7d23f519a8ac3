// A script compiled from its text with the system's registration table,
// loaded by a loader of the test's and run in-process.
#pragma once
#include <cstdint>
#include <string>

#include "platform/tests/support/temp_dir.h"
#include "scriptlib/core/loader.h"

class CompiledScript {
 public:
  CompiledScript() = default;
  CompiledScript(const CompiledScript&) = delete;
  CompiledScript& operator=(const CompiledScript&) = delete;

  // Compiles source into folder/name.QPU; the compiler's first error otherwise.
  bool Compile(const std::string& source, std::string& error, const std::string& name = "P");
  // Loads folder/name.QPU and runs a PROGRAM's main block once.
  bool Run(ScriptLoader& loader, std::string& error, const std::string& name = "P");

  // Variables of the unit that ran last, by name.
  uint8_t* Address(const std::string& name) const;
  int32_t Int(const std::string& name) const;
  std::string Str(const std::string& name) const;  // a String variable's text

  TempDir dir;  // a temporary folder of its own
  std::string folder = dir.path();
  TProgRun* program = nullptr;
};
