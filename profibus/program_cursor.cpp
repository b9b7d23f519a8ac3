#include "profibus/program_cursor.h"

#include "platform/forms.h"

void InstallProgramCursor() {
  if (Screen) Screen->SetCursors(1, LoadCursorResource("1077"));
}
