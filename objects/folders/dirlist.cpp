#include "objects/folders/dirlist.h"

#include "platform/controls.h"
#include "platform/stdctrls.h"
#include "runtime/figureapi.h"
#include "runtime/screenapi_folders.h"

const ComponentClass kDirListClass{"DirList", &NewComponent<DirList>};

void RegisterFolderObjects() { RegisterObjectClass("DirList", "DIRECTOR", 128, &kDirListClass); }

void DirList::Create() {
  Component::Create();
  Kind = 128;
  RefreshPending = 1;
  if (auto* list = dynamic_cast<TCustomListBox*>(CurrentFigure)) list->Style = lbOwnerDrawVariable;
}

void DirList::SetProperty(int32_t index, const std::string&) {
  if (index == 504 || index == 507 || index == 509) RefreshPending = 1;
}

void DirList::Cycle() {
  if (RefreshPending) {
    RefreshPending = 0;
    if (CurrentFigure) CurrentFigure->Invalidate();
  }
  FolderListNavigate();
}

void DirList::Start() {
  Component::Start();
  RefreshPending = 0;
  if (CurrentFigure) CurrentFigure->Invalidate();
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
