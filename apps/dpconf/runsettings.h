// Settings for an unattended run (the run command without a display): end
// after a while through the normal ending, and write a picture of the main
// screen once it has painted its first cycles.
#pragma once
#include <string>

struct RunSettings {
  double Seconds = 0;      // KOV_RUN_SECONDS; 0: run until closed
  std::string Screenshot;  // KOV_SCREENSHOT: a .png file; empty: none
};

// Reads both settings from the environment. False, with a message naming the
// setting, when a value makes no sense.
bool ReadRunSettings(RunSettings& out, std::string& error);

// From the start-up on (once the application object exists, before the first
// box a start-up may show): the picture of the main screen after
// kScreenshotDelayMs, or as soon as there is one (or at the end, when that
// comes first), told on the standard output as "Screenshot: <file>"; and the
// end after Seconds, which ends as a stop request does (every box, open or
// still to come, answered Cancel, else No; modal screens cancelled), so an
// unattended run always ends.
inline constexpr int kScreenshotDelayMs = 1500;
void StartTimedRun(const RunSettings& settings);
