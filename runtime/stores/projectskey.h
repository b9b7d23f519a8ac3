// Where the current project is registered: the global-variables store, the
// DP master, the engine and the configurator all look it up here.
#pragma once

// The registry key of the projects: its unnamed value is the current folder,
// each named value a project whose data is its folder. Key names compare
// without regard to case; the global-variables store creates the key at
// start-up, so its spelling is the one the registry file shows.
inline constexpr const char kProjectsKey[] = "\\SOFTWARE\\KOVANT\\ZUZIDIDUV";
