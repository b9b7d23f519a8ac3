/*
 * Keeps the trend's four point lists and its packed settings block, and does all the work that
 * does not draw: sampling global variables into ring buffers, scrolling the view, the cycle step
 * with its autosave, and the settings, binary and text files. The control calls CycleStep(true)
 * once to fix the curve file stem and reload saved curves, then CycleStep(false) on each later
 * cycle, while its timer calls Sample. Sample, AddPoint and ClearCurve keep Settings.MaxCount
 * current, and Scroll, CycleStep and KeepViewOnPoints move Settings.ScrollPos against it. The
 * derived control supplies RepaintTrend and the form and control names.
 */
#include "objects/shifttrend/shifttrendcore.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "platform/system/clock.h"
#include "platform/system/files.h"
#include "platform/system/formatsettings.h"
#include "platform/controls/showmessage.h"
#include "runtime/stores/clampdouble.h"
#include "runtime/stores/filehelpers.h"
#include "runtime/stores/globalvars.h"
#include "runtime/stores/realtext.h"
#include "platform/system/hostreport.h"

namespace {

// The last scroll request seen, shared by every trend.
int32_t lastScrollRequest = 0;

// Clamps v into low..high; for example Bound(7, 1, 4) gives 4 and Bound(-3, 0, 18) gives 0.
int32_t Bound(int32_t v, int32_t low, int32_t high) { return v < low ? low : v > high ? high : v; }

// Saturates a 64-bit result to the int32 range, so positions computed in int64 cannot wrap when
// stored back into the block.
int32_t ToInt32(int64_t v) {
  return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
}

// An empty name falls back to a fixed file name, taken relative to the current folder.
std::string OrDefault(std::string_view name, const char* fallback) {
  return name.empty() ? std::string(fallback) : std::string(name);
}

// Turns a failed atomic write into an EInOutError, the exception SaveUnsavedCurves catches per
// curve.
void SaveOrRaise(const std::string& name, std::string_view bytes) {
  if (!SaveFileAtomic(name, bytes)) throw EInOutError(kIoWriteError, "Error WriteFile " + name);
}

// Used for the time column of the text export, in the date and time pattern of the given format
// settings.
std::string DateTimeText(TDateTime t, const FormatSettings& fs) {
  SYSTEMTIME st;
  DecodeDateTime(t, st);
  return FormatSystemTime("ddddd tt", st, fs);
}

}  // namespace

// Read only by the constructor, so setting it affects trends built afterwards, not existing ones.
std::string ShiftTrendCurveFolder;

ShiftTrendCore::ShiftTrendCore()
    : ProgramFolderPath(ShiftTrendCurveFolder.empty() ? ProgramFolder() : ShiftTrendCurveFolder) {
  // The block's Curve slots point at this object's own lists; LoadSettingsFile and the control
  // keep these pointers instead of stored ones.
  for (size_t i = 0; i < curves_.size(); ++i) Settings.Curve[i] = &curves_[i];
}

ShiftTrendCore::~ShiftTrendCore() { SaveHeldCurves(); }

void ShiftTrendCore::SaveHeldCurves() {
  // A trend that never cycled never saved, and its curves are no screen's.
  if (!cycled_) return;
  // This runs from the destructor, so any exception is swallowed rather than escaping it.
  try {
    // No message box here (false); a failure is only reported to the host.
    if (!SaveUnsavedCurves(false)) ReportToHost("Curves of " + curveStem_ + " not saved");
  } catch (...) {
    // A screen closing or a program ending goes on whatever a save did.
  }
}

std::string ShiftTrendCore::FormatValue(int32_t d, long double v) {
  // Digits are clamped to 0..18. Example: d = 4, v = 2.5 gives "2.5000", trimmed to "2.5"; v = 3
  // gives "3.0000", then "3.", then "3".
  std::string s = FixedRealText(v, Bound(d, 0, kMaxDecimals));
  // The general form (INF, 1E300) has no zeros to drop.
  if (s.find('.') != std::string::npos && s.find('E') == std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  return s;
}

void ShiftTrendCore::Validate(ShiftTrendSettings& s) {
  // Each field is forced into the range the drawing and indexing rely on: curve numbers 1..4, at
  // least two grid divisions, positive pens and point width, a non-negative scroll position.
  s.CursorCurve = Bound(s.CursorCurve, 1, 4);
  s.TimeCurve = Bound(s.TimeCurve, 1, 4);
  s.CurveCount = Bound(s.CurveCount, 1, 4);
  s.PixelsPerPoint = Bound(s.PixelsPerPoint, 1, INT32_MAX);
  s.PrintPenWidth = Bound(s.PrintPenWidth, 1, INT32_MAX);
  s.NX = Bound(s.NX, 2, INT32_MAX);
  s.NY = Bound(s.NY, 2, INT32_MAX);
  s.NSubX = Bound(s.NSubX, 0, INT32_MAX);
  s.NSubY = Bound(s.NSubY, 0, INT32_MAX);
  s.Decimals = Bound(s.Decimals, 0, INT32_MAX);
  // Wider pens and fonts only cost drawing time: no trend is that large.
  s.PenWidth = Bound(s.PenWidth, 1, kMaxPenWidth);
  s.PrintPenWidth = Bound(s.PrintPenWidth, 1, kMaxPenWidth);
  s.FontHeight = Bound(s.FontHeight, -kMaxFontHeight, kMaxFontHeight);
  s.ScrollPos = Bound(s.ScrollPos, 0, INT32_MAX);
}

// Loops bound by this instead of CurveCount, so an unvalidated count never indexes past the four
// lists.
int32_t ShiftTrendCore::ActiveCurves() const { return Bound(Settings.CurveCount, 0, 4); }

// Example: total 33600 with three sampled curves gives each 11200 points; an active curve with no
// variable gets 0. With no sampled curve nothing changes.
void ShiftTrendCore::SetRingSizes(int32_t total) {
  int32_t sampled = 0;
  // A curve counts as sampled when the first byte of its variable name is not zero.
  for (int32_t i = 1; i <= ActiveCurves(); ++i) sampled += Settings.VarName[i - 1].bytes[0] != 0;
  if (sampled == 0) return;
  for (int32_t i = 1; i <= ActiveCurves(); ++i) {
    Curve(i).SetRingBufferSize(Settings.VarName[i - 1].bytes[0] != 0 ? total / sampled : 0);
  }
}

bool ShiftTrendCore::SamplingEnabled() const {
  if (Settings.SamplingOff == 1) return false;
  for (int32_t i = 1; i <= ActiveCurves(); ++i) {
    if (Settings.VarName[i - 1].bytes[0] != 0) return true;
  }
  return false;
}

void ShiftTrendCore::RecomputeMaxCount() {
  int32_t most = 0;
  for (int32_t i = 1; i <= ActiveCurves(); ++i) most = std::max(most, Curve(i).Count());
  Settings.MaxCount = most;
}

void ShiftTrendCore::Sample() {
  // While disabled or while a settings file is being swapped in, only the point count is
  // refreshed.
  if (!SamplingEnabled() || loading_) {
    RecomputeMaxCount();
    return;
  }
  // Paused returns before even recomputing MaxCount.
  if (Settings.Paused == 1) return;
  const TDateTime now = Now();
  for (int32_t i = 1; i <= ActiveCurves(); ++i) {
    const std::string name = Settings.VarName[i - 1].Str();
    if (!name.empty()) {
      const double value = StrToFloatOrZero(GetVarAsNumberText(name));
      // The first reading of a curve without a ring gives every sampled curve its share.
      if (Curve(i).RingBufferSize() == 0) SetRingSizes(kSampledRingTotal);
      AddPoint(i, 0, now, value);
    } else if (Curve(i).RingBufferSize() > 0) {
      SetRingSizes(kSampledRingTotal);
    }
  }
  RecomputeMaxCount();
  // Keep the drawn points in place while a full ring drops its oldest one.
  for (int32_t i = 1; i <= ActiveCurves(); ++i) {
    const TiPlotDataNullList& c = Curve(i);
    if (c.RingMode() && c.IsFull()) {
      // Only the first full ring found is checked. When the view reaches its capacity, moving
      // ScrollPos back one keeps the same points under the same columns.
      if (int64_t{Settings.ScrollPos} + LastDrawnColumn + 1 >= c.Capacity()) Settings.ScrollPos -= 1;
      break;
    }
  }
  const int32_t plotWidth = Settings.PlotWidth;
  // Only when the right edge shows exactly the newest point: it then jumps one grid division, e.g.
  // PlotWidth 700 with NX 6 scrolls by 700 / 7 = 100.
  if (int64_t{Settings.ScrollPos} + plotWidth == Settings.MaxCount) {
    Scroll(static_cast<int32_t>(plotWidth / std::max<int64_t>(1, int64_t{Settings.NX} + 1)));
  }
  RepaintTrend();
}

// Example with one pixel per point, MaxCount 500, ScrollPos 450: d = 30 gives 480, accepted and
// repainted; d = 100 gives 550 and is refused. A position already past MaxCount snaps to MaxCount
// without a repaint.
void ShiftTrendCore::Scroll(int32_t d) {
  const int64_t perPoint = std::max(1, int32_t{Settings.PixelsPerPoint});
  const int64_t tried = int64_t{Settings.ScrollPos} + d;
  if (Settings.MaxCount > tried / perPoint) {
    Settings.ScrollPos = ToInt32(std::max<int64_t>(0, tried));
    RepaintTrend();
  } else if (Settings.MaxCount <= Settings.ScrollPos / perPoint) {
    Settings.ScrollPos = Settings.MaxCount;
  }
}

void ShiftTrendCore::KeepViewOnPoints() {
  // The left edge shows point ScrollPos (the drawing's own reading).
  if (Settings.MaxCount <= 0 || Settings.ScrollPos < Settings.MaxCount) return;
  const int64_t perPoint = std::max(1, int32_t{Settings.PixelsPerPoint});
  const int64_t shown = std::max<int64_t>(1, (int64_t{Settings.PlotWidth} - 10) / perPoint);
  Settings.ScrollPos = ToInt32(std::max<int64_t>(0, Settings.MaxCount - shown));
}

std::string ShiftTrendCore::CurveFileName(int32_t i) const {
  // Before the first cycle the name follows the current form and control names; after it, the stem
  // fixed then, so later renames don't move the files.
  const std::string stem = cycled_ ? curveStem_ : ProgramFolderPath + TrendFormName() + "_" + TrendControlName();
  return stem + std::to_string(i) + ".SAV";
}

void ShiftTrendCore::CycleStep(bool starting) {
  if (!cycled_) {
    curveStem_ = ProgramFolderPath + TrendFormName() + "_" + TrendControlName();
    cycled_ = true;
  }
  // The time column follows the cursor curve at every cycle.
  Settings.TimeCurve = Settings.CursorCurve;
  // The starting step reloads only curves that sample a variable and have a file; marking them
  // saved keeps the next autosave from writing the same points back.
  if (starting) {
    autosaveCounter_ = 0;
    for (int32_t i = 1; i <= ActiveCurves(); ++i) {
      if (Settings.VarName[i - 1].bytes[0] == 0) continue;
      const std::string file = CurveFileName(i);
      if (!FileExists(file)) continue;
      TiPlotDataNullList& c = Curve(i);
      if (c.RingBufferSize() == 0) SetRingSizes(kSampledRingTotal);
      c.Clear();
      c.LoadCurveFile(file);
      c.MarkSaved();
    }
    return;
  }
  const int32_t perPoint = std::max(1, int32_t{Settings.PixelsPerPoint});
  if (Settings.GoToEndRequest != 0) {
    // Example: MaxCount 1000, PlotWidth 410, one pixel per point gives ScrollPos (1000 - 410 + 10)
    // / 1 = 600.
    Settings.ScrollPos = ToInt32((int64_t{Settings.MaxCount} - Settings.PlotWidth + 10) / perPoint);
    Settings.GoToEndRequest = 0;
    RepaintTrend();
  }
  // Set by a changed scroll request on an earlier cycle, so that repaint happens one cycle later.
  if (RepaintPending) {
    RepaintPending = false;
    RepaintTrend();
  }
  Autosave();
  // The outside value is consumed every cycle and reset to -1. Example: 50 with MaxCount 1000
  // gives ScrollPos 500. The last value seen is shared by all trends.
  if (int32_t* request = Settings.ScrollRequest) {
    const int32_t v = *request;
    // Anything but a percentage or "none" is refused.
    if (v == -1 || (v >= 0 && v <= 100)) {
      if (v != lastScrollRequest) {
        lastScrollRequest = v;
        RepaintPending = true;
      }
      if (v != -1) Settings.ScrollPos = ToInt32(int64_t{v} * Settings.MaxCount / 100);
    }
    *request = -1;
  }
  if (int32_t* out = Settings.PositionOut) {
    *out = Settings.MaxCount == 0 ? 0 : ToInt32(int64_t{Settings.ScrollPos} * 100 / Settings.MaxCount);
  }
}

void ShiftTrendCore::Autosave() {
  // The counter runs 0..1000, so every 1001st call saves.
  if (autosaveCounter_ < kAutosaveSteps) {
    ++autosaveCounter_;
    return;
  }
  autosaveCounter_ = 0;
  SaveUnsavedCurves(true);
}

bool ShiftTrendCore::SaveUnsavedCurves(bool showFailure) {
  bool all = true;
  for (int32_t i = 1; i <= ActiveCurves(); ++i) {
    TiPlotDataNullList& c = Curve(i);
    // Empty lists and lists with nothing new are skipped; the shown flag is per curve and cleared
    // by a successful save, so a later failure is shown again.
    if (c.Count() == 0 || !c.Unsaved()) continue;
    bool& shown = saveErrorShown_[static_cast<size_t>(i - 1)];
    try {
      c.SaveCurveFile(CurveFileName(i));
      c.MarkSaved();
      shown = false;
    } catch (const EInOutError& e) {
      all = false;
      // Once, not at every autosave; the cycle goes on.
      // Marked first: the box lets the run objects, this trend among them,
      // run while it is open.
      const bool show = showFailure && !shown;
      shown = true;
      if (show) ShowMessage(e.what());
    }
  }
  return all;
}

TiPlotDataNullList* ShiftTrendCore::FedCurve(int32_t curve) {
  // Every call validates the block; a list fed from outside with no ring yet gets an 8400-point
  // ring.
  if (curve < 1 || curve > 4) return nullptr;
  Validate();
  TiPlotDataNullList& c = Curve(curve);
  if (c.RingBufferSize() == 0) c.SetRingBufferSize(kFedRingSize);
  return &c;
}

bool ShiftTrendCore::AddPoint(int32_t curve, int32_t flags, double x, double y) {
  TiPlotDataNullList* c = FedCurve(curve);
  if (!c) return false;
  c->AddXY(x, y, flags);
  RecomputeMaxCount();
  return true;
}

bool ShiftTrendCore::PrependPoint(int32_t curve, int32_t flags, double x, double y) {
  TiPlotDataNullList* c = FedCurve(curve);
  if (!c) return false;
  c->PrependXY(x, y, flags);
  return true;
}

void ShiftTrendCore::ClearAll() {
  Validate();
  for (TiPlotDataNullList& c : curves_) c.Clear();
  Settings.ScrollPos = 0;
  Settings.MaxCount = 0;
  RepaintTrend();
}

void ShiftTrendCore::ClearCurve(int32_t n) {
  // 255 clears all four lists, even those beyond CurveCount, and resets the scroll position.
  if (n == 255) {
    ClearAll();
  } else if (n >= 1 && n <= ActiveCurves()) {
    Curve(n).Clear();
  }
  RecomputeMaxCount();
}

// ---- files

void ShiftTrendCore::SaveSettingsFile(std::string_view name) {
  // The raw packed block, reference fields included; LoadSettingsFile replaces those with this
  // run's values.
  SaveOrRaise(OrDefault(name, "Default"),
              std::string_view(reinterpret_cast<const char*>(&Settings), sizeof Settings));
}

void ShiftTrendCore::LoadSettingsFile(std::string_view name) {
  const std::string file = OrDefault(name, "Default");
  if (!FileExists(file)) return;
  std::string bytes;
  // A file shorter than the block is a read error; bytes past the block are ignored.
  if (!LoadFileBytes(file, bytes) || bytes.size() < sizeof Settings) {
    throw EInOutError(kIoReadError, "Error ReadFile " + file);
  }
  // Keeps Sample from adding points while the block is being replaced.
  loading_ = true;
  const ShiftTrendSettings kept = Settings;
  std::memcpy(&Settings, bytes.data(), sizeof Settings);
  for (size_t i = 0; i < 4; ++i) Settings.Curve[i] = kept.Curve[i];
  Settings.PositionOut = kept.PositionOut;
  Settings.ScrollRequest = kept.ScrollRequest;
  Settings.GoToEndRequest = kept.GoToEndRequest;
  // References of another run; the next paint sets them again.
  Settings.CursorPoint = nullptr;
  Settings.FirstPoint = nullptr;
  // What this run's points and paints gave stays theirs.
  Settings.PlotWidth = kept.PlotWidth;
  Settings.CursorIndex = kept.CursorIndex;
  Settings.MaxCount = kept.MaxCount;
  Settings.DrawnMax = kept.DrawnMax;
  Settings.DrawnMin = kept.DrawnMin;
  // A scale or gain that is no number keeps the one the trend had.
  const auto hold = [](ScriptReal& v, const ScriptReal& old) {
    const std::optional<long double> held = HeldReal(v.Get());
    v = held ? *held : old.Get();
  };
  hold(Settings.YMax, kept.YMax);
  hold(Settings.YMin, kept.YMin);
  for (size_t i = 0; i < 4; ++i) hold(Settings.Gain[i], kept.Gain[i]);
  // Decimals gets its upper bound here too, beyond what Validate gives it.
  Settings.Decimals = Bound(Settings.Decimals, 0, kMaxDecimals);
  Settings.SamplePeriod = Bound(Settings.SamplePeriod, 1, INT32_MAX);
  Validate();
  loading_ = false;
}

void ShiftTrendCore::ExportBinary(std::string_view name) {
  // Layout: the magic, one byte per active curve (1 when it holds points), then for each such
  // curve two int32 (ring start, byte count) followed by its stored points.
  std::string bytes(kCurveMagic, sizeof kCurveMagic);
  const int32_t curves = ActiveCurves();
  for (int32_t i = 1; i <= curves; ++i) bytes += static_cast<char>(Curve(i).Count() > 0 ? 1 : 0);
  for (int32_t i = 1; i <= curves; ++i) {
    const TiPlotDataNullList& c = Curve(i);
    if (c.Count() == 0) continue;
    const int32_t head[2] = {c.RingStart(), c.Count() * static_cast<int32_t>(sizeof(CurvePoint))};
    bytes.append(reinterpret_cast<const char*>(head), sizeof head);
    bytes.append(c.StoredBytes());
  }
  SaveOrRaise(OrDefault(name, "Export.Bin"), bytes);
}

void ShiftTrendCore::ImportBinary(std::string_view name) {
  const std::string file = OrDefault(name, "Export.Bin");
  // A missing file, a wrong magic or a short flag area leaves every curve as it was; curves
  // flagged other than 1 are never touched.
  if (!FileExists(file)) return;
  std::string data;
  if (!LoadFileBytes(file, data)) throw EInOutError(kIoReadError, "Error ReadFile " + file);
  size_t pos = 0;
  auto take = [&](void* out, size_t n) {
    // Never reads past the end; pos advances only on success.
    if (data.size() - pos < n) return false;
    if (n == 0) return true;  // an empty curve's buffer may be null
    std::memcpy(out, data.data() + pos, n);
    pos += n;
    return true;
  };
  char magic[sizeof kCurveMagic];
  if (!take(magic, sizeof magic) || std::memcmp(magic, kCurveMagic, sizeof magic) != 0) return;
  const int32_t curves = ActiveCurves();
  uint8_t held[4] = {};
  if (!take(held, static_cast<size_t>(curves))) return;
  for (int32_t i = 1; i <= curves; ++i) {
    if (held[i - 1] != 1) continue;
    TiPlotDataNullList& c = Curve(i);
    c.Clear();
    if (c.RingBufferSize() == 0) c.SetRingBufferSize(kFedRingSize);
    int32_t head[2] = {};
    // The count in the header must be non-negative and fit in the bytes left; otherwise this curve
    // stays cleared and the following ones are not read.
    const bool whole = take(head, sizeof head) && head[1] >= 0 &&
                       static_cast<size_t>(head[1] / 20) <= (data.size() - pos) / sizeof(CurvePoint);
    if (!whole) {
      c.Clear();
      return;
    }
    std::vector<CurvePoint> points(static_cast<size_t>(head[1] / 20));
    take(points.data(), points.size() * sizeof(CurvePoint));
    c.AppendStored(points.data(), static_cast<int32_t>(points.size()), head[0]);
    // Imported points count as saved, so the autosave does not write them to the curve files.
    c.MarkSaved();
  }
}

void ShiftTrendCore::ExportText(std::string_view header, std::string_view name) {
  const FormatSettings& fs = CurrentFormatSettings();
  std::string text(header);
  text += "\r\n";
  // One line per logical point the plot shows, not per column.
  const int64_t perPoint = std::max(1, int32_t{Settings.PixelsPerPoint});
  const TiPlotDataNullList& time = Curve(Bound(Settings.TimeCurve, 1, 4));
  bool first = true;
  int64_t last = 0;
  for (int64_t column = 0; column <= Settings.PlotWidth; ++column) {
    // Example: three pixels per point and ScrollPos 10 give u = 10 for columns 0..2 and 11 for
    // 3..5; repeats are skipped.
    const int64_t u = (int64_t{Settings.ScrollPos} * perPoint + column) / perPoint;
    if (!first && u == last) continue;
    first = false;
    last = u;
    // An index outside the int32 range is looked up as -1.
    const auto index = static_cast<int32_t>(u < INT32_MIN || u > INT32_MAX ? -1 : u);
    // The time comes from the time curve only; the other lists add one tab-separated Y each.
    if (const CurvePoint* p = time.PointAt(index)) text += DateTimeText(p->X, fs);
    // All four lists with points are written, including any beyond CurveCount.
    for (const TiPlotDataNullList& c : curves_) {
      if (c.Count() == 0) continue;
      text += '\t';
      if (const CurvePoint* p = c.PointAt(index)) {
        std::string y = RealToText(p->Y);
        for (char& ch : y) {
          // Y values use the locale's decimal separator so a spreadsheet reads them as numbers.
          if (ch == '.') ch = fs.DecimalSeparator;
        }
        text += y;
      } else {
        text += "????";
      }
    }
    text += "\r\n";
  }
  SaveOrRaise(OrDefault(name, "Points.xls"), text);
}
