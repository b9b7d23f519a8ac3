// The rich-edit screen object: a rich edit in place of its frame figure,
// whose text the project screen loads from and saves to files.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "objects/common/objectcontrol.h"
#include "platform/controls/richedit.h"
#include "runtime/screens/component.h"

class RichEdit : public Component {
 public:
  RichEdit() { Kind = fkWindow; }

  void GetProperty(int32_t index, std::string& caption, int32_t captionMax, std::string& value,
                   int32_t valueMax) override;
  void SetProperty(int32_t index, const std::string& value) override;
  void Cycle() override;
  void Start() override;
  void VarSearch() override {}
  void Save(ScreenStream& stream) override;
  void Load(ScreenStream& stream) override;
  void Choices() override;

  // The operations need the built control; before, they do nothing.
  // A missing file leaves the text unchanged.
  void LoadFromFile(std::string_view name);
  void SaveToFile(std::string_view name);
  TMemoLines* GetLines();
  bool GetModified() const;

  TRichEdit* Edit() const { return edit_.get(); }

  uint8_t Unbuilt = 1;
  uint8_t ScrollBars = 0;

 private:
  void Build();

  ObjectControl<TRichEdit> edit_{this};
};

extern const ComponentClass kRichEditClass;
// Registers "RichEdit" ("Rich").
void RegisterEditObjects();
