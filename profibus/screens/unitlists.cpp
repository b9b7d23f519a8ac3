/*
 * Hands form close events to screen procedures through one shared hook, and fills list controls
 * with a compiled unit's exported variable names.
 */
#include "profibus/screens/unitlists.h"

#include "platform/system/encoding.h"
#include "runtime/stores/qpuformat.h"
#include "runtime/screens/figurestate.h"

// Proc runs with the hooked form current, so its figure calls reach that form. It may set action
// to caNone to keep the form open, as GlobalsCloseCheck does.
void CloseObj::FormClose(TObject*, TCloseAction& action) {
  SavedForm = CurrentForm;
  CurrentForm = Form;
  if (Proc) Proc(action);
  CurrentForm = SavedForm;
}

CloseObj& FormCloseHook() {
  static CloseObj hook;
  return hook;
}

void SetFormCloseProc(FormCloseProc proc) {
  CloseObj& hook = FormCloseHook();
  hook.Proc = proc;
  hook.Form = CurrentForm;
  if (!CurrentForm) return;
  // The lambda captures the static hook by reference, which outlives every form.
  CurrentForm->OnClose = [&hook](TObject* sender, TCloseAction& action) { hook.FormClose(sender, action); };
}

namespace {

template <typename Match>
void ListUnitEntries(const std::string& file, TListItems& list, Match match) {
  list.Clear();
  list.SetSorted(false);
  QpuUnit unit;
  // A unit that reads only in part lists nothing: what its bytes would
  // yield past a fault is no variable.
  if (!ReadQpuFile(file, unit, QpuReadStage::Variables).ok()) return;
  for (const QpuVariable& v : unit.variables)
    if (v.exported && match(v)) list.Add(AnsiToWide(v.name));
  // Sorting on and then off again orders the names once, then leaves later additions appended at
  // the end.
  list.SetSorted(true);
  list.SetSorted(false);
}

}  // namespace

void ListUnitVariables(const std::string& file, TListItems& list, uint8_t code) {
  ListUnitEntries(file, list, [code](const QpuVariable& v) { return code == kAnyTypeCode || v.typeCode == code; });
}

void ListUnitArrays(const std::string& file, TListItems& list, uint8_t code) {
  ListUnitEntries(file, list,
                  [code](const QpuVariable& v) { return v.typeCode == kArrayTypeCode && v.elementType == code; });
}
