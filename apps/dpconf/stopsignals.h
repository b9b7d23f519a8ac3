// SIGTERM and SIGINT end the configurator the way its timed end does: open
// boxes and modal screens are closed, the screens see their ending cycle and
// the shared areas are released. A second signal ends it at once.
#pragma once

// Catches the signals; called first thing, so that one sent during the
// start is not lost.
void CatchStopSignals();
// Once the application loop runs: ends it when a signal came.
void StartStopWatch();
