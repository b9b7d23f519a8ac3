// The Profibus-DP configurator.
#include <cstdio>
#include <optional>

#include "apps/dpconf/configurator.h"
#include "apps/dpconf/runsettings.h"
#include "apps/dpconf/stopsignals.h"
#include "platform/system/cmdline.h"
#include "platform/controls/dialogs.h"
#include "platform/controls/forms.h"
#include "platform/display/x11backend.h"
#include "profibus/screens/screenunits.h"
#include "platform/system/hostreport.h"
#include "platform/system/signals.h"
#include "platform/system/terminal.h"

namespace {

constexpr const char* kUsage =
    "usage: dpconf [--version]\n"
    "  the Profibus-DP configurator, on the current project of the registry; see\n"
    "  README.md for its settings (KOV_RUN_SECONDS, KOV_SCREENSHOT, ...)\n";

}  // namespace

int main(int argc, char** argv) {
  SetHostReportSink(PrintReportOnStandardError);
  FailWritesPastFileSizeLimit();
  CommandLine cl;
  if (const std::optional<int> end = ReadCommandLine(argc, argv, {{"dpconf", kUsage}, {{"--version", false}}}, cl))
    return *end;
  if (cl.Has("--version")) {
    WriteOutputLine(std::string("dpconf ") + KOV_VERSION);
    return 0;
  }
  WriteOutputLine(std::string("dpconf ") + KOV_VERSION);
  CatchStopSignals();
  RunSettings run;
  std::string error;
  if (!ReadRunSettings(run, error)) {
    WriteErrorLine("dpconf: " + error);
    return 2;
  }
  InstallResources(kov_resources_dpconf);
  ConfiguratorOptions options;
  const bool display = kov::InstallDisplayBackend();
  if (display) options.StandInTitle = std::string("dpconf ") + KOV_VERSION;
  // Without a display nobody answers a question: none may say Yes.
  if (!display) SetDialogResponder(UnattendedAnswer);
  // Without a display nobody could close the program: it ends after the run
  // time it was given, once its screenshot is written, or at once (the
  // screens still see their ending cycle, and a screen shown modally, such
  // as the project screen without a project, is cancelled).
  if (!display && run.Seconds == 0) run.Seconds = run.Screenshot.empty() ? 0.001 : kScreenshotDelayMs / 1000.0;
  StartupPlan plan = ConfiguratorPlan(options);
  plan.RegisterEarlyObjectClasses = [early = plan.RegisterEarlyObjectClasses, run] {
    StartTimedRun(run);
    StartStopWatch();
    if (early) early();
  };
  return RunProgram(plan);
}
