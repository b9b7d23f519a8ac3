// The project manager's handlers and its unit's own start (screen EPROJET).
// Each handler runs in the screen's cycle with its figure current.
#pragma once

namespace eprojet {

void StartUnit();  // the unit's own start step
void ChooseFolder();
void OkButton();
void CreateProject();
void CurrentProjectName();
void NewProjectFolder();
void CurrentFolder();
void ProjectList();
void Description();

}  // namespace eprojet
