// The DP master the exchange library's entry points run: one per process
// that loads the library, made at its first use (the library's start-up).
#pragma once
#include "profibus/bus/dpmaster.h"

DpMaster& LibraryMaster();
