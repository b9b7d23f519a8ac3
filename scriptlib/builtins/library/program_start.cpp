#include "scriptlib/builtins/library/program_start.h"

#include <cstdlib>
#include <memory>

#include "platform/media/gstmedia.h"
#include "runtime/stores/globalvars.h"
#include "scriptlib/builtins/program/alarm_history.h"
#include "scriptlib/core/loader.h"
#include "scriptlib/builtins/services/media_player.h"
#include "scriptlib/builtins/system/port_access.h"
#include "scriptlib/core/shifttrend_calls.h"
#include "scriptlib/core/user_prog.h"

namespace {
std::unique_ptr<ScriptLoader> g_loader;

GstMediaSettings MediaSettings() {
  GstMediaSettings settings;
  if (const char* sink = std::getenv("KOV_AUDIO_SINK"); sink && *sink) {
    settings.audioSink = sink;
    settings.audioSinkSetting = "KOV_AUDIO_SINK";
  }
  return settings;
}
}  // namespace

ScriptLoader& StartScriptLibrary(bool mapSharedArea) {
  if (!g_loader) {
    g_loader = std::make_unique<ScriptLoader>();
    // The constructor takes the store's area when the store opened it.
    if (mapSharedArea && !GlobalVarsBase()) g_loader->MapSharedGlobalArea();
  }
  InstallUserProgCall();
  InstallShiftTrendCalls();
  StartMediaEngine();
  return *g_loader;
}

void StartMediaEngine() {
  // The library itself starts at the first open.
  static GstMediaEngine media(MediaSettings());
  SetMediaEngine(&media);
}

void StopMediaEngine() {
  // The players go before their engine; a device still open closes with its player.
  ReleaseMediaPlayers();
  SetMediaEngine(nullptr);
}

void StopScriptLibrary() {
  UninstallUserProgCall();
  UninstallShiftTrendCalls();
  g_loader.reset();
  ClosePortDriver();
  EndAlarmHistory();
  StopMediaEngine();
}

ScriptLoader* ProgramScriptLoader() { return g_loader.get(); }

