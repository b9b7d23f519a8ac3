// The demo project: a project folder that runs on the simulated default bus
// with nothing to set up. It holds the bus's GSD file, a "DPCONF.DP" that
// configures every default station (head station and modules read from the
// GSD file), and a compiled "MVarGlob.pas" declaring ApSlaves, ApDiag and
// each module's storage variable. No station has a command variable: the
// exchange script clears a command once its station runs, which would stop
// the demo's exchange after its first cycle.
#pragma once
#include <string>

// The storage variable of a station's k-th input or output module (k from
// 1), as the demo project names it.
std::string DemoInputVariable(int station, int k);
std::string DemoOutputVariable(int station, int k);

// Builds the demo project in `folder` (a system path; its parent folders are
// made). Refuses a folder that exists already, so nothing is ever
// overwritten. With makeCurrent the folder becomes the registry's current
// project, named after the folder. The configurator's table and settings are
// left as they were. False with the reason in `error`.
bool BuildDemoProject(const std::string& folder, bool makeCurrent, std::string& error);

// The run command's first start: when the registry names no current project,
// the demo project in `folder` becomes the current one, built there first.
// A folder that exists already is never changed: it is made current only when
// it holds a configuration ("DPCONF.DP"), as an earlier first start left it.
enum class FirstRun { ProjectKnown, Built, Reused, Failed };
FirstRun PrepareFirstRun(const std::string& folder, std::string& error);

// Where the first start puts the demo project: "kovant/demo" in the user's
// data folder ($XDG_DATA_HOME, else ~/.local/share; userfolders.h).
// A system path.
std::string DefaultDemoFolder();
