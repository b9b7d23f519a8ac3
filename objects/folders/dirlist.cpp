/*
 * Keeps a folder-list screen object in step with the folder browser. Creation and some property
 * changes set RefreshPending. The next Cycle or Start then refills the list as at a screen's start
 * and clears the flag. Otherwise each Cycle makes the plain navigation call.
 */
#include "objects/folders/dirlist.h"

#include "platform/controls/controls.h"
#include "platform/controls/stdctrls.h"
#include "runtime/api/figureapi.h"
#include "runtime/api/screenapifolders.h"
#include "runtime/stores/sysvars.h"

const ComponentClass kDirListClass{"DirList", &NewComponent<DirList>};

void RegisterFolderObjects() { RegisterObjectClass("DirList", "DIRECTOR", fkListBox, &kDirListClass); }

void DirList::Create() {
  Component::Create();
  Kind = fkListBox;
  RefreshPending = 1;
  if (auto* list = dynamic_cast<TCustomListBox*>(CurrentFigure)) list->Style = lbOwnerDrawVariable;
}

void DirList::SetProperty(int32_t index, const std::string&) {
  // Only properties 504, 507 and 509 ask for a refill; the value passed in is never read here.
  if (index == 504 || index == 507 || index == 509) RefreshPending = 1;
}

namespace {

// The list filled anew from the process's current folder, as at a screen's start.
void NavigateAsAtStart() {
  // START_SCEN is raised only around the call and then put back, so other code keeps seeing its
  // own value.
  const auto saved = SystemVars.START_SCEN;
  SystemVars.START_SCEN = 1;
  FolderListNavigate();
  SystemVars.START_SCEN = saved;
}

}  // namespace

void DirList::Cycle() {
  if (RefreshPending) {
    NavigateAsAtStart();
    RefreshPending = 0;
  } else {
    FolderListNavigate();
  }
}

void DirList::Start() {
  Component::Start();
  // Start refills only when a refill is pending or Changed is set, and it clears both flags
  // afterwards.
  if (!RefreshPending && !Changed) return;
  NavigateAsAtStart();
  RefreshPending = 0;
  Changed = 0;
}

void DirList::SetDrive(std::string_view text) { SetCurrentDrive(text.substr(0, 3)); }

std::string DirList::GetDrive() const { return CurrentDrive; }

std::string DirList::GetDirectory() const {
  std::string folder;
  GetSelectedFolder(folder);
  return folder;
}

void DirList::SetDirectory(std::string_view folder) {
  figapi::ClearList();
  FillFolderList(folder);
}
