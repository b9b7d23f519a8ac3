// The configurator's own mouse cursor, installed at start.
#pragma once

// The program's cursor resource 1077 becomes the screen's cursor number 1.
void InstallProgramCursor();
