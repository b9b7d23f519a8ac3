// The folder-list screen object: its list-box figure shows the folder
// browser's ladder of folders, follows double clicks and Enter in every
// cycle, and gives the drive and the chosen folder to the screens.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/screens/component.h"

class DirList : public Component {
 public:
  // The list box being loaded draws its own lines (picture and text).
  void Create() override;
  void SetProperty(int32_t index, const std::string& value) override;
  void Cycle() override;
  void Start() override;

  // Drive: the browser's drive text, set from the first three characters.
  void SetDrive(std::string_view text);
  std::string GetDrive() const;
  // Directory: the folder chosen in the list; setting it fills the current
  // figure's list for that folder.
  std::string GetDirectory() const;
  void SetDirectory(std::string_view folder);

  uint8_t RefreshPending = 1;
};

extern const ComponentClass kDirListClass;
// Registers "DirList" ("DIRECTOR").
void RegisterFolderObjects();
