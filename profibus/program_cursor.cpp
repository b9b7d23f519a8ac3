/*
 * Loads a cursor resource and sets it as screen cursor 1.
 */
#include "profibus/program_cursor.h"

#include "platform/cursors.h"

void InstallProgramCursor() {
  SetScreenCursor(1, LoadCursorResource("1077"));
}
