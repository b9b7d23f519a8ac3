/*
 * Holds the process's installed transport and program starter. When none is set, it falls back to
 * a LocalDdeTransport made on first use and to ExecuteCommandLine. ScopedDdeTransport installs
 * both and, when it is destroyed, restores these defaults.
 */
#include "scriptlib/builtins/services/dde_transport.h"

#include "platform/system/process.h"
#include "scriptlib/builtins/services/dde_local.h"

namespace {

DdeTransport* installed = nullptr;
DdeProgramStarter starter;

}  // namespace

DdeTransport& CurrentDdeTransport() {
  if (installed) return *installed;
  // Never destroyed: conversations held in statics may end after exit starts.
  static auto* local = new LocalDdeTransport;
  return *local;
}

void SetDdeTransport(DdeTransport* t) { installed = t; }

bool StartDdeProgram(const std::string& server) {
  if (starter) return starter(server);
  return ExecuteCommandLine(server);
}

void SetDdeProgramStarter(DdeProgramStarter s) { starter = std::move(s); }

ScopedDdeTransport::ScopedDdeTransport(DdeTransport& t, DdeProgramStarter s) {
  SetDdeTransport(&t);
  SetDdeProgramStarter(std::move(s));
}

// Restores the defaults, not whatever was installed before the scope began.
ScopedDdeTransport::~ScopedDdeTransport() {
  SetDdeTransport(nullptr);
  SetDdeProgramStarter({});
}
