// The time-scrolling trend's crossings with compiled code: the two routines
// its messages hand out, as entries compiled code calls with the control as
// first argument, and its drawing hook, called under the entry guard.
#pragma once

// Installs the trend's seams; the routine entries are made once.
void InstallShiftTrendCalls();
void UninstallShiftTrendCalls();
