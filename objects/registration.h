// Registers the screen-object classes of this layer and plugs the objects
// into the run time's hooks. The program's start-up runs it before the
// screen loader (StartupPlan::RegisterEarlyObjectClasses); running it again
// does no harm.
//
// A new object family: its folder under objects/, a Register...Objects()
// beside its classes, one call below, and its hook cases in the dispatchers
// of registration.cpp.
#pragma once

void RegisterScreenObjects();
