// mkdemo: makes the demo project of the simulated default bus.
//   mkdemo [--current] FOLDER
//   mkdemo --first-run [FOLDER]
// (options before or after the folder; --help prints the usage)
// --current also makes FOLDER the current project. An existing FOLDER is
// left alone and the exit status is 1.
// --first-run does nothing when the registry names a current project;
// otherwise FOLDER (default: the demo folder in the user's data folder)
// becomes the current project, built first unless it exists.
#include <optional>
#include <string>

#include "platform/system/cmdline.h"
#include "platform/system/encoding.h"
#include "platform/system/files.h"
#include "profibus/screens/demoproject.h"
#include "platform/system/hostreport.h"
#include "platform/system/terminal.h"

namespace {

constexpr const char* kUsage =
    "usage: mkdemo [--current] FOLDER\n"
    "       mkdemo --first-run [FOLDER]\n"
    "  makes the demo project of the simulated bus in FOLDER (an existing FOLDER is\n"
    "  left alone); --current also makes it the current project. --first-run does\n"
    "  nothing when a current project is registered, else makes FOLDER (default:\n"
    "  the demo folder in the user's data folder) current, built first unless it\n"
    "  exists. A FOLDER that begins with \"-\" follows \"--\".\n";

std::string Shown(const std::string& path) { return ShownPath(path); }

int FirstRunStep(const std::string& folder) {
  std::string error;
  switch (PrepareFirstRun(folder, error)) {
    case FirstRun::ProjectKnown:
      return 0;
    case FirstRun::Built:
      WriteOutputLine("mkdemo: the demo project " + Shown(folder) + " was built and is the current project");
      return 0;
    case FirstRun::Reused:
      WriteOutputLine("mkdemo: the demo project " + Shown(folder) + " is the current project again");
      return 0;
    case FirstRun::Failed:
      break;
  }
  WriteErrorLine("mkdemo: " + error);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  SetHostReportSink(PrintReportOnStandardError);
  const CommandLine cl = ParseCommandLine(argc, argv, {{"--current", false}, {"--first-run", false}});
  if (const std::optional<int> end = AnswerHelpOrRefusal(cl, {"mkdemo", kUsage})) return *end;
  const bool firstRun = cl.Has("--first-run");
  // One folder, which --first-run may leave out.
  const size_t least = firstRun ? 0 : 1;
  if (firstRun && cl.Has("--current")) return UsageError("mkdemo", "--first-run and --current do not go together", kUsage);
  if (const std::string e = OperandCountError(cl.operands.size(), least, 1, "folder"); !e.empty())
    return UsageError("mkdemo", e, kUsage);
  // The registry keeps a whole path: a relative one would name another
  // folder for a program started elsewhere.
  const std::string folder = ExpandFileName(cl.operands.empty() ? DefaultDemoFolder() : cl.operands[0]);
  if (firstRun) return FirstRunStep(folder);
  std::string error;
  if (!BuildDemoProject(folder, cl.Has("--current"), error)) {
    WriteErrorLine("mkdemo: " + error);
    return 1;
  }
  return 0;
}
