// The configurator's project folder, read from the registry once at start.
// Configuration files and generated files live in it.
#pragma once
#include <string>

extern std::string ProjectFolder;
