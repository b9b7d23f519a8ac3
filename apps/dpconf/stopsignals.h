// SIGTERM and SIGINT end the configurator through its normal ending, with
// nobody there to answer: open boxes and modal screens are cancelled, a
// question asked on the way out is answered No (nothing unasked is saved),
// the screens see their ending cycle and the shared areas and the card are
// released. A second signal ends it at once.
#pragma once

// Catches the signals; called first thing, so that one sent during the
// start is not lost.
void CatchStopSignals();
// Once the application loop runs: ends it when a signal came.
void StartStopWatch();
// Cancels every open modal screen or dialog, as a user would; false when
// none was open.
bool CancelModalForms();
