#include "apps/dpconf/stopsignals.h"

#include <signal.h>

#include <algorithm>

#include "platform/controls/dialogs.h"
#include "platform/controls/forms.h"
#include "platform/controls/timer.h"
#include "platform/display/displaydialogs.h"

namespace {

volatile sig_atomic_t stopRequested = 0;

// The first stop request hands both signals back to the system, so that a
// second one, of either kind, ends the program at once.
void OnStop(int) {
  stopRequested = 1;
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTERM, &dfl, nullptr);
  sigaction(SIGINT, &dfl, nullptr);
}

// A signal handler may do next to nothing: the loop looks for its mark.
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
  struct sigaction sa {};
  sa.sa_handler = OnStop;
  sigemptyset(&sa.sa_mask);
  sigaddset(&sa.sa_mask, SIGTERM);
  sigaddset(&sa.sa_mask, SIGINT);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
}

void StartStopWatch() {
  auto* look = new TTimer(Application);
  look->SetInterval(kStopLookMs);
  look->SetOnTimer([look] {
    if (!stopRequested) return;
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
