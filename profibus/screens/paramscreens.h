// The user-parameter screens' handlers: the head station's (PARAMTETE) and a module's (PARAMMODULE).
// Each handler runs in the screen's cycle with its figure current.
#pragma once

namespace userparams {

void HeadOkButton();
void HeadInfoButton();
void HeadChoiceList();
void HeadParameterGrid();
void ModuleOkButton();
void ModuleChoiceList();
void ModuleParameterGrid();

}  // namespace userparams
