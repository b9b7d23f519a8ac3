// Form lookup and report links: the form of a registered screen, a control
// of a form by its stored name, and the link that puts a trend in an object
// frame of a report screen for the screen printer.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/controls/forms.h"
#include "runtime/screens/component.h"

// The form of the registered screen of that name (letter case ignored), or null.
TCustomForm* FindScreenForm(std::string_view name);
// The first component owned by owner whose name equals name upper-cased and
// trimmed of blanks and tabs; names stored with a lower-case letter are
// never found.
TComponent* FindComponentByName(const TComponent* owner, std::string_view name);

// ---- printable trends ----------------------------------------------------------
// Script code names a trend by a handle: its address as an Integer. Only
// trends that the trend objects registered here, and have not unregistered,
// are accepted.
struct PrintableTrend {
  void* Trend = nullptr;
  std::string ClassName;  // "TCustomTrend", "TCTrend", ...
};
// The trend's handle.
int32_t RegisterPrintableTrend(void* trend, std::string_view className);
void UnregisterPrintableTrend(void* trend);
// Null for a handle that names no live registered trend.
const PrintableTrend* FindPrintableTrend(int32_t handle);

// What an object frame holds as its run object once a trend is linked to it:
// an object of the trend's class name that does nothing in the cycle and
// paints nothing, so the run time never calls a trend as a screen object.
// The screen printer asks it for the trend.
class TrendReportLink : public Component {
 public:
  void Create() override {}  // not an instance of the trend's class
  void Cycle() override {}
  void Paint(DWORD) override {}
  int32_t TrendHandle = 0;
  // Null once the trend is gone.
  const PrintableTrend* Trend() const { return FindPrintableTrend(TrendHandle); }
};

// TRENDTOREPORT: when the report form and its control exist, the control
// is an object frame (kind 145) and the handle names a printable trend, the
// frame's run object becomes a link to that trend; otherwise nothing changes.
void TrendToReport(std::string_view formName, std::string_view controlName, int32_t trendHandle);
