#include "objects/pages/pagecontrol.h"
#include "tools/fuzz/drivers/exchangefiles.h"
#include "tools/fuzz/drivers/objectplace.h"

// The page control's page editor: the captions come back from the exchange
// file one a line and a page is made for each; the pages are painted.
void FuzzOne(const uint8_t* data, size_t size) {
  static PageControl* pages = fuzzobj::Place<PageControl>(kPageControlClass);
  fuzzobj::ExchangeInput(data, size);
  pages->SetProperty(202, "");
  for (int32_t i = 0; i < pages->GetPageCount() && i < 64; ++i) pages->GetTabCaption(i);
  if (pages->Pages()) pages->Pages()->Repaint();
}
