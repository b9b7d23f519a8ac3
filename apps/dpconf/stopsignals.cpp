#include "apps/dpconf/stopsignals.h"

#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <algorithm>

#include "platform/controls/dialogs.h"
#include "platform/controls/forms.h"
#include "platform/controls/timer.h"
#include "platform/display/displaydialogs.h"

namespace {

// The signals are held back in every thread and taken by the loop's timer:
// no handler runs in the middle of the program's own code (under the i386
// emulator a handler that interrupts one thread can leave another thread's
// thread pointer behind, and every later call that asks which thread it is
// on goes wrong).
sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  return set;
}

bool stopRequested = false;

// How often the loop looks for a signal held back.
constexpr int kStopLookMs = 100;
// A modal screen or box closed is given this long to go before the next look.
constexpr int kModalCloseMs = 100;

// Nobody is there to answer: a question asked on the way out takes the
// answer that changes nothing (No, else Cancel, else its only button).
DialogAnswer SafeAnswer(const DialogRequest& r) {
  DialogAnswer a;
  for (int b : {IDNO, IDCANCEL})
    if (std::find(r.buttons.begin(), r.buttons.end(), b) != r.buttons.end()) {
      a.button = b;
      return a;
    }
  if (!r.buttons.empty()) a.button = r.buttons.front();
  return a;
}

}  // namespace

bool CancelModalForms() {
  bool any = false;
  for (int i = 0; Screen && i < Screen->FormCount(); ++i) {
    TCustomForm* f = Screen->Forms(i);
    if (f && f->Visible() && (f->FormState & fsModal)) {
      f->ModalResult = mrCancel;
      any = true;
    }
  }
  return any;
}

void CatchStopSignals() {
  const sigset_t set = StopSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

bool TakeStopRequest() {
  const sigset_t set = StopSignals();
  const timespec now{0, 0};
  if (sigtimedwait(&set, nullptr, &now) < 0) return false;
  // Taken: the next one, of either kind, ends the program at once.
  signal(SIGTERM, SIG_DFL);
  signal(SIGINT, SIG_DFL);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  return true;
}

void StartStopWatch() {
  auto* look = new TTimer(Application);
  look->SetInterval(kStopLookMs);
  look->SetOnTimer([look] {
    if (!stopRequested && !TakeStopRequest()) return;
    stopRequested = true;
    SetDialogResponder(SafeAnswer);
    // Open boxes and modal screens are cancelled first, as a user would
    // (a box as by Escape); the ending waits until none is left.
    if (kov::CancelOpenMessageBoxes() > 0 || CancelModalForms()) {
      look->SetInterval(kModalCloseMs);
      return;
    }
    delete look;
    Application->Terminate();  // the screens see their ending cycle
  });
}
