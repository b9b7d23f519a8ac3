// The check-list screen object: a check-list box in place of its list-box
// figure, filled by the list built-ins; its checks are set, read and saved
// to a text file by screen code.
#pragma once
#include <cstdint>
#include <string>

#include "objects/common/moveoutline.h"
#include "objects/common/objectcontrol.h"
#include "platform/controls/checklistbox.h"
#include "runtime/screens/component.h"

// The check list of the screens; its designer outline is drawn in its line colour.
class TSCheckList : public WithMoveOutline<TCheckListBox, true> {
 public:
  using WithMoveOutline::WithMoveOutline;
  std::string ClassName() const override { return "TSCheckList"; }
};

class CheckListBox : public Component {
 public:
  CheckListBox() { Kind = fkListBox; }

  void Cycle() override;
  void Start() override;

  // For n >= 0 (and an item n).
  void SetChecked(int32_t n, bool state);
  // fallback for n < 0, else item n's check (false without one).
  bool GetChecked(int32_t n, bool fallback) const;
  // Writes each item's text and "T" or "F", lines ending in CR LF, through
  // a temporary file. A file that cannot be written shows
  // "Error OpenTextFile " and the name; an item holding a line break, which
  // no line can hold, is refused with a message. Either raises EInOutError,
  // and the old file stays.
  void SaveToFile(const std::string& name) const;
  // Replaces the items by those of a file SaveToFile wrote; a text line
  // without its state line is dropped. False, the list unchanged, when the
  // file cannot be read.
  bool LoadFromFile(const std::string& name);

  TSCheckList* List() const { return list_.get(); }
  uint8_t ListPending = 1;

 private:
  void Build();
  ObjectControl<TSCheckList> list_{this};
};

extern const ComponentClass kCheckListBoxClass;
