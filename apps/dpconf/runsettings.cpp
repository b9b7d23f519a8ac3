/*
 * Reads KOV_RUN_SECONDS and KOV_SCREENSHOT from the environment and, once the application exists,
 * arms timers on it. One timer takes a single PNG of the main form, looking again every 100 ms
 * until the main form exists. The other ends the run, waiting while boxes or modal screens are
 * still open or the picture is still due. The static flag in WriteScreenshot means whichever timer
 * comes first takes the picture, only once.
 */
#include "apps/dpconf/runsettings.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#include "apps/dpconf/stopsignals.h"
#include "platform/controls/ctrlpaint.h"
#include "platform/controls/forms.h"
#include "platform/controls/timer.h"
#include "platform/system/encoding.h"
#include "platform/system/terminal.h"

namespace {

constexpr double kMaxSeconds = 86400;
constexpr int kRetryMs = 100;

bool EndsWithPng(const std::string& name) {
  // At least one character before ".png" is needed, so ".png" alone is refused.
  if (name.size() < 5) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".png";
}

// False while there is no main screen to take yet (start-up not done).
bool WriteScreenshot(const std::string& path) {
  static bool written = false;
  if (written || path.empty()) return true;
  TCustomForm* main = Application ? Application->MainForm() : nullptr;
  if (!main) return false;
  // Set before saving, so a failed save is reported once and never retried.
  written = true;
  if (kov::SaveControlSnapshot(main, path)) {
    WriteOutputLine("Screenshot: " + Utf8ToAnsi(path));
  } else {
    WriteErrorLine("The screenshot could not be written to " + Utf8ToAnsi(path));
  }
  return true;
}

}  // namespace

bool ReadRunSettings(RunSettings& out, std::string& error) {
  out = RunSettings{};
  if (const char* v = std::getenv("KOV_RUN_SECONDS"); v && *v) {
    char* end = nullptr;
    const double s = std::strtod(v, &end);
    // The end check refuses trailing text such as "5s"; the negated range test also refuses NaN.
    // "0" fails, "0.5" passes.
    if (*end != '\0' || !(s > 0 && s <= kMaxSeconds)) {
      error = "KOV_RUN_SECONDS must be a number of seconds above 0 and at most 86400, not \"" + Utf8ToAnsi(v) + "\"";
      return false;
    }
    out.Seconds = s;
  }
  if (const char* v = std::getenv("KOV_SCREENSHOT"); v && *v) {
    const std::filesystem::path file(v);
    std::error_code ec;
    // A bare name such as "shot.png" is checked against the current folder.
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    // Refuses a folder without write permission and an existing folder named like a .png file.
    if (!EndsWithPng(v) || !std::filesystem::is_directory(folder, ec) || access(folder.c_str(), W_OK) != 0 ||
        std::filesystem::is_directory(file, ec)) {
      error = "KOV_SCREENSHOT must name a .png file in a folder that can be written, not \"" + Utf8ToAnsi(v) + "\"";
      return false;
    }
    out.Screenshot = v;
  }
  return true;
}

void StartTimedRun(const RunSettings& settings) {
  // Rounded to the nearest millisecond: 0.001 s gives 1 ms.
  const int endMs = settings.Seconds > 0 ? static_cast<int>(settings.Seconds * 1000 + 0.5) : 0;
  // With Seconds 1, endMs 1000 is not above 1500, so no picture timer is made and the end timer
  // takes the picture.
  if (!settings.Screenshot.empty() && (endMs == 0 || endMs > kScreenshotDelayMs)) {
    auto* shot = new TTimer(Application);
    shot->SetInterval(kScreenshotDelayMs);
    shot->SetOnTimer([shot, path = settings.Screenshot] {
      if (WriteScreenshot(path)) {
        delete shot;
      } else {
        shot->SetInterval(kRetryMs);
      }
    });
  }
  if (endMs > 0) {
    auto* end = new TTimer(Application);
    end->SetInterval(std::max(endMs, 1));
    end->SetOnTimer([end, path = settings.Screenshot] {
      // The start-up may still wait on a box: the ending comes once nothing
      // waits any more.
      if (CloseWhatWaitsUnattended()) {
        end->SetInterval(kRetryMs);
        return;
      }
      // Nothing waits any more; the picture, if still due, is taken before terminating.
      if (!WriteScreenshot(path)) {
        end->SetInterval(kRetryMs);
        return;
      }
      delete end;
      Application->Terminate();  // the screens see their ending cycle
    });
  }
}
