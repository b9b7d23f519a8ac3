// Drive combo boxes and folder lists of the file-choosing screens. The lines
// are attributed items (bitmap \1 text \1 colour [\1 indent]); every
// operation acts on CurrentFigure. Paths are Windows-1252 texts in Windows
// form ("c:\prog\sub"); the drive "c:" stands for "/".
#pragma once
#include <string>
#include <string_view>
#include "runtime/screens/figurestate.h"

// The drive shown in the drive combo box ("c:"), at most 3 characters.
extern std::string CurrentDrive;
// CurrentDrive when the folder list was last rebuilt for a drive.
extern std::string PrevDrive;
// The folder taken at screen start or after a drive change.
extern std::string CurrentFolder;
// The folder the list shows.
extern std::string SelectedFolder;

// Bitmap names of the lines.
inline constexpr std::string_view kBmpOpenFolder = "QPOPENFOLDER";
inline constexpr std::string_view kBmpCurrentFolder = "QPCURRENTFOLDER";
inline constexpr std::string_view kBmpClosedFolder = "QPCLOSEDFOLDER";

// CurrentDrive := the first three characters of drive (the folder-list
// object sets it from the drive combo box).
void SetCurrentDrive(std::string_view drive);

// One line per drive with a root into the current combo box, then selects
// the current drive. Only on a screen's first cycle (START_SCEN).
void FillDriveList();
// Fills the current list box with the ladder of open folders above path,
// path itself and its sub-folders (sorted), each name lower-cased unless a
// sibling differs from it only in case (then it keeps its own letters).
void FillFolderList(std::string_view path);
// Called every cycle with the folder list box as CurrentFigure: builds the
// list at screen start or after a drive change, and moves into the line
// double-clicked (or chosen with Enter).
void FolderListNavigate();
void GetSelectedFolder(std::string& path);
// NEXTFOCUS: a Tab key-down posted to the current figure's window.
void NextFocus();

// Forgets the drives and folders (program end, tests).
void ResetFolderBrowsing();
