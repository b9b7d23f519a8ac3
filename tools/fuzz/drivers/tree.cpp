#include <string>

#include "objects/lists/sout.h"
#include "tools/fuzz/drivers/exchangefiles.h"
#include "tools/fuzz/drivers/objectplace.h"

// The tree object's node editor: the nodes come back from the exchange file
// in the tree-text form; the tree is then walked, sorted, saved and painted.
void FuzzOne(const uint8_t* data, size_t size) {
  static Sout* tree = fuzzobj::Place<Sout>(kSoutClass);
  fuzzobj::ExchangeInput(data, size);
  tree->SetProperty(201, "");
  const int32_t n = tree->GetCount();
  for (int32_t i = 1; i <= n && i <= 64; ++i) {
    tree->GetItemText(i);
    tree->GetFullPath(i, '\\');
    tree->HasChildren(i);
  }
  tree->AlphaSort();
  tree->SaveToFile(FuzzFolder() + "/saved");
  if (tree->View()) tree->View()->Repaint();
}
