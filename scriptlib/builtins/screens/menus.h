// The bodies of the built-in routines for screen menus and for the screen
// services of scaling, slider drag, figure move, window limits, message
// hooks and change detection, by registered name.
#pragma once
#include <span>

#include "platform/events/messages.h"
#include "scriptlib/core/builtin_call.h"

std::span<const FigureBuiltinBody> MenuBuiltinBodies();

// How the run time calls a message routine that script code registered with
// DISPATCHMES: the routine is the slot address the script handed over; a
// slot that belongs to no loaded unit's routine is not called.
void CallScriptMessageRoutine(void* slot, HWND h, TMessage* m);
