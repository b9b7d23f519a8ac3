// The up-down screen object: up-down buttons in place of their frame
// figure, read and set by screen code through GETUPDOWN and SETUPDOWN. With
// a non-zero attribute word the buttons attach to the next windowed member
// of the figure's group (else the previous one) and, at the first cycle
// after the application loop started, take its value within Min..Max.
#pragma once
#include <cstdint>
#include <string>

#include "objects/common/objectcontrol.h"
#include "objects/common/records.h"
#include "platform/controls/updown.h"
#include "runtime/screens/component.h"

class TCUpDown : public Component {
 public:
  TCUpDown() { Kind = fkWindow; }

  void GetProperty(int32_t index, std::string& caption, int32_t captionMax, std::string& value,
                   int32_t valueMax) override;
  void SetProperty(int32_t index, const std::string& value) override;
  void Cycle() override;
  void Start() override;
  void VarSearch() override;
  void Save(ScreenStream& stream) override;
  void Load(ScreenStream& stream) override;
  void Choices() override;

  // Build the control when unbuilt (0 and nothing without a figure to build on).
  int16_t GetPosition();
  void SetPosition(int32_t value);
  int32_t GetMax();
  int32_t GetMin();

  TUpDown* UpDown() const { return updown_.get(); }

  std::string Hint;
  CaseRec Settings;
  uint8_t Unbuilt = 1;
  int16_t Max = 100;
  int16_t Min = 0;
  std::string Orientation = "Ver";
  std::string AlignButton = "Right";
  int32_t Increment = 1;
  uint8_t Associated = 0;

 private:
  void Build();
  TUpDown* Built();
  // Attaches or detaches the partner as the attribute word says; false when
  // the rest of the variable search is skipped.
  bool FollowAttributeWord();
  void TakePartnerValue();
  void EditSettings();

  ObjectControl<TUpDown> updown_{this};
  // The partner is yet to be attached and its value taken.
  bool partnerPending_ = true;
};

extern const ComponentClass kTCUpDownClass;
