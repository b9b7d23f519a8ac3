// A registry file of one test's own; the process's default comes back after.
#pragma once
#include "platform/system/registry.h"
#include "platform/tests/support/temp_dir.h"

class TempRegistry {
 public:
  TempRegistry() { SetRegistryFile(dir / "registry"); }
  ~TempRegistry() { SetRegistryFile(""); }
  TempDir dir;
};
