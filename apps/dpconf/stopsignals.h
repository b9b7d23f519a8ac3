// SIGTERM, SIGINT and SIGHUP (a closed terminal) end the configurator
// through its normal ending, with nobody there to answer: open boxes and
// modal screens are cancelled, a question asked on the way out is answered
// Cancel, else No (nothing unasked is saved), the screens see their ending
// cycle and the shared areas and the card are released. A second signal
// ends it at once.
#pragma once

// Holds the signals back for the loop to take; called first thing, before
// any thread starts, so that one sent during the start is not lost.
void CatchStopSignals();
// True once when a held-back signal is taken; from then on a second one
// ends the program at once.
bool TakeStopRequest();
// Once the application loop runs: ends it when a signal came.
void StartStopWatch();
// Cancels every open modal screen or dialog, as a user would; false when
// none was open.
bool CancelModalForms();
// One step of an ending nobody attends (a stop request, a timed run's end):
// from now on every box is answered Cancel, else No; open boxes and modal
// screens are cancelled, and one that refuses to close is hidden at the
// next step, unsaved. True while something is still open and the step
// should come again shortly; false once the application may terminate.
bool CloseWhatWaitsUnattended();
