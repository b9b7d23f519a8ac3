#include "objects/lists/checklist.h"
#include "tools/fuzz/drivers/objectplace.h"
#include "tools/fuzz/fuzzdriver.h"

// The check list's file: text and state lines, read into the list, written
// back and painted.
void FuzzOne(const uint8_t* data, size_t size) {
  static CheckListBox* list = fuzzobj::Place<CheckListBox>(kCheckListBoxClass, fkListBox);
  list->LoadFromFile(FuzzInputFile(data, size, "list.txt"));
  for (int32_t i = 0; i < 64; ++i) list->GetChecked(i, false);
  list->SaveToFile(FuzzFolder() + "/saved.txt");
  if (list->List()) list->List()->Repaint();
}
