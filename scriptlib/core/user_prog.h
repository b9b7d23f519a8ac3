// The routine that compiled code names in RUNUSERPROG, called by the screen
// cycle after the screens.
//
// RUNUSERPROG holds the address of a routine's slot (what ADDR of a routine
// gives). Only a slot of a loaded unit's own routine that takes no arguments
// is called, through the guard every entry into compiled code takes; any
// other address calls nothing. A fault in the routine aborts that call alone
// and is reported through the application; the same report is not repeated
// every cycle, only after a call that went well or a change of address.
#pragma once
#include <cstdint>
#include <string>

class ScriptLoader;

// Calls the routine at address under the guard. False with the text when
// nothing was called or the call was aborted.
bool CallUserProg(ScriptLoader& loader, int32_t address, std::string* error = nullptr);

// The cycle's call: the active loader's routine, faults reported.
void RunUserProg(int32_t address);

// Makes the screen cycle call RunUserProg; undone by UninstallUserProgCall.
void InstallUserProgCall();
void UninstallUserProgCall();
