// The track-bar screen object: a track bar in place of its frame figure,
// read and set by screen code through GETTRACKBAR, SETTRACKBAR and
// TRACKCHANGE. The stored range, ticks and selection are what the bar is
// built with; the accessors change the bar only.
#pragma once
#include <cstdint>
#include <string>

#include "objects/common/moveoutline.h"
#include "objects/common/objectcontrol.h"
#include "platform/controls/trackbar.h"
#include "runtime/screens/component.h"

class MTrackBar : public WithMoveOutline<TTrackBar> {
 public:
  using WithMoveOutline::WithMoveOutline;
  std::string ClassName() const override { return "MTrackBar"; }
};

class STrackBar : public Component {
 public:
  STrackBar() { Kind = fkWindow; }

  void GetProperty(int32_t index, std::string& caption, int32_t captionMax, std::string& value,
                   int32_t valueMax) override;
  void SetProperty(int32_t index, const std::string& value) override;
  void Cycle() override;
  void Start() override;
  void Save(ScreenStream& stream) override;
  void Load(ScreenStream& stream) override;
  void Choices() override;

  // Readers build the bar first when it is unbuilt, writers when there is
  // no bar; without a current figure to build on they give 0 and do nothing.
  int32_t GetPosition();
  // Moves the bar when the value differs; remembers the value in any case.
  void SetPosition(int32_t value);
  // The position differs from the one the previous call saw.
  bool PositionChanged();
  bool DiffersFromLastSet(int32_t value) const { return value != LastSet; }
  int32_t GetMax();
  // Refused unless above the bar's minimum.
  void SetMax(int32_t value);
  int32_t GetMin();
  // Refused unless below the bar's maximum.
  void SetMin(int32_t value);
  int32_t GetSelStart();
  void SetSelStart(int32_t value);
  int32_t GetSelEnd();
  void SetSelEnd(int32_t value);

  MTrackBar* Bar() const { return bar_.get(); }

  uint8_t Unbuilt = 1;
  int16_t Max = 100;
  int16_t Min = 0;
  std::string Orientation = "Hor";  // at most 3 characters
  std::string Aspect = "Up";        // at most 4 characters
  int32_t Frequency = 0;
  int32_t SelStart = 0;
  int32_t SelEnd = 0;
  int32_t LastSeen = 0;
  int32_t LastSet = 0;

 private:
  void Build();
  MTrackBar* Built();    // building when unbuilt
  MTrackBar* Writable(); // building when there is no bar
  void ApplyAspect();

  ObjectControl<MTrackBar> bar_{this};
};

extern const ComponentClass kSTrackBarClass;
// Registers "STrackBar" ("TrackBar") and "TCUPDOWN".
void RegisterTrackObjects();
