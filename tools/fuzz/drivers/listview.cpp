#include "objects/lists/listview.h"
#include "tools/fuzz/drivers/exchangefiles.h"
#include "tools/fuzz/drivers/objectplace.h"

// The list view's column editor: the captions come back from the exchange
// file one a line, the columns are built from them and the view painted.
void FuzzOne(const uint8_t* data, size_t size) {
  static ListView* view = [] {
    ListView* v = fuzzobj::Place<ListView>(kListViewClass);
    v->SetProperty(1, "Report");
    return v;
  }();
  fuzzobj::ExchangeInput(data, size);
  view->SetProperty(202, "");
  if (view->View()) view->View()->Repaint();
}
