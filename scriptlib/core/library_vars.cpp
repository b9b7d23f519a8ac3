/*
 * Holds the single LibraryVars instance. A reset gives every field its default again.
 */
#include "scriptlib/core/library_vars.h"

TLibraryVariables LibraryVars;

void ResetLibraryVariables() { LibraryVars = TLibraryVariables{}; }
