// The DP master the exchange library's entry points run: one per process
// that loads the library, made at its first use (the library's start-up).
#pragma once
#include <string>

#include "profibus/bus/dpmaster.h"

DpMaster& LibraryMaster();

// The current project's folder as the library found it at its start-up:
// OpenComDP takes the master's table from its DPCONF.DP.
std::string& LibraryProjectFolder();
