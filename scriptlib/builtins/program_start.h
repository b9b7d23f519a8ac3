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
// The media players' engine (GStreamer), which every program that runs
// scripts starts: StartScriptLibrary does, and qrun and rtengine, which run
// units on a loader of their own. Sound goes to the GStreamer element that
// KOV_AUDIO_SINK names (default: autoaudiosink; the tests use fakesink).
void StartMediaEngine();
// Releases every media player, then the engine.
void StopMediaEngine();
// The loader StartScriptLibrary made, or null.
ScriptLoader* ProgramScriptLoader();

