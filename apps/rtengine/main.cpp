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
// to end at once (a second stop request, or a unit stuck in a library), 64
// for a command line it cannot take.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "apps/rtengine/unit_watch.h"
#include "apps/rtengine/unitlist.h"
#include "platform/system/cmdline.h"
#include "platform/system/encoding.h"
#include "platform/system/files.h"
#include "platform/system/hostreport.h"
#include "platform/system/signals.h"
#include "platform/system/terminal.h"
#include "platform/system/registry.h"
#include "runtime/screens/runcycle.h"
#include "runtime/stores/projectskey.h"
#include "scriptlib/builtins/library/program_start.h"
#include "scriptlib/core/loader.h"
#include "scriptlib/core/task_list.h"

// What the outside libraries of the units have to tell the user (the
// exchange library that found no card, or a table it refused), printed as
// the engine's own: each text once, named by the library.
extern "C" __attribute__((visibility("default"))) void KovHostReport(const char* from, const char* text) {
  static std::mutex mu;
  static std::set<std::string> told;
  const std::string line = Utf8ToAnsi(from ? from : "") + ": " + (text ? text : "");
  std::lock_guard<std::mutex> lock(mu);
  if (told.insert(line).second) WriteErrorLine("rtengine: " + line);
}
static_assert(std::is_same_v<decltype(KovHostReport), KovHostReportFn>);

namespace {

std::string Shown(const std::string& path) { return ShownPath(path); }

// Bound on the unit list: a line a unit, so far more than any project has.
constexpr uint64_t kMaxUnitListBytes = 1u << 20;

constexpr const char* kUsage =
    "usage: rtengine [--cycles N] [PROJECT_FOLDER]\n"
    "  runs the units that PROJECT_FOLDER/Serveur.cfg names (without a folder: the\n"
    "  configurator's current project) until SIGINT or SIGTERM; --cycles N stops\n"
    "  after N runs\n";

}  // namespace

int main(int argc, char** argv) {
  SetHostReportSink(PrintReportOnStandardError);
  FailWritesPastFileSizeLimit();
  const CommandLine cl = ParseCommandLine(argc, argv, {{"--cycles", true}});
  if (const std::optional<int> end = AnswerHelpOrRefusal(cl, {"rtengine", kUsage})) return *end;
  long cycles = -1;
  if (cl.Has("--cycles")) {
    const std::string& n = cl.options.at("--cycles");
    char* end = nullptr;
    errno = 0;
    cycles = std::strtol(n.c_str(), &end, 10);
    if (n.empty() || *end != '\0' || errno == ERANGE || cycles < 1)
      return UsageError("rtengine", "--cycles takes a number of runs above 0, not \"" + n + "\"", kUsage);
  }
  if (const std::string e = OperandCountError(cl.operands.size(), 0, 1, "project folder"); !e.empty())
    return UsageError("rtengine", e, kUsage);
  // The folder is a system path, as the registry and the command line give
  // it; only the file layer turns it into the host's name.
  std::string folder = cl.operands.empty() ? ReadCurrentProject(false) : cl.operands[0];
  if (folder.empty()) {
    WriteErrorLine("rtengine: no project is registered; name its folder (rtengine PROJECT_FOLDER)");
    return 1;
  }
  if (cl.operands.empty()) WriteErrorLine("rtengine: the current project, " + Shown(folder));
  folder = ExcludeTrailingPathDelimiter(folder);
  UnitWatch watch;

  std::string list;
  // Paths are named with "/" throughout; the file layer finds either separator.
  if (!LoadFileBytes(folder + "/Serveur.cfg", list, kMaxUnitListBytes)) {
    WriteErrorLine("rtengine: " + Shown(folder) + "/Serveur.cfg " + WholeFileError(GetLastError(), kMaxUnitListBytes));
    return 1;
  }
  const std::vector<UnitListLine> units = ReadUnitList(list);
  if (units.empty()) {
    WriteErrorLine("rtengine: " + Shown(folder) + "/Serveur.cfg names no unit");
    return 1;
  }
  ScriptLoader loader;
  StartMediaEngine();
  // The date and time variables as the screen run time keeps them: taken at
  // the start (units run their main blocks while they load), then every 500 ms.
  ResetCycleClocks();
  Tick500ms();
  SnapshotDateTime();
  loader.CallObserver = &watch;
  if (!loader.MapSharedGlobalArea())
    WriteErrorLine(std::string("rtengine: the global-variables area could not be opened") +
                   (GetLastError() == ERROR_FILE_TOO_LARGE ? " (its size is past the file-size limit)" : ""));
  size_t loaded = 0;
  for (const UnitListLine& l : units) {
    if (watch.StopRequested()) break;
    if (!l.error.empty()) {
      WriteErrorLine("rtengine: Serveur.cfg line " + std::to_string(l.line) + ": " + l.error);
      continue;
    }
    const std::string& name = l.name;
    std::string file = folder + "/" + name + ".QPU";
    // One unit that cannot be loaded is that unit's failure, never the engine's.
    try {
      loader.LoadQpuFile(file);
    } catch (const std::exception& e) {
      loader.LoaderLastError = file + ": " + (dynamic_cast<const std::bad_alloc*>(&e) ? "out of memory" : e.what());
    }
    if (loader.LoaderLastError.empty() && loader.FindProgram(name)) {
      ++loaded;
    } else {
      WriteErrorLine("rtengine: " + name + ": " +
                     (loader.LoaderLastError.empty() ? std::string("not loaded") : loader.LoaderLastError));
    }
  }
  if (loaded == 0 && !watch.StopRequested()) return 1;

  TaskExecutor executor(loader);
  // Nothing but a program's run calls a unit again, and nothing but such a
  // run starts or restarts one: with no program to run the engine is done.
  int status = 0;
  if (!watch.StopRequested() && executor.MillisToNextDue() < 0) {
    WriteErrorLine("rtengine: no unit it loaded has a run (a program with a main block); the engine ends");
    status = 1;
  }
  long runs = 0;
  while (status == 0 && !watch.StopRequested()) {
    if (Tick500ms()) SnapshotDateTime();
    runs += executor.RunDue([&] { return watch.StopRequested(); });
    if (watch.StopRequested() || (cycles > 0 && runs >= cycles)) break;
    const int32_t wait = executor.MillisToNextDue();
    if (wait < 0) {
      WriteErrorLine("rtengine: no unit is left to run; the engine ends");
      break;
    }
    watch.Sleep(wait);
  }
  loader.UnloadAllUnits();
  StopMediaEngine();
  watch.PrintTotals();
  return status;
}
