/*
 * Handlers of the project manager screen, its unit start included; every one is empty here.
 */
#include "profibus/projectscreen.h"

namespace eprojet {

void StartUnit() {}
void ChooseFolder() {}
void OkButton() {}
void CreateProject() {}
void CurrentProjectName() {}
void NewProjectFolder() {}
void CurrentFolder() {}
void ProjectList() {}
void Description() {}

}  // namespace eprojet
