// The cool-bar screen object: a cool bar in place of its frame figure. The
// figures put on it keep the places the screen gave them: once the
// application loop runs they are moved back to their design bounds,
// whatever the bar did to them while it was built.
#pragma once
#include <cstdint>
#include <string>

#include "objects/common/objectcontrol.h"
#include "platform/controls/bars.h"
#include "runtime/screens/component.h"

class CoolBar : public Component {
 public:
  CoolBar() { Kind = fkWindow; }

  void GetProperty(int32_t index, std::string& caption, int32_t captionMax, std::string& value,
                   int32_t valueMax) override;
  void SetProperty(int32_t index, const std::string& value) override;
  void Cycle() override;
  void Start() override;
  void VarSearch() override;
  void Save(ScreenStream& stream) override;
  void Load(ScreenStream& stream) override;
  void Choices() override;

  TCoolBar* Bar() const { return bar_.get(); }

  uint8_t Unbuilt = 1;
  uint8_t ChildrenPlaced = 0;
  uint8_t AutoSize = 0;

 private:
  void Build();
  void PlaceChildren();

  ObjectControl<TCoolBar> bar_{this};
};

extern const ComponentClass kCoolBarClass;
