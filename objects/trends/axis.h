// A vertical graduated scale beside a chart (TAxis), and the screen object
// that puts one in place of its placeholder (TCAxis). Script code may
// change the settings through the block whose address messages 0x2400
// (paint, then the address) and 0x2402 (the address) give.
#pragma once
#include <cstdint>
#include <string>

#include "objects/common/objectcontrol.h"
#include "platform/controls/scrollbox.h"
#include "runtime/screens/component.h"
#include "runtime/stores/sysvars.h"

#pragma pack(push, 1)
struct AxisSettings {
  ScriptReal Low{0.0L};
  ScriptReal High{10.0L};
  int32_t Divisions = 8;
  int32_t SubDivisions = 2;
  int32_t MajorLength = 10;
  int32_t MinorLength = 6;
  int32_t Decimals = 0;
  uint8_t Side = 1;  // 1: ticks on the left, labels right of them; 0: the mirror
  int32_t TickColor = 0;
};
#pragma pack(pop)
static_assert(sizeof(AxisSettings) == 45);
static_assert(offsetof(AxisSettings, Divisions) == 20 && offsetof(AxisSettings, Decimals) == 36 &&
              offsetof(AxisSettings, Side) == 40 && offsetof(AxisSettings, TickColor) == 41);

constexpr UINT WM_AXIS_PAINT = 0x2400;
constexpr UINT WM_AXIS_SETTINGS = 0x2402;

class TAxis : public TScrollBox {
 public:
  // Built from CurrentFigure (the placeholder).
  explicit TAxis(TComponent* owner);
  std::string ClassName() const override { return "TAxis"; }

  AxisSettings Settings;
  uint8_t Painting = 0;

  void PaintAxis(TCanvas& dc);
  void DrawAxis(TCanvas& dc);
  // PaintAxis on the window when there is one.
  void PaintNow();
  void PaintWindow() override;

 protected:
  void Dispatch(TMessage& m) override;

 private:
  // Script code writes the ends into the block directly: an end that is no
  // number is taken back to the one drawn last, an infinite one held to
  // +-1.7e308.
  void HoldEnds();
  long double drawnLow_ = 0.0L, drawnHigh_ = 10.0L;
};

class TCAxis : public Component {
 public:
  void Create() override;
  void GetProperty(int32_t index, std::string& caption, int32_t captionMax, std::string& value,
                   int32_t valueMax) override;
  void SetProperty(int32_t index, const std::string& value) override;
  void Cycle() override;
  void VarSearch() override;
  void Save(ScreenStream& stream) override;
  // A short stream throws and leaves every setting as it was.
  void Load(ScreenStream& stream) override;
  void Choices() override;

  TAxis* AxisControl() const { return axis_.get(); }

  std::string Hint;
  uint8_t PlacePending = 1;
  uint8_t AxisLoaded = 0;

 private:
  void PlaceAxis();
  // The settings of the axis (a spare block when it is gone).
  AxisSettings& S();

  ObjectControl<TAxis> axis_{this};
  AxisSettings spare_;
};

extern const ComponentClass kTCAxisClass;
// Registers "TCAxis" (no second name, kind 145); RegisterTrendObjects calls it.
void RegisterAxisObjects();
