/*
 * Hands the ACTIVEDVE and ENABLETOUCH script built-ins to their run-time routines.
 */
#include "scriptlib/service_builtins.h"

#include "runtime/screenloader.h"
#include "runtime/touchsetup.h"

void ActiveDveBuiltin(BuiltinCall&) {
  if (ActiveDveProc) ActiveDveProc();
}

void EnableTouchBuiltin(BuiltinCall&) { EnableTouch(); }
