// The splitter screen object: a splitter in place of its rectangle figure,
// aligned left unless the figure says otherwise.
#pragma once
#include <cstdint>
#include <string>

#include "objects/common/objectcontrol.h"
#include "platform/controls/bars.h"
#include "runtime/screens/component.h"

class Splitter : public Component {
 public:
  Splitter() { Kind = fkRectangle; }

  void GetProperty(int32_t index, std::string& caption, int32_t captionMax, std::string& value,
                   int32_t valueMax) override;
  void SetProperty(int32_t index, const std::string& value) override;
  void Cycle() override;
  void Start() override;
  void Save(ScreenStream& stream) override;
  // A MinSize of 0 or less reads as the default.
  void Load(ScreenStream& stream) override;
  void Choices() override;

  TSplitter* SplitterControl() const { return splitter_.get(); }

  static constexpr int32_t kDefaultMinSize = 30;
  uint8_t Unbuilt = 1;
  int32_t MinSize = kDefaultMinSize;
  uint8_t Beveled = 1;

 private:
  void Build();

  ObjectControl<TSplitter> splitter_{this};
};

extern const ComponentClass kSplitterClass;

// Registers "CoolBar" ("CoolB") and "Splitter" ("CSplit").
void RegisterBarObjects();
