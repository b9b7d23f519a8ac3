#include "apps/dpconf/stopsignals.h"

#include <signal.h>

#include <algorithm>

#include "platform/controls/dialogs.h"
#include "platform/controls/forms.h"
#include "platform/controls/timer.h"

namespace {

volatile sig_atomic_t stopRequested = 0;

void OnStop(int) { stopRequested = 1; }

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
  sa.sa_flags = SA_RESETHAND;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
}

void StartStopWatch() {
  auto* look = new TTimer(Application);
  look->SetInterval(kStopLookMs);
  look->SetOnTimer([look] {
    if (!stopRequested) return;
    SetDialogResponder(SafeAnswer);
    // Open modal screens and boxes are cancelled first, as a user would;
    // the ending waits until none is left.
    if (CancelModalForms()) {
      look->SetInterval(kModalCloseMs);
      return;
    }
    delete look;
    Application->Terminate();  // the screens see their ending cycle
  });
}
