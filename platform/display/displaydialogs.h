// Message boxes and popup menus as windows of our own, for a display: the
// message box is a small modal form with its icon, text and buttons; the
// popup menu a frameless pop-up form listing the items. Both are plain forms,
// so they run (and are tested) on any backend.
#pragma once
#include "platform/controls/dialogs.h"
#include "platform/controls/menus.h"

namespace kov {

// Shows the message box of r as a modal window and answers with the button
// pressed. Closing the window answers Cancel when the box has it, and OK
// when OK is its only button; a box with neither stays open.
DialogAnswer ShowMessageBoxWindow(const DialogRequest& r);
// Answers every message box window still open with its default button, as
// an unattended run that ends must (each closes when its loop next runs);
// returns how many there were.
int AnswerOpenMessageBoxes();
// Answers every message box window still open as Escape would (Cancel, else
// No, else its lone button), as a stop request must; returns how many there
// were.
int CancelOpenMessageBoxes();

// Shows the visible items of menu at a screen point until one is chosen
// (click, or Enter on the highlighted one) or the menu is dismissed (a click
// outside it, Escape). An item with sub-items opens them beside it. Returns
// the enabled item chosen, or nullptr.
TMenuItem* ShowPopupMenuWindow(TPopupMenu* menu, TPoint screenPt);

// Shows the visible sub-items of a menu bar's item as a drop-down at a
// screen point, as ShowPopupMenuWindow does; Left and Right (on an item
// without sub-items) close it with step -1 or +1 for the menu beside it.
TMenuItem* ShowMenuDropDownWindow(TMenuItem* item, TPoint screenPt, bool fromKeyboard, int& step);

// Makes message boxes, the common dialogs (dialogwindows.h), popup menus and
// menu bars' drop-downs show as these windows (the display backend does this when it is installed).
void InstallDisplayDialogs();

}  // namespace kov
