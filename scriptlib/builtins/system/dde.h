// The DDE built-ins: OPENDDE, CLOSEDDE, DDEGETDATA, DDESENDDATA and
// DDESENDMACRO, all on the one conversation every script shares.
#pragma once
#include <span>

#include "scriptlib/builtins/services/dde_conversation.h"
#include "scriptlib/core/builtin_call.h"

std::span<const FigureBuiltinBody> DdeBuiltinBodies();

// The conversation of the scripts; OPENDDE prepares it, CLOSEDDE ends it.
DdeConversation& ScriptDdeConversation();
