// The bodies of the OPC client built-ins, over the scripts' one client.
#pragma once
#include <span>

#include "scriptlib/core/builtin_call.h"

std::span<const FigureBuiltinBody> OpcBuiltinBodies();
