// The user-parameter screens' handlers: the head station's (PARAMTETE) and a module's (PARAMMODULE).
// Each handler runs in the screen's cycle with its figure current.
#pragma once
#include <cstdint>
#include <string>

// The choice list of the row being edited: its text list's number, the value
// shown when it opened, and the line chosen.
extern int32_t TextListIndex;
extern std::string ValueText;
extern int32_t ChosenIndex;

namespace userparams {

void HeadOkButton();
void HeadInfoButton();
void HeadChoiceList();
void HeadParameterGrid();
void ModuleOkButton();
void ModuleChoiceList();
void ModuleParameterGrid();

}  // namespace userparams
