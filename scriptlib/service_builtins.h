// Bodies of built-ins that hand over to a run-time service.
#pragma once
#include "scriptlib/builtin_call.h"

// ACTIVEDVE: calls the run time's routine behind it, which the first screen
// load installs; nothing before.
void ActiveDveBuiltin(BuiltinCall& call);
// ENABLETOUCH: the pen and touch set-up of the current screen's windows.
void EnableTouchBuiltin(BuiltinCall& call);
