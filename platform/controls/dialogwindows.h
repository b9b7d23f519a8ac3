// The colour, folder-browse, Find and Replace dialogs as windows of our own,
// for a display. Like the message box they are plain forms built from the
// standard controls, so they run (and are tested) on any backend.
#pragma once
#include <string>
#include <vector>

#include "platform/controls/dialogs.h"

namespace kov {

// Whether the user reads the system's own texts in French: the language of
// the first of LC_ALL, LC_MESSAGES and LANG that is set and not empty.
bool FrenchUserInterface();
// A caption of the platform's dialogs and message boxes ("Yes", "&No",
// "Cancel", "Make New Folder"...) in the user's language; others as given.
std::u16string PlatformCaption(const std::u16string& english);

// Modal: a grid of basic colours, sixteen custom colours (a click on a slot
// chooses it and marks it as the next to fill; "Add to Custom Colors" puts the
// entry's colour there) and the red, green and blue of the colour chosen.
// Answers IDOK with the colour, or IDCANCEL; the custom colours come back
// either way.
DialogAnswer ShowColorDialogWindow(const DialogRequest& r);
// The basic colours of the grid, row by row (8 columns, 6 rows).
const std::vector<TColor>& BasicColors();

// Modal: the folders of one folder, opened by a double click or Right
// ("..", Left or Backspace: the folder above); a click or the arrow keys
// choose one. Answers IDOK with the chosen folder
// (the system's form of its name), or IDCANCEL.
DialogAnswer ShowFolderDialogWindow(const DialogRequest& r);

// Modal: the picture files of a folder (r.folder, else the current one)
// that match the patterns of r.text ("text|*.BMP;*.PNG" pairs), the one
// named by r.value chosen. A double click, Return or OK answers IDOK with
// the chosen file's path; Escape or Cancel answers IDCANCEL.
DialogAnswer ShowPictureDialogWindow(const DialogRequest& r);

// Modeless: opens, or brings forward, the Find or Replace window of
// r.finder. Answers with shown set (nothing shown without a finder).
DialogAnswer ShowFindWindow(const DialogRequest& r);

}  // namespace kov
