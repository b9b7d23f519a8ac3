/*
 * Handlers of the head and module parameter screens; each is empty here.
 */
#include "profibus/paramscreens.h"

namespace userparams {

void HeadOkButton() {}
void HeadInfoButton() {}
void HeadChoiceList() {}
void HeadParameterGrid() {}
void ModuleOkButton() {}
void ModuleChoiceList() {}
void ModuleParameterGrid() {}

}  // namespace userparams
