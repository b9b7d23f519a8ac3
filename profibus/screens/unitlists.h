// What the configurator's screens share beside the project folder: a hook
// that hands a form's close event to screen code, and the readers that list
// the exported variables of a compiled unit for the variable choices.
#pragma once
#include <cstdint>
#include <string>

#include "platform/controls/forms.h"
#include "platform/controls/stdctrls.h"
#include "runtime/screens/figurestate.h"

using FormCloseProc = void (*)(TCloseAction& action);

// The one close hook. Its close method makes the attached form current,
// runs the procedure and restores the current form it found.
class CloseObj : public TObject {
 public:
  FormCloseProc Proc = nullptr;
  TCustomForm* Form = nullptr;
  TCustomForm* SavedForm = nullptr;
  void FormClose(TObject* sender, TCloseAction& action);
};

// Attaches proc to the close event of CurrentForm, replacing any handler set
// before. A form hooked earlier keeps calling the one instance, which then
// runs the latest procedure on the latest form.
void SetFormCloseProc(FormCloseProc proc);
CloseObj& FormCloseHook();

// The type code that matches every variable.
inline constexpr uint8_t kAnyTypeCode = 19;
inline constexpr uint8_t kArrayTypeCode = 10;

// Fill list with the exported variables of the compiled unit file whose type
// code is code (19: any), or the exported arrays whose element type is code.
// The names end sorted (case ignored) and the list unsorted, so later
// additions are appended. A missing file or one that is not a compiled unit
// gives an empty list and no message.
void ListUnitVariables(const std::string& file, TListItems& list, uint8_t code);
void ListUnitArrays(const std::string& file, TListItems& list, uint8_t code);
