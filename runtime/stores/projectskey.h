// Where the current project is registered: the global-variables store, the
// DP master, the engine and the configurator all look it up here.
#pragma once

// The registry key of the projects: its unnamed value is the current folder,
// each named value a project whose data is its folder.
inline constexpr const char kProjectsKey[] = "\\SOFTWARE\\Kovant\\ZUZIDIDUV";
