/*
 * Registers every screen-object family, then sets the run-time hooks that need object types from
 * this layer. ActivePageWindow and RelabelObject act only on page controls and leave any other
 * object alone.
 */
#include "objects/registration.h"

#include "objects/buttons/buttons.h"
#include "objects/bars/splitter.h"
#include "objects/edits/richedit.h"
#include "objects/folders/dirlist.h"
#include "objects/grid/tcgrille.h"
#include "objects/ladder/cadrelad.h"
#include "objects/lists/listview.h"
#include "objects/pages/pagecontrol.h"
#include "objects/pickers/datetimepicker.h"
#include "objects/radios/radioobjects.h"
#include "objects/shifttrend/tcshtrend.h"
#include "objects/sliders/tslider.h"
#include "objects/spool/zkprint.h"
#include "objects/tracks/strackbar.h"
#include "objects/trends/tctrend.h"
#include "runtime/api/figureapi.h"
#include "runtime/api/screenapiscreens.h"

namespace {

// Gives the handle of the active tab sheet. It gives 0 when the object is not a PageControl, has
// no pages, or has no active page.
HWND ActivePageWindow(Component* obj) {
  auto* pages = dynamic_cast<PageControl*>(obj);
  TTabSheet* page = pages && pages->Pages() ? pages->Pages()->ActivePage() : nullptr;
  return page ? page->Handle() : 0;
}

void RelabelObject(TWinControl* control) {
  if (auto* pages = dynamic_cast<PageControl*>(control->RunObject)) pages->Relabel();
}

}  // namespace

void RegisterScreenObjects() {
  RegisterPageObjects();
  RegisterButtonObjects();
  RegisterBarObjects();
  RegisterRadioObjects();
  RegisterFolderObjects();
  RegisterEditObjects();
  RegisterPickerObjects();
  RegisterTrackObjects();
  RegisterListObjects();
  RegisterSliderObjects();
  RegisterTrendObjects();
  RegisterGridObjects();
  SpoolStart();
  RegisterLadderObjects();
  RegisterShiftTrendObjects();

  // The hook set is read, changed and written back, so hooks that were set before are kept. The
  // list views get the same set as the figure layer.
  FigureObjectHooks hooks = GetFigureObjectHooks();
  hooks.ActivePageWindow = ActivePageWindow;
  SetListViewHooks(hooks);
  SetFigureObjectHooks(hooks);
  ScreenApiSeams().RelabelObject = RelabelObject;
}
