// The script library's start and end in a program: the program's loader
// (built-in routines and variables registered, the global-variables area
// opened) and the guarded call of RUNUSERPROG installed in the screen cycle.
#pragma once

class ScriptLoader;

// Idempotent. mapSharedArea: open or create the shared global-variables
// area when the store has not (off for tests with an area of their own).
ScriptLoader& StartScriptLibrary(bool mapSharedArea = true);
// Removes the RUNUSERPROG call, frees the loader's units and closes the
// port driver, then saves the alarm history.
void StopScriptLibrary();
// The loader StartScriptLibrary made, or null.
ScriptLoader* ProgramScriptLoader();

