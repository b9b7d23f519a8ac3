// What the time-scrolling trend does apart from drawing and window messages:
// its four point lists and settings block, sampling of global variables,
// scrolling, the cycle step with its autosave, and the settings, export and
// import files. The control derives from it and supplies the repaint and the
// names the curve files are called after.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "objects/shifttrend/pointlist.h"
#include "objects/shifttrend/shifttrendsettings.h"

// Ring size shared by the sampled curves, and that of a curve fed from outside.
inline constexpr int32_t kSampledRingTotal = 33600;
inline constexpr int32_t kFedRingSize = 8400;
// Cycle steps between two autosaves, less one.
inline constexpr int32_t kAutosaveSteps = 1000;
// Bounds of the pens and font a block may ask for, and of the digits shown.
inline constexpr int32_t kMaxPenWidth = 32;
inline constexpr int32_t kMaxFontHeight = 1000;
inline constexpr int32_t kMaxDecimals = 18;

// Where curve files are kept when set (tests use a folder of their own);
// empty means the program's folder.
extern std::string ShiftTrendCurveFolder;

class ShiftTrendCore {
 public:
  ShiftTrendCore();
  // Saves what the autosave has not saved yet (SaveHeldCurves).
  virtual ~ShiftTrendCore();
  ShiftTrendCore(const ShiftTrendCore&) = delete;
  ShiftTrendCore& operator=(const ShiftTrendCore&) = delete;

  ShiftTrendSettings Settings;
  // Curve i of 1..4.
  TiPlotDataNullList& Curve(int32_t i) { return curves_[static_cast<size_t>(i - 1)]; }
  // With a trailing separator; the curve files live there.
  std::string ProgramFolderPath;
  // The column of the last point drawn, kept by the painting.
  int32_t LastDrawnColumn = 0;
  bool RepaintPending = false;

  // Fixed notation with d digits after ".", trailing zeros and point dropped.
  static std::string FormatValue(int32_t d, long double v);
  static void Validate(ShiftTrendSettings& s);
  void Validate() { Validate(Settings); }

  // Sampled curves share total points; the other active curves leave ring mode.
  void SetRingSizes(int32_t total);
  bool SamplingEnabled() const;
  // One reading of every sampled curve's variable, stamped with Now().
  void Sample();
  void Scroll(int32_t d);
  // A view scrolled past the last point (a position stored with fewer
  // points, or asked for from outside) goes back to show the newest points
  // as the end request does; a view on the points stays. The painting
  // calls it once it knows the plot's width.
  void KeepViewOnPoints();
  void CycleStep(bool starting);
  // False for a curve outside 1..4.
  bool AddPoint(int32_t curve, int32_t flags, double x, double y);
  bool PrependPoint(int32_t curve, int32_t flags, double x, double y);
  void ClearAll();
  // 255 clears all; a curve of 1..CurveCount just that one; others nothing.
  void ClearCurve(int32_t n);
  void RecomputeMaxCount();
  // <program folder><form>_<control><i>.SAV, the names fixed by the first
  // cycle step once it ran.
  std::string CurveFileName(int32_t i) const;
  // Saves every active curve holding points not yet saved; true when all
  // went. A failure is shown once per curve until a save of it succeeds.
  bool SaveUnsavedCurves(bool showFailure);
  // The same when the screen closes or the program ends, between two
  // autosaves: once the cycle has run; a failure goes to the host report.
  void SaveHeldCurves();

  // Files; an empty name takes the default. Failed writes raise EInOutError;
  // a missing file makes the loads do nothing.
  void SaveSettingsFile(std::string_view name);
  void LoadSettingsFile(std::string_view name);
  bool LoadingSettings() const { return loading_; }
  void ExportBinary(std::string_view name);
  void ImportBinary(std::string_view name);
  void ExportText(std::string_view header, std::string_view name);

 protected:
  virtual void RepaintTrend() {}
  virtual std::string TrendFormName() const { return {}; }
  virtual std::string TrendControlName() const { return {}; }

 private:
  // CurveCount bounded to the four lists.
  int32_t ActiveCurves() const;
  // Validated, with a ring; nullptr for a curve outside 1..4.
  TiPlotDataNullList* FedCurve(int32_t curve);
  void Autosave();

  std::array<TiPlotDataNullList, 4> curves_;
  bool loading_ = false;
  int32_t autosaveCounter_ = 0;
  // Set by the first cycle step: where the curve files go from then on.
  bool cycled_ = false;
  std::string curveStem_;
  std::array<bool, 4> saveErrorShown_{};
};
