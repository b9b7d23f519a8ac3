// rtengine: the real-time engine. Loads the units that a project's unit list
// "Serveur.cfg" names (one unit name a line, without folder or extension),
// with the units they use, then runs each loaded program's main block at its
// period, START_PROG set on its first run, until SIGINT or SIGTERM. On the
// way out every unit is unloaded, so each program's last run sees END_PROG.
// Every call into a unit runs under a time limit, and run-time errors are
// reported by unit (unit_watch.h).
//   rtengine [--cycles N] [PROJECT_FOLDER]   (options before or after the folder)
// With --cycles it also stops once N runs have been made (the run with
// END_PROG comes after them). Without a folder it runs the configurator's
// current project.
// Exit status: 0 after a stop request, 1 when no unit loaded, 2 when it had
// to end at once (a second stop request, or a unit stuck in a library).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "apps/rtengine/unit_watch.h"
#include "apps/rtengine/unitlist.h"
#include "platform/system/cmdline.h"
#include "platform/system/encoding.h"
#include "platform/system/files.h"
#include "platform/system/registry.h"
#include "scriptlib/builtins/library/program_start.h"
#include "scriptlib/core/loader.h"
#include "scriptlib/core/task_list.h"

namespace {

// The configurator's current project, "" when none is registered.
std::string CurrentProject() {
  try {
    TRegistry reg;
    if (!reg.OpenKeyReadOnly("\\SOFTWARE\\Kovant\\ZUZIDIDUV")) return {};
    return reg.ReadString("");
  } catch (const std::exception&) {
    return {};
  }
}

std::string Shown(const std::string& path) { return AnsiToTerminal(ShownPath(path)); }

constexpr const char* kUsage =
    "usage: rtengine [--cycles N] [PROJECT_FOLDER]\n"
    "  runs the units that PROJECT_FOLDER/Serveur.cfg names (without a folder: the\n"
    "  configurator's current project) until SIGINT or SIGTERM; --cycles N stops\n"
    "  after N runs\n";

}  // namespace

int main(int argc, char** argv) {
  const CommandLine cl = ParseCommandLine(argc, argv, {{"--cycles", true}});
  if (cl.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  long cycles = -1;
  if (cl.Has("--cycles")) {
    const std::string& n = cl.options.at("--cycles");
    char* end = nullptr;
    cycles = std::strtol(n.c_str(), &end, 10);
    if (n.empty() || *end != '\0' || cycles < 1) cycles = 0;
  }
  if (!cl.error.empty() || cl.operands.size() > 1 || cycles == 0) {
    if (!cl.error.empty()) std::fprintf(stderr, "rtengine: %s\n", cl.error.c_str());
    std::fputs(kUsage, stderr);
    return 1;
  }
  // The folder is a system path, as the registry and the command line give
  // it; only the file layer turns it into the host's name.
  std::string folder = cl.operands.empty() ? CurrentProject() : cl.operands[0];
  if (folder.empty()) {
    std::fprintf(stderr, "rtengine: no project is registered; name its folder (rtengine PROJECT_FOLDER)\n");
    return 1;
  }
  if (cl.operands.empty()) std::fprintf(stderr, "rtengine: the current project, %s\n", Shown(folder).c_str());
  folder = ExcludeTrailingPathDelimiter(folder);
  UnitWatch watch;

  std::string list;
  // Paths are named with "/" throughout; the file layer finds either separator.
  if (!LoadFileBytes(folder + "/Serveur.cfg", list)) {
    std::fprintf(stderr, "rtengine: %s/Serveur.cfg not found\n", Shown(folder).c_str());
    return 1;
  }
  ScriptLoader loader;
  StartMediaEngine();
  loader.CallObserver = &watch;
  if (!loader.MapSharedGlobalArea())
    std::fprintf(stderr, "rtengine: the global-variables area could not be opened\n");
  size_t loaded = 0;
  for (const UnitListLine& l : ReadUnitList(list)) {
    if (watch.StopRequested()) break;
    if (!l.error.empty()) {
      std::fprintf(stderr, "rtengine: Serveur.cfg line %d: %s\n", l.line, l.error.c_str());
      continue;
    }
    const std::string& name = l.name;
    std::string file = folder + "/" + name + ".QPU";
    loader.LoadQpuFile(file);
    if (loader.LoaderLastError.empty() && loader.FindProgram(name)) {
      ++loaded;
    } else {
      std::fprintf(stderr, "rtengine: %s: %s\n", AnsiToTerminal(name).c_str(),
                   loader.LoaderLastError.empty() ? "not loaded" : AnsiToTerminal(loader.LoaderLastError).c_str());
    }
  }
  if (loaded == 0 && !watch.StopRequested()) return 1;

  TaskExecutor executor(loader);
  long runs = 0;
  while (!watch.StopRequested()) {
    runs += executor.RunDue([&] { return watch.StopRequested(); });
    if (watch.StopRequested() || (cycles > 0 && runs >= cycles)) break;
    int32_t wait = executor.MillisToNextDue();
    if (wait < 0) wait = 100;  // nothing to run: look again now and then
    watch.Sleep(wait);
  }
  loader.UnloadAllUnits();
  StopMediaEngine();
  watch.PrintTotals();
  return 0;
}
