/*
 * Loads the program's cursor resource and hands it to the screen's cursor slot 1.
 */
#include "profibus/screens/programcursor.h"

#include "platform/controls/cursors.h"

void InstallProgramCursor() {
  SetScreenCursor(1, LoadCursorResource("1077"));
}
