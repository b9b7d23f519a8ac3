// Bodies of built-ins that hand over to a run-time service.
#pragma once
#include "scriptlib/core/builtin_call.h"

// ACTIVEDVE: calls the run time's routine behind it, which the first screen
// load installs; nothing before.
void ActiveDveBuiltin(BuiltinCall& call);
// ENABLETOUCH: the pen and touch set-up of the current screen's windows.
void EnableTouchBuiltin(BuiltinCall& call);
// TRANSLATE and ADDTODICO: the dictionary's translation of a text, and a
// dictionary file added to the main one.
void TranslateTextBuiltin(BuiltinCall& call);
void AddToDicoBuiltin(BuiltinCall& call);
// GETVARLEN: the global variable holding an address, its offset and type;
// the result is its size in bytes, 0 when no variable holds the address.
void GetVarLenBuiltin(BuiltinCall& call);
// EXTRACTRES: an archive entry (or else the disk file) copied to a file.
void ExtractResBuiltin(BuiltinCall& call);
